#include "SPod.h"

#include <cstring>

namespace {
// One entry may be written at a time, across all pods.
bool gWriterClaim = false;
}  // namespace

SPodFile::SPodFile(SPod *pod)
    : m_pPodFile(pod ? pod->Acquire() : nullptr),
      m_nPosition(0),
      m_pPod(pod),
      m_nOffset(0),
      m_nSize(0),
      m_nMode(0),
      m_bWritePending(0),
      m_bHoldsClaim(false) {}

SPodFile::~SPodFile() {
    if (m_pPodFile) Close();
}

// Only the holder of the writer claim writes, and only into a "Pod2" pod: the
// old layout's directory cannot grow behind its data.
int32_t SPodFile::Write(const void *buffer, int32_t count) {
    if (!m_bHoldsClaim || !m_bWritePending || !m_pPod || m_pPod->GetLayout() != kPodLayoutPod2 || count <= 0)
        return 0;
    m_pPod->SetDirty();
    m_pPodFile->Seek(0, kVFileFromEnd);
    int32_t n = m_pPodFile->Write(buffer, count);
    if (n > 0) {
        m_nPosition += n;
        m_nSize += n;
    }
    return n;
}

// Every read first seeks the shared pod file to the entry's position, even
// one of 0 bytes: that is how a reader of the pod file's own handle (a movie
// opened from the entry) is put at the entry's current byte.
int32_t SPodFile::Read(void *buffer, int32_t count) {
    if (!m_pPodFile) return 0;
    int32_t left = m_nSize - m_nPosition;
    if (left <= 0) return 0;
    m_pPodFile->Seek(m_nOffset + m_nPosition, kVFileFromStart);
    if (count <= 0) return 0;
    if (count > left) count = left;
    m_nPosition += count;
    return m_pPodFile->Read(buffer, count);
}

int32_t SPodFile::Open(const SString &name, int32_t mode) {
    if (!m_pPod) return 0;
    m_sEntryName = name;
    const SPodRecord *record = m_pPod->Find(name.c_str());
    switch (mode) {
    case kVFileRead:
        if (!record) return 0;
        m_nOffset = record->offset;
        m_nSize = record->size;
        m_nPosition = 0;
        m_nMode = kVFileRead;
        m_pPodFile->Seek(m_nOffset, kVFileFromStart);
        return 1;
    case kVFileWrite: {
        if (m_pPod->GetLayout() != kPodLayoutPod2) return 0;
        if (gWriterClaim || record) return 0;
        // A directory name holds at most 12 characters; a longer one could
        // not be found again under the name it was written with.
        int32_t len = name.GetLength();
        if (len == 0 || len > kPodNameLength || static_cast<int32_t>(std::strlen(name.c_str())) != len) return 0;
        gWriterClaim = true;
        m_bHoldsClaim = true;
        m_bWritePending = 1;
        m_nOffset = m_pPodFile->GetSize();
        m_nSize = 0;
        m_nPosition = 0;
        m_nMode = kVFileWrite;
        m_pPodFile->Seek(m_nOffset, kVFileFromStart);
        return 1;
    }
    case kVFileExists:
        return record ? 1 : 0;
    case 0:
    case kVFileReadWrite:
        return 0;
    default:
        return 1;
    }
}

void SPodFile::Close() {
    if (m_bHoldsClaim && m_bWritePending && m_pPod) {
        int32_t count = m_pPod->GetCount();
        SPodRecord *records = new SPodRecord[static_cast<size_t>(count) + 1];
        for (int32_t i = 0; i < count; ++i) records[i] = *m_pPod->GetRecord(i);
        SPodRecord &r = records[count];
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.name, m_sEntryName.c_str(), static_cast<size_t>(m_sEntryName.GetLength()));
        r.offset = m_nOffset;
        r.size = m_nSize;
        m_pPod->SetDirectory(records, count + 1);
        m_pPod->SetDirty();
        m_pPod->SortDirectory();
    }
    if (m_pPod) m_pPod->Release();
    m_pPod = nullptr;
    m_pPodFile = nullptr;
    m_bWritePending = 0;
    if (m_bHoldsClaim) gWriterClaim = false;
    m_bHoldsClaim = false;
}

int32_t SPodFile::Truncate() { return 0; }

int32_t SPodFile::Seek(int32_t offset, int32_t whence) {
    int64_t pos = m_nPosition;
    if (whence == kVFileFromStart)
        pos = offset;
    else if (whence == kVFileFromCurrent)
        pos += offset;
    else if (whence == kVFileFromEnd)
        pos = static_cast<int64_t>(m_nSize) - offset;
    if (pos < 0 || pos > m_nSize) {
        m_nPosition = m_nSize;
        return -1;
    }
    m_nPosition = static_cast<int32_t>(pos);
    return m_nPosition;
}

int32_t SPodFile::SeekToStart() { return Seek(0, kVFileFromStart); }
int32_t SPodFile::SeekToEnd() { return Seek(0, kVFileFromEnd); }
int32_t SPodFile::Tell() { return m_nPosition; }
int32_t SPodFile::GetSize() { return m_nSize; }
SString SPodFile::GetName() { return m_sName; }
intptr_t SPodFile::GetNativeHandle() { return m_pPodFile ? m_pPodFile->GetNativeHandle() : -1; }
