/*
 * Fills one global hook table with default functions that do nothing or give a fixed answer, so
 * each hook can be called without a null test.
 */
#include "platform/seams.h"

namespace {

void no_cursor(const host_cursor_image *) {}
void no_show_cursor(int32_t) {}
bool never(void) { return false; }
bool no_frame_menu(host_menu *) { return true; }
void nothing(void) {}
host_window *no_frame(void) { return nullptr; }

constexpr PlatformSeams k_defaults = {
    no_cursor, no_show_cursor, never, never, no_frame_menu, nothing, nothing, nothing, nothing, no_frame,
};

} // namespace

PlatformSeams platform_seams = k_defaults;

void platform_seams_reset(void) { platform_seams = k_defaults; }
