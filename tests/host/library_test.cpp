// What a plug-in leans on in the host: libraries loaded at run time, window
// ids and page handles, the processor class and the input signal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "../support/temp_dir.h"
#include "host/clock.h"
#include "host/display.h"
#include "host/host.h"
#include "host/input.h"
#include "host/library.h"
#include "host/smacker.h"
#include "host/thread.h"
#include "host/window.h"

namespace {

TEST(HostLibrary, OpensFindsAndCloses) {
    const char *bin = std::getenv("STORY_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    char error[256];
    host_library *lib = host_library_open((std::string(bin) + "/lib/" SMACKW_LIBRARY_NAME).c_str(), error,
                                          sizeof error);
    ASSERT_NE(lib, nullptr) << error;
    EXPECT_NE(host_library_symbol(lib, "smackw_entry"), nullptr);
    EXPECT_EQ(host_library_symbol(lib, "no_such_export"), nullptr);
    EXPECT_TRUE(host_library_close(lib));
    // A missing file and a file that is no library say why.
    for (const char *path : {"/nonexistent/lib.so", "/etc/hostname", ""}) {
        error[0] = 0;
        EXPECT_EQ(host_library_open(path, error, sizeof error), nullptr) << path;
        EXPECT_NE(error[0], 0) << path;
    }
}

TEST(HostLibrary, RefusesWhatIsNoRegularFileWithoutBlocking) {
    // A FIFO with no writer would hold the loader for good; a device would
    // be read without end. Both are refused at once, and say why.
    TempDir dir;
    const std::string fifo = dir / "fifo.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string &path : {fifo, std::string("/dev/zero"), dir.path()}) {
        char error[256] = "";
        EXPECT_EQ(host_library_open(path.c_str(), error, sizeof error), nullptr) << path;
        EXPECT_NE(error[0], 0) << path;
    }
}

TEST(HostWindowIds, LeadBackWhileTheWindowLives) {
    host_window_spec top{"top", 0, 0, 64, 48, HOST_WINDOW_HIDDEN, nullptr, nullptr};
    host_window *w = host_window_create(&top);
    ASSERT_NE(w, nullptr);
    host_window_spec inner{"child", 4, 4, 16, 16, 0, w, nullptr};
    host_window *c = host_window_create(&inner);
    ASSERT_NE(c, nullptr);
    const uint32_t wid = host_window_id(w), cid = host_window_id(c);
    EXPECT_NE(wid, 0u);
    EXPECT_NE(cid, 0u);
    EXPECT_NE(wid, cid);
    EXPECT_EQ(host_window_of_id(wid), w);
    EXPECT_EQ(host_window_of_id(cid), c);
    EXPECT_EQ(host_window_of_id(0), nullptr);
    // Ids are never given again: a later window has a new one, the old ids
    // lead nowhere.
    host_window_destroy(w);
    EXPECT_EQ(host_window_of_id(wid), nullptr);
    EXPECT_EQ(host_window_of_id(cid), nullptr);
    host_window *again = host_window_create(&top);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(host_window_id(again), wid);
    EXPECT_NE(host_window_id(again), cid);
    host_window_destroy(again);
}

TEST(HostDisplayPages, HandlesOnlyInFullScreen) {
    EXPECT_EQ(host_display_page_handle(HOST_PAGE_VISIBLE), 0u);
    EXPECT_EQ(host_display_page_of_handle(0x40000001u), nullptr);
    host_window_spec spec{"frame", 0, 0, 64, 48, 0, nullptr, nullptr};
    host_window *frame = host_window_create(&spec);
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(host_display_enter_full_screen(frame, 320, 240, HOST_PIXEL_RGB565, 2));
    const uint32_t shown = host_display_page_handle(HOST_PAGE_VISIBLE);
    const uint32_t drawn = host_display_page_handle(HOST_PAGE_DRAWING);
    EXPECT_NE(shown, 0u);
    EXPECT_NE(drawn, 0u);
    EXPECT_NE(shown, drawn);
    EXPECT_EQ(host_display_page_of_handle(shown), host_display_page(HOST_PAGE_VISIBLE));
    EXPECT_EQ(host_display_page_of_handle(drawn), host_display_page(HOST_PAGE_DRAWING));
    EXPECT_EQ(host_window_of_id(shown), nullptr);
    host_display_leave_full_screen();
    EXPECT_EQ(host_display_page_handle(HOST_PAGE_DRAWING), 0u);
    EXPECT_EQ(host_display_page_of_handle(shown), nullptr);
    host_window_destroy(frame);
}

TEST(HostProcessor, ClassAndItsTestSetting) {
    const int32_t real = host_processor_class();
    EXPECT_GE(real, 586);
    EXPECT_EQ(real % 100, 86);
    host_set_processor_class(586);
    EXPECT_EQ(host_processor_class(), 586);
    host_set_processor_class(0);
    EXPECT_EQ(host_processor_class(), real);
}

TEST(HostInputSignal, RaisedWhenTheMirrorChanges) {
    host_input_reset();
    host_signal *s = host_input_signal();
    host_signal_clear(s);
    EXPECT_FALSE(host_signal_wait(s, 0));
    host_input_set_key(HOST_KEY_ESCAPE, true);
    EXPECT_TRUE(host_signal_wait(s, 0));
    EXPECT_FALSE(host_signal_wait(s, 0)) << "it resets once taken";
    host_input_set_mouse_button(HOST_BUTTON_LEFT, true);
    EXPECT_TRUE(host_signal_wait(s, 0));
    // An event taken from the queue changes the mirror too.
    host_event e{};
    e.type = HOST_EVENT_KEY_UP;
    e.key = HOST_KEY_ESCAPE;
    host_post_event(&e);
    host_event got;
    ASSERT_TRUE(host_poll_event(&got));
    EXPECT_TRUE(host_signal_wait(s, 0));
    EXPECT_FALSE(host_key_down(HOST_KEY_ESCAPE));
    host_input_reset();
}

}  // namespace
