/*
 * Walks the tagged chunks of a file and hands out copies of their data. The constructor settles
 * the byte order, which ReadWord then applies to each word it reads. NextChunk relies on the file
 * standing at the first data byte of the current chunk, so whoever reads that data must put the
 * position back or call ResetChunk.
 */
#include "SChunkReader.h"

#include <new>

#include "host/bytes.h"

namespace {
constexpr uint32_t kSignature = 0x44494646;  // 'DIFF'
}

void FreeChunk(SChunk *chunk) {
    if (!chunk) return;
    delete[] chunk->data;
    delete chunk;
}

SChunkReader::SChunkReader(VFile &file)
    : m_bSwap(0), m_File(file), m_nHeader(0), m_nTag(0), m_nLength(0), m_nStartPosition(file.Tell()) {
    m_File.Seek(0, kVFileFromStart);
    uint8_t sig[4];
    if (m_File.Read(sig, 4) == 4) {
        // Bytes other than "DIFF" leave m_bSwap at 0, and words are then taken as little-endian.
        uint32_t word = le_load_u32(sig);
        // Bytes "DIFF" read as a little-endian word: a big-endian writer.
        if (word == __builtin_bswap32(kSignature)) m_bSwap = 1;
    }
    ReadWord(m_nHeader);
}

SChunkReader::~SChunkReader() { m_File.Seek(m_nStartPosition, kVFileFromStart); }

// On a short read out keeps its old value.
int32_t SChunkReader::ReadWord(int32_t &out) {
    uint8_t b[4];
    if (m_File.Read(b, 4) != 4) return 0;
    uint32_t w = le_load_u32(b);
    out = static_cast<int32_t>(m_bSwap ? __builtin_bswap32(w) : w);
    return 1;
}

int32_t SChunkReader::NextChunk() {
    if (m_nLength) {
        // The test relies on Seek answering the distance moved; a smaller one means that the file
        // ended inside the chunk.
        uint32_t moved = static_cast<uint32_t>(m_File.Seek(m_nLength, kVFileFromCurrent));
        if (moved < static_cast<uint32_t>(m_nLength)) return 0;
    }
    int32_t tag, length;
    if (!ReadWord(tag) || !ReadWord(length)) return 0;
    // The data must lie inside the file: a length read from a damaged file
    // could otherwise send the walk or an allocation anywhere.
    int64_t left = static_cast<int64_t>(m_File.GetSize()) - m_File.Tell();
    if (length < 0 || length > left) {
        m_nTag = 0;
        m_nLength = 0;
        return 0;
    }
    m_nTag = tag;
    m_nLength = length;
    return 1;
}

// The search begins after the current chunk and does not rewind, so repeated calls with one tag
// find its successive chunks.
int32_t SChunkReader::FindChunk(int32_t tag) {
    while (NextChunk())
        if (m_nTag == tag) return 1;
    return 0;
}

void SChunkReader::ResetChunk() {
    m_nTag = 0;
    m_nLength = 0;
}

SChunk *SChunkReader::ReadChunkData() {
    int64_t left = static_cast<int64_t>(m_File.GetSize()) - m_File.Tell();
    if (m_nLength < 0 || m_nLength > left) return nullptr;
    SChunk *chunk = new SChunk{m_nTag, m_nLength, nullptr};
    if (m_nLength) {
        chunk->data = new (std::nothrow) uint8_t[static_cast<size_t>(m_nLength)];
        if (!chunk->data) {
            delete chunk;
            return nullptr;
        }
        int32_t got = m_File.Read(chunk->data, m_nLength);
        // Going back by the bytes actually read restores the position after a short read too, so
        // NextChunk can still skip m_nLength from there.
        m_File.Seek(-got, kVFileFromCurrent);
        if (got != m_nLength) {
            FreeChunk(chunk);
            return nullptr;
        }
    }
    return chunk;
}
