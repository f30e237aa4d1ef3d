// The engine cursor: the cursor last made current and a hide count. The
// event thread owns the windows and carries out the changes on request.
#include "host/resources.h"
#include "platform/puti.h"
#include "platform/seams.h"

namespace {

CursorHandle g_current;
int32_t g_hide_count;

} // namespace

void puti_set_cursor(CursorHandle c) {
    if (c == g_current)
        return;
    g_current = c;
    // Shown at once only over an engine window's client area; elsewhere the
    // engine windows show the current cursor when the pointer enters them.
    if (platform_seams.pointer_in_engine_window())
        platform_seams.set_cursor(c);
}

void puti_set_arrow_cursor(void) { puti_set_cursor(host_find_cursor("CURS.ARROW")); }

void puti_reset_cursor(void) {
    puti_set_arrow_cursor();
    if (g_hide_count > 0) {
        g_hide_count = 0;
        platform_seams.show_cursor(1);
    }
}

void puti_hide_cursor(void) {
    if (g_hide_count == 0)
        platform_seams.show_cursor(0);
    g_hide_count++;
}

void puti_show_cursor(void) {
    if (g_hide_count > 0 && --g_hide_count == 0)
        platform_seams.show_cursor(1);
}

CursorHandle puti_current_cursor(void) { return g_current; }

int32_t puti_cursor_hide_count(void) { return g_hide_count; }
