// The window procedures: what each host event of a window becomes in the
// engine's queue, driven on the test's thread (the requests run inline
// while no event thread runs).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/box.h"
#include "host/input.h"
#include "host/log.h"
#include "host/window.h"
#include "platform/pdra.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "pstring.h"

namespace {

// The hooks these record for are plain function pointers, so the lambdas installed in SetUp can
// capture nothing and have to write to namespace scope.
std::vector<int32_t> g_commands;
int g_priority_dialogs = 0;

// Each test starts with a frame window, one document port open in its own window and an empty
// queue. A test builds a host event, dispatches it and reads back what the engine queued or which
// hook ran.
class WindowProcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pevt_reset_queue();
        host_input_reset();
        host_log_clear();
        g_commands.clear();
        g_priority_dialogs = 0;
        // The hooks are global to the process, so the former ones are kept here and put back in
        // TearDown; otherwise later tests would still run these lambdas.
        saved_deliver = pevt_deliver_menu_command;
        pevt_deliver_menu_command = [](int32_t id) { g_commands.push_back(id); };
        saved_dialog = pevt_priority_dialog;
        pevt_priority_dialog = [] { ++g_priority_dialogs; };
        host_window_spec spec{"frame", 0, 0, 320, 240, 0, nullptr, nullptr};
        frame = host_window_create(&spec);
        pevt_set_frame_window(frame);
        // Rect is top, left, bottom, right, so this document is 200 wide and 100 high. The pointer
        // cases and the size checks below depend on it.
        Rect r{0, 0, 100, 200};
        pdra_open_window(&r, PStr("Runtime"), 11, PORT_KIND_DOCUMENT, &doc);
    }
    void TearDown() override {
        // A capture names a port by its address, so it is dropped before the port it may name is
        // closed.
        pevt_release_mouse();
        pdra_close_port(&doc);
        pevt_set_frame_window(nullptr);
        host_window_destroy(frame);
        pevt_deliver_menu_command = saved_deliver;
        pevt_priority_dialog = saved_dialog;
        pevt_reset_queue();
        host_input_reset();
    }
    // The event starts zeroed, so button, key, mods and text stay zero unless the test sets them
    // afterwards.
    host_event ev(host_event_type type, host_window *w, int x = 0, int y = 0) {
        host_event e{};
        e.type = type;
        e.window = w;
        e.x = x;
        e.y = y;
        return e;
    }
    std::string message() {
        EventRecord e;
        if (!pevt_get_event(EVT_MESSAGE, &e)) return "<none>";
        const PString *p = reinterpret_cast<const PString *>(e.data[0]);
        return std::string(reinterpret_cast<const char *>(p + 1), p[0]);
    }
    host_window *frame = nullptr;
    DrawPort doc;
    void (*saved_deliver)(int32_t) = nullptr;
    void (*saved_dialog)(void) = nullptr;
};

// The same host event has two outcomes: for the frame it becomes a "quit" message, for a document
// window an EVT_CLOSE_BOX that names the port.
TEST_F(WindowProcTest, ClosingTheFrameQuitsAndADocumentWindowGetsItsCloseBox) {
    host_event c = ev(HOST_EVENT_WINDOW_CLOSE, frame);
    pevt_dispatch_host_event(&c);
    EXPECT_EQ(message(), "quit");
    // The two are the frame and the document's window: dispatching the close only posts, and
    // destroys neither.
    EXPECT_EQ(host_window_count() >= 2, true) << "the frame stays";
    c = ev(HOST_EVENT_WINDOW_CLOSE, doc.window);
    pevt_dispatch_host_event(&c);
    EventRecord e;
    ASSERT_EQ(pevt_get_event(EVT_ALL, &e), 1);
    EXPECT_EQ(e.kind, EVT_CLOSE_BOX);
    EXPECT_EQ(e.port, &doc);
}

TEST_F(WindowProcTest, PointerMovesOnlyOverTheClientAreaAndNeverWhileCaptured) {
    struct Case {
        int x, y;
        bool capture;
        bool posted;
    };
    // The client area is 200 by 100 and its far edges are outside: x 199, y 99 is the last point
    // inside, while x 200 is already out. The last case repeats the first position under capture,
    // so only the capture can account for the missing event.
    const Case cases[] = {
        {10, 10, false, true}, {199, 99, false, true}, {200, 50, false, false},
        {-1, 5, false, false}, {10, 10, true, false},
    };
    for (const Case &c : cases) {
        pevt_reset_queue();
        if (c.capture) pevt_capture_mouse(&doc);
        host_event m = ev(HOST_EVENT_MOUSE_MOVE, doc.window, c.x, c.y);
        pevt_dispatch_host_event(&m);
        // Released on each pass, even when nothing was captured, so that a capture cannot leak
        // into the next case.
        pevt_release_mouse();
        EventRecord e;
        EXPECT_EQ(pevt_get_event(EVT_MOUSE_MOVED, &e) == 1, c.posted) << c.x << "," << c.y;
    }
}

