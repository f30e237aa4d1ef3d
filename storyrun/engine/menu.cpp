// Script menus. Each menu is one MemHandle: an int32 item count, the title in
// a 128-byte PString field, then the items in append order, each {int16
// checked, int16 grayed, int16 command key, PString text in 128 bytes}. The
// platform menu records are made from the model only by `drawmenus`; the
// command id of item i of the k-th drawn menu is (128 + k) * 256 + i.
#include "menu.h"

#include <cstring>

#include "boat_keywords.h"
#include "dispatch.h"
#include "exec.h"

namespace {

// Holds the script's menus as a model in memory handles and answers the script statements,
// properties and functions that edit or query it. Handlers evaluate their arguments, look the menu
// and item up by text, and change or read bytes in the menu's handle. The platform menus are a
// separate copy built from that model: edits stay invisible until `menu_draw_menus` disposes the
// old copy and builds a new one. Clearing drops both, so nothing is installed again until the next
// draw. A handle is locked only around direct access and must be unlocked before it is resized.
enum : int16_t {
    S_CREATEMENU = 12111,
    S_APPENDITEM = 12112,
    S_DRAWMENUS = 12113,
    S_CLEARMENUS = 12114,
    S_CHANGEITEM = 12115,
    P_CMDKEYITEM = 16058,
    P_CHECKITEM = 16063,
    P_GRAYITEM = 16064,
    F_COUNTMENUS = 20125,
    F_COUNTITEMS = 20126,
    F_INDEXTOITEM = 20127,
    F_INDEXTOMENU = 20128,
};

// Byte layout of a menu block: 4 bytes of count and 128 of title make 132, and each item takes 6 +
// 128 = 134. Item 3 therefore starts at 132 + 2 * 134 = 400 and its text at 406.
constexpr int32_t k_header = 4 + 128;
constexpr int32_t k_item = 6 + 128;
constexpr int32_t k_checked = 0, k_grayed = 2, k_key = 4, k_text = 6;

// The model: entries 0 .. count - 1 are live handles owned here, in creation order. Entries from
// count on are stale and must not be touched.
MemHandle menus[MENU_MAX_MENUS];
int16_t count;
// The built copy: null until a draw, and again after `dispose_built`. The submenus are kept beside
// it because they are disposed one by one.
MenuRecord *bar;
MenuRecord *submenus[MENU_MAX_MENUS];
int16_t submenu_count;

// Copies a PString cut to 127 bytes, so that the length byte and text fill at most the 128-byte
// field; a 200-byte text is stored with length 127. `out` needs room for 128 bytes.
void cut_text(const uint8_t *in, uint8_t *out) {
    uint8_t n = in[0] > MENU_TEXT_MAX ? uint8_t{MENU_TEXT_MAX} : in[0];
    out[0] = n;
    std::memcpy(out + 1, in + 1, n);
}

bool same(const uint8_t *a, const uint8_t *b) { return boat_equal_nocase(a + 1, a[0], b + 1, b[0]); }

// Takes its own lock, so callers need not hold the menu's pointer.
int32_t item_count(MemHandle m) {
    auto *p = static_cast<uint8_t *>(mem_lock_handle(m));
    int32_t n = le_load_i32(p);
    mem_unlock_handle(m);
    return n;
}

// The data of item i (1-based) of a locked menu; a wrong number is a broken
// invariant.
uint8_t *item_at(uint8_t *menu, int32_t i) {
    // Checked against the stored count, so the count must already include an item before its
    // address is asked for.
    if (i < 1 || i > le_load_i32(menu)) err_fatal(ERR_LOGIC, 0, "menu", __LINE__);
    return menu + k_header + (i - 1) * k_item;
}

// Index of the menu with that title (first match), or -1.
int16_t find_menu(const uint8_t *title) {
    uint8_t t[256];
    // Stored titles were cut the same way, so a title of 200 characters still finds its menu. Two
    // titles that differ only after the 127th byte count as one.
    cut_text(title, t);
    for (int16_t i = 0; i < count; i++) {
        auto *p = static_cast<uint8_t *>(mem_lock_handle(menus[i]));
        bool hit = same(p + 4, t);
        mem_unlock_handle(menus[i]);
        if (hit) return i;
    }
    return -1;
}

// 1-based number of the item with that text in a locked menu, or 0.
int32_t find_item(uint8_t *menu, const uint8_t *text) {
    uint8_t t[256];
    // Cut like the stored texts, for the same reason as in `find_menu`.
    cut_text(text, t);
    int32_t n = le_load_i32(menu);
    for (int32_t i = 1; i <= n; i++)
        if (same(item_at(menu, i) + k_text, t)) return i;
    return 0;
}

// Frees the platform copy and leaves the model alone. The null bar and zero count make a second
// call do nothing.
void dispose_built() {
    if (bar) puti_dispose_menu(bar);
    bar = nullptr;
    for (int16_t i = 0; i < submenu_count; i++) puti_dispose_menu(submenus[i]);
    submenu_count = 0;
}

// Empties the model as well as the built copy. With `bar` null, command lookups answer 1 and
// `menu_reinstall_bar` does nothing until menus are drawn again.
void clear_all() {
    dispose_built();
    for (int16_t i = 0; i < count; i++) mem_dispose_handle(menus[i]);
    count = 0;
}

ScriptError create_menu(const uint8_t *title) {
    // A full table and a title already in use give the same error. Unique titles matter because
    // scripts address menus by title and `find_menu` stops at the first match.
    if (count >= MENU_MAX_MENUS || find_menu(title) >= 0) return SERR_NO_OBJECT;
    MemHandle h = mem_new_handle(k_header);
    auto *p = static_cast<uint8_t *>(mem_lock_handle(h));
    // Zero bytes make the item count 0, so the new menu starts out empty.
    std::memset(p, 0, k_header);
    cut_text(title, p + 4);
    mem_unlock_handle(h);
    menus[count++] = h;
    return 0;
}

// Adds an item at the end of menus[menu]; the index is not checked here, so callers pass one from
// `find_menu` or a known menu. A text the menu already has is refused, as items are found by text.
ScriptError append_item(int16_t menu, const uint8_t *text) {
    MemHandle h = menus[menu];
    auto *p = static_cast<uint8_t *>(mem_lock_handle(h));
    int32_t n = le_load_i32(p);
    bool taken = find_item(p, text) != 0;
    // Unlocked before the resize, which may move the block; `p` is dead from here until the handle
    // is locked again.
    mem_unlock_handle(h);
    // A 256th item would carry the command id of the next menu's first item.
    if (taken || n >= MENU_MAX_ITEMS) return SERR_NO_OBJECT;
    mem_resize_handle(h, k_header + (n + 1) * k_item);
    p = static_cast<uint8_t *>(mem_lock_handle(h));
    // The count goes up first: `item_at` stops the program for a number above the stored count, so
    // asking for item n + 1 before this store would be fatal.
    le_store_i32(p, n + 1);
    uint8_t *item = item_at(p, n + 1);
    // The grown bytes have no defined content, so clearing them gives the item no check mark, no
    // dimming and no key.
    std::memset(item, 0, k_item);
    cut_text(text, item + k_text);
    mem_unlock_handle(h);
    return 0;
}

// ---- argument readers ----

// Evaluates n arguments (n <= 3) and takes the first `texts` of them as texts.
ScriptError texts_args(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int n, int texts, PStr255 *out,
                       ScriptValue *values, int32_t *used) {
    // Stops at the first failure. Arguments from index `texts` on stay in `values` for the caller
    // to check and take itself, as `set_flag` does with its third one.
    ScriptError err = funx_eval_args(ctx, args, locals, values, n, used);
    if (err) return err;
    for (int i = 0; i < texts; i++)
        if (exec_take_text_value(&values[i], out[i])) return SERR_BAD_ARGUMENT_TYPE;
    return 0;
}

// ---- statements ----

ScriptError st_createmenu(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[1];
    ScriptValue v[1];
    ScriptError err = texts_args(ctx, args, locals, 1, 1, t, v, used);
    // A non-zero error wins; the menu is only created once its title has been read.
    return err ? err : create_menu(t[0]);
}

ScriptError st_appenditem(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[2];
    ScriptValue v[2];
    ScriptError err = texts_args(ctx, args, locals, 2, 2, t, v, used);
    if (err) return err;
    int16_t m = find_menu(t[0]);
    return m < 0 ? ScriptError{SERR_NO_OBJECT} : append_item(m, t[1]);
}

// Arguments are menu title, current item text and new text. Only the text field is overwritten, so
// the item keeps its position, flags and key.
ScriptError st_changeitem(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[3];
    ScriptValue v[3];
    ScriptError err = texts_args(ctx, args, locals, 3, 3, t, v, used);
    if (err) return err;
    int16_t m = find_menu(t[0]);
    if (m < 0) return SERR_NO_OBJECT;
    auto *p = static_cast<uint8_t *>(mem_lock_handle(menus[m]));
    int32_t i = find_item(p, t[1]);
    if (i) cut_text(t[2], item_at(p, i) + k_text);
    // The result is held in `i` so that the handle is unlocked on both the found and the not found
    // path.
    mem_unlock_handle(menus[m]);
    return i ? 0 : SERR_NO_OBJECT;
}

ScriptError st_drawmenus(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    menu_draw_menus();
    return 0;
}

ScriptError st_clearmenus(ScriptContext *, ScriptToken *, VarTable *, int32_t *used) {
    *used = 0;
    clear_all();
    return 0;
}

// The two logic properties: field offset 0 (checked) or 2 (grayed).
ScriptError set_flag(int32_t field, ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[2];
    ScriptValue v[3];
    ScriptError err = texts_args(ctx, args, locals, 3, 2, t, v, used);
    if (err) return err;
    // The third argument must be a logic value; a number is refused and not read as true or false.
    if (val_type(&v[2]) != VAL_LOGIC) return SERR_BAD_ARGUMENT_TYPE;
    int16_t m = find_menu(t[0]);
    if (m < 0) return SERR_NO_OBJECT;
    auto *p = static_cast<uint8_t *>(mem_lock_handle(menus[m]));
    int32_t i = find_item(p, t[1]);
    // Stored as exactly 1 or 0. An already drawn bar does not change.
    if (i) le_store_i16(item_at(p, i) + field, val_int(&v[2]) ? 1 : 0);
    mem_unlock_handle(menus[m]);
    return i ? 0 : SERR_NO_OBJECT;
}

ScriptError st_checkitem(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return set_flag(k_checked, ctx, args, locals, used);
}

ScriptError st_grayitem(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return set_flag(k_grayed, ctx, args, locals, used);
}

ScriptError st_cmdkeyitem(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[2];
    ScriptValue v[3];
    ScriptError err = texts_args(ctx, args, locals, 3, 2, t, v, used);
    if (err) return err;
    int16_t m = find_menu(t[0]);
    if (m < 0) return SERR_NO_OBJECT;
    PStr255 key;
    // The key must be a text of exactly one byte; an empty text or "AB" is a type error and leaves
    // the item as it was.
    if (exec_take_text_value(&v[2], key) || key[0] != 1) return SERR_BAD_ARGUMENT_TYPE;
    auto *p = static_cast<uint8_t *>(mem_lock_handle(menus[m]));
    int32_t i = find_item(p, t[1]);
    if (i) le_store_i16(item_at(p, i) + k_key, key[1]);
    mem_unlock_handle(menus[m]);
    return i ? 0 : SERR_NO_OBJECT;
}

// ---- functions ----

ScriptError fn_countmenus(ScriptContext *, ScriptToken *, VarTable *, ScriptValue *out, int32_t *used) {
    *used = 0;
    val_set(out, VAL_NUMBER, count);
    return 0;
}

// Evaluates one expression and accepts only a number; on any error *n is left as it was.
ScriptError number_arg(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *n, int32_t *used) {
    ScriptValue v;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v, used);
    if (err) return err;
    if (val_type(&v) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    *n = val_int(&v);
    return 0;
}

ScriptError fn_indextomenu(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    int32_t n = 0;
    ScriptError err = number_arg(ctx, args, locals, &n, used);
    if (err) return err;
    // Script indexes run from 1, the array from 0: with two menus, 1 and 2 are valid and read
    // menus[0] and menus[1], while 0 and 3 are errors.
    if (n < 1 || n > count) return SERR_NO_OBJECT;
    auto *p = static_cast<uint8_t *>(mem_lock_handle(menus[n - 1]));
    PStr255 title;
    // Copied out, length byte included, so that the handle is unlocked before the text value is
    // made.
    std::memcpy(title, p + 4, size_t{p[4]} + 1);
    mem_unlock_handle(menus[n - 1]);
    return exec_new_text_value(title, out);
}

ScriptError fn_countitems(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    PStr255 t[1];
    ScriptValue v[1];
    ScriptError err = texts_args(ctx, args, locals, 1, 1, t, v, used);
    if (err) return err;
    int16_t m = find_menu(t[0]);
    if (m < 0) return SERR_NO_OBJECT;
    val_set(out, VAL_NUMBER, item_count(menus[m]));
    return 0;
}

ScriptError fn_indextoitem(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                           int32_t *used) {
    PStr255 t[1];
    ScriptValue v[2];
    ScriptError err = texts_args(ctx, args, locals, 2, 1, t, v, used);
    if (err) return err;
    if (val_type(&v[1]) != VAL_NUMBER) return SERR_BAD_ARGUMENT_TYPE;
    int16_t m = find_menu(t[0]);
    int32_t n = val_int(&v[1]);
    // The order matters: m < 0 must be ruled out before menus[m] is read, and n must be in range
    // before `item_at`, which would end the program where a script error is wanted.
    if (m < 0 || n < 1 || n > item_count(menus[m])) return SERR_NO_OBJECT;
    auto *p = static_cast<uint8_t *>(mem_lock_handle(menus[m]));
    PStr255 text;
    const uint8_t *src = item_at(p, n) + k_text;
    std::memcpy(text, src, size_t{src[0]} + 1);
    mem_unlock_handle(menus[m]);
    return exec_new_text_value(text, out);
}

// Reads field of the named item into *value.
ScriptError item_field(int32_t field, ScriptContext *ctx, ScriptToken *args, VarTable *locals, int16_t *value,
                       int32_t *used) {
    PStr255 t[2];
    ScriptValue v[2];
    ScriptError err = texts_args(ctx, args, locals, 2, 2, t, v, used);
    if (err) return err;
    int16_t m = find_menu(t[0]);
    if (m < 0) return SERR_NO_OBJECT;
    auto *p = static_cast<uint8_t *>(mem_lock_handle(menus[m]));
    int32_t i = find_item(p, t[1]);
    if (i) *value = le_load_i16(item_at(p, i) + field);
    mem_unlock_handle(menus[m]);
    return i ? 0 : SERR_NO_OBJECT;
}

ScriptError fn_checkitem(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    int16_t f = 0;
    ScriptError err = item_field(k_checked, ctx, args, locals, &f, used);
    // `out` is set only on success; the caller gets the lookup's error otherwise.
    if (!err) val_set(out, VAL_LOGIC, f ? 1 : 0);
    return err;
}

ScriptError fn_grayitem(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *used) {
    int16_t f = 0;
    ScriptError err = item_field(k_grayed, ctx, args, locals, &f, used);
    if (!err) val_set(out, VAL_LOGIC, f ? 1 : 0);
    return err;
}

ScriptError fn_cmdkeyitem(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out,
                          int32_t *used) {
    int16_t f = 0;
    ScriptError err = item_field(k_key, ctx, args, locals, &f, used);
    if (err) return err;
    // The key was stored from a single byte, so narrowing loses nothing. The answer is one byte
    // long even when the item has no key and the byte is 0.
    uint8_t one = static_cast<uint8_t>(f);
    return exec_new_text_bytes(&one, 1, out);
}

}  // namespace

