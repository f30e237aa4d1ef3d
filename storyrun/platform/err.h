#pragma once
// Status codes of the engine and its one way of stopping when it cannot go
// on.
#include "platform/types.h"

enum : ResultCode {
    ERR_NONE = 0,
    ERR_NO_RECORD = 100,
    ERR_BAD_STAR_SIZE = 101,
    ERR_MEMORY = 102,
    ERR_VIRTUAL_CACHE = 103,
    ERR_PACK_USE_COUNT = 104,
    ERR_TEXT = 105,
    ERR_BAD_STAR_VERSION = 106,
    ERR_FILE = 107,
    ERR_LOCK_USE_COUNT = 108,
    ERR_VELX = 109,
    ERR_LOGIC = 110,
    ERR_BAD_FILE_TYPE = 111,
    ERR_BAD_VERSION = 112,
    ERR_VIDEO_MEMORY = 113,
    ERR_HEAP = 999,
};

// Shows the fatal-error box for code (the message number matters only for
// ERR_HEAP, where it names the heap's own text) with the module taken from
// the source path and the line, then ends the process with exit status 1.
// Under a test hook installed in the host's fatal sink it throws instead.
[[noreturn]] void err_fatal(int16_t code, int16_t message, const char *source, int32_t line);

// The same box with text as its error message (a device's own reason for
// refusing a call, which no string-table entry holds).
[[noreturn]] void err_fatal_text(int16_t code, const char *text, const char *source, int32_t line);

// The message number of the latest fatal stop (0 before any): the box does
// not show it, but it tells a test's expected stop from another.
int16_t err_last_fatal_message(void);

// The string-table number whose text err_fatal shows for code and message.
int32_t err_text_number(int16_t code, int16_t message);

// Builds the full text of the fatal box into out (size bytes, always
// terminated). Exposed so that the text can be checked without stopping.
void err_format_box_text(int16_t code, int16_t message, const char *source, int32_t line,
                         int32_t system_error, char *out, int32_t size);

#define ERR_FATAL(code, message) err_fatal((code), (message), __FILE__, __LINE__)
