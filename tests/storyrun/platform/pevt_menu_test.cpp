// The frame's drawn menu bar as the engine sees it: entering the menu posts
// EVT_MENU_INIT before anything drops down, a chosen item posts its command
// id, grayed items post nothing, keys in menu mode reach no window, the
// frame's own command ids, scripted menu choices from the input script, and
// the drop-down in the frame's pixels. Driven on the test's thread (the
// deliveries post at once while the engine lock is free).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/host.h"
#include "host/input.h"
#include "host/log.h"
#include "host/menubar.h"
#include "host/window.h"
#include "platform/pdra.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "pstring.h"

namespace {

int g_priority_dialogs = 0;

class FrameMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pevt_reset_queue();
        host_input_reset();
        host_log_clear();
        g_priority_dialogs = 0;
        wins_install_seams();
        saved_dialog = pevt_priority_dialog;
        pevt_priority_dialog = [] { ++g_priority_dialogs; };
        puti_init_menus();
        pwin_create_main_window(0, 1, 0);
        frame = pwin_frame();
        ASSERT_NE(frame, nullptr);
        file = puti_new_menu(3, 128);
        puti_append_menu_item(file, PStr("&Open..."), 'O');
        puti_append_menu_item(file, PStr("&Save"), 0);
        puti_disable_menu_item(file, 2);
        puti_append_menu_item(file, PStr("&Quit"), 0);
        edit = puti_new_menu(1, 129);
        puti_append_menu_item(edit, PStr("&Undo"), 0);
        bar = puti_new_menu(2, 0);
        puti_append_menu_item(bar, PStr("&File"), 0);
        puti_append_menu_item(bar, PStr("&Edit"), 0);
        puti_set_submenu(bar, 1, file);
        puti_set_submenu(bar, 2, edit);
        puti_install_menu_bar(bar);
        Rect r{40, 40, 140, 240};
        pdra_open_window(&r, PStr("Runtime"), 11, PORT_KIND_DOCUMENT, &doc);
        pevt_set_focus(doc.window);
    }
    void TearDown() override {
        pdra_close_port(&doc);
        puti_dispose_menu(bar);
        puti_dispose_menu(file);
        puti_dispose_menu(edit);
        pwin_destroy_main_window();
        pevt_priority_dialog = saved_dialog;
        pevt_reset_queue();
        host_input_reset();
    }
    void send(host_event_type type, int x, int y, host_window *w = nullptr) {
        host_event e{};
        e.type = type;
        e.window = w ? w : frame;
        e.x = x;
        e.y = y;
        e.button = HOST_BUTTON_LEFT;
        pevt_dispatch_host_event(&e);
    }
    // One key event for the document window.
    void key(host_event_type type, int k, unsigned mods) {
        host_event e{};
        e.type = type;
        e.key = k;
        e.mods = mods;
        e.window = doc.window;
        pevt_dispatch_host_event(&e);
    }
    void press(int k, unsigned mods = 0) {
        key(HOST_EVENT_KEY_DOWN, k, mods);
        key(HOST_EVENT_KEY_UP, k, mods);
    }
    void click(int x, int y) {
        send(HOST_EVENT_MOUSE_MOVE, x, y);
        send(HOST_EVENT_MOUSE_DOWN, x, y);
        send(HOST_EVENT_MOUSE_UP, x, y);
    }
    void click_title(int t) {
        host_rect r;
        ASSERT_TRUE(host_menubar_title_rect(pevt_menu_tracker(), t, &r));
        click(r.x + r.w / 2, r.y + r.h / 2);
    }
    void click_item(int level, int pos) {
        host_rect r;
        ASSERT_TRUE(host_menubar_item_rect(pevt_menu_tracker(), level, pos, &r));
        click(r.x + r.w / 2, r.y + r.h / 2);
    }
    // The kinds and command ids queued, oldest first (the queue is emptied).
    std::vector<std::string> taken() {
        std::vector<std::string> out;
        EventRecord e;
        while (pevt_get_event(EVT_ALL, &e)) {
            if (e.kind == EVT_MENU_INIT) out.push_back(e.port ? "init(port)" : "init");
            else if (e.kind == EVT_MENU_COMMAND) out.push_back("command " + std::to_string(e.data[0]));
            else if (e.kind == EVT_KEY_DOWN) {
                const PString *t = reinterpret_cast<const PString *>(e.data[0]);
                out.push_back("key " + std::string(reinterpret_cast<const char *>(t + 1), t[0]));
            }
        }
        return out;
    }
    // A mouse event of the frame as the system gives it: through the host's
    // queue and the window tree's routing to whatever window lies under it.
    void routed(host_event_type type, int x, int y) {
        host_event e{};
        e.type = type;
        e.window = frame;
        e.x = x;
        e.y = y;
        e.button = HOST_BUTTON_LEFT;
        host_post_event(&e);
        host_event out;
        while (host_poll_event(&out)) pevt_dispatch_host_event(&out);
    }
    void routed_click(int x, int y) {
        routed(HOST_EVENT_MOUSE_MOVE, x, y);
        routed(HOST_EVENT_MOUSE_DOWN, x, y);
        routed(HOST_EVENT_MOUSE_UP, x, y);
    }
    static void centre(const host_rect &r, int *x, int *y) {
        *x = r.x + r.w / 2;
        *y = r.y + r.h / 2;
    }
    using V = std::vector<std::string>;

    host_window *frame = nullptr;
    MenuRecord *bar = nullptr, *file = nullptr, *edit = nullptr;
    DrawPort doc;
    void (*saved_dialog)(void) = nullptr;
};

