#pragma once
// The file chooser behind the open and save dialogs: the folder shown, its
// sub-folders and the files that match the filter, the name field, and
// what choosing does. The drawn dialog (host/dialog.h) puts widgets on it;
// everything here works on the file system alone, so tests drive it in a
// temporary folder.
//
// Paths are UTF-8, '/' separated. The filter is read from the dialog's
// filter text: the patterns inside its last parentheses, such as
// "'save' files (*.save)" or "Image files (*.bmp;*.psd)", compared without
// regard to case; "*.*" matches every file. Names starting with '.' are not
// listed.
#include <string>

typedef struct host_file_chooser host_file_chooser;

typedef enum host_file_chooser_step {
    HOST_CHOOSER_STAY,            // the folder changed, or nothing to do
    HOST_CHOOSER_CHOSEN,          // the path is chosen
    HOST_CHOOSER_NOT_FOUND,       // open: no such file (the user is told, the dialog stays)
    HOST_CHOOSER_NO_FOLDER,       // the name's folder does not exist (likewise)
    HOST_CHOOSER_ASK_REPLACE,     // save: the file exists; chosen once the user agrees
} host_file_chooser_step;

// initial: a folder, or a file whose folder is shown and whose name fills
// the name field; a folder that does not exist gives the current one.
host_file_chooser *host_file_chooser_create(bool save, const char *filter_text, const char *initial);
void host_file_chooser_destroy(host_file_chooser *fc);

const char *host_file_chooser_folder(const host_file_chooser *fc);
// The listing: ".." first (except at the root), then the sub-folders, then
// the matching files, each group sorted without regard to case.
int host_file_chooser_count(const host_file_chooser *fc);
const char *host_file_chooser_entry(const host_file_chooser *fc, int i, bool *is_folder);
// The listing as rows for a list widget: folders as "[name]", one a line.
std::string host_file_chooser_rows(const host_file_chooser *fc);

// A click on entry i: a file's name goes into the name field.
void host_file_chooser_select(host_file_chooser *fc, int i);
void host_file_chooser_set_name(host_file_chooser *fc, const char *name);
const char *host_file_chooser_name(const host_file_chooser *fc);

// Double-click or Enter on entry i: a folder is entered, a file chosen.
host_file_chooser_step host_file_chooser_open_entry(host_file_chooser *fc, int i, std::string *path);
// The OK button (Open or Save) with the name field: a folder name (relative,
// absolute, "..") enters it; a name with '*' or '?' becomes the filter;
// else the file named is chosen, subject to the checks above.
host_file_chooser_step host_file_chooser_accept(host_file_chooser *fc, std::string *path);
// Goes up to the parent folder.
void host_file_chooser_up(host_file_chooser *fc);
