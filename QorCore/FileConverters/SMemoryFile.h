#pragma once
// A file over a movable memory block. Transfers never leave the block; the
// file borrows the block and does not free it.
#include "PMemory.h"
#include "VFile.h"

class SMemoryFile : public VFile {
public:
    explicit SMemoryFile(PMemHandle *handle);
    ~SMemoryFile() override;

    int32_t Write(const void *buffer, int32_t count) override;
    int32_t Read(void *buffer, int32_t count) override;
    int32_t Open(const SString &path, int32_t mode) override;
    void Close() override;
    int32_t Truncate() override;
    // Answers the signed distance actually moved; the position stays within
    // 0 to size.
    int32_t Seek(int32_t offset, int32_t whence) override;
    int32_t SeekToStart() override;
    int32_t SeekToEnd() override;
    int32_t Tell() override;
    int32_t GetSize() override;
    SString GetName() override;
    intptr_t GetNativeHandle() override;

private:
    PMemHandle *m_hMem;
    int32_t m_nPosition;
    int32_t m_nSize;
    int32_t m_bBorrowed;
};
