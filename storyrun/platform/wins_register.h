#pragma once
// Shell registration of the engine's document types ("storyrun --register"):
// a .desktop file that opens a boot file with the program, and a MIME
// package for boot files, saved games and plug-ins, in the user's data
// folder ($XDG_DATA_HOME, default ~/.local/share). Both files are rewritten
// whole each time, so registering twice leaves one set and no stale entries.
#include <string>

// 0, or -1 with a message on stderr.
int wins_register_document_types(void);
// The folder the files go to.
std::string wins_user_data_folder(void);
