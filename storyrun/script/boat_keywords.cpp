// Keyword lookups over the bucketed keyword table.
#include "boat_keywords.h"

#include <cstring>

#include "script_types.h"

// Set once the entry lengths and assigned_codes are filled in. The lookups by text and by code
// both depend on that data and go through ensure_ready first, so no explicit start call is needed.
static bool keywords_ready;
// Indexed by code minus 4000, which covers the codes 4000 to 24020.
static uint8_t assigned_codes[24021 - 4000];  // 1 for every code the table holds

// Bytes outside A to Z must match exactly, so accented letters are not folded.
bool boat_equal_nocase(const uint8_t *a, int32_t alen, const uint8_t *b, int32_t blen) {
    if (alen != blen) return false;
    for (int32_t i = 0; i < alen; i++)
        if (boat_fold(a[i]) != boat_fold(b[i])) return false;
    return true;
}

// Running it again changes nothing, as lengths already set are kept. An entry with empty text
// keeps length 0, matches no lookup and marks no code as assigned.
void boat_init_keywords() {
    for (KeywordEntry &e : boat_keyword_entries) {
        if (e.count == 0) e.count = static_cast<uint8_t>(std::strlen(e.text));
        if (e.count > 0 && e.code >= 4000 && e.code < 24021) assigned_codes[e.code - 4000] = 1;
    }
    keywords_ready = true;
}

static void ensure_ready() {
    if (!keywords_ready) boat_init_keywords();
}

// 'C' and 'c' give bucket 3, while '<' or a digit gives 0. A keyword must therefore be stored in
// the bucket of its first letter, or the text lookup will not find it.
static int bucket_of(uint8_t first) {
    uint8_t c = boat_fold(first);
    if (c >= 'a' && c <= 'z') return 1 + (c - 'a');
    return 0;
}

int16_t boat_lookup_keyword(const uint8_t *text, int32_t len) {
    ensure_ready();
    if (len <= 0) return 0;
    const KeywordBucket &b = boat_keyword_buckets[bucket_of(text[0])];
    for (int i = 0; i < b.count; i++) {
        const KeywordEntry &e = boat_keyword_entries[b.first + i];
        if (e.count == len &&
            boat_equal_nocase(reinterpret_cast<const uint8_t *>(e.text), e.count, text, len))
            return static_cast<int16_t>(e.code);
    }
    return 0;
}

static bool find_in_bucket(int bucket, int16_t code, uint8_t *out) {
    const KeywordBucket &b = boat_keyword_buckets[bucket];
    for (int i = 0; i < b.count; i++) {
        const KeywordEntry &e = boat_keyword_entries[b.first + i];
        // The cast compares both codes as unsigned 16-bit values; without it a negative code would
        // be widened with its sign and never match.
        if (e.code == static_cast<uint16_t>(code) && e.count > 0) {
            out[0] = e.count;
            std::memcpy(out + 1, e.text, e.count);
            return true;
        }
    }
    return false;
}

// Where two spellings share a code, the search order decides which one is written.
int16_t boat_keyword_text(int16_t code, uint8_t *out) {
    ensure_ready();
    if (find_in_bucket(0, code, out)) return 0;
    for (int bucket = 26; bucket >= 1; bucket--)
        if (find_in_bucket(bucket, code, out)) return 0;
    out[0] = 1;
    out[1] = '?';
    return -1;
}

bool boat_is_tight_code(int16_t code) {
    return code == KW_LPAREN || code == KW_RPAREN || code == KW_COMMA || code == KW_LBRACKET ||
           code == KW_RBRACKET;
}

bool boat_is_keyword_code(int16_t code) {
    ensure_ready();
    // The range test must come first, since it keeps the index inside assigned_codes.
    return code >= 4000 && code < 24021 && assigned_codes[code - 4000] != 0;
}
