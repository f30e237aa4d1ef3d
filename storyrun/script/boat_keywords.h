#pragma once
// The keyword table of the script language and its two lookups: text to code
// (one bucket by the folded first byte, first match wins) and code to text
// (non-letter bucket first, then the letter buckets from z down to a).
#include <cstdint>

struct KeywordEntry {
    uint8_t count;  // 0 until boat_init_keywords fills it in
    char text[23];  // zero-terminated
    uint16_t code;
};

struct KeywordBucket {
    int16_t first;  // index of the bucket's first entry
    int16_t count;
};

enum { BOAT_KEYWORD_ENTRY_COUNT = 503, BOAT_KEYWORD_BUCKET_COUNT = 27 };

extern KeywordEntry boat_keyword_entries[BOAT_KEYWORD_ENTRY_COUNT];
extern const KeywordBucket boat_keyword_buckets[BOAT_KEYWORD_BUCKET_COUNT];

// The engine's case folding: only 'A'..'Z' become 'a'..'z'.
inline uint8_t boat_fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }
bool boat_equal_nocase(const uint8_t *a, int32_t alen, const uint8_t *b, int32_t blen);

void boat_init_keywords();
// Code of the keyword spelled by text[0..len), or 0 when it is no keyword.
int16_t boat_lookup_keyword(const uint8_t *text, int32_t len);
// The text of a keyword code into out (a PString); -1 and "?" when unknown.
int16_t boat_keyword_text(int16_t code, uint8_t *out);
bool boat_is_tight_code(int16_t code);
// True for a code that is a keyword of the table (an assigned code).
bool boat_is_keyword_code(int16_t code);
