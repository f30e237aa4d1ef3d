// The argument-list reader of command texts and the number-list texts.
#include "boat_args.h"

#include <cstring>
#include <string>

#include "boat_keywords.h"
#include "platform/pfil.h"

namespace {

// A run of separators counts as one break, so "a,,b" holds two words and no empty one between
// them. An empty word can only be written as a pair of quotes.
bool is_separator(uint8_t c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n'; }

// Accepts digits with an optional leading minus. "-12" passes, while "+5" and "1.5" do not and end
// up as text arguments.
bool is_number_word(const uint8_t *w) {
    int32_t i = 1;
    // The length is tested first because an empty word leaves w[1] with whatever the buffer held
    // before.
    if (w[0] >= 1 && w[1] == '-') i = 2;
    if (i > w[0]) return false;  // empty, or a lone minus sign
    for (; i <= w[0]; i++)
        if (w[i] < '0' || w[i] > '9') return false;
    return true;
}

bool word_is(const uint8_t *w, const char *text) {
    return boat_equal_nocase(w + 1, w[0], reinterpret_cast<const uint8_t *>(text), static_cast<int32_t>(std::strlen(text)));
}

}  // namespace

// A quote counts only as the first byte of a word; later it is an ordinary character. After a
// closing quote the next word may start at once, so 'a'b gives a and then b.
const uint8_t *boat_next_word(const uint8_t *pos, const uint8_t *end, uint8_t *word) {
    word[0] = 0;
    while (pos < end && is_separator(*pos)) pos++;
    if (pos >= end) return nullptr;
    if (*pos == '"' || *pos == '\'') {
        uint8_t quote = *pos++;
        const uint8_t *start = pos;
        while (pos < end && *pos != quote) pos++;
        // The word stays empty here, since its length was set to 0 on entry and is filled in only
        // after the closing quote is found.
        if (pos >= end) return nullptr;
        size_t n = static_cast<size_t>(pos - start);
        // The stored word is cut to 255 bytes, but the returned position is past the whole word,
        // so the cut part does not come back as another word.
        if (n > 255) n = 255;
        word[0] = static_cast<uint8_t>(n);
        std::memcpy(word + 1, start, n);
        return pos + 1;
    }
    const uint8_t *start = pos;
    while (pos < end && !is_separator(*pos)) pos++;
    size_t n = static_cast<size_t>(pos - start);
    if (n > 255) n = 255;
    word[0] = static_cast<uint8_t>(n);
    std::memcpy(word + 1, start, n);
    return pos;
}

// Takes a PString whose first word becomes the command and whose next words, up to
// BOAT_MAX_ARGUMENTS, become typed arguments. Words beyond the limit are ignored. A missing
// closing quote ends the list but keeps the arguments read before it.
ArgumentList *boat_parse_arguments(const uint8_t *text) {
    ArgumentList *list = static_cast<ArgumentList *>(mem_new_pointer(static_cast<int32_t>(sizeof(ArgumentList))));
    // Clearing the block leaves the fields that do not belong to an argument's type at zero.
    std::memset(list, 0, sizeof *list);
    const uint8_t *pos = text + 1, *end = text + 1 + text[0];
    pos = boat_next_word(pos, end, list->command);
    if (!pos) {
        list->command[0] = 0;
        return list;
    }
    uint8_t word[256];
    while (list->count < BOAT_MAX_ARGUMENTS && (pos = boat_next_word(pos, end, word)) != nullptr) {
        Argument &a = list->arguments[list->count++];
        // Quotes are already stripped at this point, so "12" in quotes is still a number and
        // "true" in quotes still a logic value.
        if (word_is(word, "true") || word_is(word, "false")) {
            a.type = ARG_LOGIC;
            a.logic = word_is(word, "true") ? 1 : 0;
        } else if (is_number_word(word)) {
            a.type = ARG_NUMBER;
            a.number = puti_pstring_to_number(word);
        } else {
            a.type = ARG_TEXT;
            std::memcpy(a.text, word, static_cast<size_t>(word[0]) + 1);
            // A slash or backslash anywhere marks the text as a path, which is converted in place.
            if (std::memchr(a.text + 1, '/', a.text[0]) || std::memchr(a.text + 1, '\\', a.text[0]))
                pfil_native_to_volume_path(a.text);
        }
    }
    return list;
}

// The values 3, 12 and 7 give "3,12,7" with length 6. A count of 0 gives a handle of size 0, and
// the copy is skipped.
void boat_numbers_to_text(const int16_t *values, int16_t count, MemHandle *out, int32_t *length) {
    std::string text;
    for (int16_t i = 0; i < count; i++) {
        if (i > 0) text += ',';
        text += std::to_string(values[i]);
    }
    *length = static_cast<int32_t>(text.size());
    *out = mem_new_handle(*length);
    if (*length > 0) {
        std::memcpy(mem_lock_handle(*out), text.data(), text.size());
        mem_unlock_handle(*out);
    }
}

// Collects digits until a comma or the last byte. Other characters are skipped without ending the
// number, so "1 2,3" reads as 12 and 3.
int16_t boat_text_to_numbers(MemHandle text, int32_t length, int16_t *values, int16_t max_count, int16_t max_value) {
    const uint8_t *p = static_cast<const uint8_t *>(mem_lock_handle(text));
    int16_t count = 0;
    uint8_t digits[256] = {0};
    for (int32_t i = 0; i < length && count < max_count; i++) {
        uint8_t c = p[i];
        if (c >= '0' && c <= '9' && digits[0] < 255) digits[++digits[0]] = c;
        // The last byte closes a number as a comma does, because the text has no trailing comma.
        // Empty entries have no digits and are passed over.
        if ((c == ',' || i == length - 1) && digits[0] > 0) {
            int32_t v = puti_pstring_to_number(digits);
            // A skipped value uses no slot: "0,4,9" with a maximum of 8 stores just 4 and returns
            // 1.
            if (v >= 1 && v <= max_value) values[count++] = static_cast<int16_t>(v);
            digits[0] = 0;
        }
    }
    mem_unlock_handle(text);
    return count;
}
