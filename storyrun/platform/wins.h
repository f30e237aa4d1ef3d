#pragma once
// The windows services the platform core needs from the start: string-table
// texts with the caption filled in, text wrapping and the error box. The
// windows layer builds the rest of its services on these.
#include <cstddef>

#include "platform/types.h"

constexpr int WINS_TEXT_BUFFER_SIZE = 384;
constexpr int WINS_DEFAULT_WRAP_WIDTH = 40;
constexpr int WINS_FATAL_WRAP_WIDTH = 60;
constexpr int WINS_ERROR_BOX_BUFFER_SIZE = 2048;

// Text number n with every "%p" replaced by the program caption, in one
// shared buffer that stays valid until the next text is loaded; the empty
// text when there is no such number.
const char *wins_load_text(int32_t n);

// Copies text into out (cap bytes, always terminated) with line breaks
// inserted so that no line is longer than the wrap width, except a word that
// is longer on its own.
void wins_wrap_text(const char *text, char *out, size_t cap);
int32_t wins_get_wrap_width(void);
void wins_set_wrap_width(int32_t width);

// Wraps text and shows it in a modal box with the error icon and an OK
// button over the frame, bracketed as a system dialog.
void wins_error_box(const char *title, const char *text);

// The product caption, which stands for "%p" in the texts.
extern const char WINS_PRODUCT_CAPTION[];

// Registers the platform's texts in the host's string table (once; every
// loader calls it) and sets the caption when none is set yet.
void wins_register_texts(void);

struct host_window;

// The folder of the program file, native, without its closing '/' (the
// root stays "/"), cut to size bytes.
void wins_program_folder(int32_t size, char *out);
// Moves a dialog so that it is centred over the reference window (null:
// the frame, or the whole screen in full screen); the top-left corner of a
// width x height box centred over reference {left, top, right, bottom}.
void wins_center_dialog(struct host_window *dialog, struct host_window *reference);
void wins_center_rect(const int32_t reference[4], int32_t width, int32_t height, int32_t *left, int32_t *top);
