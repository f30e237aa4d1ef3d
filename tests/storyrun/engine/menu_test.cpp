// Script menus: the model the statements build, the menu bar drawn from it
// (checked on the host's menu objects), the command ids the bar carries and
// the texts a chosen command gives back.
#include "host/menu.h"
#include "main_engine.h"
#include "menu.h"
#include "platform/pevt.h"
#include "platform/seams.h"
#include "script_test_support.h"

namespace {

// The bar most recently handed to the frame, or null when it was last taken away.
// record_frame_menu writes it, SetUp clears it, and the tests read the host's menu objects through
// it.
host_menu *g_frame_menu;
int g_frame_sets;

bool record_frame_menu(host_menu *m) {
    g_frame_menu = m;
    g_frame_sets++;
    return true;
}

// The commands a Ctrl+ch gives, in slot order.
std::vector<int32_t> shortcuts(uint8_t ch) {
    // The buffer has room for each shortcut slot, and the returned count says how many entries at
    // its front were filled, so a key without a command gives an empty list.
    int32_t found[PUTI_SHORTCUT_SLOTS];
    const int32_t n = puti_find_shortcuts(ch, found);
    return std::vector<int32_t>(found, found + n);
}
using Ids = std::vector<int32_t>;

// EXPECT_TRUE is used because gtest's ASSERT macros cannot return from a function that answers a
// value. After a failed read the caller goes on with whatever the zeroed item holds.
host_menu_item item_of(host_menu *m, int i) {
    host_menu_item it{};
    EXPECT_TRUE(host_menu_get_item(m, i, &it)) << "item " << i;
    return it;
}

}  // namespace

class Menus : public ScriptTest {
protected:
    // The order matters: the seams are reset before the recorder goes in, or the reset would drop
    // it, and both are done before menu_init, so that the bar installed at start-up is recorded.
    void SetUp() override {
        ScriptTest::SetUp();
        main_install_subsystems();
        platform_seams_reset();
        platform_seams.set_frame_menu = record_frame_menu;
        g_frame_menu = nullptr;
        g_frame_sets = 0;
        puti_init_menus();
        menu_init();
    }
    void TearDown() override {
        menu_dispose_all();
        platform_seams_reset();
        ScriptTest::TearDown();
    }
    // Evaluates one expression by wrapping it in a return statement. It does not call
    // script_idle_reset itself, so a caller can still take a text out of the value first, as
    // text() does.
    ScriptValue value(const std::string &expr, ScriptError want = 0) {
        ScriptValue v{};
        EXPECT_EQ(call_value("return " + expr, &v), want) << expr;
        return v;
    }
    // The text is copied into the local buffer before script_idle_reset runs, so the answer does
    // not depend on what the reset does to the script's values.
    std::string text(const std::string &expr) {
        ScriptValue v = value(expr);
        uint8_t out[256] = {0};
        EXPECT_EQ(exec_take_text_value(&v, out), 0) << expr;
        script_idle_reset();
        return pstr(out);
    }
    // Logic values come through here too: true reads as 1 and false as 0, which is how the tests
    // check the answers of checkitem and grayitem.
    int32_t number(const std::string &expr) {
        ScriptValue v = value(expr);
        script_idle_reset();
        return val_int(&v);
    }
    static std::string command_text(int32_t id) {
        PStr255 out = {0};
        if (menu_item_text_for_command(id, out)) return "<none>";
        return pstr(out);
    }
};

