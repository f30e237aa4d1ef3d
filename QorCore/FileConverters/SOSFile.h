#pragma once
// A file of the file system, opened by path. Writing never truncates an
// existing file; Truncate does.
#include "VFile.h"

struct HostFile;

class SOSFile : public VFile {
public:
    SOSFile();  // closed
    // Opens at once in mode 1 to 3 (mode 4 is a broken invariant here).
    SOSFile(const SString &path, int32_t mode);
    ~SOSFile() override;

    int32_t Write(const void *buffer, int32_t count) override;
    int32_t Read(void *buffer, int32_t count) override;
    // Modes 1 to 3: 1 on success; a failure shows the system's reason and
    // stops the program. Mode 4: 1 when the file exists (left closed), else 0.
    int32_t Open(const SString &path, int32_t mode) override;
    void Close() override;
    int32_t Truncate() override;
    int32_t Seek(int32_t offset, int32_t whence) override;
    int32_t SeekToStart() override;
    int32_t SeekToEnd() override;
    int32_t Tell() override;
    int32_t GetSize() override;
    SString GetName() override;
    SString GetPath() override;
    SString GetDirectory() override;
    intptr_t GetNativeHandle() override;

    // Like Open, but a failure answers 0 without a box (for callers that
    // must survive it, such as saving).
    int32_t OpenQuietly(const SString &path, int32_t mode);
    // Forces written data to the disc.
    int32_t Flush();
    bool IsOpen() const { return m_hFile != nullptr; }

    // 0 missing, 2 a directory, 1 a file.
    static int32_t Exists(const SString &path);
    // 1 when the file exists and can be opened.
    static int32_t CanOpen(const SString &path);

private:
    int32_t m_nMode;
    HostFile *m_hFile;
    SString m_sPath;
};
