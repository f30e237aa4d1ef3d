// Chunk-file walks over arbitrary bytes.
#include "SChunkReader.h"
#include "fuzz_memory_file.h"

// Steps through the input's chunks and traps on a length that is negative or larger than the file,
// or that differs from the loaded chunk's. The guard ends the walk after 99,999 chunks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzFile f(data, size);
    {
        SChunkReader reader(*f.file);
        int guard = 0;
        while (reader.NextChunk() && ++guard < 100000) {
            if (reader.GetLength() < 0 || reader.GetLength() > f.file->GetSize()) __builtin_trap();
            if (SChunk *chunk = reader.ReadChunkData()) {
                if (chunk->length != reader.GetLength()) __builtin_trap();
                FreeChunk(chunk);
            }
        }
    }
    return 0;
}