TEST_F(Menus, StartUpInstallsFileQuitWithCtrlQ) {
    ASSERT_NE(g_frame_menu, nullptr);
    ASSERT_EQ(host_menu_count(g_frame_menu), 1);
    host_menu_item file = item_of(g_frame_menu, 0);
    EXPECT_STREQ(file.text, "File");
    ASSERT_NE(file.submenu, nullptr);
    ASSERT_EQ(host_menu_count(file.submenu), 1);
    host_menu_item quit = item_of(file.submenu, 0);
    EXPECT_STREQ(quit.text, "Quit\tCtrl+Q");
    // A command id is the menu's number times 256 plus the item's place counted from 1. The first
    // menu on the bar is 128, so Quit is 128 * 256 + 1 = 32769.
    EXPECT_EQ(quit.id, 128u * 256u + 1u);
    EXPECT_EQ(shortcuts('q'), Ids{128 * 256 + 1});
    EXPECT_EQ(command_text(128 * 256 + 1), "Quit");
    EXPECT_EQ(number("countmenus()"), 1);
    // Menu and item names are found without regard to case: "file" and "QUIT" reach File and Quit.
    EXPECT_EQ(text("cmdkeyitem(\"file\", \"QUIT\")"), "Q");
}

TEST_F(Menus, BuildCheckDisableAndDrawTheBar) {
    // clearmenus() drops the start-up File menu first, so Game becomes the first menu and takes
    // number 128.
    ASSERT_EQ(run("clearmenus()\n"
                  "createmenu(\"Game\")\nappenditem(\"Game\", \"New\")\nappenditem(\"Game\", \"\")\n"
                  "appenditem(\"Game\", \"Quit\")\n"
                  "createmenu(\"Empty\")\n"
                  "createmenu(\"Sound\")\nappenditem(\"Sound\", \"Loud\")\n"
                  "checkitem(\"Sound\", \"Loud\", true)\ngrayitem(\"Game\", \"New\", true)\n"
                  "cmdkeyitem(\"Game\", \"Quit\", \"x\")\n"
                  "drawmenus()"),
              0);
    ASSERT_NE(g_frame_menu, nullptr);
    // The empty menu takes no place on the bar, so Sound is the second menu.
    ASSERT_EQ(host_menu_count(g_frame_menu), 2);
    EXPECT_STREQ(item_of(g_frame_menu, 0).text, "Game");
    EXPECT_STREQ(item_of(g_frame_menu, 1).text, "Sound");
    host_menu *game = item_of(g_frame_menu, 0).submenu;
    host_menu *sound = item_of(g_frame_menu, 1).submenu;
    ASSERT_EQ(host_menu_count(game), 3);
    host_menu_item n = item_of(game, 0), sep = item_of(game, 1), q = item_of(game, 2);
    EXPECT_STREQ(n.text, "New");
    EXPECT_EQ(n.state & HOST_MENU_GRAYED, unsigned{HOST_MENU_GRAYED});
    EXPECT_EQ(n.id, 128u * 256 + 1);
    // The item appended with an empty text is drawn as a separator. It still uses up a place, so
    // Quit after it is item 3.
    EXPECT_EQ(sep.type, HOST_MENU_SEPARATOR);
    EXPECT_STREQ(q.text, "Quit\tCtrl+x");
    EXPECT_EQ(q.id, 128u * 256 + 3);
    host_menu_item loud = item_of(sound, 0);
    EXPECT_EQ(loud.state & HOST_MENU_CHECKED, unsigned{HOST_MENU_CHECKED});
    // Numbers follow the places on the bar, not the model: Sound is the model's third menu but the
    // second one drawn, so its first item is 129 * 256 + 1 = 33025.
    EXPECT_EQ(loud.id, 129u * 256 + 1);

    // Chosen commands give the item texts the stage window sends on.
    EXPECT_EQ(command_text(129 * 256 + 1), "Loud");
    EXPECT_EQ(command_text(128 * 256 + 3), "Quit");
    EXPECT_EQ(command_text(128 * 256 + 9), "<none>");
    // With two menus drawn the numbers stop at 129, so 130 belongs to no menu even though the
    // model holds three.
    EXPECT_EQ(command_text(130 * 256 + 1), "<none>");
    // The key was set as a small x and is found by a capital X, so shortcuts match in either case
    // while the label keeps the letter as given.
    EXPECT_EQ(shortcuts('X'), Ids{128 * 256 + 3});

    // The model agrees with the bar.
    EXPECT_EQ(number("countmenus()"), 3);
    EXPECT_EQ(text("indextomenu(2)"), "Empty");
    EXPECT_EQ(number("countitems(\"game\")"), 3);
    EXPECT_EQ(text("indextoitem(\"Game\", 2)"), "");
    EXPECT_EQ(number("grayitem(\"Game\", \"New\")"), 1);
    EXPECT_EQ(number("checkitem(\"Game\", \"New\")"), 0);
    EXPECT_EQ(number("checkitem(\"Sound\", \"Loud\")"), 1);
}

