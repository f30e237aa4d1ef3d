// Engine switches that scripts set and the kept first error of an event.
#include <cstring>

#include "runt.h"

// Holds two engine switches and a single place for a script error. The first context with a
// positive result is copied and marked pending, and later ones are dropped until the mark is
// cleared, so a follow-up error cannot hide the one that came first. A separate table turns error
// codes into their texts.
int16_t runt_quit_flag;
int16_t runt_keyaborts;

namespace {

// A full copy, so it can still be read after the script's own context is gone.
ScriptContext kept;
bool pending;

// Indexed by error code, so the entries must stay in the order of the codes; index 0 is the empty
// text for no error.
const char *const error_texts[SERR_LAST + 1] = {
    "",
    "Bad name.",
    "Expected paren '(' or ')'.",
    "Expression too complex.",
    "No such handler.",
    "Commands can't return a value.",
    "Functions must return a value.",
    "Too many walks.",
    "Too many balls.",
    "No such variable.",
    "No such object.",
    "Stage lib open/close error.",
    "No such actor read property.",
    "No such prop read property.",
    "Bad argument type.",
    "No such visual effect.",
    "Expected equal sign '='.",
    "No such stage write property.",
    "No such actor write property.",
    "No such prop write property.",
    "Can't set actor frame.",
    "Can't set actor direction.",
    "Bad direction name.",
    "No such command.",
    "Expected end quote '\"'.",
    "Expected operator '+', '&', etc.",
    "String length too big.",
    "Expected return '\r'.",
    "Expected comma ','.",
    "Bad 'if' count balance.",
    "Bad 'for' count balance.",
    "Bad 'switch' count balance.",
    "Expected 'to'.",
    "Expected 'step'.",
    "No such star.",
    "Too many loops.",
    "Expected period '.'.",
    "Expected 'endwhile'.",
    "Tokenization error.",
    "Sound lib open/close error.",
    "Scene lib open/close error.",
    "Not enough memory error.",
    "Can't find file error.",
    "Resource not found.",
    "Too much recursion.",
    "A puppet is already open.",
    "Puppet bevel full.",
    "Runtime user error.",
    "Wrong type of file.",
    "File already open.",
    "Set lib open/close error.",
    "Plug-in returned error.",
    "Must use 8.3 filenames.",
    "Programmer keyboard abort.",
    "String library exhausted.",
    "Divide by zero.",
    "Must use SL 4.0 files.",
    "Bad master width or height.",
    "Network error.",
    "Bad volume name.",
    "Network Timeout",
    "Unable to connect to network",
    "Unknown client",
    "Unknown packet type",
    "Network not initialized",
    "Host only function",
};

}  // namespace

void runt_keep_first_error(const ScriptContext *ctx) {
    if (ctx->result <= 0 || pending) return;
    std::memcpy(&kept, ctx, sizeof kept);
    pending = true;
}

bool runt_error_pending() { return pending; }
// Never null, so ask runt_error_pending first: clearing only drops the mark, and the old copy
// stays until the next error overwrites it.
const ScriptContext *runt_kept_error() { return &kept; }
void runt_clear_pending_error() { pending = false; }

// Codes outside 1 to SERR_LAST give an empty text instead of reading past the table.
const char *runt_error_text(int16_t error) {
    if (error < 1 || error > SERR_LAST) return "";
    return error_texts[error];
}
