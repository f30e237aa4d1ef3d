#pragma once
// File dialogs, the text question and the message boxes of the engine.
// Every one is bracketed as a system dialog and its text wrapped.
#include <cstdint>
#include <string>

#include "platform/types.h"

// The file dialogs drawn by the windows layer; wins_install_seams makes them
// the ones puti_ask_save_file and puti_ask_open_file use. out gets the
// chosen file's VolumePath, name its name.
bool wins_ask_save_file(PString *out, PString *name, FourCharCode type);
bool wins_ask_open_file(PString *out, PString *name, FourCharCode type, bool offer_writable);
// The TEXTDLG question: true when OK was chosen with a non-empty answer;
// Cancel leaves the answer as it was.
bool puti_ask_text(const PString *prompt, PString *answer);
bool puti_ask_yes_no(const PString *text);
void puti_show_note(const PString *text);

// The running title's folder (a native path; empty when none): the file
// dialogs open there until a folder has been chosen for their type.
void puti_set_dialog_title_folder(const char *native);
// The filter of a type: pairs of display text and pattern, '!' separated.
std::string puti_file_filter(FourCharCode type);
// The expected extension of a type, as the filter shows it (empty when the
// filter allows several extensions or all files).
std::string puti_expected_extension(FourCharCode type);
// Normalises a chosen native path (UTF-8 or Mac OS Roman, '/' separated):
// false when it holds '?' or no '/'; else the extension is made the expected
// one (a different one joins the base) and blanks are trimmed.
bool puti_normalize_chosen_name(const std::string &chosen, const std::string &expected, std::string *out);

// What the dialogs need of the volume table and the file layer; the
// defaults use "Root:" paths and the file's own status.
extern void (*puti_dialog_native_to_volume)(const char *native, PString *out);
// 0 ok, 1 missing, 2 in use; *read_only set.
extern int (*puti_dialog_file_status)(const char *native, bool *read_only);
extern bool (*puti_dialog_make_writable)(const char *native);