TEST_F(Menus, SettersChangeTheModelAtOnceAndTheBarOnlyAtDrawMenus) {
    ASSERT_EQ(run("checkitem(\"File\", \"Quit\", true)"), 0);
    EXPECT_EQ(number("checkitem(\"File\", \"Quit\")"), 1);
    host_menu *file = item_of(g_frame_menu, 0).submenu;
    EXPECT_EQ(item_of(file, 0).state & HOST_MENU_CHECKED, 0u) << "not drawn yet";
    ASSERT_EQ(run("changeitem(\"File\", \"Quit\", \"Leave\")\ndrawmenus()"), 0);
    // The submenu is fetched again after each drawmenus(), because the recorder may have been
    // given a new bar and the old pointer need not belong to it.
    file = item_of(g_frame_menu, 0).submenu;
    EXPECT_EQ(item_of(file, 0).state & HOST_MENU_CHECKED, unsigned{HOST_MENU_CHECKED});
    // changeitem replaces only the text: the check mark set earlier and the Ctrl+Q key stay with
    // the item.
    EXPECT_STREQ(item_of(file, 0).text, "Leave\tCtrl+Q");
    EXPECT_EQ(command_text(128 * 256 + 1), "Leave");
    // The item must now be named by its new text, since items are looked up by what they currently
    // say.
    ASSERT_EQ(run("checkitem(\"File\", \"Leave\", false)\ndrawmenus()"), 0);
    file = item_of(g_frame_menu, 0).submenu;
    EXPECT_EQ(item_of(file, 0).state & HOST_MENU_CHECKED, 0u);
}

TEST_F(Menus, ClearMenusLeavesAnEmptyBar) {
    ASSERT_EQ(run("clearmenus()\ndrawmenus()"), 0);
    EXPECT_EQ(number("countmenus()"), 0);
    // An empty bar is still a menu object. Null is what the frame gets when menuvisible(false)
    // takes the bar away.
    ASSERT_NE(g_frame_menu, nullptr);
    EXPECT_EQ(host_menu_count(g_frame_menu), 0);
    EXPECT_EQ(command_text(128 * 256 + 1), "<none>");
    EXPECT_EQ(shortcuts('q'), Ids{}) << "the Quit shortcut went with its menu";
}

TEST_F(Menus, TwoMenusWithTheSameItemTextSendTheSameText) {
    ASSERT_EQ(run("createmenu(\"A\")\nappenditem(\"A\", \"Open\")\ncreatemenu(\"B\")\nappenditem(\"B\", \"Open\")\n"
                  "drawmenus()"),
              0);
    // File is still there as 128, so A is 129 and B is 130. The ids differ but the texts do not,
    // so the text alone cannot tell a script which menu was used.
    EXPECT_EQ(command_text(129 * 256 + 1), "Open");
    EXPECT_EQ(command_text(130 * 256 + 1), "Open");
}

TEST_F(Menus, LongTextsAreCutTo127) {
    std::string long_title(200, 't'), long_item(140, 'i');
    // appenditem is given the full 200-character title and still finds the menu stored under 127
    // characters.
    ASSERT_EQ(run("createmenu(\"" + long_title + "\")\nappenditem(\"" + long_title + "\", \"" + long_item +
                  "\")\ndrawmenus()"),
              0);
    EXPECT_EQ(text("indextomenu(2)"), std::string(127, 't'));
    EXPECT_EQ(text("indextoitem(\"" + long_title.substr(0, 127) + "\", 1)"), std::string(127, 'i'));
    EXPECT_EQ(command_text(129 * 256 + 1), std::string(127, 'i'));
}

