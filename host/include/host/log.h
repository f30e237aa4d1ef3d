#pragma once
// The log of what the user was shown: message boxes and, later, dialogs.
// Every entry is one line kept in memory (tests read it) and, when HOST_LOG
// names a file, appended to that file at once.
//
// Line format: fields separated by a tab; texts are UTF-8 with '\\', tab,
// CR and LF written as \\ \t \r \n. A box:
//   box <TAB> title <TAB> text <TAB> buttons <TAB> answer <TAB> scripted|unanswered|user
#include <cstddef>

void host_log_write(const char *line);
size_t host_log_count(void);
// Copies entry i into out (cap bytes, 0-terminated); false when i is out of range.
bool host_log_entry(size_t i, char *out, size_t cap);
void host_log_clear(void);
// Escapes text for a log field (see above); returns the full length needed.
size_t host_log_escape(const char *text, char *out, size_t cap);
