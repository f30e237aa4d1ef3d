#pragma once
// Conversion of the programs' 8-bit texts to and from UTF-8, used at the host
// boundary only.
#include <cstddef>
#include "host/host.h"

// Converts n bytes of text in charset cs to UTF-8 in out (cap bytes, always
// 0-terminated when cap > 0). Returns the length the full result needs
// (without the 0), so a result >= cap means it was cut (at a character
// boundary). Bytes with no character in the set become U+FFFD.
size_t host_to_utf8(host_charset cs, const char *text, size_t n, char *out, size_t cap);

// Converts UTF-8 to charset cs. Characters the set cannot hold (and broken
// UTF-8) become '?' and make the result false; out is 0-terminated. *out_len
// (when not null) receives the length written.
bool host_from_utf8(host_charset cs, const char *utf8, size_t n, char *out, size_t cap, size_t *out_len);
