#pragma once
// Text files: inside the engine a line ends with a single CR; on disk text
// files use CR LF. One text file is open at a time.
#include "platform/mem.h"
#include "platform/types.h"

// Save dialog for text files; the chosen file is deleted and created anew.
// 0 when open for writing, 1 when cancelled or the file could not be made.
int16_t txed_ask_create(PString *out, PString *name);
// Open dialog for text files; 0 when open (for writing when writable), 1
// when cancelled or the open failed.
int16_t txed_ask_open(PString *out, PString *name, bool writable);
int16_t txed_create(const PString *path);
int16_t txed_open(const PString *path, bool writable);
// Reads the whole file; CR LF and a lone LF become CR. out receives a handle
// of twice the file's size; the result is the number of bytes produced.
int32_t txed_read_all(MemHandle *out);
// Writes text at the file's position with every CR followed by LF.
void txed_write_all(const uint8_t *bytes, int32_t length);
void txed_close(void);
