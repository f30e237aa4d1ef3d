#pragma once
// The framework's string: one pointer to a shared, reference-counted
// representation {text, length, count}. Copies share it; every change makes
// it unique first (copy on write). A string made empty (default, null, empty
// buffer, Empty) holds no text; one made or assigned from "" holds an
// allocated empty text. Comparisons treat a string without text as equal only to another
// string without text, and compare other texts byte for byte.
#include <cstdint>

class SString {
public:
    SString();                                 // no text
    SString(const SString &other);             // shares other's text
    SString(const char *text);                 // copy; null gives no text, "" an empty text
    SString(const char *bytes, int32_t length);  // length bytes; 0 or null gives no text
    explicit SString(char c);                  // one character
    explicit SString(int n);                   // decimal text of n
    ~SString();

    SString &operator=(const SString &other) { AssignString(other); return *this; }
    SString &operator=(const char *text) { AssignText(text); return *this; }

    void Empty();
    void AssignText(const char *text);
    void AssignString(const SString &other);

    char GetAt(int32_t i) const { return m_pRep->text[i]; }
    int32_t GetLength() const { return m_pRep->length; }
    bool IsEmpty() const { return m_pRep->length == 0; }
    // The text, or null when the string holds none.
    const char *GetText() const { return m_pRep->text; }
    // The text, or "" when the string holds none: safe to hand to C functions.
    const char *c_str() const { return m_pRep->text ? m_pRep->text : ""; }
    operator const char *() const { return c_str(); }

    void AppendString(const SString &other);
    void AppendText(const char *text);
    void AppendChar(char c);
    SString &operator+=(const SString &other) { AppendString(other); return *this; }
    SString &operator+=(const char *text) { AppendText(text); return *this; }

    SString Mid(int32_t start, int32_t count) const;
    SString MidFrom(int32_t start) const { return Mid(start, GetLength() - start); }
    SString Left(int32_t count) const;
    SString Right(int32_t count) const;

    void MakeUpper();
    int32_t Find(const char *text) const;
    // printf-style into one shared 2048-byte buffer; longer output is cut.
    void Format(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void MakeUnique();

    // Number of strings sharing this one's representation.
    int32_t GetRefCount() const { return m_pRep->count; }
    bool SharesWith(const SString &other) const { return m_pRep == other.m_pRep; }

    bool Equals(const SString &other) const;
    bool Equals(const char *text) const;

private:
    struct Rep {
        char *text;
        int32_t length;
        int32_t count;
    };
    static Rep *NewRep(const char *bytes, int32_t length);
    void Release();

    Rep *m_pRep;
};

bool operator==(const SString &a, const SString &b);
bool operator==(const SString &a, const char *b);
inline bool operator!=(const SString &a, const SString &b) { return !(a == b); }
inline bool operator!=(const SString &a, const char *b) { return !(a == b); }

SString ConcatString(const SString &a, const SString &b);
SString ConcatText(const SString &a, const char *text);
inline SString operator+(const SString &a, const SString &b) { return ConcatString(a, b); }
inline SString operator+(const SString &a, const char *b) { return ConcatText(a, b); }
