// AIFF files of any bytes, parsed in mode 2 over a copy of the bytes (the
// cached image the memory samples convert in place): either an assertion
// stops the parse, or the data it reports lies inside the image.
#include <cstdint>

#include "SAIFFParser.h"
#include "fuzz_memory_file.h"
#include "host/fatal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    host_fatal_throw(true);
    FuzzFile f(data, size);
    uint8_t *image = static_cast<uint8_t *>(PMemory::Lock(f.handle));
    try {
        SAIFFParser parser(f.file);
        parser.Parse(kAIFFSkipData, image);
        int64_t end = int64_t(parser.GetDataOffset()) + parser.GetDataSize();
        if (parser.GetDataOffset() < 0 || parser.GetDataSize() < 0 || end > int64_t(size)) __builtin_trap();
        // A second parse of the converted image, as for a cached asset.
        f.file->SeekToStart();
        SAIFFParser again(f.file);
        again.Parse(kAIFFSkipData, image);
    } catch (const host_fatal_error &) {
    }
    PMemory::Unlock(f.handle);
    return 0;
}