TEST_F(Menus, ErrorsTable) {
    // A name already taken gives the same error as a name not found, SERR_NO_OBJECT: "FILE"
    // clashes with File, and a second empty item clashes with the first.
    struct Row {
        std::string body;
        ScriptError err;
    } rows[] = {
        {"createmenu(\"FILE\")", SERR_NO_OBJECT},
        {"createmenu(5)", SERR_BAD_ARGUMENT_TYPE},
        {"appenditem(\"Nope\", \"x\")", SERR_NO_OBJECT},
        {"appenditem(\"File\", \"quit\")", SERR_NO_OBJECT},
        {"appenditem(\"File\", \"\")\nappenditem(\"File\", \"\")", SERR_NO_OBJECT},
        {"appenditem(\"File\" \"x\")", SERR_EXPECTED_COMMA},
        {"appenditem(\"File\", 3)", SERR_BAD_ARGUMENT_TYPE},
        {"changeitem(\"File\", \"Nope\", \"x\")", SERR_NO_OBJECT},
        {"changeitem(\"Nope\", \"Quit\", \"x\")", SERR_NO_OBJECT},
        // The logic value is checked before the search.
        {"checkitem(\"Nope\", \"Quit\", 1)", SERR_BAD_ARGUMENT_TYPE},
        {"grayitem(\"File\", \"Nope\", true)", SERR_NO_OBJECT},
        // The menu is looked for before the key is checked, the item after.
        {"cmdkeyitem(\"Nope\", \"Quit\", \"ab\")", SERR_NO_OBJECT},
        {"cmdkeyitem(\"File\", \"Quit\", \"ab\")", SERR_BAD_ARGUMENT_TYPE},
        {"cmdkeyitem(\"File\", \"Quit\", \"\")", SERR_BAD_ARGUMENT_TYPE},
        {"cmdkeyitem(\"File\", \"Nope\", \"a\")", SERR_NO_OBJECT},
        {"cmdkeyitem(\"File\", \"Quit\", 1)", SERR_BAD_ARGUMENT_TYPE},
        {"x = indextomenu(0)", SERR_NO_OBJECT},
        {"x = indextomenu(2)", SERR_NO_OBJECT},
        {"x = indextomenu(\"1\")", SERR_BAD_ARGUMENT_TYPE},
        {"x = countitems(\"Nope\")", SERR_NO_OBJECT},
        {"x = countitems(1)", SERR_BAD_ARGUMENT_TYPE},
        {"x = indextoitem(\"File\", 2)", SERR_NO_OBJECT},
        {"x = indextoitem(\"File\" 1)", SERR_EXPECTED_COMMA},
        {"x = checkitem(\"File\", \"Nope\")", SERR_NO_OBJECT},
        {"x = cmdkeyitem(\"Nope\", \"Quit\")", SERR_NO_OBJECT},
        {"x = grayitem(\"File\", 2)", SERR_BAD_ARGUMENT_TYPE},
    };
    for (const Row &r : rows) {
        // Each row starts again from File with Quit alone, so items added by one row, such as the
        // first separator, cannot change the outcome of the next.
        menu_init();
        // x is declared for the rows that assign to it. Without it they could stop on the missing
        // variable instead of the error under test.
        EXPECT_EQ(run("local x\n" + r.body), r.err) << r.body;
    }
}

