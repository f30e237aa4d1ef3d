#pragma once
// Text helpers of Spinrate. Its texts are byte strings (Windows-1252 or the
// raw bytes of a path); they become UTF-8 only where they reach the host.
#include <cstdint>
#include <string>
#include <string_view>

// A copy in which each byte 'a'..'z' is upper-cased; every other byte,
// including those above 127, is unchanged.
std::string UpperCaseAscii(std::string_view text);

// The text without everything up to and including the last occurrence of c;
// the text unchanged when c does not occur.
std::string StripThroughLastChar(std::string_view text, char c);

std::string IntToStr(int64_t value);

enum class IntParse { Ok, NotANumber, OutOfRange };

// Reads a whole text as a decimal 32-bit integer: an optional sign, then at
// least one digit, nothing else. Blanks, hex prefixes and trailing text are
// refused rather than guessed at.
IntParse StrToInt32(std::string_view text, int32_t *out);

// The form in which a text goes to the host: bytes that already are valid
// UTF-8 (paths typed in a UTF-8 locale) stay as they are, anything else is
// read as Windows-1252.
std::string DisplayText(std::string_view bytes);
