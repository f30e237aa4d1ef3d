#pragma once
// The abstract file through which the framework reads and writes every byte:
// an OS file, a memory block, or one entry of a pod. Kinds are told apart by
// GetPath, which answers "VFile" for every kind but the OS file.
#include <cstdint>

#include "SString.h"

enum VFileMode {
    kVFileRead = 1,
    kVFileWrite = 2,
    kVFileReadWrite = 3,
    kVFileExists = 4,
};

enum VFileSeek { kVFileFromStart = 0, kVFileFromCurrent = 1, kVFileFromEnd = 2 };

class VFile {
public:
    VFile() : m_nLastWrite(0), m_nLastRead(0) {}
    virtual ~VFile() = default;
    VFile(const VFile &) = delete;
    VFile &operator=(const VFile &) = delete;

    virtual int32_t Write(const void *buffer, int32_t count) = 0;
    virtual int32_t Read(void *buffer, int32_t count) = 0;
    virtual int32_t Open(const SString &path, int32_t mode) = 0;
    virtual void Close() = 0;
    virtual int32_t Truncate() = 0;
    // The answer differs by kind: the new position (OS file, pod entry; -1
    // when refused) or the distance moved (memory file).
    virtual int32_t Seek(int32_t offset, int32_t whence) = 0;
    virtual int32_t SeekToStart() = 0;
    virtual int32_t SeekToEnd() = 0;
    virtual int32_t Tell() = 0;
    virtual int32_t GetSize() = 0;
    virtual SString GetName() = 0;
    virtual SString GetPath() { return SString("VFile"); }
    virtual SString GetDirectory() { return SString("VFile"); }
    virtual intptr_t GetNativeHandle() = 0;

    int32_t GetLastWriteCount() const { return m_nLastWrite; }
    int32_t GetLastReadCount() const { return m_nLastRead; }

protected:
    int32_t m_nLastWrite;
    int32_t m_nLastRead;
};
