#pragma once
// The boxes of the file layer, and the quit request the disc wait obeys.
#include "platform/types.h"

enum PfilAnswer { PFIL_ANSWER_ABORT, PFIL_ANSWER_RETRY, PFIL_ANSWER_IGNORE, PFIL_ANSWER_OK, PFIL_ANSWER_CANCEL };

// The Abort/Retry/Ignore box of a failed transfer (texts 105/106 for a
// write, 107/108 for a read) with the platform's error number for "%d".
PfilAnswer pfil_ask_transfer_error(bool write, int error_number);
// The "Insert CD" box (texts 118/119) naming the volume.
PfilAnswer pfil_ask_insert_disc(const char *volume_name);
// The system-dialog bracket around boxes.
void pfil_begin_dialog(void);
void pfil_end_dialog(void);

// Whether the program was asked to quit (the engine's main loop installs
// the real answer; none means never).
typedef bool (*PfilQuitProbe)(void);
void pfil_set_quit_probe(PfilQuitProbe probe);
bool pfil_quit_requested(void);
