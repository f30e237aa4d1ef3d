#pragma once
// Saved state. A persistent object names its fields in one Serialize; the same
// calls write (mode 2) or read (mode 1), so their order is the file format.
// A file is a 12-byte header {'*chk', payload byte count, 'SAVE'} and the
// payload; words are written little-endian and read in either byte order.
//
// Save and Load answer 1, or 0 when a transfer fails, the header is 'SAVE' in
// neither byte order, or a string's length runs past the end of the file;
// after a failed load the caller resets the object (fields read so far hold
// whatever the file gave).
#include <cstdint>

#include "SString.h"
#include "VFile.h"

enum { kMPChunkCHK = 0x2A63686B, kMPChunkSAVE = 0x53415645 };

class MPersistent {
public:
    MPersistent();
    virtual ~MPersistent();
    virtual void Serialize() = 0;

    void SetFile(VFile &file) { m_pFile = &file; }
    int32_t Save();
    int32_t Load();
    int32_t LoadBody();

    void SerializeInt(int32_t &value);
    void SerializeIntUnswapped(int32_t &value);
    void SerializeString(SString &value);
    void SerializeWordBlock(void *words, int32_t count);
    void SerializeIntArray(int32_t *values, int32_t count);
    int32_t SerializeObject(MPersistent &child);
    int32_t SerializeObjectArray(MPersistent *first, int32_t stride, int32_t count);

    int32_t GetMode() const { return m_nMode; }
    int32_t IsReading() const { return m_nMode == kModeRead; }
    int32_t IsWriting() const { return m_nMode == kModeWrite; }
    int32_t GetByteCount() const { return m_nByteCount; }
    int32_t IsSwapped() const { return m_bSwap; }
    int32_t HasFailed() const { return m_bFailed; }

    enum { kModeIdle = 0, kModeRead = 1, kModeWrite = 2 };

private:
    bool Transfer(void *buffer, int32_t count);
    bool Active() const { return m_nMode != kModeIdle && !m_bFailed; }
    void EnterChild(MPersistent &child, int32_t mode);

    int32_t m_nMode;
    VFile *m_pFile;
    int32_t m_nByteCount;
    int32_t m_bSwap;
    int32_t m_bFailed;
};

// Saves object into path + ".tmp" and renames that over path, so the old file
// survives a failed or interrupted save. 1 on success; on failure the
// temporary file is removed and path is untouched.
int32_t SaveAtomically(MPersistent &object, const SString &path);