// Builds a fresh bar in model order and installs it. Rebuilding from scratch means the model is
// the only place where state has to be kept right.
void menu_draw_menus() {
    dispose_built();
    // The menus with items are counted first because the bar is created with its number of
    // entries.
    int16_t filled = 0;
    for (int16_t i = 0; i < count; i++)
        if (item_count(menus[i]) > 0) filled++;
    bar = puti_new_menu(filled, 0);
    // `k` numbers the drawn menus and `m` the model's. They part at the first empty menu: with
    // item counts 2, 0, 1, the third menu has m = 2 but k = 1 and gets id 129.
    int16_t k = 0;
    for (int16_t m = 0; m < count; m++) {
        int32_t n = item_count(menus[m]);
        if (n == 0) continue;
        // With k = 0 and item 1 the command id is 128 * 256 + 1 = 32769; item 3 of the next drawn
        // menu has 129 * 256 + 3 = 33027.
        MenuRecord *sub = puti_new_menu(static_cast<int16_t>(n), 128 + k);
        auto *p = static_cast<uint8_t *>(mem_lock_handle(menus[m]));
        for (int32_t i = 1; i <= n; i++) {
            uint8_t *item = item_at(p, i);
            PStr255 text;
            std::memcpy(text, item + k_text, size_t{item[k_text]} + 1);
            // An item with empty text is still appended, with a null text and no key, so that
            // later items keep the number i their command ids and flags depend on.
            if (text[0])
                puti_append_menu_item(sub, text, static_cast<uint8_t>(le_load_i16(item + k_key) & 0xFF));
            else
                puti_append_menu_item(sub, nullptr, 0);
            if (le_load_i16(item + k_checked)) puti_check_menu_item(sub, static_cast<int16_t>(i), true);
            if (le_load_i16(item + k_grayed)) puti_disable_menu_item(sub, static_cast<int16_t>(i));
        }
        PStr255 title;
        std::memcpy(title, p + 4, size_t{p[4]} + 1);
        mem_unlock_handle(menus[m]);
        // Recorded so that `dispose_built` can free it; submenu_count was set to 0 by the call at
        // the top.
        submenus[submenu_count++] = sub;
        puti_append_menu_item(bar, title, 0);
        // Positions in the bar count from 1, hence k + 1 for the entry just appended.
        puti_set_submenu(bar, static_cast<int16_t>(k + 1), sub);
        k++;
    }
    puti_install_menu_bar(bar);
}

