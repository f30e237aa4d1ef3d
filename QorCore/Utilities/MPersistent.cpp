/*
 * Writes and reads an object's state through its one Serialize, with the mode choosing the
 * direction. The payload calls end in Transfer, which moves the bytes and records a failure; once
 * that flag is set, the later calls do nothing, so Serialize needs no checks of its own. Nested
 * objects borrow the parent's file and byte order for one call and hand back their byte count and
 * failure. SetFile has to come before Save or Load.
 */
#include "MPersistent.h"

#include <cstring>

#include "PFile.h"
#include "SOSFile.h"
#include "host/bytes.h"

MPersistent::MPersistent() : m_nMode(kModeIdle), m_pFile(nullptr), m_nByteCount(0), m_bSwap(0), m_bFailed(0) {}

MPersistent::~MPersistent() = default;

bool MPersistent::Transfer(void *buffer, int32_t count) {
    if (!m_pFile) {
        m_bFailed = 1;
        return false;
    }
    int32_t n = m_nMode == kModeWrite ? m_pFile->Write(buffer, count) : m_pFile->Read(buffer, count);
    if (n != count) {
        m_bFailed = 1;
        return false;
    }
    // Only payload bytes are counted here: Save writes the header straight to the file, so the
    // header stays out of the stored count.
    if (m_nMode == kModeWrite) m_nByteCount += count;
    return true;
}

int32_t MPersistent::Save() {
    m_nMode = kModeWrite;
    m_nByteCount = 0;
    m_bFailed = 0;
    m_bSwap = 0;
    uint8_t word[4];
    bool ok = m_pFile != nullptr;
    int32_t countPosition = 0;
    if (ok) {
        le_store_u32(word, kMPChunkCHK);
        ok = m_pFile->Write(word, 4) == 4;
    }
    if (ok) {
        countPosition = m_pFile->Tell();
        // The payload size is known only after Serialize has run, so a zero holds its place and
        // the position is kept for filling it in.
        le_store_u32(word, 0);
        ok = m_pFile->Write(word, 4) == 4;
    }
    if (ok) {
        le_store_u32(word, kMPChunkSAVE);
        ok = m_pFile->Write(word, 4) == 4;
    }
    if (ok) {
        Serialize();
        ok = !m_bFailed;
    }
    if (ok) {
        m_pFile->Seek(countPosition, kVFileFromStart);
        le_store_u32(word, static_cast<uint32_t>(m_nByteCount));
        ok = m_pFile->Write(word, 4) == 4;
    }
    // Reached on success and failure alike; in idle mode the Serialize calls do nothing.
    m_nMode = kModeIdle;
    if (!ok) m_bFailed = 1;
    return ok ? 1 : 0;
}

int32_t MPersistent::Load() {
    int32_t ok = LoadBody();
    m_nMode = kModeIdle;
    return ok;
}

// Leaves the mode at reading once the payload has been started; Load is what puts it back to idle.
int32_t MPersistent::LoadBody() {
    m_bFailed = 0;
    m_bSwap = 0;
    m_nByteCount = 0;
    uint8_t header[12];
    if (!m_pFile || m_pFile->Read(header, 12) != 12) {
        m_bFailed = 1;
        return 0;
    }
    uint32_t third = le_load_u32(header + 8);
    if (third != kMPChunkSAVE) {
        // Byte order is judged from this word alone. Bytes 53 41 56 45 load as 0x45564153, which
        // matches only after a swap, so the words that SerializeInt reads will be swapped too.
        if (__builtin_bswap32(third) != kMPChunkSAVE) {
            m_bFailed = 1;
            return 0;
        }
        m_bSwap = 1;
    }
    m_nMode = kModeRead;
    Serialize();
    return m_bFailed ? 0 : 1;
}

void MPersistent::SerializeInt(int32_t &value) {
    if (!Active()) return;
    uint8_t b[4];
    if (m_nMode == kModeWrite) {
        le_store_i32(b, value);
        Transfer(b, 4);
    } else if (Transfer(b, 4)) {
        uint32_t w = le_load_u32(b);
        value = static_cast<int32_t>(m_bSwap ? __builtin_bswap32(w) : w);
    }
}

// Reads the word as little-endian even when m_bSwap is set. SerializeIntArray passes its elements
// through here, so they are not swapped either.
void MPersistent::SerializeIntUnswapped(int32_t &value) {
    if (!Active()) return;
    uint8_t b[4];
    if (m_nMode == kModeWrite) {
        le_store_i32(b, value);
        Transfer(b, 4);
    } else if (Transfer(b, 4)) {
        value = le_load_i32(b);
    }
}

