/*
 * Stateless conversions between the program's byte strings, numbers and the UTF-8 shown to the
 * user.
 */
#include "TextUtil.h"

#include "host/charset.h"
#include "host/text.h"

#include <limits>

std::string UpperCaseAscii(std::string_view text) {
    std::string out(text);
    for (char &ch : out) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
    return out;
}

std::string StripThroughLastChar(std::string_view text, char c) {
    // With '/', "/usr/bin/Spinrate" gives "Spinrate"; a text ending in c gives an empty string.
    size_t at = text.rfind(c);
    if (at == std::string_view::npos) return std::string(text);
    return std::string(text.substr(at + 1));
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

IntParse StrToInt32(std::string_view text, int32_t *out) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        i++;
    }
    if (i == text.size()) return IntParse::NotANumber;
    // Accumulate as a negative number so that INT32_MIN is reachable.
    int64_t value = 0;
    // Once out of range, adding up stops so that value cannot overflow, but the scan goes on: a
    // later non-digit still makes the result NotANumber.
    bool too_big = false;
    for (; i < text.size(); i++) {
        char ch = text[i];
        if (ch < '0' || ch > '9') return IntParse::NotANumber;
        if (!too_big) {
            value = value * 10 - (ch - '0');
            if (value < -static_cast<int64_t>(std::numeric_limits<int32_t>::max()) - 1) too_big = true;
        }
    }
    if (too_big) return IntParse::OutOfRange;
    if (!negative) {
        // The positive side is one shorter: "2147483648" arrives here as -2147483648 and is
        // refused, while "-2147483648" is accepted.
        if (value < -static_cast<int64_t>(std::numeric_limits<int32_t>::max())) return IntParse::OutOfRange;
        value = -value;
    }
    *out = static_cast<int32_t>(value);
    return IntParse::Ok;
}

std::string DisplayText(std::string_view bytes) {
    if (host_utf8_valid(bytes)) return std::string(bytes);
    // The first call, without a buffer, yields the length; the second fills the string, with one
    // byte more allowed for the terminator.
    std::string out(host_to_utf8(HOST_CHARSET_WINDOWS_1252, bytes.data(), bytes.size(), nullptr, 0), '\0');
    host_to_utf8(HOST_CHARSET_WINDOWS_1252, bytes.data(), bytes.size(), out.data(), out.size() + 1);
    return out;
}
