// The file-system functions: `volumename` and `filename` split a path,
// `diskspace` asks for a volume's free space, `deletefile` deletes a file
// (read-only or not) that nobody holds, and `buildfilenames` lists a folder
// once into a file list and a folder list that `countfilenames`,
// `indextofilename`, `countfoldernames` and `indextofoldername` read.
#include <array>
#include <cstring>
#include <vector>

#include "coma_args.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/pfil.h"
#include "save.h"

namespace {

// The S_ numbers are registered as statements and the F_ numbers as functions, at the end of the
// file.
enum : int16_t {
    S_DELETEFILE = 12127,
    S_BUILDFILENAMES = 12128,
    F_VOLUMENAME = 20158,
    F_FILENAME = 20159,
    F_DISKSPACE = 20160,
    F_COUNTFILENAMES = 20161,
    F_INDEXTOFILENAME = 20162,
    F_COUNTFOLDERNAMES = 20183,
    F_INDEXTOFOLDERNAME = 20184,
};

// The names of the folder last listed, each a PString.
using Name = std::array<uint8_t, 256>;
// Filled by st_buildfilenames in the order the listing gives, and kept until the next listing or
// save_free_name_lists.
std::vector<Name> g_files, g_folders;

ScriptError text_result(const uint8_t *from, int32_t length, ScriptValue *out) {
    return exec_new_text_bytes(from, length, out);
}

// "Disc:Art:a.png" gives "Disc". A path without a colon comes back whole, and an empty one gives
// empty text.
ScriptError fn_volumename(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 path;
    if (ScriptError err = coma_text_arg(ctx, args, locals, path, used)) return err;
    int32_t n = 0;
    while (n < path[0] && path[1 + n] != ':') n++;
    return text_result(path + 1, n, out);
}

// Scans back from the end, with from as the separator's 1-based position. In "Disc:Art/a.png" it
// stops at 9, so the result is the 5 bytes from position 10, "a.png". Without a separator from
// reaches 0 and the whole path is the name; a path that ends in a separator gives empty text.
ScriptError fn_filename(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 path;
    if (ScriptError err = coma_text_arg(ctx, args, locals, path, used)) return err;
    int32_t from = path[0];
    while (from > 0 && path[from] != ':' && path[from] != '/' && path[from] != '\\') from--;
    return text_result(path + 1 + from, path[0] - from, out);
}

ScriptError fn_diskspace(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 path;
    if (ScriptError err = coma_text_arg(ctx, args, locals, path, used)) return err;
    // The volume is the text before the first ':'.
    PStr255 volume;
    int32_t n = 0;
    while (n < path[0] && path[1 + n] != ':') n++;
    std::memcpy(volume + 1, path + 1, static_cast<size_t>(n));
    volume[1 + n] = ':';
    volume[0] = static_cast<uint8_t>(n + 1 > 255 ? 255 : n + 1);
    int32_t bytes = 0;
    // A volume that cannot be asked, or a negative count, is reported to the script as 0 bytes
    // free, not as an error.
    if (pfil_free_space(volume, &bytes) != 0 || bytes < 0) bytes = 0;
    val_set(out, VAL_NUMBER, bytes);
    return 0;
}

// Both refusals come before anything is changed, so a missing or open file gives its own error and
// an open one keeps its read-only state. The file is made writable before the deletion.
ScriptError st_deletefile(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 path;
    if (ScriptError err = coma_text_arg(ctx, args, locals, path, used)) return err;
    int16_t in_use = 0, read_only = 0;
    if (pfil_get_status(path, &in_use, &read_only) != 0) return SERR_FILE_NOT_FOUND;
    if (in_use) return SERR_FILE_OPEN;
    // A read-only file is deleted too; what the deletion reports is not the
    // script's concern.
    (void)pfil_make_writable(path);
    (void)pfil_delete(path);
    return 0;
}

ScriptError st_buildfilenames(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 folder;
    if (ScriptError err = coma_text_arg(ctx, args, locals, folder, used)) return err;
    // Runs only after the argument was read, so a bad argument keeps the previous lists, while a
    // folder that cannot be listed leaves both empty without a script error.
    save_free_name_lists();
    FolderListing listing{};
    if (pfil_find_first(folder, &listing) != 0) return 0;   // missing or empty: the lists stay empty
    Name name{};
    int16_t is_folder = 0;
    while (pfil_find_next(name.data(), &is_folder, &listing) == 0) {
        // Skips empty names and every name that starts with a dot, which covers the "." and ".."
        // entries as well as dot files. The buffer is reused on each pass; push_back stores a
        // copy.
        if (name[0] == 0 || name[1] == '.') continue;
        (is_folder ? g_folders : g_files).push_back(name);
    }
    pfil_end_listing(&listing);
    return 0;
}

// Takes no argument, so used is set to 0. Before any listing the count is 0.
ScriptError fn_countfilenames(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    val_set(out, VAL_NUMBER, static_cast<int32_t>(g_files.size()));
    return 0;
}

ScriptError fn_countfoldernames(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    val_set(out, VAL_NUMBER, static_cast<int32_t>(g_folders.size()));
    return 0;
}

// Scripts count from 1: with three names, 1 to 3 are valid, while 0 and 4 give SERR_NO_OBJECT. The
// test for less than 1 comes first, so the unsigned cast only sees positive numbers and the
// subtraction cannot wrap.
ScriptError name_at(const std::vector<Name> &list, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                    ScriptValue *out, int32_t *used) {
    int32_t index = 0;
    if (ScriptError err = coma_number_arg(ctx, args, locals, &index, used)) return err;
    if (index < 1 || static_cast<size_t>(index) > list.size()) return SERR_NO_OBJECT;
    const Name &name = list[static_cast<size_t>(index) - 1];
    return text_result(name.data() + 1, name[0], out);
}

ScriptError fn_indextofilename(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                               int32_t *used) {
    return name_at(g_files, ctx, args, locals, out, used);
}

ScriptError fn_indextofoldername(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                                 int32_t *used) {
    return name_at(g_folders, ctx, args, locals, out, used);
}

}  // namespace

// Swapping with an empty temporary gives the memory back, whereas clear() may keep the capacity.
// Both counts are 0 afterwards, and every index is refused until the next listing.
void save_free_name_lists() {
    std::vector<Name>().swap(g_files);
    std::vector<Name>().swap(g_folders);
}

int32_t save_file_name_count() { return static_cast<int32_t>(g_files.size()); }
int32_t save_folder_name_count() { return static_cast<int32_t>(g_folders.size()); }

// Statements and functions have different handler shapes: a function also gets an out value to
// fill, so each kind goes through its own register call. A new handler needs both an id above and
// a line here.
void save_register_file_functions() {
    coma_register_statement(S_DELETEFILE, st_deletefile);
    coma_register_statement(S_BUILDFILENAMES, st_buildfilenames);
    funx_register_function(F_VOLUMENAME, fn_volumename);
    funx_register_function(F_FILENAME, fn_filename);
    funx_register_function(F_DISKSPACE, fn_diskspace);
    funx_register_function(F_COUNTFILENAMES, fn_countfilenames);
    funx_register_function(F_INDEXTOFILENAME, fn_indextofilename);
    funx_register_function(F_COUNTFOLDERNAMES, fn_countfoldernames);
    funx_register_function(F_INDEXTOFOLDERNAME, fn_indextofoldername);
}
