// A plug-in built from Reelhook's service wrappers, named "wrappers", for
// the tests: each command calls wrappers against the running engine and
// answers "ok" or the first check that failed.
//   "all", folder   every wrapper but the fatal one, with results checked
//   "outs"          the wrappers that store their outs whatever the status
//   "wrongtype"     a service answered with another type than expected
//   "fatal"         the fatal service
#include <cstring>
#include <string>

#include "reel_host.h"

using namespace reelhost;

namespace {

// Drives the service wrappers from inside a plug-in and hands the engine one Pascal string as the
// verdict. PlugProc passes on the host callback, then acts on the selector; a run message takes
// its command from slot 0, and the text goes back through slot 4. In run_all a failed check does
// not stop the run: g_failed keeps the first failure and the later steps still execute. Those
// steps build on each other, so handles, the star file and the ports must live until their last
// use.
uint8_t g_answer[256];
// A Pascal string: the first byte, 8, is the length of the name and must change with it.
uint8_t g_name[] = "\x08" "wrappers";

// The slot gets a pointer to the static g_answer, so the bytes outlive this call, until the next
// answer overwrites them. The length byte holds at most 255, so a text of 300 characters is cut to
// 255, which with the length byte fills the buffer.
void answer(PlugParamBlock *b, const std::string &text) {
    g_answer[0] = static_cast<uint8_t>(text.size() > 255 ? 255 : text.size());
    std::memcpy(g_answer + 1, text.data(), g_answer[0]);
    plug_set_pointer(b->slots[4], PLUG_TYPE_STRING, g_answer);
}

struct PStr {
    uint8_t bytes[256] = {0};
    PStr() = default;
    explicit PStr(const std::string &s) { set(s); }
    // Needs a text of at most 255 characters, as the length goes into one byte. A shorter text
    // leaves old bytes behind it, which str() leaves out by going by the length.
    void set(const std::string &s) {
        bytes[0] = static_cast<uint8_t>(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
    std::string str() const { return std::string(reinterpret_cast<const char *>(bytes + 1), bytes[0]); }
    uint8_t *p() { return bytes; }
};

std::string g_failed;
// An empty g_failed means that nothing has failed yet, so each description must be non-empty to
// count.
void check(bool ok, const std::string &what) {
    if (!ok && g_failed.empty()) g_failed = what;
}

// The data value carries the address of a counter that the caller keeps alive during the call. The
// added 1 shows that the argument arrived, the 99 that the result travels back.
int32_t on_event_thread(intptr_t data) {
    *reinterpret_cast<int32_t *>(data) += 1;
    return 99;
}

// The folder is joined directly to file names, so it must end with its separator.
std::string run_all(const std::string &folder) {
    // The global outlives a run; without this, a failure from an earlier "all" would be reported
    // again.
    g_failed.clear();
    check(host_free_bytes() > 0, "free bytes");
    Handle h = host_new_handle(100);
    check(h != nullptr, "new handle");
    check(host_handle_size(h) == 100, "handle size");
    Handle before = h;
    host_resize_handle(&h, 50);
    check(h == before && host_handle_size(h) == 50, "resize handle");
    auto *p = static_cast<uint8_t *>(host_lock_handle(h));
    std::memset(p, 'x', 50);
    host_zero_memory(p, 10);
    // Byte 9 is the last one cleared and byte 10 the first one kept, so a count wrong by one in
    // either direction is caught.
    check(p[9] == 0 && p[10] == 'x', "zero memory");
    std::memcpy(p, "abcde", 5);
    // Source and target overlap. A plain forward copy would overwrite "c" before reading it and
    // give "abababa" instead of "ababcde".
    host_copy_bytes(p, p + 2, 5);
    check(std::memcmp(p, "ababcde", 7) == 0, "copy bytes");
    host_unlock_handle(h);
    Handle copy = h;
    // The variable goes in holding h and is replaced in place, so a value other than h shows that
    // a new handle was made.
    host_copy_handle(&copy);
    check(copy != h && host_handle_size(copy) == 50, "copy handle");
    host_dispose_handle(copy);

    PStr line("1 + 2");
    // The same buffer carries the script in and its result out.
    host_run_script_line(line.p());
    check(line.str() == "3", "run script line");
    PStr a("ab"), c("cd");
    host_append_string(a.p(), c.p());
    check(c.str() == "cdab", "append string");
    host_copy_string(a.p(), c.p());
    check(c.str() == "ab", "copy string");
    PStr n;
    host_number_to_string(-42, n.p());
    check(n.str() == "-42" && host_string_to_number(n.p()) == -42, "numbers");

    PStr name("proposed"), path;
    // The two dialogs take their buffers in opposite order: name first here, path first in the
    // open dialog.
    check(host_save_file_dialog(name.p(), path.p(), 0x53415645) == 1 && path.str() == folder + "chosen.save" &&
              name.str() == "chosen.save",
          "save file dialog");
    check(host_open_file_dialog(path.p(), name.p(), 0x53415645) == 1 && name.str() == "opened.save",
          "open file dialog");
    int16_t fits = -1;
    check(host_reserve_memory(1000, &fits) == 0 && fits == 1, "reserve memory");

    PStr star(folder + "w.star");
    check(host_create_star_file(star.p(), 16, 0x44415441, 0x54455354) == 0, "create star file");
    File f = nullptr;
    check(host_open_file(star.p(), &f) == 0 && f != nullptr, "open file");
    Handle data = host_new_handle(8);
    std::memcpy(host_lock_handle(data), "resource", 8);
    host_unlock_handle(data);
    int32_t id = -1;
    // Called before the check because C++ does not fix the order in which arguments are evaluated;
    // inside one call, the text could show id before it was stored.
    const int16_t added = host_add_resource(f, &id, data);
    check(added == 0 && id >= 0, "add resource " + std::to_string(added) + " " + std::to_string(id));
    Handle got = nullptr;
    check(host_get_resource(f, id, &got) == 0 && got != nullptr, "get resource");
    // A failed check does not end the run, so a null handle must be kept away from the lock here.
    if (got) {
        check(std::memcmp(host_lock_handle(got), "resource", 8) == 0, "resource bytes");
        host_unlock_handle(got);
    }
    check(host_mark_changed(f, id) == 0, "mark changed");
    check(host_release_resource(f, id) == 0, "release resource");
    check(host_delete_resource(f, id) == 0, "delete resource");
    check(host_close_file(f) == 0, "close file");
    int16_t in_use = -1, read_only = -1;
    // Asked after host_close_file, so the file must count as not in use.
    check(host_file_status(star.p(), &in_use, &read_only) == 0 && in_use == 0 && read_only == 0, "file status");
    check(host_delete_file(star.p()) == 0, "delete file");
    int32_t bytes = -1;
    PStr volume(folder);
    check(host_disk_space(volume.p(), &bytes) == 0 && bytes > 0, "disk space");

    Bitmap8 bitmap{};
    host_new_bitmap(&bitmap, 10, 3);
    // A width of 10 gives a stride of 12, the next multiple of 4.
    check(bitmap.height == 3 && bitmap.stride == 12 && bitmap.pixels != nullptr, "new bitmap");
    host_free_bitmap(&bitmap);
    check(bitmap.pixels == nullptr, "free bitmap");
    PlugPortRecord one, two, stage;
    host_open_offscreen(&one, 20, 30);
    host_open_offscreen(&two, 20, 30);
    check(plug_port_height(&one) == 20 && plug_port_width(&one) == 30, "open offscreen");
    const Rect r{0, 0, 20, 30}, half{0, 0, 10, 15};
    host_copy_port(&one, &two, &r, &half);
    host_copy_to_window(&one, &r, &r);
    host_close_port(&one);
    host_close_port(&two);
    Port window = host_window_port();
    check(window != nullptr && plug_port_width(window) > 0, "window port");
    Port offscreen = host_stage_port();
    // Without a stage port this check is skipped, and the answer can still be "ok".
    if (offscreen) {
        host_copy_stage_port(&stage);
        check(plug_port_width(&stage) == plug_port_width(offscreen), "copy stage port");
    }
    check(host_ticks() > 0, "ticks");
    host_yield();
    check(host_random(1) == 1 && host_random(0) == 0, "random");
    PStr nobody("nobody"), walk("walk");
    check(host_prop_image(nobody.p(), walk.p(), 0, 0) == nullptr, "prop image");
    check(host_actor_image(nobody.p(), walk.p(), 0, 0) == nullptr, "actor image");
    host_draw_sprite(h, 0x00050003u, window);
    Rect bounds{};
    host_sprite_bounds(h, 0x00070002u, &bounds);
    // Disposed this late because the two sprite calls above still take h.
    host_dispose_handle(h);
    uint32_t mouse = 0xFFFFFFFFu;
    host_mouse_point(&mouse);
    check(mouse != 0xFFFFFFFFu, "mouse point");
    check(host_mouse_button() == 0, "mouse button");
    PStr game("wrapped"), save(folder + "w.save");
    host_save_game(game.p(), save.p());
    host_load_game(game.p(), save.p());
    const Rect some{1, 2, 3, 4};
    host_draw_stage_rect(window, &some);
    host_draw_set_rect(window, &some);
    host_begin_frame(0);
    host_end_frame();
    int16_t w = 0, hh = 0, depth = 0, layout = -1;
    check(host_display_format(&w, &hh, &depth, &layout) == 0 && w > 0 && hh > 0 && (depth == 16 || depth == 32),
          "display format");
    check(host_set_double_buffer(0, 0, 0) == 0, "set double buffer");
    PStr vpath(folder + "x.smk"), native, back;
    host_volume_to_native(vpath.p(), native.p());
    host_native_to_volume(native.p(), back.p());
    // An empty native path gives a null character at index 0, so it fails the comparison instead
    // of reading out of range.
    check(native.str()[0] == '/' && back.str() == vpath.str(), "paths");
    check(host_main_window() != 0, "main window");
    int32_t counter = 41;
    check(host_run_on_event_thread(on_event_thread, reinterpret_cast<intptr_t>(&counter)) == 99 && counter == 42,
          "run on event thread");
    check(host_primary_surface() == 0 && host_back_surface() == 0, "surfaces");
    host_show_gdi_page();
    host_show_draw_page();
    return g_failed.empty() ? "ok" : g_failed;
}

// Gives five numbers: the file status, its two outs, the disk status and its out. The long path
// has 6 + 245 = 251 characters, which still fits a PStr.
std::string run_outs() {
    // A volume path too long to ask about fails the query.
    PStr missing("Title:no such file"), nowhere("Title:" + std::string(245, 'x'));
    // An out that still reads -5 in the answer was never stored.
    int16_t in_use = -5, read_only = -5;
    const int16_t status = host_file_status(missing.p(), &in_use, &read_only);
    int32_t bytes = -5;
    const int16_t space = host_disk_space(nowhere.p(), &bytes);
    return std::to_string(status) + " " + std::to_string(in_use) + " " + std::to_string(read_only) + " " +
           std::to_string(space) + " " + std::to_string(bytes);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int16_t PlugProc(PlugParamBlock *b, PlugHostCallback host) {
    // Handed over on every message before the switch, so it is in place when a command calls
    // wrappers.
    host_set_callback(host);
    switch (b->selector) {
    case PLUG_MSG_OPEN: plug_set_pointer(b->slots[4], PLUG_TYPE_STRING, g_name); return 0;
    case PLUG_MSG_CLOSE: return 0;
    case PLUG_MSG_RUN: break;
    default: return 1;
    }
    if (b->slots[0].type != PLUG_TYPE_STRING) return 1;
    const uint8_t *command = plug_slot_pointer<const uint8_t>(b->slots[0]);
    const std::string what(reinterpret_cast<const char *>(command + 1), command[0]);
    // An "all" without a string in slot 1 matches none of the later branches either and ends in
    // the return of 1.
    if (what == "all" && b->slots[1].type == PLUG_TYPE_STRING) {
        const uint8_t *folder = plug_slot_pointer<const uint8_t>(b->slots[1]);
        answer(b, run_all(std::string(reinterpret_cast<const char *>(folder + 1), folder[0])));
    } else if (what == "outs") {
        answer(b, run_outs());
    } else if (what == "wrongtype") {
        PlugParamBlock ticks;
        plug_clear_block(&ticks, PLUG_SVC_TICKS);
        // Asks for ticks but names a handle as the expected type; the answer below is set if this
        // call returns.
        host_call_service(&ticks, PLUG_TYPE_HANDLE, 0);
        answer(b, "came back");
    } else if (what == "fatal") {
        host_fatal();
    } else {
        return 1;
    }
    return 0;
}