TEST_F(WindowProcTest, ButtonsCarryTheCapturePortButtonAndModifiers) {
    DrawPort other;
    Rect r{0, 0, 50, 50};
    pdra_open_window(&r, PStr("Tool"), 3, PORT_KIND_TOOL, &other);
    // With the capture held by the other port, a press that arrives for the document's window is
    // reported for that port instead. The release event further down comes after the capture has
    // ended and goes to the document again.
    pevt_capture_mouse(&other);
    host_event d = ev(HOST_EVENT_MOUSE_DOWN, doc.window, 7, 9);
    d.button = HOST_BUTTON_RIGHT;
    d.mods = HOST_MOD_SHIFT;
    pevt_dispatch_host_event(&d);
    pevt_release_mouse();
    host_event u = ev(HOST_EVENT_MOUSE_UP, doc.window, 8, 9);
    u.button = HOST_BUTTON_LEFT;
    u.mods = HOST_MOD_CONTROL;
    pevt_dispatch_host_event(&u);
    EventRecord e;
    ASSERT_EQ(pevt_get_event(EVT_ALL, &e), 1);
    EXPECT_EQ(e.kind, EVT_MOUSE_DOWN);
    EXPECT_EQ(e.port, &other);
    // The host's x becomes h and its y becomes v. The position 7, 9 comes through with its numbers
    // unchanged, although the event is reported for another port.
    EXPECT_EQ(e.where.v, 9);
    EXPECT_EQ(e.where.h, 7);
    EXPECT_EQ(e.data[0], EVT_MOD_SHIFT);
    // Button codes in data[1]: the right button gives 2 and the left one, below, gives 0. The
    // modifiers travel separately in data[0].
    EXPECT_EQ(e.data[1], 2);
    ASSERT_EQ(pevt_get_event(EVT_ALL, &e), 1);
    EXPECT_EQ(e.kind, EVT_MOUSE_UP);
    EXPECT_EQ(e.port, &doc);
    EXPECT_EQ(e.data[0], EVT_MOD_CONTROL);
    EXPECT_EQ(e.data[1], 0);
    pdra_close_port(&other);
}

TEST_F(WindowProcTest, CtrlLetterWithOnlyTheMdiClientFocusedGivesTheCommandOnly) {
    MenuRecord *bar = puti_new_menu(1, 128);
    puti_append_menu_item(bar, PStr("Quit"), 'Q');
    puti_install_menu_bar(bar);
    // With no focused window there is no port to post a key to, so the menu command is the sole
    // result and the queue stays empty.
    pevt_set_focus(nullptr);
    host_event k = ev(HOST_EVENT_KEY_DOWN, frame);
    k.key = 'Q';
    k.mods = HOST_MOD_CONTROL;
    pevt_dispatch_host_event(&k);
    EXPECT_EQ(pevt_queue_count(), 0);
    ASSERT_EQ(g_commands.size(), 1u);
    // A command is the menu id times 256 plus the item's position counted from one: 128 * 256 + 1
    // = 32769 for the first item.
    EXPECT_EQ(g_commands[0], 128 * 256 + 1);
    // With the document focused the key event is posted for it too.
    pevt_set_focus(doc.window);
    // The key goes up before it goes down again, because a second down without an up between them
    // can be taken for a repeat, which the EVT_KEY_DOWN mask below would not match.
    k.type = HOST_EVENT_KEY_UP;
    pevt_dispatch_host_event(&k);
    k.type = HOST_EVENT_KEY_DOWN;
    pevt_dispatch_host_event(&k);
    EventRecord e;
    ASSERT_EQ(pevt_get_event(EVT_KEY_DOWN, &e), 1);
    EXPECT_EQ(e.port, &doc);
    EXPECT_EQ(g_commands.size(), 2u);
    // The focus is cleared while the document's window still exists, since TearDown closes it.
    pevt_set_focus(nullptr);
    puti_dispose_menu(bar);
}