TEST_F(FrameMenuTest, EnteringTheMenuTellsTheEngineAndAChosenItemBecomesItsCommand) {
    click_title(0);
    EXPECT_EQ(taken(), V{"init"});
    EXPECT_EQ(host_menubar_levels(pevt_menu_tracker()), 1);
    click_item(0, 2);
    EXPECT_EQ(taken(), V{"command " + std::to_string(128 * 256 + 3)});
    EXPECT_FALSE(host_menubar_active(pevt_menu_tracker()));
}

TEST_F(FrameMenuTest, GrayedItemsPostNothingAndKeysInMenuModeReachNoWindow) {
    click_title(0);
    taken();
    click_item(0, 1);   // Save is grayed
    EXPECT_EQ(taken(), V{});
    // The pointer left Save lit; Down, Up and Enter on it choose nothing.
    press(HOST_KEY_DOWN);
    press(HOST_KEY_UP);
    press(HOST_KEY_RETURN);
    EXPECT_EQ(taken(), V{}) << "the menu takes the keys";
    EXPECT_EQ(host_menubar_highlight(pevt_menu_tracker(), 0), 1);
    press(HOST_KEY_UP);
    press(HOST_KEY_RETURN);   // Open...
    EXPECT_EQ(taken(), V{"command " + std::to_string(128 * 256 + 1)});
    press(HOST_KEY_DOWN);
    EXPECT_EQ(taken(), V{"key down"}) << "with the menu closed keys reach the focused window again";
}

TEST_F(FrameMenuTest, AltLetterOpensByKeyboardAndAClickInAnotherWindowOnlyCloses) {
    press('E', HOST_MOD_ALT);
    EXPECT_EQ(taken(), V{"init"});
    EXPECT_EQ(host_menubar_title(pevt_menu_tracker()), 1);
    send(HOST_EVENT_MOUSE_DOWN, 10, 10, doc.window);
    send(HOST_EVENT_MOUSE_UP, 10, 10, doc.window);
    EXPECT_FALSE(host_menubar_active(pevt_menu_tracker()));
    EventRecord e;
    EXPECT_EQ(pevt_get_event(EVT_MOUSE_DOWN, &e), 0) << "the click that closes the menu reaches no window";
}

TEST_F(FrameMenuTest, TheFramesOwnCommandIds) {
    pevt_frame_command(65535);
    EXPECT_EQ(g_priority_dialogs, 1);
    pevt_frame_command(65520);
    pevt_frame_command(65534);
    EXPECT_EQ(taken(), V{});
    pevt_frame_command(65519);
    EXPECT_EQ(taken(), V{"command 65519"});
}

