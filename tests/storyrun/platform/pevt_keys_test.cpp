// Key translation: names, unnamed keys as their character, Ctrl+letter,
// repeats and menu shortcuts, and pevt_key_is_down by name and character.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/input.h"
#include "platform/pdra.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "pstring.h"

namespace {

// Collects the command ids that Ctrl shortcuts deliver, so tests can check which menu items a key
// press reached. The fixture points pevt_deliver_menu_command at a lambda that appends here. That
// hook is a plain function pointer, so the lambda cannot capture a fixture member and the list has
// to live at namespace scope.
std::vector<int32_t> g_commands;

class KeysTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The queue and the host's input state are global and outlast a single test, so both are
        // reset before and after each one.
        pevt_reset_queue();
        host_input_reset();
        std::memset(&port, 0, sizeof port);
        g_commands.clear();
        // Saved before the hook is overwritten; TearDown puts it back so later tests do not
        // deliver into g_commands.
        saved = pevt_deliver_menu_command;
        pevt_deliver_menu_command = [](int32_t id) { g_commands.push_back(id); };
    }
    void TearDown() override {
        pevt_deliver_menu_command = saved;
        pevt_reset_queue();
        host_input_reset();
    }
    // Translates one key and returns the text of the key event posted.
    std::string key_text(int32_t vk, int32_t mods = 0, int32_t *kind = nullptr) {
        // The second argument is 0 for a press and 1 for a release; the fourth is 1 for a repeat.
        pevt_key_event(&port, 0, vk, 0, mods);
        EventRecord e;
        if (!pevt_get_event(EVT_KEY_DOWN | EVT_KEY_REPEAT | EVT_KEY_UP, &e)) return "<none>";
        if (kind) *kind = e.kind;
        // data[0] carries the address of a length-prefixed string: p[0] is the byte count and the
        // characters start at p + 1.
        const PString *p = reinterpret_cast<const PString *>(e.data[0]);
        return std::string(reinterpret_cast<const char *>(p + 1), p[0]);
    }
    DrawPort port;
    void (*saved)(int32_t) = nullptr;
};

TEST_F(KeysTest, VirtualKeysGiveTheirNamesOrTheirCharacter) {
    struct Case {
        int32_t vk;
        int32_t mods;
        const char *text;
    };
    // Shift picks the other character of an unnamed key ('7' gives "&"), while Ctrl leaves the
    // plain one ('Q' gives "q"). Keys with no character still post an event, with empty text.
    const Case cases[] = {
        {13, 0, "return"},     {27, 0, "escape"},  {32, 0, "space"},      {37, 0, "left"},   {46, 0, "delete"},
        {112, 0, "f1"},        {123, 0, "f12"},    {96, 0, "numpad0"},    {145, 0, "scroll"}, {255, 0, ""},
        {'A', 0, "a"},         {'A', EVT_MOD_SHIFT, "A"}, {'7', 0, "7"}, {'7', EVT_MOD_SHIFT, "&"},
        {0xBC, 0, ","},        {0xDE, EVT_MOD_SHIFT, "\""}, {'Q', EVT_MOD_CONTROL, "q"},
        {0xE5 + 1, 0, ""},     // a key the layout gives no character for
    };
    for (const Case &c : cases) EXPECT_EQ(key_text(c.vk, c.mods), c.text) << "vk " << c.vk;
}

TEST_F(KeysTest, ModifiersTravelInWordOne) {
    pevt_key_event(&port, 0, 'B', 0, EVT_MOD_CONTROL | EVT_MOD_SHIFT);
    EventRecord e;
    ASSERT_EQ(pevt_get_event(EVT_KEY_DOWN, &e), 1);
    EXPECT_EQ(e.data[1], EVT_MOD_CONTROL | EVT_MOD_SHIFT);
}

TEST_F(KeysTest, KindsFollowUpAndRepeat) {
    int32_t kind = 0;
    key_text('A', 0, &kind);
    EXPECT_EQ(kind, EVT_KEY_DOWN);
    // key_text already took the press, so the repeat is alone in the queue and EVT_ALL can only
    // return it.
    pevt_key_event(&port, 0, 'A', 1, 0);
    EventRecord e;
    ASSERT_EQ(pevt_get_event(EVT_ALL, &e), 1);
    EXPECT_EQ(e.kind, EVT_KEY_REPEAT);
    pevt_key_event(&port, 1, 'A', 0, 0);
    ASSERT_EQ(pevt_get_event(EVT_ALL, &e), 1);
    EXPECT_EQ(e.kind, EVT_KEY_UP);
}

TEST_F(KeysTest, AQueuedUnnamedKeyKeepsItsTextWhileLaterKeysAreTyped) {
    pevt_key_event(&port, 0, 'X', 0, 0);
    for (int i = 0; i < 100; ++i) pevt_key_event(&port, 0, 'Y', 1, 0);   // repeats replace each other
    EventRecord e;
    // The mask passes over the queued 'Y' repeat. The text is read only now, so storage shared
    // between keys would show 'y' here.
    ASSERT_EQ(pevt_get_event(EVT_KEY_DOWN, &e), 1);
    const PString *p = reinterpret_cast<const PString *>(e.data[0]);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 'x');
}

