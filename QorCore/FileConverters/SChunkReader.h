#pragma once
// Reader of "DIFF" chunk files: a signature in either byte order, a header
// word, then tagged, length-prefixed chunks back to back. The reader moves the
// file's position and puts it back where it found it when destroyed.
#include <cstdint>

#include "VFile.h"

// A chunk as handed out by ReadChunkData; the caller frees it with
// FreeChunk.
struct SChunk {
    int32_t tag;
    int32_t length;
    uint8_t *data;  // null when the length is 0
};

void FreeChunk(SChunk *chunk);

class SChunkReader {
public:
    explicit SChunkReader(VFile &file);
    ~SChunkReader();
    SChunkReader(const SChunkReader &) = delete;
    SChunkReader &operator=(const SChunkReader &) = delete;

    // Skips the current chunk's data and reads the next header; 0 at the end
    // of the file, on a short header, or when the new chunk's data would run
    // past the end of the file.
    int32_t NextChunk();
    int32_t FindChunk(int32_t tag);
    // Forgets the current chunk, so that the next NextChunk reads a header at
    // the current position (after the caller read the data itself).
    void ResetChunk();
    // A copy of the current chunk's data; the position stays at its first
    // data byte. Null when the data cannot be had.
    SChunk *ReadChunkData();

    int32_t IsSwapped() const { return m_bSwap; }
    int32_t GetHeaderWord() const { return m_nHeader; }
    int32_t GetTag() const { return m_nTag; }
    int32_t GetLength() const { return m_nLength; }

private:
    int32_t ReadWord(int32_t &out);

    int32_t m_bSwap;
    VFile &m_File;
    int32_t m_nHeader;
    int32_t m_nTag;
    int32_t m_nLength;
    int32_t m_nStartPosition;
};