TEST_F(Menus, ItemCountsAndMenuCountsHaveLimits) {
    // 63 more menus fit beside File; the 65th is refused.
    std::string body;
    for (int i = 1; i <= 63; i++) body += "createmenu(\"M" + std::to_string(i) + "\")\n";
    ASSERT_EQ(run(body), 0);
    EXPECT_EQ(number("countmenus()"), 64);
    EXPECT_EQ(run("createmenu(\"One more\")"), SERR_NO_OBJECT);

    // 255 items fit; a 256th would carry the next menu's command ids.
    ASSERT_EQ(run("local i\nfor i = 1 to 254\nappenditem(\"File\", numtostring(i))\nendfor"), 0);
    // Quit is item 1 and the loop adds 254 more, which makes 255. One more would get 128 * 256 +
    // 256, which equals 129 * 256.
    EXPECT_EQ(number("countitems(\"File\")"), 255);
    EXPECT_EQ(run("appenditem(\"File\", \"256\")"), SERR_NO_OBJECT);
    // M1 needs an item to get a place on the bar. M2 to M63 stay empty and are left off, so M1 is
    // 129.
    ASSERT_EQ(run("appenditem(\"M1\", \"first\")\ndrawmenus()"), 0);
    EXPECT_EQ(command_text(128 * 256 + 255), "254");
    EXPECT_EQ(command_text(129 * 256 + 1), "first");
}

TEST_F(Menus, ItemWithoutKeyGivesCharacterZero) {
    ASSERT_EQ(run("appenditem(\"File\", \"Open\")"), 0);
    ScriptValue v = value("cmdkeyitem(\"File\", \"Open\")");
    uint8_t out[256] = {0};
    ASSERT_EQ(exec_take_text_value(&v, out), 0);
    // An item without a key answers a text of length 1 whose single character is 0, not an empty
    // text, so the raw bytes are checked.
    ASSERT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
}

TEST_F(Menus, MenuVisibleRemovesAndRestoresTheBar) {
    ASSERT_EQ(run("menuvisible(false)"), 0);
    // Hiding the bar passes null to the frame, and the recorder keeps that null.
    EXPECT_EQ(g_frame_menu, nullptr);
    ScriptValue v = value("menuvisible()");
    EXPECT_EQ(val_int(&v), 0);
    ASSERT_EQ(run("menuvisible(true)"), 0);
    ASSERT_NE(g_frame_menu, nullptr);
    EXPECT_STREQ(item_of(g_frame_menu, 0).text, "File");
    // Installing the bar again while it is already showing must leave a usable menu with File
    // still first.
    menu_reinstall_bar();
    EXPECT_STREQ(item_of(g_frame_menu, 0).text, "File");
}

namespace {
// Kept outside the test so that the delivery hook, a lambda without captures, can write to it.
int32_t g_delivered;
}

// Ctrl+key on the frame gives the item's command, the command gives the
// item's text, and that text reaches the script's menuselect handler.
TEST_F(Menus, ACtrlShortcutReachesTheScriptsMenuSelect) {
    ASSERT_EQ(run("createmenu(\"Game\")\nappenditem(\"Game\", \"New game\")\nappenditem(\"Game\", \"Load\")\n"
                  "cmdkeyitem(\"Game\", \"Load\", \"L\")\ndrawmenus()"),
              0);
    g_delivered = 0;
    pevt_deliver_menu_command = [](int32_t id) { g_delivered = id; };
    pevt_key_event(nullptr, 0, pevt_vk_of_char('L'), 0, EVT_MOD_CONTROL);
    // The hook is taken out before the checks, because a failing ASSERT leaves the test at once
    // and would otherwise leave it set for later tests.
    pevt_deliver_menu_command = nullptr;
    // Game follows File, so it is menu 129, and Load is its second item: 129 * 256 + 2 = 33026.
    ASSERT_EQ(g_delivered, 129 * 256 + 2);
    std::string chosen = command_text(g_delivered);
    ASSERT_EQ(chosen, "Load");

    // Both handlers declare picked as global, so the value stored by menuselect in one send can be
    // read by readback in the next.
    load({"code menuselect(item)\nglobal picked\npicked = item\nendcode\n"
          "code readback()\nglobal picked\nreturn picked\nendcode\n"});
    ASSERT_EQ(send("menuselect(\"" + chosen + "\")"), 0);
    ScriptValue v;
    ASSERT_EQ(send("readback()", &v), 0);
    uint8_t out[256] = {0};
    ASSERT_EQ(exec_take_text_value(&v, out), 0);
    EXPECT_EQ(pstr(out), "Load");
}