TEST_F(KeysTest, CtrlLetterReachesItsShortcutOnceAndRepeatsDoNot) {
    MenuRecord *bar = puti_new_menu(2, 128);
    PStr open("Open"), quit("Quit");
    puti_append_menu_item(bar, open, 'O');
    puti_append_menu_item(bar, quit, 'Q');
    puti_install_menu_bar(bar);
    pevt_key_event(&port, 0, 'Q', 0, EVT_MOD_CONTROL);
    pevt_key_event(&port, 0, 'Q', 1, EVT_MOD_CONTROL);
    pevt_key_event(&port, 0, 'Q', 0, 0);   // no Ctrl: no command
    ASSERT_EQ(g_commands.size(), 1u);
    // A command id is the menu id times 256 plus the one-based slot: Quit is slot 2 of menu 128,
    // so 32768 + 2 = 32770.
    EXPECT_EQ(g_commands[0], 128 * 256 + 2);
    // Press, repeat and press all stay queued, because a repeat does not replace a press.
    EXPECT_EQ(pevt_queue_count(), 3) << "the key events are posted as well";
    // Keys of the MDI client (no port) post no key event but reach shortcuts.
    pevt_reset_queue();
    pevt_key_event(nullptr, 0, 'O', 0, EVT_MOD_CONTROL);
    EXPECT_EQ(pevt_queue_count(), 0);
    ASSERT_EQ(g_commands.size(), 2u);
    EXPECT_EQ(g_commands[1], 128 * 256 + 1);
    puti_dispose_menu(bar);
}

// Items sharing a shortcut letter (in any case) each get the command, in
// slot order, from one press.
TEST_F(KeysTest, CtrlLetterReachesEveryItemWithThatShortcutInSlotOrder) {
    MenuRecord *bar = puti_new_menu(4, 130);
    PStr keep("Keep"), open("Open"), kill("Kill"), quit("Quit");
    puti_append_menu_item(bar, keep, 'K');
    puti_append_menu_item(bar, open, 'O');
    puti_append_menu_item(bar, kill, 'k');
    puti_append_menu_item(bar, quit, 'Q');
    puti_install_menu_bar(bar);
    pevt_key_event(&port, 0, 'K', 0, EVT_MOD_CONTROL);
    // Keep is slot 1 and Kill slot 3 of menu 130, giving 33281 and 33283; Kill was registered with
    // a lower-case 'k'.
    EXPECT_EQ(g_commands, (std::vector<int32_t>{130 * 256 + 1, 130 * 256 + 3}));
    g_commands.clear();
    pevt_key_event(&port, 0, 'K', 1, EVT_MOD_CONTROL);   // a repeat: none
    pevt_key_event(&port, 0, 'O', 0, EVT_MOD_CONTROL);
    EXPECT_EQ(g_commands, (std::vector<int32_t>{130 * 256 + 2}));
    puti_dispose_menu(bar);
}

TEST_F(KeysTest, KeyIsDownByNameAnyCaseOrByOneCharacter) {
    // pevt_key_is_down reads the host's key state, so no event is posted here.
    host_input_set_key(HOST_KEY_ESCAPE, true);
    host_input_set_key('Q', true);
    host_input_set_key(HOST_KEY_F1, true);
    struct Case {
        const char *name;
        int16_t down;
    };
    // "qq" is neither a key name nor a single character, so it gives 0 although Q is held. "F2"
    // and "space" are names of keys that are up.
    const Case cases[] = {
        {"ESCAPE", 1}, {"escape", 1}, {"q", 1}, {"Q", 1}, {"f1", 1}, {"F2", 0},
        {"w", 0},      {"qq", 0},     {"", 0},  {"space", 0}, {"\x8A", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(pevt_key_is_down(PStr(c.name)), c.down) << c.name;
}

TEST_F(KeysTest, HostKeysAndVirtualKeysMapBothWays) {
    const int host_keys[] = {'A', 'Z', '0', '9', HOST_KEY_RETURN, HOST_KEY_ESCAPE, HOST_KEY_LEFT,
                             HOST_KEY_DELETE, HOST_KEY_F1, HOST_KEY_F12, ',', '/', HOST_KEY_SHIFT};
    for (int k : host_keys) {
        int32_t vk = pevt_vk_from_host_key(k);
        EXPECT_NE(vk, 0) << k;
        EXPECT_EQ(pevt_host_key_from_vk(vk), k) << k;
    }
    // The round trip would also pass with any consistent but wrong pairing, so two codes are
    // pinned to the values the name table uses.
    EXPECT_EQ(pevt_vk_from_host_key(HOST_KEY_DELETE), 46);
    EXPECT_EQ(pevt_vk_from_host_key(','), 0xBC);
}

} // namespace