TEST_F(WindowProcTest, AHeldKeyRepeats) {
    pevt_set_focus(doc.window);
    host_event k = ev(HOST_EVENT_KEY_DOWN, doc.window);
    k.key = 'Z';
    pevt_dispatch_host_event(&k);
    // The host sends the same down event again while a key is held. The engine turns the second
    // one into EVT_KEY_REPEAT because no up came between them.
    pevt_dispatch_host_event(&k);
    k.type = HOST_EVENT_KEY_UP;
    pevt_dispatch_host_event(&k);
    EventRecord e;
    const int32_t kinds[] = {EVT_KEY_DOWN, EVT_KEY_REPEAT, EVT_KEY_UP};
    // Taking one event at a time with EVT_ALL checks the order as well as the kinds.
    for (int32_t kind : kinds) {
        ASSERT_EQ(pevt_get_event(EVT_ALL, &e), 1);
        EXPECT_EQ(e.kind, kind);
    }
    pevt_set_focus(nullptr);
}

// Every named key of the engine's key-name table that a keyboard has comes
// from the input script's key name to the script's key text, through the
// host's event stream and the window procedure.
TEST_F(WindowProcTest, EveryNamedKeyReachesTheEngineThroughAnInputScript) {
    // One key under three identities: the name an input script uses, the text the engine hands to
    // its scripts, and the virtual key code between them. The names can differ by more than case,
    // as with SCROLLLOCK and "scroll", or PRINTSCREEN and "snapshot".
    struct Case {
        const char *script_name;
        const char *engine_name;
        int32_t vk;
    };
    const Case cases[] = {
        {"NUMPAD0", "numpad0", 96},    {"NUMPAD5", "numpad5", 101},    {"NUMPAD9", "numpad9", 105},
        {"MULTIPLY", "multiply", 106}, {"ADD", "add", 107},            {"SEPARATOR", "separator", 108},
        {"SUBTRACT", "subtract", 109}, {"DECIMAL", "decimal", 110},    {"DIVIDE", "divide", 111},
        {"PAUSE", "pause", 19},        {"CAPSLOCK", "capslock", 20},   {"NUMLOCK", "numlock", 144},
        {"SCROLLLOCK", "scroll", 145}, {"LWIN", "lwin", 91},           {"RWIN", "rwin", 92},
        {"APPS", "apps", 93},          {"F13", "f13", 124},            {"F18", "f18", 129},
        {"F24", "f24", 135},           {"PRINTSCREEN", "snapshot", 44}, {"HELP", "help", 47},
        {"CLEAR", "clear", 12},        {"SELECT", "select", 41},       {"EXECUTE", "execute", 43},
        {"F12", "f12", 123},           {"ESCAPE", "escape", 27},
    };
    pevt_set_focus(doc.window);
    std::string script;
    // One "key press" line yields a down and an up, which is why the loop below takes two events
    // for each case. All 26 keys are dispatched before the first event is taken, so the queue has
    // to hold 52 events in order.
    for (const Case &c : cases) script += std::string("key press ") + c.script_name + "\n";
    ASSERT_EQ(host_input_load_script_text(script.c_str()), 0);
    host_event h;
    while (host_poll_event(&h)) pevt_dispatch_host_event(&h);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script_name);
        // The mapping is checked in both directions, so two host keys sharing one code would show
        // up here.
        EXPECT_EQ(pevt_vk_from_host_key(host_key_from_name(c.script_name)), c.vk);
        EXPECT_EQ(pevt_host_key_from_vk(c.vk), host_key_from_name(c.script_name)) << "and back";
        EventRecord e;
        ASSERT_EQ(pevt_get_event(EVT_KEY_DOWN | EVT_KEY_UP, &e), 1);
        EXPECT_EQ(e.kind, EVT_KEY_DOWN);
        // As with messages, data[0] is the address of a counted string. It is read before the next
        // pevt_get_event overwrites the record.
        const PString *text = reinterpret_cast<const PString *>(e.data[0]);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(text + 1), text[0]), c.engine_name);
        ASSERT_EQ(pevt_get_event(EVT_KEY_DOWN | EVT_KEY_UP, &e), 1);
        EXPECT_EQ(e.kind, EVT_KEY_UP);
    }
    // A script asks for the key by its engine name while it is held.
    host_input_set_key(host_key_from_name("NUMPAD7"), true);
    // The upper case name is accepted although the engine's own key texts are lower case. The
    // neighbouring key is not held and must read as up.
    EXPECT_EQ(pevt_key_is_down(PStr("NUMPAD7")), 1);
    EXPECT_EQ(pevt_key_is_down(PStr("numpad6")), 0);
    pevt_set_focus(nullptr);
}

