// The message console in whole engine runs with --authoring: keys typed and
// clicks given through the input script, the console's state read as the
// boot file closes.
#include "engine_fixture.h"
#include "host/clipboard.h"
#include "mess.h"
#include "platform/pdra_draw.h"

namespace {

// The console as the boot file closes.
struct Snapshot {
    bool taken = false;
    std::string entry, outcome;
    int caret = -1, anchor = -1, index = -1;
    std::vector<std::string> history;
    bool visible = false, focused = false;
    int up_arrow_dots = 0, down_arrow_dots = 0;  // black pixels in each arrow's widest row
};
Snapshot g_snap;

std::string text(const uint8_t *p) { return p ? std::string(reinterpret_cast<const char *>(p + 1), p[0]) : ""; }

int black_dots(host_window *w, int row, int left, int right) {
    int n = 0;
    for (int x = left; x < right; x++)
        if ((host_surface_get_rgb(host_window_surface(w), x, row) & 0xFFFFFF) == 0) n++;
    return n;
}

void snapshot() {
    Snapshot &s = g_snap;
    s.taken = true;
    MessState st;
    mess_get_state(&st);
    s.entry = text(st.entry);
    s.outcome = text(st.outcome);
    s.caret = st.caret;
    s.anchor = st.anchor;
    s.index = st.history_index;
    s.history.clear();
    for (int i = 0; i < 8; i++) s.history.push_back(text(mess_history(i)));
    DrawPort *p = mess_port();
    s.visible = p && pwin_is_window_visible(p);
    s.focused = p && pwin_is_focus_window(p);
    if (p) {
        s.up_arrow_dots = black_dots(p->window, 13, 408, 428);
        s.down_arrow_dots = black_dots(p->window, 18, 408, 428);
    }
}

// Where the console's client area lies in the frame and how wide a
// character of its entry font is (learned in a first run).
struct Geometry {
    int x = 0, y = 0, char_width = 0;
};
Geometry g_geometry;

void learn_geometry() {
    DrawPort *p = mess_port();
    if (!p) return;
    host_window_to_root(p->window, &g_geometry.x, &g_geometry.y);
    pdra_set_font_name(p, reinterpret_cast<const PString *>("\x07" "Courier"));
    pdra_set_font_size(p, 10);
    g_geometry.char_width = pdra_string_width(p, reinterpret_cast<const PString *>("\x01" "m"));
}

// Input-script lines that type the text on a US keyboard.
std::string typing(const std::string &s) {
    static const std::string shifted = "+\"()_:<>?!@#$%^&*", plain = "='90-;,./1234578";
    std::string out;
    for (char c : s) {
        std::string key(1, c), mods;
        size_t at = shifted.find(c);
        if (at != std::string::npos) {
            key = std::string(1, plain[at]);
            mods = " shift";
        } else if (c >= 'A' && c <= 'Z') {
            key = std::string(1, static_cast<char>(c + 32));
            mods = " shift";
        } else if (c == ' ') {
            key = "space";
        }
        out += "key press " + key + mods + "\n";
    }
    return out;
}

class Console : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        mess_authoring = true;
        g_snap = Snapshot{};
        host_clipboard_set_text("", 0);
    }
    void TearDown() override {
        mess_authoring = false;
        Engine::TearDown();
    }
    // Runs a title whose keydown handler notes the keys the stage gets; the
    // input first gives the console the focus with Alt+F11.
    void run_console(const std::string &input, bool focus = true) {
        post_open(boot_file("console.boot", "code keydown(k)\nmessage(\"stage key \" @ k)\nendcode\n"));
        main_hooks.walks_stop = snapshot;
        run("wait 100\n" + std::string(focus ? "key press f11 alt\nwait 50\n" : "") + input + "wait 100\n");
        ASSERT_TRUE(g_snap.taken);
    }
    // The frame point of character position i of the entry, and of the
    // arrows' centres.
    std::string at_char(int i) {
        return std::to_string(g_geometry.x + 13 + i * g_geometry.char_width) + " " + std::to_string(g_geometry.y + 10);
    }
    std::string up_arrow() { return std::to_string(g_geometry.x + 418) + " " + std::to_string(g_geometry.y + 10); }
    std::string down_arrow() { return std::to_string(g_geometry.x + 418) + " " + std::to_string(g_geometry.y + 22); }
    void learn() {
        g_geometry = Geometry{};
        post_open(boot_file("learn.boot", ""));
        main_hooks.walks_stop = learn_geometry;
        run("wait 100\n");
        main_hooks = MainHooks{};
        ASSERT_GT(g_geometry.char_width, 0);
    }
};

