#pragma once
// Libraries loaded at run time (plug-ins), and the numbers by which a
// plug-in names the windows and full-screen pages the engine draws in.
#include <cstdint>

#include "platform/types.h"

struct DrawPort;
struct WinsLibrary;

// Loads the library at a native path, all its references bound at once and
// its symbols kept to itself. Null when it cannot be loaded.
WinsLibrary *wins_load_library(const char *native_path);
// An export of it by name; null when it has none.
void *wins_library_proc(WinsLibrary *library, const char *name);
// Frees it; false when the system refused.
bool wins_free_library(WinsLibrary *library);

// Native paths as engine texts (Mac OS Roman) for a plug-in: the text of a
// native path (false and the empty text when a character has no Mac OS
// Roman form or it passes 255 bytes), and the VolumePath of a native path
// given as such a text (the empty VolumePath as wins_native_to_volume says).
bool wins_native_path_text(const char *native, PString *out);
void wins_native_text_to_volume(const PString *native, PString *out);

// The id of the host window a port draws in: its own window, or the frame
// window while a full-screen mode shows the port. 0 for none.
uint32_t wins_window_id_of_port(const DrawPort *port);
// The full-screen pages as numbers: the shown page and the one drawn into
// (the shown one with a single page); 0 while windowed.
uint32_t wins_primary_surface_id(void);
uint32_t wins_back_surface_id(void);
