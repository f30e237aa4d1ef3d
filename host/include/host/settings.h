#pragma once
// The settings store: where a Windows program kept its registry values.
//
// One text file per program: $XDG_CONFIG_HOME/storyloom/<program>.settings
// ($XDG_CONFIG_HOME defaults to ~/.config; a headless run without
// XDG_CONFIG_HOME uses a temporary folder of its own). Values live under a
// key (a path such as "Storyloom 5.0" or "Brisvale Interactive\\TumboSQMD\\Engine")
// and a name, and have one of three kinds. Keys, names and values are escaped
// inside the file, so no key, name or text can forge or overwrite another
// entry. Every change is saved at once, atomically (a temporary file renamed
// over the old one), so an old copy is never lost half-written.
//
// File format (UTF-8-safe text, one entry a line, '#' starts a comment):
//   [key]
//   name=string:text
//   name=number:-42
//   name=bytes:00ff10
// In keys, names and string values every byte below 0x20, 0x7f and above,
// and the bytes \ = [ ] # % are written as %XX (hex).
#include <cstddef>
#include <cstdint>

typedef enum host_setting_kind {
    HOST_SETTING_MISSING = 0,
    HOST_SETTING_STRING = 1,
    HOST_SETTING_NUMBER = 2,
    HOST_SETTING_BYTES = 3
} host_setting_kind;

typedef struct host_settings host_settings;

// Opens the store of a program (null: the program given to host_init),
// reading its file when there is one. Unreadable lines are skipped. Never
// returns null. Stores are shared: opening the same program twice gives the
// same store; close it as often as it was opened.
host_settings *host_settings_open(const char *program);
void host_settings_close(host_settings *s);
// Full path of the store's file.
const char *host_settings_file(const host_settings *s);
// The folder that holds the settings files.
const char *host_settings_folder(void);

host_setting_kind host_settings_kind(host_settings *s, const char *key, const char *name);

// Writes return 0, or -1 when the file could not be saved (the value is kept
// in memory all the same).
int host_settings_set_string(host_settings *s, const char *key, const char *name, const char *text, size_t len);
int host_settings_set_number(host_settings *s, const char *key, const char *name, int64_t value);
int host_settings_set_bytes(host_settings *s, const char *key, const char *name, const void *data, size_t size);
int host_settings_remove(host_settings *s, const char *key, const char *name);

// Reads. A value that is missing or of another kind gives false and leaves
// out alone. *len (when not null) receives the value's full length even when
// it does not fit. A string is copied and 0-terminated only when len + 1 <=
// cap; bytes only when size <= cap; else false.
bool host_settings_get_number(host_settings *s, const char *key, const char *name, int64_t *out);
bool host_settings_get_string(host_settings *s, const char *key, const char *name, char *out, size_t cap, size_t *len);
bool host_settings_get_bytes(host_settings *s, const char *key, const char *name, void *out, size_t cap, size_t *len);

// Reads the file again (a test checks what another store saved).
void host_settings_reload(host_settings *s);
