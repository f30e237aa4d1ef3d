// Tokenizer, detokenizer and the check of compiled scripts read from files.
#include "boat.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "boat_keywords.h"

namespace {

// The carriage return ends a line, a string and a comment in the tokenizer. A line feed has no
// handling of its own and goes to the one-character keyword lookup.
constexpr uint8_t CR = 13;
constexpr uint8_t TAB = 9;

// A token in its first form. Positions in the final buffer depend on the token count, which is
// known only after the whole text is read, so text offsets count from the start of the pool until
// then.
struct PendingToken {
    int16_t code;
    int32_t value;  // pool offset for kinds 3, 5 and 7
};

// The pool of PStrings; identical texts are stored once. The map is an index
// over the pool and gives the same offset a linear search from the start
// would give.
struct Pool {
    std::vector<uint8_t> bytes;
    std::unordered_map<std::string, int32_t> index;

    // Returns the offset of the length byte, not of the first character. The caller keeps len
    // within 0..255 because the length is stored in one byte. An empty text takes a single zero
    // byte, and later empty texts share it. The key is compared byte for byte, so "Door" and
    // "door" are two entries.
    int32_t add(const uint8_t *text, int32_t len) {
        std::string key(reinterpret_cast<const char *>(text), static_cast<size_t>(len));
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        int32_t offset = static_cast<int32_t>(bytes.size());
        bytes.push_back(static_cast<uint8_t>(len));
        bytes.insert(bytes.end(), text, text + len);
        index.emplace(std::move(key), offset);
        return offset;
    }
};

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool is_letter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Works in two passes. The first walks the bytes and collects pending tokens and pooled texts, and
// the second lays them out as n tokens of 8 bytes followed by the pool. The order of the tests in
// the loop decides how a byte is read: a quote is tested before the slashes, so "//" inside a
// string stays text.
ScriptError boat_tokenize_to_buffer(const uint8_t *text, int32_t length, std::vector<uint8_t> *out,
                                    int32_t *error_offset) {
    std::vector<PendingToken> tokens;
    tokens.reserve(100);
    Pool pool;
    int32_t pos = 0;
    // Common exit for faults: it also empties the output, so a failed call leaves no older
    // contents behind. The offset is written only here, so *error_offset keeps its old value on
    // success.
    auto fault = [&](int32_t offset) {
        *error_offset = offset;
        out->clear();
        return SERR_TOKENIZATION;
    };
    while (pos < length) {
        uint8_t c = text[pos];
        if (c == ' ') {
            while (pos < length && text[pos] == ' ') pos++;
            continue;
        }
        if (c == '"') {
            int32_t start = pos + 1, j = start;
            while (j < length && text[j] != '"' && text[j] != CR) j++;
            // A string must close on its own line and hold at most 255 bytes, the most a PString
            // can count. The reported offset is the byte after the opening quote.
            if (j >= length || text[j] == CR || j - start > 255) return fault(start);
            tokens.push_back({TOK_STRING, pool.add(text + start, j - start)});
            pos = j + 1;
            continue;
        }
        // A number is a run of digits with no sign, and it ends at the first other byte. "12ab"
        // therefore gives the number 12 followed by the word "ab".
        if (is_digit(c)) {
            int32_t start = pos;
            while (pos < length && is_digit(text[pos])) pos++;
            if (pos - start > 255) return fault(start);
            uint8_t digits[256];
            digits[0] = static_cast<uint8_t>(pos - start);
            std::memcpy(digits + 1, text + start, static_cast<size_t>(pos - start));
            tokens.push_back({TOK_NUMBER, puti_pstring_to_number(digits)});
            continue;
        }
        // Tabs straight after a line end are the indentation of the next line. Their count goes
        // into the token value, from which the detokenizer writes them back.
        if (c == CR) {
            pos++;
            int32_t tabs = 0;
            while (pos < length && text[pos] == TAB) {
                tabs++;
                pos++;
            }
            tokens.push_back({TOK_EOL, tabs});
            continue;
        }
        if (pos + 1 < length) {
            uint8_t next = text[pos + 1];
            if (c == '/' && next == '/') {
                int32_t start = pos + 2, j = start;
                while (j < length && text[j] != CR) j++;
                // A comment must be followed by CR, so one that runs to the end of the text is a
                // fault.
                if (j >= length || j - start > 255) return fault(start);
                tokens.push_back({TOK_COMMENT, pool.add(text + start, j - start)});
                // Stops on the CR instead of after it, so the next round still produces the
                // TOK_EOL with its tab count.
                pos = j;
                continue;
            }
            // Tested before the one-character lookup; otherwise ">=" would be split into ">" and
            // "=".
            if ((c == '!' || c == '>' || c == '<') && next == '=') {
                tokens.push_back({boat_lookup_keyword(text + pos, 2), 0});
                pos += 2;
                continue;
            }
        }
        if (is_letter(c)) {
            int32_t start = pos;
            while (pos < length && (is_letter(text[pos]) || is_digit(text[pos]))) pos++;
            if (pos - start > 255) return fault(start);
            int16_t code = boat_lookup_keyword(text + start, pos - start);
            // The lookup ignores case, so a keyword in any case becomes its code and its original
            // spelling is lost. Other words keep their exact bytes in the pool.
            if (code != 0)
                tokens.push_back({code, 0});
            else
                tokens.push_back({TOK_IDENT, pool.add(text + start, pos - start)});
            continue;
        }
        int16_t code = boat_lookup_keyword(text + pos, 1);
        if (code == 0 || is_letter(c)) return fault(pos + 1);
        tokens.push_back({code, 0});
        pos++;
    }
    // Added for empty text too, so the smallest result is one token of 8 bytes.
    tokens.push_back({TOK_END, 0});

    size_t n = tokens.size();
    out->assign(n * 8 + pool.bytes.size(), 0);
    for (size_t i = 0; i < n; i++) {
        ScriptToken *t = reinterpret_cast<ScriptToken *>(out->data() + i * 8);
        int32_t value = tokens[i].value;
        int16_t code = tokens[i].code;
        // Turns the pool offset into a distance from the token itself, so the block can be moved
        // without patching. With n = 4, token 1 and pool offset 5 the value is 3 * 8 + 5 = 29; the
        // token starts at byte 8, and 8 + 29 = 37 is the pool start 32 plus 5.
        if (code == TOK_STRING || code == TOK_IDENT || code == TOK_COMMENT)
            value += static_cast<int32_t>((n - i) * 8);
        tok_set(t, code, value);
    }
    if (!pool.bytes.empty()) std::memcpy(out->data() + n * 8, pool.bytes.data(), pool.bytes.size());
    return 0;
}

// Compiles into a vector first and makes the handle only after success, so a fault returns with
// *out null, *out_size 0 and no handle to dispose of.
ScriptError boat_tokenize(const uint8_t *text, int32_t length, MemHandle *out, int32_t *out_size,
                          int32_t *error_offset) {
    std::vector<uint8_t> buffer;
    *out = nullptr;
    *out_size = 0;
    ScriptError err = boat_tokenize_to_buffer(text, length, &buffer, error_offset);
    if (err) return err;
    int32_t size = static_cast<int32_t>(buffer.size());
    MemHandle h = mem_new_handle(size);
    std::memcpy(mem_lock_handle(h), buffer.data(), buffer.size());
    mem_unlock_handle(h);
    *out = h;
    *out_size = size;
    return 0;
}

namespace {

void append_bytes(std::vector<uint8_t> *out, const uint8_t *p, int32_t n) { out->insert(out->end(), p, p + n); }

// Produces the digits from the last to the first and then writes them in reverse. The do loop runs
// at least once, so 0 gives "0".
void append_number(std::vector<uint8_t> *out, int32_t value) {
    char digits[12];
    int len = 0;
    // Negating in unsigned arithmetic also covers the lowest int32_t, whose magnitude 2147483648
    // does not fit the signed type.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        digits[len++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) out->push_back('-');
    while (len) out->push_back(static_cast<uint8_t>(digits[--len]));
}

}  // namespace

// Writes tokens back with one blank after each word, string or number unless a bracket,
// parenthesis or comma follows. The tokens f ( a , b ) become "f(a,b)", while x + 1 keeps its
// blanks. Spacing is rebuilt and not remembered, so the result can differ from the text first
// compiled.
int32_t boat_detokenize_to_buffer(const ScriptToken *tokens, std::vector<uint8_t> *out, int32_t token_index) {
    out->clear();
    out->reserve(8192);
    int32_t offset = -1;
    int32_t i = 0;
    for (const ScriptToken *t = tokens; tok_code(t) != TOK_END; t++, i++) {
        if (i == token_index) offset = static_cast<int32_t>(out->size());
        int16_t code = tok_code(t);
        // Looking one token ahead stays inside the list, because the loop has already ended if t
        // is TOK_END.
        bool next_tight = boat_is_tight_code(tok_code(t + 1));
        switch (code) {
        case TOK_EOL:
            out->push_back(CR);
            for (int32_t k = 0; k < tok_value(t); k++) out->push_back(TAB);
            break;
        case TOK_STRING: {
            const uint8_t *s = tok_text(t);
            out->push_back('"');
            append_bytes(out, s + 1, s[0]);
            out->push_back('"');
            if (!next_tight) out->push_back(' ');
            break;
        }
        // No blank is added after the text, since it would become part of the comment when the
        // result is tokenized again.
        case TOK_COMMENT: {
            const uint8_t *s = tok_text(t);
            out->push_back('/');
            out->push_back('/');
            append_bytes(out, s + 1, s[0]);
            break;
        }
        case TOK_IDENT: {
            const uint8_t *s = tok_text(t);
            append_bytes(out, s + 1, s[0]);
            if (!next_tight) out->push_back(' ');
            break;
        }
        case TOK_NUMBER:
            append_number(out, tok_value(t));
            if (!next_tight) out->push_back(' ');
            break;
        default: {
            uint8_t word[256];
            // An unknown code is written as "?"; the -1 that reports it is not used here.
            boat_keyword_text(code, word);
            append_bytes(out, word + 1, word[0]);
            if (!boat_is_tight_code(code) && !next_tight) out->push_back(' ');
            break;
        }
        }
    }
    // An index that matches no token before TOK_END, a negative one included, gives the end of the
    // text.
    if (offset < 0) offset = static_cast<int32_t>(out->size());
    // The text is never empty, so the handle made from it has at least one byte. The offset is
    // taken before this blank is added and stays 0 for an empty script.
    if (out->empty()) out->push_back(' ');
    return offset;
}

int32_t boat_detokenize(const ScriptToken *tokens, MemHandle *out_text, int32_t *out_length, int32_t token_index) {
    std::vector<uint8_t> buffer;
    int32_t offset = boat_detokenize_to_buffer(tokens, &buffer, token_index);
    int32_t size = static_cast<int32_t>(buffer.size());
    MemHandle h = mem_new_handle(size);
    std::memcpy(mem_lock_handle(h), buffer.data(), buffer.size());
    mem_unlock_handle(h);
    *out_text = h;
    *out_length = size;
    return offset;
}

// Finds the first TOK_END, which fixes the token count and with it the start of the pool, then
// checks each token's value against those bounds. No value is followed before its target is known
// to lie inside the data.
bool boat_check_compiled(const uint8_t *data, int32_t size) {
    if (data == nullptr || size < 8) return false;
    // A trailing part shorter than 8 bytes cannot hold a token, so it is not searched.
    int32_t max_tokens = size / 8;
    int32_t n = -1;
    for (int32_t i = 0; i < max_tokens; i++) {
        if (le_load_i16(data + i * 8) == TOK_END) {
            n = i + 1;
            break;
        }
    }
    if (n < 0) return false;
    int32_t pool_start = n * 8;
    for (int32_t i = 0; i < n; i++) {
        const ScriptToken *t = reinterpret_cast<const ScriptToken *>(data + i * 8);
        int16_t code = tok_code(t);
        int32_t value = tok_value(t);
        switch (code) {
        case TOK_END:
            if (i != n - 1) return false;
            break;
        case TOK_NUMBER:
        case TOK_EOL:
            break;
        case TOK_STRING:
        case TOK_IDENT:
        case TOK_COMMENT: {
            // The sum is made in 64 bits because a value near the int32_t limit would overflow and
            // could land back in range.
            int64_t at = static_cast<int64_t>(i) * 8 + value;
            if (at < pool_start || at >= size) return false;
            // The length byte and the characters it announces must end within the data. With size
            // 40 and at = 37, a length of 2 fits and 3 does not.
            if (at + 1 + data[at] > size) return false;
            break;
        }
        default:
            if (!boat_is_keyword_code(code)) return false;
            // Distances are counted in tokens, not bytes. 0 and -1 are accepted without a target;
            // other values must point forward to another KW_CODE token.
            if (code == KW_CODE && value != 0 && value != -1) {
                int64_t target = static_cast<int64_t>(i) + value;
                if (value < 0 || target >= n) return false;
                if (le_load_i16(data + target * 8) != KW_CODE) return false;
            }
            break;
        }
    }
    return true;
}
