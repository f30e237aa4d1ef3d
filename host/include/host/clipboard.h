#pragma once
// The clipboard's text. Texts are in the program charset here and UTF-8 on
// the system's clipboard. Headless runs keep the clipboard in memory.
#include <cstddef>

// Puts n bytes of text on the clipboard (an empty text is a text). Returns
// false when the system refused it.
bool host_clipboard_set_text(const char *text, size_t n);
// Whether the clipboard holds text.
bool host_clipboard_has_text(void);
// Copies the clipboard's text into out (cap bytes, 0-terminated when cap > 0).
// Returns false when it holds no text; *len (when not null) receives the
// text's full length even when it was cut.
bool host_clipboard_get_text(char *out, size_t cap, size_t *len);
