/*
 * Keeps the directory of a pod in memory, sorted by name, and moves it between that form and the
 * file. Reading turns both layouts into records with absolute offsets, so that lookups need not
 * know the layout. New entry data is appended to the file by its users, who hand over a larger
 * directory with SetDirectory and mark the pod dirty; WriteDirectory then appends the directory
 * and points the header at it. The VFile is shared by all users of the pod and is not deleted
 * here, so it must stay usable until the destructor has run.
 */
#include "SPod.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "PlatformServices.h"
#include "host/bytes.h"

namespace {

// Both headers hold the entry count at byte 12; "Pod2" adds the directory offset at byte 16. Both
// entries hold the name in bytes 0 to 11 and the size at byte 12; "Pod2" adds the data offset at
// byte 16.
constexpr int32_t kOldHeaderSize = 16;
constexpr int32_t kPod2HeaderSize = 24;
constexpr int32_t kOldEntrySize = 16;
constexpr int32_t kPod2EntrySize = 24;

// Folds ASCII letters without the locale, so sorting and searching agree on every machine.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ReadExactly(VFile *file, void *buffer, int32_t count) { return file->Read(buffer, count) == count; }

}  // namespace

SPod::SPod(VFile *file, int32_t openType, int32_t layout)
    : m_nCount(0),
      m_pFile(file),
      m_nOpenCount(0),
      m_pDirectory(nullptr),
      m_bDirty(0),
      m_nLayout(layout),
      m_nHeaderSize(0),
      m_nOpenType(openType) {
    if (!file) ShowAssertion(kAssertGeneral, "file != NULL", "SPod", 52);
    if (openType == kPodOpenCreate || openType == kPodOpenCreateAny)
        Create();
    else
        ReadDirectory();
}

SPod::~SPod() {
    // Has to come before the array is freed, since it writes the records from it.
    WriteDirectory();
    delete[] m_pDirectory;
}

void SPod::Create() {
    m_sName = m_pFile->GetName();
    m_nCount = 0;
    delete[] m_pDirectory;
    m_pDirectory = nullptr;
    m_pFile->SeekToStart();
    uint8_t header[kPod2HeaderSize] = {};
    if (m_nLayout == kPodLayoutPod2) {
        std::memcpy(header, "Pod2", 4);
        // An empty pod points at the byte right behind its header. Read back, offset 24 with count
        // 0 passes the checks in ReadDirectory.
        le_store_u32(header + 16, kPod2HeaderSize);
        m_nHeaderSize = kPod2HeaderSize;
    } else {
        std::memcpy(header, "Pod", 3);
        m_nHeaderSize = kOldHeaderSize;
    }
    m_pFile->Write(header, m_nHeaderSize);
}

// Reads the header and directory at the file's position. Every count, offset
// and size is checked against the file's size: a directory that does not fit
// leaves the pod empty, and an entry whose data lies outside the file is left
// out, so a damaged pod never sends a read outside its file.
void SPod::ReadDirectory() {
    m_sName = m_pFile->GetName();
    m_nCount = 0;
    delete[] m_pDirectory;
    m_pDirectory = nullptr;

    const int64_t fileSize = m_pFile->GetSize();
    uint8_t head[16];
    if (!ReadExactly(m_pFile, head, 16)) return;
    if (std::memcmp(head, "Pod", 3) != 0) return;  // not a pod: no entries
    // Nine bytes go into ten zeroed ones, so strcmp finds an end even when the file holds no zero
    // byte there.
    char rest[10] = {};
    std::memcpy(rest, head + 3, 9);
    m_nLayout = std::strcmp(rest, "2") == 0 ? kPodLayoutPod2 : kPodLayoutOld;
    uint32_t count = le_load_u32(head + 12);

    int64_t entrySize = m_nLayout == kPodLayoutPod2 ? kPod2EntrySize : kOldEntrySize;
    int64_t directoryStart;
    if (m_nLayout == kPodLayoutPod2) {
        uint8_t extra[8];
        if (!ReadExactly(m_pFile, extra, 8)) return;
        uint32_t offset = le_load_u32(extra);
        if (offset > static_cast<uint64_t>(fileSize)) return;
        m_nHeaderSize = static_cast<int32_t>(offset);
        directoryStart = offset;
        if (m_pFile->Seek(static_cast<int32_t>(offset), kVFileFromStart) < 0) return;
    } else {
        m_nHeaderSize = kOldHeaderSize;
        directoryStart = kOldHeaderSize;
    }
    // Also bounds the allocation below. A "Pod2" file of 1000 bytes with its directory at 24 has
    // room for (1000 - 24) / 24 = 40 records; a count of 41 is refused.
    if (static_cast<int64_t>(count) > (fileSize - directoryStart) / entrySize) return;

    SPodRecord *records = new (std::nothrow) SPodRecord[count ? count : 1];
    if (!records) return;
    // Old entries store no offset. Data starts behind the header and directory, both made of
    // 16-byte units: 3 entries give (3 + 1) * 16 = 64. If the first is 100 bytes long, the second
    // starts at 164.
    int64_t running = (static_cast<int64_t>(count) + 1) * kOldEntrySize;
    int32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t e[kPod2EntrySize];
        if (!ReadExactly(m_pFile, e, static_cast<int32_t>(entrySize))) break;
        SPodRecord r{};
        std::memcpy(r.name, e, kPodNameLength);
        r.name[kPodNameLength] = 0;
        int64_t size = le_load_u32(e + 12);
        int64_t offset;
        if (m_nLayout == kPodLayoutPod2) {
            offset = le_load_u32(e + 16);
        } else {
            offset = running;
            running += size;
        }
        // The sum is 64-bit, so two large 32-bit words cannot wrap around and pass. What passes
        // also fits the int32_t fields.
        if (offset + size > fileSize) continue;
        r.offset = static_cast<int32_t>(offset);
        r.size = static_cast<int32_t>(size);
        r.reserved = 0;
        records[kept++] = r;
    }
    // Installed only now, so the early returns above leave a null directory with count 0.
    m_pDirectory = records;
    m_nCount = kept;
    SortDirectory();
}