TEST_F(Console, TypedLinesShowTheirOutcome) {
    struct Case {
        std::string line, outcome;
    } cases[] = {
        {"1 + 2", "3"},
        {"true", "True"},
        {"nosuchvariable", runt_error_text(SERR_NO_VARIABLE)},
        {"\"quoted text\"", "\"quoted text\""},
        {"\"unclosed", "tokenization error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        run_console(typing(c.line) + "key press return\n");
        EXPECT_EQ(g_snap.outcome, c.outcome);
        EXPECT_EQ(g_snap.entry, "");
        EXPECT_EQ(g_snap.history[0], c.line);
        EXPECT_EQ(g_snap.history[1], "Empty1");
        EXPECT_EQ(g_snap.index, 0);
        EXPECT_TRUE(g_snap.visible);
        EXPECT_TRUE(g_snap.focused);
    }
}

TEST_F(Console, ReturnOnAnEmptyEntryChangesNothing) {
    run_console("key press return\nkey press return\n");
    EXPECT_EQ(g_snap.outcome, "");
    for (int i = 0; i < 8; i++) EXPECT_EQ(g_snap.history[i], "Empty" + std::to_string(i + 1));
}

TEST_F(Console, TypingStopsAt250AndAPasteFillsTo255) {
    std::string input;
    // Keys a little apart, as a typist gives them (the event queue holds 256).
    for (int i = 0; i < 252; i++) input += "key press x\nwait 10\n";
    run_console(input);
    EXPECT_EQ(g_snap.entry, std::string(250, 'x'));
    host_clipboard_set_text("abcdefgh", 8);
    run_console(input + "key press v ctrl\n");
    EXPECT_EQ(g_snap.entry, std::string(250, 'x') + "abcde");
    EXPECT_EQ(g_snap.caret, 255);
    EXPECT_EQ(g_snap.anchor, 255);
}

TEST_F(Console, ControlKeys) {
    // Ctrl+X with nothing selected does nothing, not even to the clipboard.
    host_clipboard_set_text("keep", 4);
    run_console(typing("abc") + "key press x ctrl\n");
    EXPECT_EQ(g_snap.entry, "abc");
    char clip[16] = {};
    size_t n = 0;
    ASSERT_TRUE(host_clipboard_get_text(clip, sizeof clip, &n));
    EXPECT_EQ(std::string(clip, n), "keep");
    // Select all, cut, type, paste back at the caret.
    run_console(typing("abc") + "key press a ctrl\nkey press x ctrl\n" + typing("z") + "key press v ctrl\n");
    EXPECT_EQ(g_snap.entry, "zabc");
    ASSERT_TRUE(host_clipboard_get_text(clip, sizeof clip, &n));
    EXPECT_EQ(std::string(clip, n), "abc");
    // Select all and delete with Ctrl+B; backspace at the start does nothing.
    run_console(typing("abc") + "key press a ctrl\nkey press b ctrl\nkey press backspace\n");
    EXPECT_EQ(g_snap.entry, "");
    EXPECT_EQ(g_snap.caret, 0);
}

TEST_F(Console, ArrowKeysReachTheStageAndLeaveTheCaret) {
    run_console(typing("ab") + "key press right\nkey press left\nkey press up\n");
    EXPECT_EQ(g_snap.entry, "ab");
    EXPECT_EQ(g_snap.caret, 2);
    EXPECT_EQ(count("stage key right"), 1);
    EXPECT_EQ(count("stage key left"), 1);
    EXPECT_EQ(count("stage key up"), 1);
    EXPECT_EQ(count("stage key a"), 0) << "typed characters stay in the console";
}

TEST_F(Console, HistoryRecallOrder) {
    learn();
    // At start-up: Empty1 first, then older ones up to Empty8, where the up
    // arrow is dimmed and does nothing; down goes back one.
    std::string clicks;
    for (int i = 0; i < 9; i++) clicks += "mouse click left " + up_arrow() + "\nwait 300\n";
    run_console(clicks);
    EXPECT_EQ(g_snap.entry, "Empty8");
    EXPECT_EQ(g_snap.index, 7);
    EXPECT_LT(g_snap.up_arrow_dots, g_snap.down_arrow_dots) << "the up arrow is dimmed at index 7";
    EXPECT_GT(g_snap.up_arrow_dots, 0);
    run_console(clicks + "mouse click left " + down_arrow() + "\nwait 300\n");
    EXPECT_EQ(g_snap.entry, "Empty7");
    EXPECT_EQ(g_snap.index, 6);
    // After a line is run the first click recalls it without moving the
    // index; the next moves one older.
    run_console(typing("1 + 1") + "key press return\nmouse click left " + up_arrow() + "\nwait 300\n");
    EXPECT_EQ(g_snap.entry, "1 + 1");
    EXPECT_EQ(g_snap.index, 0);
    run_console(typing("1 + 1") + "key press return\nmouse click left " + up_arrow() + "\nwait 300\nmouse click left " +
                up_arrow() + "\nwait 300\n");
    EXPECT_EQ(g_snap.entry, "Empty1");
    EXPECT_EQ(g_snap.index, 1);
    EXPECT_EQ(g_snap.outcome, "2");
}

TEST_F(Console, ClicksPlaceTheCaretAndSelectionsNeverInvert) {
    learn();
    // A click, then a Shift-click before it: the selection runs from the
    // second click to the first (the caret the smaller), no fatal stop.
    run_console(typing("abcdefgh") + "mouse click left " + at_char(6) + "\nwait 50\nkey down shift\nmouse click left " +
                at_char(2) + "\nwait 50\nkey up shift\nwait 50\n");
    EXPECT_EQ(g_snap.caret, 2);
    EXPECT_EQ(g_snap.anchor, 6);
    // A drag from right to left selects the same way.
    run_console(typing("abcdefgh") + "mouse down left " + at_char(7) + "\nwait 50\nmouse move " + at_char(1) +
                "\nwait 50\nmouse up left " + at_char(1) + "\nwait 50\n");
    EXPECT_EQ(g_snap.caret, 1);
    EXPECT_EQ(g_snap.anchor, 7);
    // Typing replaces the selection.
    run_console(typing("abcdefgh") + "mouse down left " + at_char(7) + "\nwait 50\nmouse move " + at_char(1) +
                "\nwait 50\nmouse up left " + at_char(1) + "\nwait 50\n" + typing("Z"));
    EXPECT_EQ(g_snap.entry, "aZh");
}

// The line runner called alone (as the plug-in service calls it) leaves the
// window, the history and the outcome as they were.
TEST_F(Console, TheLineRunnerAloneTouchesNothingOfTheWindow) {
    static std::string outcome;
    main_hooks.plugins_load = [] {
        PStringBuffer line;
        line[0] = 5;
        std::memcpy(line + 1, "2 * 3", 5);
        mess_run_line(line);
        outcome = std::string(reinterpret_cast<const char *>(line + 1), line[0]);
    };
    run_console("");
    EXPECT_EQ(outcome, "6");
    EXPECT_EQ(g_snap.outcome, "");
    EXPECT_EQ(g_snap.history[0], "Empty1");
    EXPECT_EQ(g_snap.entry, "");
}

TEST_F(Console, WithoutTheSwitchTheConsoleStaysHiddenAndAltF11DoesNothing) {
    mess_authoring = false;
    run_console(typing("1") + "key press return\n");
    EXPECT_FALSE(g_snap.visible);
    EXPECT_FALSE(g_snap.focused);
    EXPECT_EQ(g_snap.history[0], "Empty1");
    EXPECT_EQ(count("stage key 1"), 1) << "the keys went to the stage";
}

}  // namespace
