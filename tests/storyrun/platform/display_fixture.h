#pragma once
// A frame with two window ports on the headless display, for the tests of
// full screen and display changes. The sound hooks count the pauses and
// resumes instead of reaching the mixer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/box.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/log.h"
#include "host/window.h"
#include "platform/err.h"
#include "platform/pdra.h"
#include "platform/pdra_display.h"
#include "platform/pdra_draw.h"
#include "platform/pevt.h"
#include "platform/pwin.h"
#include "platform/seams.h"
#include "pstring.h"

struct FrameGeometry {
    int x, y, w, h;
    unsigned flags;
    bool visible;
    host_menu *menu;
    bool operator==(const FrameGeometry &o) const {
        return x == o.x && y == o.y && w == o.w && h == o.h && flags == o.flags && visible == o.visible &&
               menu == o.menu;
    }
};

inline FrameGeometry geometry_of(host_window *w) {
    FrameGeometry g{};
    host_window_position(w, &g.x, &g.y);
    host_window_size(w, &g.w, &g.h);
    g.flags = host_window_flags(w);
    g.visible = host_window_visible(w);
    g.menu = host_window_menu(w);
    return g;
}

inline std::vector<std::string> &sound_calls() {
    static std::vector<std::string> calls;
    return calls;
}

// Every box the host logged, joined.
inline std::string logged_boxes() {
    std::string all;
    char line[4096];
    for (size_t i = 0; i < host_log_count(); ++i)
        if (host_log_entry(i, line, sizeof line)) all += std::string(line) + "\n";
    return all;
}

class DisplayFixture : public ::testing::Test {
  protected:
    virtual int16_t overlay() const { return 0; }
    virtual int16_t surface_mode() const { return 1; }

    void SetUp() override {
        host_display_reset();
        host_log_clear();
        host_box_script_clear();
        pevt_reset_queue();
        sound_calls().clear();
        saved_sound = wins_display_sound;
        wins_display_sound = {[] { sound_calls().push_back("pause"); }, [] { sound_calls().push_back("resume"); }};
        pwin_create_main_window(overlay(), surface_mode(), 0);
        frame = pwin_frame();
        ASSERT_NE(frame, nullptr);
        open_ports();
    }

    // The stage and the console, child windows of the frame.
    void open_ports() {
        Rect r{10, 20, 250, 340};
        pdra_open_window(&r, PStr("Runtime"), 11, PORT_KIND_DOCUMENT, &stage);
        pwin_show_window(&stage);
        Rect r2{30, 40, 130, 240};
        pdra_open_window(&r2, PStr("Message"), 3, PORT_KIND_TOOL, &console);
        pwin_show_window(&console);
    }

    // The ports go before the frame that holds their windows.
    void close_frame() {
        pdra_close_port(&console);
        pdra_close_port(&stage);
        pwin_destroy_main_window();
    }

    void TearDown() override {
        if (pwin_frame()) close_frame();
        wins_display_sound = saved_sound;
        platform_seams_reset();
        pdra_screen_hooks_reset();
        host_display_reset();
        host_box_script_clear();
        pevt_reset_queue();
    }

    host_window *frame = nullptr;
    DrawPort stage{};
    DrawPort console{};
    DisplaySoundHooks saved_sound{};
};
