// The text-strings buffer: text files read into it and written from it,
// lines replaced or appended, and the two functions that read it. Lines are
// separated by CR inside the engine and by CR LF on disk.
#include <cstring>
#include <vector>

#include "coma_args.h"
#include "coma_hooks.h"
#include "dispatch.h"
#include "exec.h"
#include "platform/filedialog.h"
#include "platform/pfil.h"
#include "platform/txed.h"

namespace {

// Keeps one shared text buffer and lets scripts load, save, clear, edit, count and read its lines.
// Readers work on a copy from buffer_bytes, and each change builds the complete new content and
// hands it to replace_buffer, so the buffer's handle is locked just while bytes are copied. Line
// numbers given by scripts start at 1. Cancelled dialogs and failed file operations end quietly
// with 0, while bad arguments and missing lines give a ScriptError.
enum : int16_t {
    S_OPENTEXTFILE = 12133,
    S_SAVETEXTFILE = 12134,
    S_CLEANTEXTFILE = 12135,
    S_ADDTEXTSTRING = 12136,
    F_COUNTTEXTSTRINGS = 20174,
    F_INDEXTOTEXTSTRING = 20175,
};

constexpr uint8_t CR = 13;

// Makes the buffer exactly n bytes long. The source must not lie inside the buffer, because
// resizing may move it. With n at 0 nothing is copied, so bytes may be null, as st_cleantextfile
// passes it.
void replace_buffer(const uint8_t *bytes, int32_t n) {
    MemHandle h = coma_text_buffer();
    mem_resize_handle(h, n);
    if (n) {
        std::memcpy(mem_lock_handle(h), bytes, static_cast<size_t>(n));
        mem_unlock_handle(h);
    }
}

// The copy lets callers change or replace the buffer while they still read the old bytes.
std::vector<uint8_t> buffer_bytes() {
    MemHandle h = coma_text_buffer();
    int32_t n = mem_handle_size(h);
    std::vector<uint8_t> out(static_cast<size_t>(n));
    if (n) {
        std::memcpy(out.data(), mem_lock_handle(h), static_cast<size_t>(n));
        mem_unlock_handle(h);
    }
    return out;
}

ScriptError st_opentextfile(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 path;
    ScriptError err = coma_text_arg(ctx, args, locals, path, used);
    if (err) return err;
    PStr255 chosen, name;
    int16_t failed = path[0] ? txed_open(path, false) : txed_ask_open(chosen, name, false);
    // A cancelled dialog or a file that does not open leaves the buffer as it was, and the script
    // sees no error.
    if (failed) return 0;
    MemHandle read = nullptr;
    int32_t n = txed_read_all(&read);
    txed_close();
    replace_buffer(static_cast<uint8_t *>(mem_lock_handle(read)), n);
    mem_unlock_handle(read);
    // The handle filled by txed_read_all is released here, after its bytes have been copied into
    // the buffer.
    mem_dispose_handle(read);
    return 0;
}

// Writes the buffer beside the target and renames it over the target, so a
// failed write never costs the old file.
void save_to(const PString *target) {
    PStr255 temp;
    // Copies the length byte together with the characters, hence the + 1.
    std::memcpy(temp, target, size_t{target[0]} + 1);
    // If the suffix cannot be appended, the save ends here with the target untouched.
    if (!coma_append_path(temp, reinterpret_cast<const uint8_t *>("\x04" ".new"))) return;
    (void)pfil_delete(temp);
    PfilFile f;
    if (pfil_create(temp, &f)) return;
    std::vector<uint8_t> text;
    for (uint8_t c : buffer_bytes()) {
        text.push_back(c);
        // Adds the LF that disk files need: "a", CR, "b" is 3 bytes in the buffer and 4 in the
        // file.
        if (c == CR) text.push_back(10);
    }
    // An empty buffer skips the write but still replaces the target, which leaves an empty file.
    ResultCode r = text.empty() ? 0 : pfil_write(&f, text.data(), static_cast<uint32_t>(text.size()));
    if (!r) r = pfil_replace(&f, target);
    pfil_close(&f);
    // After a failure the temporary file is removed, once it is closed; after success it has
    // already taken the target's place.
    if (r) (void)pfil_delete(temp);
}

ScriptError st_savetextfile(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 path;
    ScriptError err = coma_text_arg(ctx, args, locals, path, used);
    if (err) return err;
    if (!path[0]) {
        PStr255 name;
        puti_pstring_from_cstring("newfile", name);
        // Cancelling the dialog ends the statement without an error and without writing.
        if (!puti_ask_save_file(path, name, fourcc("!!!T"))) return 0;
    }
    save_to(path);
    return 0;
}

ScriptError st_cleantextfile(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    replace_buffer(nullptr, 0);
    return 0;
}

ScriptError st_addtextstring(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    ScriptValue v[2] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, 2, used);
    if (err) return err;
    PStr255 text;
    if (exec_take_text_value(&v[0], text) || val_type(&v[1]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    int32_t line = val_int(&v[1]);
    std::vector<uint8_t> b = buffer_bytes();
    // The start of the wanted line, when the buffer has it.
    size_t start = 0;
    bool found = line >= 1 && !b.empty();
    // Skips line - 1 separators; running out of bytes before that means the line does not exist.
    for (int32_t passed = 1; found && passed < line; passed++) {
        size_t cr = start;
        while (cr < b.size() && b[cr] != CR) cr++;
        if (cr >= b.size()) found = false;
        else start = cr + 1;
    }
    std::vector<uint8_t> out;
    if (found) {
        size_t end = start;
        while (end < b.size() && b[end] != CR) end++;
        out.assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(start));
        out.insert(out.end(), text + 1, text + 1 + text[0]);
        out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(end), b.end());
    } else {
        out = b;
        // The separator goes in just when something precedes it, so a first line does not start
        // with an empty one.
        if (!out.empty()) out.push_back(CR);
        out.insert(out.end(), text + 1, text + 1 + text[0]);
    }
    replace_buffer(out.data(), static_cast<int32_t>(out.size()));
    return 0;
}

