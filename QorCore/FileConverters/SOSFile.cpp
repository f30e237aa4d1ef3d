/*
 * Wraps one operating system file behind the VFile interface, passing each transfer to PFile
 * through the handle in m_hFile. Open and OpenQuietly close whatever was open before, so one
 * object can serve several paths in turn. Positions and sizes from PFile are 64-bit and are
 * narrowed here to the 32-bit values of VFile. The name and directory are cut from the stored path
 * on request, and Close empties that path.
 */
#include "SOSFile.h"

#include "PBoxes.h"
#include "PFile.h"
#include "PlatformServices.h"

namespace {
// Splits at the last separator of either kind.
int32_t LastSeparator(const SString &path) {
    // Scans from the end, so the first hit is the last separator. For "a/b\c.txt" it answers 3.
    for (int32_t i = path.GetLength() - 1; i >= 0; --i)
        if (path.GetAt(i) == '\\' || path.GetAt(i) == '/') return i;
    return -1;
}
}  // namespace

SOSFile::SOSFile() : m_nMode(0), m_hFile(nullptr) {}

SOSFile::SOSFile(const SString &path, int32_t mode) : m_nMode(0), m_hFile(nullptr) {
    // Mode 4 leaves the file closed, so a constructor call with it could neither yield an open
    // file nor report the answer.
    if (mode == kVFileExists) ShowAssertion(kAssertGeneral, "FALSE", "SOSFile", 47);
    Open(path, mode);
}

SOSFile::~SOSFile() { Close(); }

int32_t SOSFile::OpenQuietly(const SString &path, int32_t mode) {
    Close();
    m_nMode = mode;
    m_sPath = path;
    m_nLastRead = 0;
    if (mode == kVFileExists) {
        // A directory does not count here: the kind has to be kPFileFile.
        int32_t ok = PFile::Kind(path) == kPFileFile ? 1 : 0;
        m_nMode = 0;
        m_sPath.Empty();
        return ok;
    }
    // Checked before the cast below, so that PFileAccess receives just 1, 2 or 3.
    if (mode < kVFileRead || mode > kVFileReadWrite) {
        m_nMode = 0;
        m_sPath.Empty();
        return 0;
    }
    m_hFile = PFile::Open(path, static_cast<PFileAccess>(mode));
    if (!m_hFile) {
        m_nMode = 0;
        return 0;
    }
    return 1;
}

int32_t SOSFile::Open(const SString &path, int32_t mode) {
    if (OpenQuietly(path, mode)) return 1;
    // Mode 4 and modes out of range answer 0 without a message, as no system error lies behind
    // them.
    if (mode < kVFileRead || mode > kVFileReadWrite) return 0;
    SString why = ConcatText(ConcatText(SString(PFile::LastErrorText()), ": "), path.c_str());
    PShowMessageBox(why.c_str(), "GetLastError", kPBoxOK, kPBoxIconInformation);
    ShowAssertion(kAssertGeneral, "m_hFile != INVALID_HANDLE_VALUE", "SOSFile", 99);
}

void SOSFile::Close() {
    if (m_hFile) PFile::Close(m_hFile);
    m_hFile = nullptr;
    m_sPath.Empty();
    m_nMode = 0;
    m_nLastRead = 0;
}

// A failing transfer answers the bytes that did move (0), so that a reader of
// saved state can refuse the file instead of the program stopping.
int32_t SOSFile::Write(const void *buffer, int32_t count) {
    m_nLastWrite = PFile::Write(m_hFile, buffer, count);
    return m_nLastWrite;
}

int32_t SOSFile::Read(void *buffer, int32_t count) {
    m_nLastRead = PFile::Read(m_hFile, buffer, count);
    return m_nLastRead;
}

int32_t SOSFile::Truncate() {
    m_nLastRead = 0;
    return PFile::Truncate(m_hFile) ? 1 : 0;
}

int32_t SOSFile::Seek(int32_t offset, int32_t whence) {
    // Guards the cast to PFileSeek; the VFileSeek values 0 to 2 are passed on unchanged.
    if (whence < 0 || whence > 2) return -1;
    int64_t pos = PFile::Seek(m_hFile, offset, static_cast<PFileSeek>(whence));
    return pos < 0 || pos > 0x7FFFFFFF ? -1 : static_cast<int32_t>(pos);
}

int32_t SOSFile::SeekToStart() { return Seek(0, kVFileFromStart); }
int32_t SOSFile::SeekToEnd() { return Seek(0, kVFileFromEnd); }
int32_t SOSFile::Tell() { return Seek(0, kVFileFromCurrent); }

int32_t SOSFile::GetSize() {
    int64_t size = PFile::Size(m_hFile);
    // A size that cannot be had counts as 0, and a file of 3 GB reports 0x7FFFFFFF.
    return size < 0 ? 0 : size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

// Without a separator LastSeparator gives -1, so the cut starts at 0 and the whole path is the
// name.
SString SOSFile::GetName() { return m_sPath.MidFrom(LastSeparator(m_sPath) + 1); }
SString SOSFile::GetPath() { return m_sPath; }

SString SOSFile::GetDirectory() {
    int32_t sep = LastSeparator(m_sPath);
    // The separator stays on the result: "a/b\c.txt" gives "a/b\", to which a file name can be
    // appended directly.
    return sep < 0 ? SString() : m_sPath.Left(sep + 1);
}

intptr_t SOSFile::GetNativeHandle() { return m_hFile ? PFile::NativeHandle(m_hFile) : -1; }

int32_t SOSFile::Flush() { return PFile::Sync(m_hFile) ? 1 : 0; }

int32_t SOSFile::Exists(const SString &path) {
    switch (PFile::Kind(path)) {
    case kPFileDirectory: return 2;
    case kPFileFile: return 1;
    default: return 0;
    }
}

// Tries a real open for reading and closes it at once, so unlike Exists it also notices a file
// that is present but cannot be opened.
int32_t SOSFile::CanOpen(const SString &path) {
    HostFile *f = PFile::Open(path, kPFileRead);
    if (!f) return 0;
    PFile::Close(f);
    return 1;
}
