// Preferences in the settings store. A failure to write stops the program,
// as a registry failure does; a value of another kind than the read expects
// reads as the default (scripts can write a name as a number and read it as
// a text).
#include "platform/puti_prefs.h"

#include <cstring>
#include <mutex>
#include <string>

#include "host/bytes.h"
#include "host/settings.h"
#include "host/strtab.h"
#include "platform/err.h"

namespace {

// Every read and write goes through one store, opened at its first use, with the key and name
// converted from counted strings to C strings. Rects travel as raw data, and the C-string variants
// wrap the number calls with a null key. Writes pass their result to check, while reads turn a
// failure into the fallback or a size of 0.
std::mutex g_mutex;
host_settings *g_store = nullptr;

host_settings *store() {
    // The lock keeps two threads from both opening the store; it is released before the store is
    // used.
    std::lock_guard<std::mutex> lk(g_mutex);
    if (!g_store) g_store = host_settings_open("storyrun");
    return g_store;
}

std::string text_of(const PString *p) { return p ? std::string(reinterpret_cast<const char *>(p + 1), p[0]) : ""; }

// A null key selects the caption, and an empty result the fixed name. A key "Games" becomes
// "Software\Games".
std::string key_of(const PString *key) {
    std::string k = key ? text_of(key) : std::string(host_strtab_caption());
    if (k.empty()) k = "Storyloom 5.0";
    return "Software\\" + k;
}

void check(int result) {
    if (result != 0) err_fatal(0, 0, "puti", __LINE__);
}

} // namespace

void puti_set_pref_number(const PString *key, const PString *name, int32_t value) {
    check(host_settings_set_number(store(), key_of(key).c_str(), text_of(name).c_str(), value));
}

void puti_set_pref_rect(const PString *key, const PString *name, const Rect *r) {
    // Four little-endian 16-bit values in the order top, left, bottom, right, which
    // puti_get_pref_rect must match: a top of 80 is stored as the bytes 50 00 in hexadecimal.
    uint8_t raw[8];
    le_store_i16(raw + 0, r->top);
    le_store_i16(raw + 2, r->left);
    le_store_i16(raw + 4, r->bottom);
    le_store_i16(raw + 6, r->right);
    puti_set_pref_data(key, name, raw, sizeof raw);
}

void puti_set_pref_text(const PString *key, const PString *name, const PString *text) {
    check(host_settings_set_string(store(), key_of(key).c_str(), text_of(name).c_str(),
                                   reinterpret_cast<const char *>(text + 1), text[0]));
}

void puti_set_pref_data(const PString *key, const PString *name, const void *bytes, int32_t size) {
    // A negative size is written as an empty value.
    check(host_settings_set_bytes(store(), key_of(key).c_str(), text_of(name).c_str(), bytes,
                                  size > 0 ? static_cast<size_t>(size) : 0));
}

int32_t puti_get_pref_number(const PString *key, const PString *name, int32_t fallback) {
    int64_t v = 0;
    if (!host_settings_get_number(store(), key_of(key).c_str(), text_of(name).c_str(), &v)) return fallback;
    if (v < INT32_MIN || v > INT32_MAX) return fallback;   // would not fit 4 bytes
    return static_cast<int32_t>(v);
}

void puti_get_pref_text(const PString *key, const PString *name, const PString *fallback, PString *out) {
    char buffer[512];
    size_t len = 0;
    // A text longer than a counted string can hold gives the fallback whole; it is not cut to 255
    // characters.
    if (host_settings_get_string(store(), key_of(key).c_str(), text_of(name).c_str(), buffer, sizeof buffer, &len) &&
        len <= 255) {
        out[0] = static_cast<uint8_t>(len);
        std::memcpy(out + 1, buffer, len);
        return;
    }
    // memmove allows the caller to pass the same buffer as fallback and output.
    std::memmove(out, fallback, static_cast<size_t>(fallback[0]) + 1);
}

void puti_get_pref_rect(const PString *key, const PString *name, const Rect *fallback, Rect *out) {
    uint8_t raw[8];
    int32_t size = sizeof raw;
    puti_get_pref_data(key, name, raw, &size);
    // Only a value of exactly 8 bytes is a Rect. A missing one arrives here as size 0, a longer
    // one too, since it exceeds the buffer.
    if (size != 8) {
        *out = *fallback;
        return;
    }
    out->top = le_load_i16(raw + 0);
    out->left = le_load_i16(raw + 2);
    out->bottom = le_load_i16(raw + 4);
    out->right = le_load_i16(raw + 6);
}

void puti_get_pref_data(const PString *key, const PString *name, void *buffer, int32_t *size) {
    // The capacity is taken before *size is reused for the result; a negative one counts as 0.
    const size_t cap = *size > 0 ? static_cast<size_t>(*size) : 0;
    size_t len = 0;
    host_settings *s = store();
    const std::string k = key_of(key), n = text_of(name);
    if (host_settings_kind(s, k.c_str(), n.c_str()) != HOST_SETTING_BYTES ||
        !host_settings_get_bytes(s, k.c_str(), n.c_str(), buffer, cap, &len) || len > cap) {
        *size = 0;
        return;
    }
    *size = static_cast<int32_t>(len);
}

int32_t puti_get_pref_number_c(const char *name, int32_t fallback) {
    PStringBuffer n;
    n[0] = static_cast<uint8_t>(std::strlen(name));
    std::memcpy(n + 1, name, n[0]);
    // The null key places the value under the caption's key.
    return puti_get_pref_number(nullptr, n, fallback);
}

void puti_set_pref_number_c(const char *name, int32_t value) {
    PStringBuffer n;
    n[0] = static_cast<uint8_t>(std::strlen(name));
    std::memcpy(n + 1, name, n[0]);
    puti_set_pref_number(nullptr, n, value);
}
