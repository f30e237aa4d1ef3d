// The file layer's boxes: texts from the string table with the caption, the
// error number or the volume name filled in, wrapped, inside the
// system-dialog bracket.
#include "platform/pfil_box.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/box.h"
#include "platform/seams.h"
#include "platform/wins.h"

namespace {

PfilQuitProbe g_quit_probe = nullptr;

// Replaces the first "%d" by number and the first "%s" by name.
std::string fill(const char *text, int number, const char *name) {
    std::string s = text;
    // The number goes in before the name, so a "%d" inside a volume name is never mistaken for the
    // marker. A text without a marker stays as it is, and a null name leaves "%s" standing.
    size_t at = s.find("%d");
    if (at != std::string::npos) s.replace(at, 2, std::to_string(number));
    at = s.find("%s");
    if (at != std::string::npos && name) s.replace(at, 2, name);
    return s;
}

host_box_answer show(int32_t title_number, int32_t text_number, int number, const char *name,
                     host_box_buttons buttons, host_box_icon icon, int default_button) {
    std::string title = wins_load_text(title_number);
    std::string text = fill(wins_load_text(text_number), number, name);
    // One buffer serves every call, so the wrapped text holds only until the next box is built.
    static char wrapped[2048];
    wins_wrap_text(text.c_str(), wrapped, sizeof wrapped);
    host_box_spec spec{};
    spec.title = title.c_str();
    spec.text = wrapped;
    spec.buttons = buttons;
    spec.icon = icon;
    spec.default_button = default_button;
    spec.owner = platform_seams.frame_window ? platform_seams.frame_window() : nullptr;
    // The begin and end calls must stay paired around the box, with no return between them.
    pfil_begin_dialog();
    host_box_answer a = host_box_show(&spec);
    pfil_end_dialog();
    return a;
}

}  // namespace

PfilAnswer pfil_ask_transfer_error(bool write, int error_number) {
    // The title number comes first: a write shows title 106 over text 105, a read title 108 over
    // text 107.
    host_box_answer a = show(write ? 106 : 108, write ? 105 : 107, error_number, nullptr, HOST_BOX_ABORT_RETRY_IGNORE,
                             HOST_BOX_ICON_WARNING, 1);
    if (a == HOST_ANSWER_RETRY) return PFIL_ANSWER_RETRY;
    if (a == HOST_ANSWER_IGNORE) return PFIL_ANSWER_IGNORE;
    // Any answer other than Retry or Ignore counts as Abort, so an unexpected one ends the
    // transfer instead of repeating it.
    return PFIL_ANSWER_ABORT;
}

PfilAnswer pfil_ask_insert_disc(const char *volume_name) {
    // The 0 is only a filler for the number, since this box names a volume.
    host_box_answer a = show(118, 119, 0, volume_name, HOST_BOX_OK_CANCEL, HOST_BOX_ICON_INFO, 0);
    return a == HOST_ANSWER_OK ? PFIL_ANSWER_OK : PFIL_ANSWER_CANCEL;
}

void pfil_begin_dialog(void) {
    if (platform_seams.begin_system_dialog) platform_seams.begin_system_dialog();
}
void pfil_end_dialog(void) {
    if (platform_seams.end_system_dialog) platform_seams.end_system_dialog();
}

void pfil_set_quit_probe(PfilQuitProbe probe) { g_quit_probe = probe; }
// Without an installed probe the answer is false.
bool pfil_quit_requested(void) { return g_quit_probe && g_quit_probe(); }