// Find depends on this order, so it must run after records are added or replaced. Being stable, it
// keeps names that differ only in case in their former order.
void SPod::SortDirectory() {
    if (m_pDirectory && m_nCount > 1)
        std::stable_sort(m_pDirectory, m_pDirectory + m_nCount,
                         [](const SPodRecord &a, const SPodRecord &b) { return CompareRecords(a, b) < 0; });
}

void SPod::WriteDirectory() {
    if (!m_bDirty || m_nLayout != kPodLayoutPod2) return;
    // The end of the file before the first record goes out is the start of the new directory. A
    // directory written earlier stays in the file, no longer pointed at.
    int32_t directory = m_pFile->Seek(0, kVFileFromEnd);
    for (int32_t i = 0; i < m_nCount; ++i) {
        uint8_t e[kPod2EntrySize] = {};
        // A name of 12 characters fills its field without a terminator; shorter ones are padded by
        // the zeroed buffer.
        std::memcpy(e, m_pDirectory[i].name, std::strlen(m_pDirectory[i].name));
        le_store_u32(e + 12, static_cast<uint32_t>(m_pDirectory[i].size));
        le_store_u32(e + 16, static_cast<uint32_t>(m_pDirectory[i].offset));
        m_pFile->Seek(0, kVFileFromEnd);
        m_pFile->Write(e, kPod2EntrySize);
    }
    uint8_t header[kPod2HeaderSize] = {};
    m_pFile->Seek(0, kVFileFromStart);
    // The header is read back so that its other bytes, the "Pod2" mark among them, survive. It is
    // rewritten after the records, so until then it still points at the former directory.
    m_pFile->Read(header, kPod2HeaderSize);
    le_store_u32(header + 12, static_cast<uint32_t>(m_nCount));
    le_store_u32(header + 16, static_cast<uint32_t>(directory));
    m_pFile->Seek(0, kVFileFromStart);
    m_pFile->Write(header, kPod2HeaderSize);
    m_nHeaderSize = directory;
    m_bDirty = 0;
}

int SPod::CompareNames(const char *a, const char *b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(Fold(*a));
        unsigned char cb = static_cast<unsigned char>(Fold(*b));
        // Compared as unsigned, so bytes above 127 sort behind ASCII. A shorter name sorts first:
        // "ab" before "abc".
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

int SPod::CompareRecords(const SPodRecord &a, const SPodRecord &b) { return CompareNames(a.name, b.name); }

// The result points into the directory array and dies when SetDirectory or ReadDirectory replaces
// it. An empty pod starts with hi = -1 and skips the loop.
const SPodRecord *SPod::Find(const char *name) const {
    if (!name) return nullptr;
    int32_t lo = 0, hi = m_nCount - 1;
    while (lo <= hi) {
        int32_t mid = lo + (hi - lo) / 2;
        int c = CompareNames(name, m_pDirectory[mid].name);
        if (c == 0) return &m_pDirectory[mid];
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

// Counts the user but hands out the same VFile to each, so a user must seek before its own
// transfer. Each call needs one Release.
VFile *SPod::Acquire() {
    ++m_nOpenCount;
    return m_pFile;
}

void SPod::Release() { --m_nOpenCount; }

// The array must come from new[], as it is later freed with delete[]. Unsorted records need a
// SortDirectory call before the next Find.
void SPod::SetDirectory(SPodRecord *records, int32_t count) {
    delete[] m_pDirectory;
    m_pDirectory = records;
    m_nCount = count;
}