TEST_F(FrameMenuTest, ScriptedChoicesTakeTheUsersRoadAndAreLogged) {
    ASSERT_EQ(host_input_load_script_text("menu File > Open...\n"
                                          "wait 10\n"
                                          "menu edit>undo\n"
                                          "menu File > Save\n"
                                          "menu File > Print\n"),
              0);
    host_clock_advance_to(host_clock_ms() + 10);
    host_event ev;
    while (host_poll_event(&ev)) pevt_dispatch_host_event(&ev);
    EXPECT_EQ(taken(), (V{"init", "command " + std::to_string(128 * 256 + 1), "init",
                          "command " + std::to_string(129 * 256 + 1), "init", "init"}));
    std::vector<std::string> log;
    for (size_t i = 0; i < host_log_count(); ++i) {
        char line[512];
        host_log_entry(i, line, sizeof line);
        if (std::strncmp(line, "menu\t", 5) == 0) log.push_back(line);
    }
    EXPECT_EQ(log, (V{"menu\tFile > Open...\t" + std::to_string(128 * 256 + 1),
                      "menu\tedit>undo\t" + std::to_string(129 * 256 + 1), "menu\tFile > Save\tdisabled",
                      "menu\tFile > Print\tnot found"}));
    char failures[512];
    EXPECT_EQ(host_take_test_failures(failures, sizeof failures), 1u) << "a choice that is not there fails the test";
}

TEST_F(FrameMenuTest, TheOpenDropDownIsDrawnOverTheFrameAndGoneOnceClosed) {
    click_title(0);
    host_rect item;
    ASSERT_TRUE(host_menubar_item_rect(pevt_menu_tracker(), 0, 0, &item));
    send(HOST_EVENT_MOUSE_MOVE, item.x + item.w / 2, item.y + item.h / 2);
    host_surface *s = host_window_surface(frame);
    EXPECT_EQ(host_surface_get_rgb(s, item.x + 2, item.y + 1), 0x000080u);
    press(HOST_KEY_ESCAPE);
    press(HOST_KEY_ESCAPE);
    EXPECT_FALSE(host_menubar_active(pevt_menu_tracker()));
    EXPECT_EQ(host_surface_get_rgb(s, item.x + 2, item.y + 1), PWIN_WORKSPACE_COLOUR);
}

TEST_F(FrameMenuTest, ClosingTheFrameWithAMenuOpenStillQuits) {
    click_title(0);
    taken();
    send(HOST_EVENT_WINDOW_CLOSE, 0, 0);
    EXPECT_FALSE(host_menubar_active(pevt_menu_tracker()));
    EventRecord e;
    ASSERT_EQ(pevt_get_event(EVT_MESSAGE, &e), 1);
    const PString *t = reinterpret_cast<const PString *>(e.data[0]);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(t + 1), t[0]), "quit");
}

TEST_F(FrameMenuTest, AHiddenMenuBarOpensNothing) {
    puti_hide_menu_bar();
    click(10, 8);
    press('F', HOST_MOD_ALT);
    EXPECT_EQ(taken(), V{"key f"}) << "Alt+F is only a key now";
    puti_show_menu_bar();
    click_title(0);
    EXPECT_EQ(taken(), V{"init"});
}

// Alt is the menu bar's key while the frame shows a bar: alone it enters
// menu mode, with a letter it opens a title, and neither gives the script a
// key event for Alt itself. Without a bar it is an ordinary key, "menu".
TEST_F(FrameMenuTest, AltReachesTheScriptOnlyWithoutAMenuBar) {
    // What the windows were given: key downs and ups by name, menu entries.
    auto given = [&] {
        std::vector<std::string> out;
        EventRecord e;
        while (pevt_get_event(EVT_ALL, &e)) {
            const PString *t = reinterpret_cast<const PString *>(e.data[0]);
            if (e.kind == EVT_KEY_DOWN || e.kind == EVT_KEY_UP)
                out.push_back((e.kind == EVT_KEY_DOWN ? "down " : "up ") +
                              std::string(reinterpret_cast<const char *>(t + 1), t[0]));
            else if (e.kind == EVT_MENU_INIT)
                out.push_back("init");
        }
        return out;
    };
    struct Case {
        bool bar_shown;
        bool with_letter;
        V want;
    } cases[] = {
        {true, false, V{"init"}},               // Alt alone enters menu mode
        {true, true, V{"init"}},                // Alt+E opens Edit
        // The menu took the last Alt release; this press is still a press.
        {false, false, V{"down menu", "up menu"}},
        {false, true, V{"down menu", "down e", "up e", "up menu"}},
    };
    for (const Case &c : cases) {
        if (c.bar_shown) puti_show_menu_bar();
        else puti_hide_menu_bar();
        key(HOST_EVENT_KEY_DOWN, HOST_KEY_ALT, HOST_MOD_ALT);
        if (c.with_letter) {
            key(HOST_EVENT_KEY_DOWN, 'E', HOST_MOD_ALT);
            key(HOST_EVENT_KEY_UP, 'E', HOST_MOD_ALT);
        }
        key(HOST_EVENT_KEY_UP, HOST_KEY_ALT, 0);
        EXPECT_EQ(given(), c.want) << "bar shown " << c.bar_shown << ", letter " << c.with_letter;
        host_menubar_close(pevt_menu_tracker());
        pevt_reset_queue();
    }
    // The state scripts read with key("menu") still follows the key itself.
    puti_show_menu_bar();
    host_input_set_key(HOST_KEY_ALT, true);
    EXPECT_EQ(pevt_key_is_down(PStr("MENU")), 1);
    host_input_set_key(HOST_KEY_ALT, false);
}

