/*
 * Gives a memory block the interface of a file. Reads, writes and seeks share one position, which
 * is kept between 0 and the size taken at construction, so the block does not grow.
 */
#include "SMemoryFile.h"

#include <cstring>

SMemoryFile::SMemoryFile(PMemHandle *handle)
    : m_hMem(handle), m_nPosition(0), m_nSize(PMemory::GetSize(handle)), m_bBorrowed(1) {}

SMemoryFile::~SMemoryFile() { Close(); }

int32_t SMemoryFile::Write(const void *buffer, int32_t count) {
    if (!m_hMem || count <= 0) return 0;
    // At position 90 of 100, a request for 20 bytes is cut to 10; at the end nothing is left and
    // the answer is 0.
    if (count > m_nSize - m_nPosition) count = m_nSize - m_nPosition;
    if (count <= 0) return 0;
    // The block may move while unlocked, so its address is fetched for each transfer and not kept.
    char *block = static_cast<char *>(PMemory::Lock(m_hMem));
    std::memcpy(block + m_nPosition, buffer, static_cast<size_t>(count));
    PMemory::Unlock(m_hMem);
    m_nPosition += count;
    return count;
}

int32_t SMemoryFile::Read(void *buffer, int32_t count) {
    if (!m_hMem || count <= 0) return 0;
    if (count > m_nSize - m_nPosition) count = m_nSize - m_nPosition;
    if (count <= 0) return 0;
    const char *block = static_cast<const char *>(PMemory::Lock(m_hMem));
    std::memcpy(buffer, block + m_nPosition, static_cast<size_t>(count));
    PMemory::Unlock(m_hMem);
    m_nPosition += count;
    return count;
}

// The block came with the constructor, so there is nothing to open.
int32_t SMemoryFile::Open(const SString &, int32_t) { return 1; }

// With the handle and size cleared, later transfers answer 0 and a second Close does nothing.
void SMemoryFile::Close() {
    if (m_hMem && !m_bBorrowed) PMemory::FreeHandle(m_hMem);
    m_hMem = nullptr;
    m_nPosition = 0;
    m_nSize = 0;
}

int32_t SMemoryFile::Truncate() {
    if (!m_hMem) return 0;
    // The contents are zeroed but the size stays as it was.
    PMemory::Zero(PMemory::Lock(m_hMem), m_nSize);
    m_nPosition = 0;
    PMemory::Unlock(m_hMem);
    return 1;
}

int32_t SMemoryFile::Seek(int32_t offset, int32_t whence) {
    if (whence == kVFileFromStart)
        m_nPosition = 0;
    else if (whence == kVFileFromEnd)
        m_nPosition = m_nSize;
    // The 64-bit copy lets even the lowest 32-bit offset be negated below. The result counts from
    // the whence point: with size 100, seeking -200 from the end answers -100 and lands at 0.
    int64_t move = offset;
    if (move > 0) {
        if (move > m_nSize - m_nPosition) move = m_nSize - m_nPosition;
    } else if (-move > m_nPosition) {
        move = -static_cast<int64_t>(m_nPosition);
    }
    m_nPosition += static_cast<int32_t>(move);
    return static_cast<int32_t>(move);
}

int32_t SMemoryFile::SeekToStart() {
    m_nPosition = 0;
    return 0;
}

int32_t SMemoryFile::SeekToEnd() {
    m_nPosition = m_nSize;
    return m_nSize;
}

int32_t SMemoryFile::Tell() { return m_nPosition; }
int32_t SMemoryFile::GetSize() { return m_nSize; }
SString SMemoryFile::GetName() { return SString("SMemoryFile"); }
intptr_t SMemoryFile::GetNativeHandle() { return reinterpret_cast<intptr_t>(m_hMem); }
