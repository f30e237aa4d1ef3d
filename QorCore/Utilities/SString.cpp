/*
 * Keeps strings as pointers to counted buffers, so copying a string only raises a count. NewRep
 * makes each representation with a count of 1, and Release gives one up, freeing it when its last
 * holder goes. Appending and upper-casing first call MakeUnique, while assignments swap in another
 * representation, so other holders do not see the change.
 */
#include "SString.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// A new representation with a copy of length bytes; a null bytes pointer
// gives no text.
SString::Rep *SString::NewRep(const char *bytes, int32_t length) {
    Rep *rep = new Rep{nullptr, 0, 1};
    if (bytes) {
        // One byte more than length for the closing zero. A length of 0 still allocates, which
        // keeps an empty text apart from no text.
        rep->text = new char[static_cast<size_t>(length) + 1];
        if (length) std::memcpy(rep->text, bytes, static_cast<size_t>(length));
        rep->text[length] = 0;
        rep->length = length;
    }
    return rep;
}

void SString::Release() {
    if (--m_pRep->count == 0) {
        delete[] m_pRep->text;
        delete m_pRep;
    }
    // The string has no representation now; the caller must set one before any other method runs.
    m_pRep = nullptr;
}

SString::SString() : m_pRep(NewRep(nullptr, 0)) {}

SString::SString(const SString &other) : m_pRep(other.m_pRep) { ++m_pRep->count; }

SString::SString(const char *text) : m_pRep(NewRep(text, text ? static_cast<int32_t>(std::strlen(text)) : 0)) {}

SString::SString(const char *bytes, int32_t length)
    : m_pRep(NewRep(bytes && length > 0 ? bytes : nullptr, length > 0 ? length : 0)) {}

SString::SString(char c) : m_pRep(NewRep(&c, 1)) {}

SString::SString(int n) {
    // The longest int, -2147483648, takes 11 characters and the zero.
    char buf[16];
    int len = std::snprintf(buf, sizeof buf, "%d", n);
    m_pRep = NewRep(buf, len);
}

SString::~SString() { Release(); }

void SString::Empty() {
    if (m_pRep->length == 0) return;
    // Other strings still use this text, so it is left to them and a fresh representation taken.
    if (m_pRep->count > 1) {
        --m_pRep->count;
        m_pRep = NewRep(nullptr, 0);
    } else {
        delete[] m_pRep->text;
        m_pRep->text = nullptr;
        m_pRep->length = 0;
    }
}

void SString::AssignText(const char *text) {
    // Copy first: text may point into this string's own buffer.
    Rep *rep = NewRep(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
    Release();
    m_pRep = rep;
}

void SString::AssignString(const SString &other) {
    ++other.m_pRep->count;  // first, so that assigning a string to itself is safe
    Rep *rep = other.m_pRep;
    Release();
    m_pRep = rep;
}

void SString::MakeUnique() {
    if (m_pRep->count < 2) return;
    Rep *rep = NewRep(m_pRep->text ? m_pRep->text : "", m_pRep->length);
    // The count was at least 2, so it cannot reach 0 here and nothing needs freeing.
    --m_pRep->count;
    m_pRep = rep;
}

void SString::AppendText(const char *text) {
    if (!text || !*text) return;
    int32_t add = static_cast<int32_t>(std::strlen(text));
    MakeUnique();
    int32_t len = m_pRep->length;
    // Zero-filled, which supplies the closing zero: "ab" and "cd" take 5 bytes and give length 4.
    // text may point into the old buffer, so that is deleted only after both copies.
    char *buf = new char[static_cast<size_t>(len) + add + 1]();
    if (len) std::memcpy(buf, m_pRep->text, static_cast<size_t>(len));
    std::memcpy(buf + len, text, static_cast<size_t>(add));
    delete[] m_pRep->text;
    m_pRep->text = buf;
    m_pRep->length = len + add;
}

void SString::AppendString(const SString &other) {
    if (other.IsEmpty()) return;
    SString keep(other);  // other may be this very string
    AppendText(keep.c_str());
}

void SString::AppendChar(char c) {
    MakeUnique();
    int32_t len = m_pRep->length;
    char *buf = new char[static_cast<size_t>(len) + 2]();
    if (len) std::memcpy(buf, m_pRep->text, static_cast<size_t>(len));
    buf[len] = c;
    delete[] m_pRep->text;
    m_pRep->text = buf;
    m_pRep->length = len + 1;
}

SString ConcatString(const SString &a, const SString &b) {
    // Shares a's text at first; the append makes its own copy, so a stays as it was.
    SString out(a);
    out.AppendString(b);
    return out;
}

SString ConcatText(const SString &a, const char *text) {
    SString out(a);
    out.AppendText(text);
    return out;
}

SString SString::Mid(int32_t start, int32_t count) const {
    int32_t len = GetLength();
    if (start < 0) start = 0;
    if (count < 0) count = 0;
    if (start > len) return SString();
    // Compared this way round because start + count could overflow. Mid(4, 5) of "abcdef" cuts
    // count to 2 and gives "ef".
    if (count > len - start) count = len - start;
    return SString(c_str() + start, count);
}

SString SString::Left(int32_t count) const {
    if (count < 0) return SString();
    if (count > GetLength()) count = GetLength();
    return SString(c_str(), count);
}

SString SString::Right(int32_t count) const {
    if (count < 0) return SString();
    if (count > GetLength()) count = GetLength();
    // Right(2) of "abcdef" starts at 6 - 2 = 4 and gives "ef".
    return SString(c_str() + GetLength() - count, count);
}

void SString::MakeUpper() {
    MakeUnique();
    for (int32_t i = 0; i < m_pRep->length; ++i) {
        char &c = m_pRep->text[i];
        // Only a to z change; other bytes, accented letters included, stay as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

int32_t SString::Find(const char *text) const {
    if (!m_pRep->text || !text) return -1;
    // Case matters, and an empty search text is found at 0.
    const char *hit = std::strstr(m_pRep->text, text);
    return hit ? static_cast<int32_t>(hit - m_pRep->text) : -1;
}

void SString::Format(const char *format, ...) {
    static char sBuffer[2048];
    va_list args;
    va_start(args, format);
    // Written to the buffer before the string changes, so its own text may be among the arguments.
    std::vsnprintf(sBuffer, sizeof sBuffer, format, args);
    va_end(args);
    AssignText(sBuffer);
}

bool SString::Equals(const char *text) const {
    // No text and "" are different here: a null argument equals only a string without text.
    if (!m_pRep->text || !text) return !m_pRep->text && !text;
    return std::strcmp(m_pRep->text, text) == 0;
}

bool SString::Equals(const SString &other) const {
    // Strings sharing a representation are equal without comparing bytes.
    if (m_pRep == other.m_pRep) return true;
    if (!m_pRep->text || !other.m_pRep->text) return !m_pRep->text && !other.m_pRep->text;
    return m_pRep->length == other.m_pRep->length &&
           std::memcmp(m_pRep->text, other.m_pRep->text, static_cast<size_t>(m_pRep->length)) == 0;
}

bool operator==(const SString &a, const SString &b) { return a.Equals(b); }
bool operator==(const SString &a, const char *b) { return a.Equals(b); }