// The drop-down lies over the MDI client and the document windows; the
// frame holds the mouse while its menu is in use, so the items take clicks,
// drags and hovering through the real routing, and the click that closes the
// menu reaches no window.
TEST_F(FrameMenuTest, TheDropDownTakesTheMouseThroughTheWindowRouting) {
    int x = 0, y = 0;
    host_rect title, quit;
    ASSERT_TRUE(host_menubar_title_rect(pevt_menu_tracker(), 0, &title));
    centre(title, &x, &y);
    routed_click(x, y);
    EXPECT_EQ(taken(), V{"init"});
    ASSERT_TRUE(host_menubar_item_rect(pevt_menu_tracker(), 0, 2, &quit));
    centre(quit, &x, &y);
    ASSERT_NE(host_window_hit_test(frame, x, y).window, nullptr) << "a child window lies under the item";
    routed(HOST_EVENT_MOUSE_MOVE, x, y);
    EXPECT_EQ(host_menubar_highlight(pevt_menu_tracker(), 0), 2) << "hovering lights the item";
    routed(HOST_EVENT_MOUSE_DOWN, x, y);
    routed(HOST_EVENT_MOUSE_UP, x, y);
    EXPECT_EQ(taken(), V{"command " + std::to_string(128 * 256 + 3)}) << "no stray mouse event either";
    EXPECT_FALSE(host_menubar_active(pevt_menu_tracker()));
    EXPECT_FALSE(host_window_holds_mouse(frame));

    // Press on the title, drag to the item, release there.
    centre(title, &x, &y);
    routed(HOST_EVENT_MOUSE_DOWN, x, y);
    EXPECT_EQ(taken(), V{"init"});
    host_rect open;
    ASSERT_TRUE(host_menubar_item_rect(pevt_menu_tracker(), 0, 0, &open));
    centre(open, &x, &y);
    routed(HOST_EVENT_MOUSE_MOVE, x, y);
    routed(HOST_EVENT_MOUSE_UP, x, y);
    EXPECT_EQ(taken(), V{"command " + std::to_string(128 * 256 + 1)});

    // A click on the document window beside the open menu only closes it.
    centre(title, &x, &y);
    routed_click(x, y);
    taken();
    // The document window's client point (20, 20) in the frame's pixels.
    pwin_show_window(&doc);
    int dx = 20, dy = 20;
    host_window_to_root(doc.window, &dx, &dy);
    const host_window_hit hit = host_window_hit_test(frame, dx, dy);
    ASSERT_EQ(hit.window, doc.window) << dx << "," << dy << " " << (hit.window ? host_window_title(hit.window) : "-");
    routed_click(dx, dy);
    EXPECT_FALSE(host_menubar_active(pevt_menu_tracker()));
    EventRecord e;
    EXPECT_EQ(pevt_get_event(EVT_MOUSE_DOWN | EVT_MOUSE_UP, &e), 0) << "the closing click reaches no window";
    // The next click there is the window's again.
    routed_click(dx, dy);
    ASSERT_EQ(pevt_get_event(EVT_MOUSE_DOWN, &e), 1);
    EXPECT_EQ(e.port, &doc);
    EXPECT_EQ(e.where.h, 20);
    EXPECT_EQ(e.where.v, 20);
    EXPECT_EQ(pevt_get_event(EVT_MOUSE_UP, &e), 1);
}

} // namespace