TEST_F(WindowProcTest, AltF12OpensThePrioritiesDialogAndPostsNothing) {
    host_event k = ev(HOST_EVENT_KEY_DOWN, frame);
    k.key = HOST_KEY_F12;
    k.mods = HOST_MOD_ALT;
    // Plain F12 is posted like other keys in the test above; with Alt it goes to the dialog hook
    // and never reaches the queue.
    pevt_dispatch_host_event(&k);
    EXPECT_EQ(g_priority_dialogs, 1);
    EXPECT_EQ(pevt_queue_count(), 0);
}

TEST_F(WindowProcTest, ActivationIsPostedForPortsAndFollowedByTheApplicationFlag) {
    host_event b = ev(HOST_EVENT_WINDOW_BLUR, doc.window);
    pevt_dispatch_host_event(&b);
    // The flag changes during the dispatch itself, without waiting for the queued activation to be
    // taken.
    EXPECT_EQ(pevt_app_active(), 0);
    host_event f = ev(HOST_EVENT_WINDOW_FOCUS, doc.window);
    pevt_dispatch_host_event(&f);
    EXPECT_EQ(pevt_app_active(), 1);
    EventRecord e;
    ASSERT_EQ(pevt_get_event(EVT_ACTIVATE, &e), 1);
    EXPECT_EQ(e.data[0], 1) << "the newer activation replaced the older";
    // Two activation events were dispatched and one was taken, so an empty queue proves that the
    // first did not stay behind.
    EXPECT_EQ(pevt_queue_count(), 0);
}

TEST_F(WindowProcTest, DropsBecomeOpenMessagesOrAreRefusedWithANote) {
    struct Case {
        const char *path;
        const char *message;   // null: refused
    };
    // The path is 250 characters. With the six of open, space and quote before it and the closing
    // quote after it, the message would be 257 long, more than the 255 a count byte can state.
    const std::string long_path = "/" + std::string(249, 'a');
    // An accepted path is wrapped in quotes and turned from UTF-8 into Mac OS Roman, so the two
    // bytes C3 A9 become the single byte 8E. A quote, a colon, a tab, a character without a Roman
    // form or too great a length refuses the whole drop.
    const Case cases[] = {
        {"/home/me/titles/Start.boot", "open \"/home/me/titles/Start.boot\""},
        {"/home/me/caf\xc3\xa9.boot", "open \"/home/me/caf\x8e.boot\""},
        {"/home/me/a\"b.boot", nullptr},
        {"/home/me/a:b.boot", nullptr},
        {"/home/me/a\tb.boot", nullptr},
        {"/home/me/\xe2\x82\xac\xe2\x98\x83.boot", nullptr},   // a snowman has no Mac OS Roman form
        {long_path.c_str(), nullptr},
    };
    for (const Case &c : cases) {
        pevt_reset_queue();
        host_log_clear();
        // The answer has to be waiting before the dispatch, since the requests run inline on this
        // thread.
        if (!c.message) host_box_script_push(HOST_ANSWER_OK);
        host_event d = ev(HOST_EVENT_DROP_FILE, frame);
        std::snprintf(d.text, sizeof d.text, "%s", c.path);
        pevt_dispatch_host_event(&d);
        if (c.message) {
            EXPECT_EQ(message(), c.message);
            EXPECT_EQ(host_log_count(), 0u);
        } else {
            EXPECT_EQ(pevt_queue_count(), 0) << c.path;
            char line[2048];
            // The log is cleared on each pass, so entry 0 belongs to this case.
            ASSERT_TRUE(host_log_entry(0, line, sizeof line)) << c.path;
            EXPECT_NE(std::string(line).find("Command line error:"), std::string::npos) << line;
        }
    }
}

TEST_F(WindowProcTest, DocumentWindowsAreFoundByTheirWindow) {
    EXPECT_EQ(pdra_port_of_window(doc.window), &doc);
    // The frame is a host window without a port, so the lookup gives null and callers have to
    // allow for that.
    EXPECT_EQ(pdra_port_of_window(frame), nullptr);
    EXPECT_EQ(doc.width, 200);
    EXPECT_EQ(doc.height, 100);
    EXPECT_EQ(doc.scroll.v_line, 1);
    EXPECT_EQ(doc.scroll.h_page, 1);
}

} // namespace
