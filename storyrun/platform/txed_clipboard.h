#pragma once
// The clipboard half of the text-file services: engine text (Mac OS Roman,
// lines ended by CR) onto the system clipboard (UTF-8, lines ended by LF),
// and back.
#include <cstdint>
#include <string>

#include "platform/mem.h"

// Puts the text on the clipboard, each CR as a line end there.
void txed_copy_to_clipboard(const uint8_t *bytes, int32_t length);
// Takes the clipboard's text into a new MemHandle with CR line ends (CR LF,
// a lone LF and a lone CR each become one CR). False, with out untouched,
// when the clipboard holds no text.
bool txed_paste_from_clipboard(MemHandle *out, int32_t *length);

// The conversions themselves (engine text to clipboard text and back).
std::string txed_clipboard_text_of(const uint8_t *bytes, int32_t length);
std::string txed_engine_text_of(const char *clip, size_t n);
