#pragma once
// Command texts split into a command word and typed arguments, and lists of
// small numbers as comma-separated text.
#include <cstdint>

#include "script_types.h"

enum : int16_t { ARG_TEXT = 1, ARG_NUMBER = 2, ARG_LOGIC = 3 };
enum { BOAT_MAX_ARGUMENTS = 16 };

struct Argument {
    int16_t type;
    int16_t logic;
    int32_t number;
    uint8_t text[256];
};

struct ArgumentList {
    uint8_t command[256];  // empty when the text holds no word
    int32_t count;
    Argument arguments[BOAT_MAX_ARGUMENTS];
};

// One word of a command text from pos (before end): separators are blank,
// comma, tab, CR and LF; a word in double or single quotes runs to the
// closing quote. Gives the position after the word, or null when there is no
// word (the end came first, or a closing quote is missing).
const uint8_t *boat_next_word(const uint8_t *pos, const uint8_t *end, uint8_t *word);
// A new pointer block the caller frees with mem_dispose_pointer.
ArgumentList *boat_parse_arguments(const uint8_t *text);
// The values in decimal joined by "," into a new MemHandle of exactly that
// length.
void boat_numbers_to_text(const int16_t *values, int16_t count, MemHandle *out, int32_t *length);
// Reads the numbers of such a text: values outside 1..maximum value are
// skipped, reading stops after maximum count values.
int16_t boat_text_to_numbers(MemHandle text, int32_t length, int16_t *values, int16_t max_count, int16_t max_value);
