#pragma once
// Pod archives: one file of named entries, read as files of their own. Two
// layouts: the old "Pod" (directory after the header, data in directory
// order) and "Pod2" (the header points at a directory anywhere, the writer
// puts it at the end). Both are read; only "Pod2" is written. All words are
// 32-bit little-endian.
#include <cstdint>

#include "SString.h"
#include "VFile.h"

enum SPodLayout { kPodLayoutOld = 0, kPodLayoutPod2 = 1 };
enum SPodOpenType { kPodOpenRead = 1, kPodOpenCreate = 2, kPodOpenCreateAny = 5 };

enum { kPodNameLength = 12 };

// One directory record in memory.
struct SPodRecord {
    char name[kPodNameLength + 1];
    int32_t offset;  // absolute in the pod file
    int32_t size;
    int32_t reserved;
};

class SPod {
public:
    // Open type 1 reads the directory of file (positioned at 0); 2 and 5
    // start a new pod of the given layout in file.
    SPod(VFile *file, int32_t openType, int32_t layout);
    ~SPod();
    SPod(const SPod &) = delete;
    SPod &operator=(const SPod &) = delete;

    void Create();
    void ReadDirectory();
    void WriteDirectory();
    // Case-insensitive binary search; null when absent.
    const SPodRecord *Find(const char *name) const;
    VFile *Acquire();
    void Release();
    // Takes the array (count records, sorted or not); frees the old one.
    void SetDirectory(SPodRecord *records, int32_t count);
    // Case-insensitive (ASCII) name order.
    static int CompareRecords(const SPodRecord &a, const SPodRecord &b);
    static int CompareNames(const char *a, const char *b);

    const SString &GetName() const { return m_sName; }
    int32_t GetCount() const { return m_nCount; }
    const SPodRecord *GetRecord(int32_t i) const { return &m_pDirectory[i]; }
    VFile *GetFile() const { return m_pFile; }
    int32_t GetOpenCount() const { return m_nOpenCount; }
    int32_t GetLayout() const { return m_nLayout; }
    int32_t GetOpenType() const { return m_nOpenType; }
    void SetDirty() { m_bDirty = 1; }
    void SortDirectory();

private:
    SString m_sName;
    int32_t m_nCount;
    VFile *m_pFile;
    int32_t m_nOpenCount;
    SPodRecord *m_pDirectory;
    int32_t m_bDirty;
    int32_t m_nLayout;
    int32_t m_nHeaderSize;
    int32_t m_nOpenType;
};

// One entry of a pod, as a file. Entries are read in mode 1; a new entry is
// written in mode 2 into a "Pod2" pod, one entry at a time across all pods
// (the writer claim), and joins the directory when the file is closed.
class SPodFile : public VFile {
public:
    explicit SPodFile(SPod *pod);
    ~SPodFile() override;

    int32_t Write(const void *buffer, int32_t count) override;
    int32_t Read(void *buffer, int32_t count) override;
    int32_t Open(const SString &name, int32_t mode) override;
    void Close() override;
    int32_t Truncate() override;
    int32_t Seek(int32_t offset, int32_t whence) override;
    int32_t SeekToStart() override;
    int32_t SeekToEnd() override;
    int32_t Tell() override;
    int32_t GetSize() override;
    SString GetName() override;
    intptr_t GetNativeHandle() override;

    const SString &GetEntryName() const { return m_sEntryName; }
    // The pod the entry belongs to (null once closed).
    SPod *GetPod() const { return m_pPod; }

private:
    SString m_sEntryName;
    VFile *m_pPodFile;
    int32_t m_nPosition;
    SPod *m_pPod;
    SString m_sName;
    int32_t m_nOffset;
    int32_t m_nSize;
    int32_t m_nMode;
    int32_t m_bWritePending;
    bool m_bHoldsClaim;
};
