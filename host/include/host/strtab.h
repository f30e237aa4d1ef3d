#pragma once
// The program's string table: numbered texts with "%p" standing for the
// program caption. The texts themselves belong to the program, which
// registers them at start-up.
#include <cstddef>
#include <cstdint>

typedef struct host_string_entry {
    int32_t number;
    const char *text;   // program charset; kept by pointer, must stay valid
} host_string_entry;

// Adds (or replaces) texts of the table.
void host_strtab_register(const host_string_entry *entries, size_t count);
// The program caption that replaces "%p" (program charset). Empty until set.
void host_strtab_set_caption(const char *caption);
const char *host_strtab_caption(void);
// The raw text of number n, or null.
const char *host_strtab_raw(int32_t n);
// Copies text n into out (cap bytes, 0-terminated) with every "%p" replaced
// by the caption; a number with no text gives "". Returns the full length of
// the result (>= cap means it was cut).
size_t host_strtab_load(int32_t n, char *out, size_t cap);