ScriptError fn_counttextstrings(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    int32_t n = coma_text_length();
    int32_t lines = 0;
    if (n > 0) {
        // A non-empty buffer has one line more than it has separators: "a", CR, "b" counts 2. An
        // empty buffer counts 0.
        lines = 1;
        for (uint8_t c : buffer_bytes())
            if (c == CR) lines++;
    }
    val_set(out, VAL_NUMBER, lines);
    return 0;
}

ScriptError fn_indextotextstring(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                                 int32_t *used) {
    int32_t n = 0;
    ScriptError err = coma_number_arg(ctx, args, locals, &n, used);
    if (err) return err;
    if (n < 1 || coma_text_length() == 0) return SERR_NO_OBJECT;
    std::vector<uint8_t> b = buffer_bytes();
    size_t at = 0;
    // Passes n - 1 separators. For n = 2 in "a", CR, "bc", at stops at 2 and end at 4, which gives
    // "bc". Lines are cut at 255 bytes, the most a length byte can express.
    for (int32_t passed = 0; passed < n - 1; passed++) {
        while (at < b.size() && b[at] != CR) at++;
        if (at >= b.size()) return SERR_NO_OBJECT;
        at++;
    }
    if (at >= b.size()) return SERR_NO_OBJECT;
    size_t end = at;
    while (end < b.size() && end - at < 255 && b[end] != CR) end++;
    return exec_new_text_bytes(b.data() + at, static_cast<int32_t>(end - at), out);
}

}  // namespace

void coma_register_text_file_statements() {
    coma_register_statement(S_OPENTEXTFILE, st_opentextfile);
    coma_register_statement(S_SAVETEXTFILE, st_savetextfile);
    coma_register_statement(S_CLEANTEXTFILE, st_cleantextfile);
    coma_register_statement(S_ADDTEXTSTRING, st_addtextstring);
    funx_register_function(F_COUNTTEXTSTRINGS, fn_counttextstrings);
    funx_register_function(F_INDEXTOTEXTSTRING, fn_indextotextstring);
}
