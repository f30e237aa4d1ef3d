#pragma once
// Preferences: named values of the program kept in the settings store, under
// the program's own key (the caption, "Storyloom 5.0") or a key the caller
// names. Numbers, texts, Rects (8 bytes) and raw data.
#include <cstdint>

#include "platform/types.h"

void puti_set_pref_number(const PString *key, const PString *name, int32_t value);
void puti_set_pref_rect(const PString *key, const PString *name, const Rect *r);
void puti_set_pref_text(const PString *key, const PString *name, const PString *text);
void puti_set_pref_data(const PString *key, const PString *name, const void *bytes, int32_t size);

// Each read gives the default (data: 0 bytes) when the value is missing, too
// large for the read, or of another kind than the read expects.
int32_t puti_get_pref_number(const PString *key, const PString *name, int32_t fallback);
void puti_get_pref_text(const PString *key, const PString *name, const PString *fallback, PString *out);
void puti_get_pref_rect(const PString *key, const PString *name, const Rect *fallback, Rect *out);
// *size: in the buffer's size, out the bytes read.
void puti_get_pref_data(const PString *key, const PString *name, void *buffer, int32_t *size);

// The same with C-string names, for the platform's own values.
int32_t puti_get_pref_number_c(const char *name, int32_t fallback);
void puti_set_pref_number_c(const char *name, int32_t value);