// Can be called again: clearing first makes "File" land in menus[0], which the fixed index 0 below
// relies on.
void menu_init() {
    clear_all();
    // The literal is split because a hex escape takes every hex digit that follows: in "\x04File"
    // the F would become part of the escape.
    create_menu(reinterpret_cast<const uint8_t *>("\x04" "File"));
    append_item(0, reinterpret_cast<const uint8_t *>("\x04" "Quit"));
    auto *p = static_cast<uint8_t *>(mem_lock_handle(menus[0]));
    le_store_i16(item_at(p, 1) + k_key, 'Q');
    mem_unlock_handle(menus[0]);
    menu_draw_menus();
}

void menu_dispose_all() { clear_all(); }

// Answers 1 without calling the platform while no bar is built.
int16_t menu_item_text_for_command(int32_t command_id, PString *out) {
    return bar && puti_find_menu_text(bar, command_id, out) ? 0 : 1;
}

void menu_reinstall_bar() {
    if (bar) puti_install_menu_bar(bar);
}

int16_t menu_count() { return count; }

// The three P_ codes are registered twice: the statement is the property's setter and the function
// of the same code its getter.
void menu_register_handlers() {
    coma_register_statement(S_CREATEMENU, st_createmenu);
    coma_register_statement(S_APPENDITEM, st_appenditem);
    coma_register_statement(S_DRAWMENUS, st_drawmenus);
    coma_register_statement(S_CLEARMENUS, st_clearmenus);
    coma_register_statement(S_CHANGEITEM, st_changeitem);
    coma_register_statement(P_CMDKEYITEM, st_cmdkeyitem);
    coma_register_statement(P_CHECKITEM, st_checkitem);
    coma_register_statement(P_GRAYITEM, st_grayitem);
    funx_register_function(P_CMDKEYITEM, fn_cmdkeyitem);
    funx_register_function(P_CHECKITEM, fn_checkitem);
    funx_register_function(P_GRAYITEM, fn_grayitem);
    funx_register_function(F_COUNTMENUS, fn_countmenus);
    funx_register_function(F_COUNTITEMS, fn_countitems);
    funx_register_function(F_INDEXTOITEM, fn_indextoitem);
    funx_register_function(F_INDEXTOMENU, fn_indextomenu);
}