void MPersistent::SerializeString(SString &value) {
    if (!Active()) return;
    if (m_nMode == kModeWrite) {
        int32_t length = value.GetLength();
        uint8_t b[4];
        le_store_i32(b, length);
        // The text follows its length without a terminator, so three characters take 7 bytes and
        // an empty string just the 4 of its length.
        if (Transfer(b, 4) && length) Transfer(const_cast<char *>(value.c_str()), length);
        return;
    }
    int32_t length = 0;
    SerializeInt(length);
    if (m_bFailed) return;
    // The length comes from the file: it must fit in what is left of it, so
    // a damaged length can never ask for a huge or wrapped buffer.
    int64_t left = static_cast<int64_t>(m_pFile->GetSize()) - m_pFile->Tell();
    if (length < 0 || length > left) {
        m_bFailed = 1;
        return;
    }
    if (length == 0) {
        value.AssignText("");
        return;
    }
    // The extra byte is zeroed and ends the text, since the file holds no terminator. If the read
    // fails, value keeps its old text.
    char *worktext = new char[static_cast<size_t>(length) + 1]();
    if (Transfer(worktext, length)) value.AssignText(worktext);
    delete[] worktext;
}

void MPersistent::SerializeWordBlock(void *words, int32_t count) {
    if (!Active() || count <= 0) return;
    if (m_nMode == kModeRead) {
        int64_t left = static_cast<int64_t>(m_pFile->GetSize()) - m_pFile->Tell();
        // Multiplying in 64 bits keeps a large count from wrapping and slipping under the limit.
        // The words are then moved as raw bytes, whatever m_bSwap says.
        if (static_cast<int64_t>(count) * 4 > left) {
            m_bFailed = 1;
            return;
        }
    }
    Transfer(words, count * 4);
}

void MPersistent::SerializeIntArray(int32_t *values, int32_t count) {
    for (int32_t i = 0; i < count && Active(); ++i) SerializeIntUnswapped(values[i]);
}

void MPersistent::EnterChild(MPersistent &child, int32_t mode) {
    child.m_nMode = mode;
    child.m_pFile = m_pFile;
    child.m_bSwap = m_bSwap;
    // The child starts with a clear flag and a zero count, so what it holds afterwards belongs to
    // this call alone.
    child.m_bFailed = 0;
    child.m_nByteCount = 0;
}

int32_t MPersistent::SerializeObject(MPersistent &child) {
    if (!Active()) return 0;
    EnterChild(child, m_nMode);
    child.Serialize();
    int32_t bytes = child.m_nByteCount;
    // Transfer added the child's bytes to the child's own count, so they are added here once: a
    // child writing two ints raises the parent's count by 8.
    if (m_nMode == kModeWrite) m_nByteCount += bytes;
    if (child.m_bFailed) m_bFailed = 1;
    child.m_nMode = kModeIdle;
    return m_nMode == kModeWrite ? bytes : 0;
}

// stride is the distance in bytes from one element's MPersistent part to the next, so elements may
// be larger derived objects. The loop stops at the first failure, and the total stays 0 when
// reading.
int32_t MPersistent::SerializeObjectArray(MPersistent *first, int32_t stride, int32_t count) {
    int32_t total = 0;
    for (int32_t i = 0; i < count && Active(); ++i) {
        MPersistent *child =
            reinterpret_cast<MPersistent *>(reinterpret_cast<char *>(first) + static_cast<intptr_t>(i) * stride);
        total += SerializeObject(*child);
    }
    return total;
}

int32_t SaveAtomically(MPersistent &object, const SString &path) {
    SString temp = ConcatText(path, ".tmp");
    SOSFile file;
    if (!file.OpenQuietly(temp, kVFileWrite)) return 0;
    // A temporary file left by an interrupted save is cut before reuse.
    bool ok = file.Truncate() != 0;
    if (ok) {
        object.SetFile(file);
        ok = object.Save() != 0;
    }
    // The rename comes only after a successful save and flush and after the file is closed, so
    // path is not replaced by a file whose writing reported a failure.
    if (ok) ok = file.Flush() != 0;
    file.Close();
    if (ok) ok = PFile::Rename(temp, path);
    if (!ok) PFile::Remove(temp);
    return ok ? 1 : 0;
}
