// The drawn menu bar: opening only after the program was told, choosing by
// mouse and keys, grayed items and separators, submenus, leaving, the
// scripted-choice path lookup, and what a painted drop-down looks like.
#include "host/menubar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "host/menu.h"
#include "host/surface.h"
#include "host/widgets.h"

namespace {

host_menu_item text_item(uint32_t id, const char *text, unsigned state = 0, host_menu *sub = nullptr) {
    host_menu_item it{};
    it.type = HOST_MENU_TEXT;
    it.id = id;
    it.state = state;
    it.submenu = sub;
    snprintf(it.text, sizeof it.text, "%s", text);
    return it;
}

class MenuBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recent = host_menu_create();
        add(recent, text_item(201, "a.boot"));
        add(recent, text_item(202, "b.boot", HOST_MENU_GRAYED));
        file = host_menu_create();
        add(file, text_item(101, "&Open...\tCtrl+O"));
        ASSERT_TRUE(host_menu_append_separator(file));
        add(file, text_item(102, "&Recent", 0, recent));
        add(file, text_item(103, "&Save", HOST_MENU_GRAYED));
        add(file, text_item(104, "&Quit", HOST_MENU_CHECKED));
        edit = host_menu_create();
        add(edit, text_item(301, "&Undo"));
        bar = host_menu_create();
        add(bar, text_item(1, "&File", 0, file));
        add(bar, text_item(2, "&Edit", 0, edit));
        add(bar, text_item(400, "&Help"));   // a command title: nothing drops down
        mb = host_menubar_create();
        host_menubar_set_menu(mb, bar);
    }
    void TearDown() override {
        host_menubar_destroy(mb);
        for (host_menu *m : {bar, file, edit, recent}) host_menu_destroy(m);
    }
    static void add(host_menu *m, const host_menu_item &it) { ASSERT_TRUE(host_menu_append(m, &it)); }

    host_menubar_result send(host_event_type type, int x, int y, int button = HOST_BUTTON_LEFT) {
        host_event e{};
        e.type = type;
        e.x = x;
        e.y = y;
        e.button = button;
        return host_menubar_handle_event(mb, &e);
    }
    host_menubar_result key(int k, unsigned mods = 0, host_event_type type = HOST_EVENT_KEY_DOWN) {
        host_event e{};
        e.type = type;
        e.key = k;
        e.mods = mods;
        return host_menubar_handle_event(mb, &e);
    }
    void centre_of_title(int t, int *x, int *y) {
        host_rect r;
        ASSERT_TRUE(host_menubar_title_rect(mb, t, &r));
        *x = r.x + r.w / 2;
        *y = r.y + r.h / 2;
    }
    void centre_of_item(int level, int pos, int *x, int *y) {
        host_rect r;
        ASSERT_TRUE(host_menubar_item_rect(mb, level, pos, &r)) << "level " << level << " item " << pos;
        *x = r.x + r.w / 2;
        *y = r.y + r.h / 2;
    }
    // Clicks a title and lets the menu open, as the program does after ENTER.
    void open_by_click(int t) {
        int x = 0, y = 0;
        centre_of_title(t, &x, &y);
        host_menubar_result r = send(HOST_EVENT_MOUSE_DOWN, x, y);
        ASSERT_EQ(r.action, HOST_MENUBAR_ENTER);
        ASSERT_TRUE(r.consumed);
        host_menubar_entered(mb);
        send(HOST_EVENT_MOUSE_UP, x, y);
    }
    host_menubar_result click_item(int level, int pos) {
        int x = 0, y = 0;
        centre_of_item(level, pos, &x, &y);
        send(HOST_EVENT_MOUSE_MOVE, x, y);
        send(HOST_EVENT_MOUSE_DOWN, x, y);
        return send(HOST_EVENT_MOUSE_UP, x, y);
    }

    host_menu *bar = nullptr, *file = nullptr, *edit = nullptr, *recent = nullptr;
    host_menubar *mb = nullptr;
};

TEST_F(MenuBarTest, AClickedTitleOpensOnlyOnceTheProgramWasToldAndAClickChooses) {
    int x = 0, y = 0;
    centre_of_title(0, &x, &y);
    host_menubar_result r = send(HOST_EVENT_MOUSE_DOWN, x, y);
    EXPECT_EQ(r.action, HOST_MENUBAR_ENTER);
    EXPECT_TRUE(host_menubar_active(mb));
    EXPECT_EQ(host_menubar_levels(mb), 0) << "nothing drops down before the program was told";
    // Events meanwhile belong to the menu and change nothing yet; once it
    // opens they meet it (Down lights the first item).
    EXPECT_TRUE(key(HOST_KEY_DOWN).consumed);
    EXPECT_EQ(host_menubar_levels(mb), 0);
    host_menubar_entered(mb);
    EXPECT_EQ(host_menubar_levels(mb), 1);
    EXPECT_EQ(host_menubar_highlight(mb, 0), 0) << "the Down pressed meanwhile";
    host_menubar_close(mb);
    ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, x, y).action, HOST_MENUBAR_ENTER);
    host_menubar_entered(mb);
    EXPECT_EQ(host_menubar_highlight(mb, 0), -1) << "opened by the mouse: nothing highlighted";
    // Releasing over the title keeps it open (click, then click an item).
    EXPECT_EQ(send(HOST_EVENT_MOUSE_UP, x, y).action, HOST_MENUBAR_NOTHING);
    EXPECT_EQ(host_menubar_levels(mb), 1);
    r = click_item(0, 0);
    EXPECT_EQ(r.action, HOST_MENUBAR_CHOSEN);
    EXPECT_EQ(r.id, 101u);
    EXPECT_FALSE(host_menubar_active(mb));
    EXPECT_EQ(host_menubar_levels(mb), 0);
}

TEST_F(MenuBarTest, PressDragAndReleaseChoosesTheItemUnderThePointer) {
    int x = 0, y = 0;
    centre_of_title(0, &x, &y);
    ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, x, y).action, HOST_MENUBAR_ENTER);
    host_menubar_entered(mb);
    centre_of_item(0, 4, &x, &y);
    send(HOST_EVENT_MOUSE_MOVE, x, y);
    EXPECT_EQ(host_menubar_highlight(mb, 0), 4);
    host_menubar_result r = send(HOST_EVENT_MOUSE_UP, x, y);
    EXPECT_EQ(r.action, HOST_MENUBAR_CHOSEN);
    EXPECT_EQ(r.id, 104u);
}

TEST_F(MenuBarTest, GrayedItemsAndSeparatorsCannotBeChosen) {
    open_by_click(0);
    for (int pos : {1, 3}) {   // the separator, the grayed Save
        host_menubar_result r = click_item(0, pos);
        EXPECT_EQ(r.action, HOST_MENUBAR_NOTHING) << pos;
        EXPECT_EQ(host_menubar_levels(mb), 1) << "the menu stays open after item " << pos;
    }
    // The keyboard skips the separator but stops on the grayed item, where
    // Enter does nothing.
    key(HOST_KEY_HOME);
    host_menubar_close(mb);
    open_by_click(0);
    key(HOST_KEY_DOWN);
    EXPECT_EQ(host_menubar_highlight(mb, 0), 0);
    key(HOST_KEY_DOWN);
    EXPECT_EQ(host_menubar_highlight(mb, 0), 2) << "the separator is skipped";
    key(HOST_KEY_ESCAPE);   // (closes nothing: no submenu is open yet, so back to the bar)
    EXPECT_EQ(host_menubar_levels(mb), 0);
    key(HOST_KEY_DOWN);     // opens again with the first item lit
    key(HOST_KEY_UP);
    EXPECT_EQ(host_menubar_highlight(mb, 0), 4) << "Up wraps to the last item";
    key(HOST_KEY_UP);
    EXPECT_EQ(host_menubar_highlight(mb, 0), 3);
    EXPECT_EQ(key(HOST_KEY_RETURN).action, HOST_MENUBAR_NOTHING);
    EXPECT_EQ(host_menubar_levels(mb), 1);
}

TEST_F(MenuBarTest, SubmenusCascadeOnHoverAndTheirGrayedItemsStayInert) {
    open_by_click(0);
    int x = 0, y = 0;
    centre_of_item(0, 2, &x, &y);
    send(HOST_EVENT_MOUSE_MOVE, x, y);
    ASSERT_EQ(host_menubar_levels(mb), 2);
    host_rect parent, child;
    ASSERT_TRUE(host_menubar_item_rect(mb, 0, 2, &parent));
    ASSERT_TRUE(host_menubar_item_rect(mb, 1, 0, &child));
    EXPECT_GT(child.x, parent.x + parent.w / 2) << "the submenu opens to the right";
    // Releasing on the item with the submenu chooses nothing.
    EXPECT_EQ(send(HOST_EVENT_MOUSE_UP, x, y).action, HOST_MENUBAR_NOTHING);
    EXPECT_EQ(click_item(1, 1).action, HOST_MENUBAR_NOTHING);
    host_menubar_result r = click_item(1, 0);
    EXPECT_EQ(r.action, HOST_MENUBAR_CHOSEN);
    EXPECT_EQ(r.id, 201u);
}

TEST_F(MenuBarTest, AltAloneSelectsTheBarAndArrowsWalkTitlesItemsAndSubmenus) {
    host_menubar_result r = key(HOST_KEY_ALT);
    EXPECT_FALSE(r.consumed) << "the Alt key still reaches the window";
    r = key(HOST_KEY_ALT, 0, HOST_EVENT_KEY_UP);
    ASSERT_EQ(r.action, HOST_MENUBAR_ENTER);
    host_menubar_entered(mb);
    EXPECT_EQ(host_menubar_title(mb), 0);
    EXPECT_EQ(host_menubar_levels(mb), 0) << "Alt alone selects the bar, nothing drops down";
    key(HOST_KEY_RIGHT);
    EXPECT_EQ(host_menubar_title(mb), 1);
    key(HOST_KEY_DOWN);
    EXPECT_EQ(host_menubar_levels(mb), 1);
    EXPECT_EQ(host_menubar_highlight(mb, 0), 0);
    key(HOST_KEY_LEFT);   // to File, its first item lit
    EXPECT_EQ(host_menubar_title(mb), 0);
    key(HOST_KEY_DOWN);
    EXPECT_EQ(host_menubar_highlight(mb, 0), 2);
    key(HOST_KEY_RIGHT);   // into the submenu
    ASSERT_EQ(host_menubar_levels(mb), 2);
    EXPECT_EQ(host_menubar_highlight(mb, 1), 0);
    key(HOST_KEY_LEFT);    // back out of it
    EXPECT_EQ(host_menubar_levels(mb), 1);
    key(HOST_KEY_RETURN);  // Enter on an item with a submenu opens it
    ASSERT_EQ(host_menubar_levels(mb), 2);
    r = key(HOST_KEY_RETURN);
    EXPECT_EQ(r.action, HOST_MENUBAR_CHOSEN);
    EXPECT_EQ(r.id, 201u);
    // Left from the first title wraps to the last one.
    key(HOST_KEY_ALT);
    key(HOST_KEY_ALT, 0, HOST_EVENT_KEY_UP);
    host_menubar_entered(mb);
    key(HOST_KEY_LEFT);
    EXPECT_EQ(host_menubar_title(mb), 2);
}

TEST_F(MenuBarTest, AltLetterOpensATitleAndLettersChooseItems) {
    host_menubar_result r = key('F', HOST_MOD_ALT);
    ASSERT_EQ(r.action, HOST_MENUBAR_ENTER);
    EXPECT_TRUE(r.consumed);
    host_menubar_entered(mb);
    EXPECT_EQ(host_menubar_levels(mb), 1);
    EXPECT_EQ(host_menubar_highlight(mb, 0), 0);
    EXPECT_EQ(key('S').action, HOST_MENUBAR_NOTHING) << "Save is grayed";
    r = key('Q');
    EXPECT_EQ(r.action, HOST_MENUBAR_CHOSEN);
    EXPECT_EQ(r.id, 104u);
    // A letter no title has opens nothing; Alt then another key is no Alt press.
    EXPECT_EQ(key('Z', HOST_MOD_ALT).action, HOST_MENUBAR_NOTHING);
    key(HOST_KEY_ALT);
    key(HOST_KEY_F12, HOST_MOD_ALT);
    EXPECT_EQ(key(HOST_KEY_ALT, 0, HOST_EVENT_KEY_UP).action, HOST_MENUBAR_NOTHING);
    EXPECT_FALSE(host_menubar_active(mb));
}

// Titles a script makes carry no '&' mark: Alt and their first letter open
// them; a marked title keeps its own letter first.
TEST_F(MenuBarTest, AltAndTheFirstLetterOpenATitleWithoutAMark) {
    host_menu *demo = host_menu_create();
    add(demo, text_item(501, "Hello"));
    add(bar, text_item(5, "Demo", 0, demo));
    add(bar, text_item(6, "Unmarked", 0, demo));
    host_menubar_set_menu(mb, nullptr);
    host_menubar_set_menu(mb, bar);
    host_menubar_result r = key('D', HOST_MOD_ALT);
    ASSERT_EQ(r.action, HOST_MENUBAR_ENTER);
    EXPECT_TRUE(r.consumed) << "the letter reaches no window";
    host_menubar_entered(mb);
    EXPECT_EQ(host_menubar_title(mb), 3);
    EXPECT_EQ(host_menubar_levels(mb), 1);
    host_menubar_close(mb);
    // 'E' is Edit's mark, so it opens Edit, not a title beginning with E.
    key('E', HOST_MOD_ALT);
    host_menubar_entered(mb);
    EXPECT_EQ(host_menubar_title(mb), 1);
    host_menubar_close(mb);
    host_menubar_set_menu(mb, nullptr);
    host_menu_destroy(demo);
}

TEST_F(MenuBarTest, EscapeClosesOneLevelAtATimeAndAClickOutsideLeaves) {
    key('F', HOST_MOD_ALT);
    host_menubar_entered(mb);
    key('R');
    ASSERT_EQ(host_menubar_levels(mb), 2);
    EXPECT_EQ(key(HOST_KEY_ESCAPE).action, HOST_MENUBAR_NOTHING);
    EXPECT_EQ(host_menubar_levels(mb), 1);
    key(HOST_KEY_ESCAPE);
    EXPECT_EQ(host_menubar_levels(mb), 0);
    EXPECT_TRUE(host_menubar_active(mb)) << "the bar stays selected";
    EXPECT_EQ(key(HOST_KEY_ESCAPE).action, HOST_MENUBAR_CLOSED);
    EXPECT_FALSE(host_menubar_active(mb));
    // Typing while no menu is open is not the menu's.
    EXPECT_FALSE(key('A').consumed);

    open_by_click(1);
    host_menubar_result r = send(HOST_EVENT_MOUSE_DOWN, 390, 290);
    EXPECT_EQ(r.action, HOST_MENUBAR_CLOSED);
    EXPECT_TRUE(r.consumed) << "the click that closes the menu goes nowhere else";
    // Clicking the open title again closes it too.
    open_by_click(0);
    int x = 0, y = 0;
    centre_of_title(0, &x, &y);
    EXPECT_EQ(send(HOST_EVENT_MOUSE_DOWN, x, y).action, HOST_MENUBAR_CLOSED);
}

TEST_F(MenuBarTest, MovingOverAnotherTitleSwitchesTheOpenMenu) {
    open_by_click(0);
    int x = 0, y = 0;
    centre_of_title(1, &x, &y);
    send(HOST_EVENT_MOUSE_MOVE, x, y);
    EXPECT_EQ(host_menubar_title(mb), 1);
    ASSERT_EQ(host_menubar_levels(mb), 1);
    host_menubar_result r = click_item(0, 0);
    EXPECT_EQ(r.id, 301u);
}

TEST_F(MenuBarTest, ACommandTitleIsChosenByItsOwnClick) {
    int x = 0, y = 0;
    centre_of_title(2, &x, &y);
    ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, x, y).action, HOST_MENUBAR_ENTER);
    host_menubar_entered(mb);
    EXPECT_EQ(host_menubar_levels(mb), 0);
    host_menubar_result r = send(HOST_EVENT_MOUSE_UP, x, y);
    EXPECT_EQ(r.action, HOST_MENUBAR_CHOSEN);
    EXPECT_EQ(r.id, 400u);
}

TEST_F(MenuBarTest, ACommandTitleReleasedWhileTheProgramIsToldIsChosenOnceItIsEntered) {
    int x = 0, y = 0;
    centre_of_title(2, &x, &y);
    ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, x, y).action, HOST_MENUBAR_ENTER);
    EXPECT_TRUE(send(HOST_EVENT_MOUSE_UP, x, y).consumed);
    host_menubar_result r = host_menubar_entered(mb);
    EXPECT_EQ(r.action, HOST_MENUBAR_CHOSEN);
    EXPECT_EQ(r.id, 400u);
    EXPECT_FALSE(host_menubar_active(mb));
    // Released away from it: nothing chosen, menu mode over.
    ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, x, y).action, HOST_MENUBAR_ENTER);
    EXPECT_EQ(host_menubar_entered(mb).action, HOST_MENUBAR_NOTHING);
    EXPECT_EQ(send(HOST_EVENT_MOUSE_UP, 300, 200).action, HOST_MENUBAR_CLOSED);
    // A title with a drop-down released during the wait just opens.
    centre_of_title(0, &x, &y);
    ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, x, y).action, HOST_MENUBAR_ENTER);
    send(HOST_EVENT_MOUSE_UP, x, y);
    EXPECT_EQ(host_menubar_entered(mb).action, HOST_MENUBAR_NOTHING);
    EXPECT_EQ(host_menubar_levels(mb), 1);
}

// A quick drag: the pointer reaches an item and the button is let go before
// the program has answered ENTER; once it has, the drop-down takes them.
TEST_F(MenuBarTest, ADragReleasedOnAnItemWhileTheProgramIsToldChoosesItOnceEntered) {
    int tx = 0, ty = 0, x = 0, y = 0;
    centre_of_title(0, &tx, &ty);
    ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, tx, ty).action, HOST_MENUBAR_ENTER);
    // Where "Quit" will lie: the layout of an open File menu.
    host_menubar_entered(mb);
    centre_of_item(0, 4, &x, &y);
    host_menubar_close(mb);

    ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, tx, ty).action, HOST_MENUBAR_ENTER);
    EXPECT_TRUE(send(HOST_EVENT_MOUSE_MOVE, x, y - 18).consumed);
    EXPECT_TRUE(send(HOST_EVENT_MOUSE_MOVE, x, y).consumed);
    EXPECT_TRUE(send(HOST_EVENT_MOUSE_UP, x, y).consumed);
    EXPECT_EQ(host_menubar_levels(mb), 0);
    host_menubar_result r = host_menubar_entered(mb);
    EXPECT_EQ(r.action, HOST_MENUBAR_CHOSEN);
    EXPECT_EQ(r.id, 104u);
    EXPECT_FALSE(host_menubar_active(mb));

    // Released on a grayed item: it stays open with nothing chosen; a
    // release outside the drop-down chooses nothing either.
    for (int pos : {3, -1}) {
        ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, tx, ty).action, HOST_MENUBAR_ENTER);
        if (pos >= 0) {
            host_menubar_entered(mb);
            centre_of_item(0, pos, &x, &y);
            host_menubar_close(mb);
            ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, tx, ty).action, HOST_MENUBAR_ENTER);
        } else {
            x = 600, y = 400;
        }
        send(HOST_EVENT_MOUSE_MOVE, x, y);
        send(HOST_EVENT_MOUSE_UP, x, y);
        r = host_menubar_entered(mb);
        EXPECT_EQ(r.action, HOST_MENUBAR_NOTHING) << pos;
        EXPECT_TRUE(host_menubar_active(mb)) << pos;
        host_menubar_close(mb);
    }
}

// Clicks and keys that come before the program has answered ENTER meet the
// menu once it opens, in order, as if it had opened at once: a click beside
// it closes it (its release with it), and what follows is handed back to
// the program, nothing dropped.
TEST_F(MenuBarTest, InputWhileTheProgramIsToldMeetsTheOpenMenuAndTheRestIsHandedBack) {
    int tx = 0, ty = 0;
    centre_of_title(0, &tx, &ty);
    ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, tx, ty).action, HOST_MENUBAR_ENTER);
    send(HOST_EVENT_MOUSE_UP, tx, ty);
    // Beside the menu, twice, then a key: all held while ENTER is pending.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(send(HOST_EVENT_MOUSE_DOWN, 600 + i, 400).consumed);
        EXPECT_TRUE(send(HOST_EVENT_MOUSE_UP, 600 + i, 400).consumed);
    }
    EXPECT_TRUE(key('X').consumed);
    host_event held;
    EXPECT_FALSE(host_menubar_take_leftover(mb, &held)) << "nothing handed back before the menu opens";
    host_menubar_result r = host_menubar_entered(mb);
    EXPECT_EQ(r.action, HOST_MENUBAR_CLOSED) << "the first click beside the menu closed it";
    EXPECT_FALSE(host_menubar_active(mb));
    struct Want {
        host_event_type type;
        int x;
    } want[] = {{HOST_EVENT_MOUSE_DOWN, 601}, {HOST_EVENT_MOUSE_UP, 601}, {HOST_EVENT_KEY_DOWN, 0}};
    for (const Want &w : want) {
        ASSERT_TRUE(host_menubar_take_leftover(mb, &held));
        EXPECT_EQ(held.type, w.type);
        if (w.type != HOST_EVENT_KEY_DOWN) EXPECT_EQ(held.x, w.x);
        else EXPECT_EQ(held.key, 'X');
    }
    EXPECT_FALSE(host_menubar_take_leftover(mb, &held));

    // Keys pressed meanwhile walk the open menu: Down twice lights the second
    // selectable item ("Recent"), Return opens its submenu, Return again
    // chooses its first item.
    ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, tx, ty).action, HOST_MENUBAR_ENTER);
    send(HOST_EVENT_MOUSE_UP, tx, ty);
    for (int k : {HOST_KEY_DOWN, HOST_KEY_DOWN, HOST_KEY_RETURN, HOST_KEY_RETURN}) key(k);
    r = host_menubar_entered(mb);
    EXPECT_EQ(r.action, HOST_MENUBAR_CHOSEN);
    EXPECT_EQ(r.id, 201u);

    // A menu closed before it opened hands back all it held.
    ASSERT_EQ(send(HOST_EVENT_MOUSE_DOWN, tx, ty).action, HOST_MENUBAR_ENTER);
    send(HOST_EVENT_MOUSE_MOVE, 300, 300);
    key('Y');
    host_menubar_close(mb);
    int back = 0;
    while (host_menubar_take_leftover(mb, &held)) ++back;
    EXPECT_EQ(back, 2);
}

TEST_F(MenuBarTest, ClosingOrLeavingTheWindowClosesTheMenuAndIsStillTheWindows) {
    open_by_click(0);
    host_event e{};
    e.type = HOST_EVENT_WINDOW_CLOSE;
    host_menubar_result r = host_menubar_handle_event(mb, &e);
    EXPECT_EQ(r.action, HOST_MENUBAR_CLOSED);
    EXPECT_FALSE(r.consumed);
    open_by_click(1);
    e.type = HOST_EVENT_WINDOW_BLUR;
    r = host_menubar_handle_event(mb, &e);
    EXPECT_EQ(r.action, HOST_MENUBAR_CLOSED);
    EXPECT_FALSE(r.consumed);
    EXPECT_FALSE(host_menubar_handle_event(mb, &e).consumed);
}

TEST_F(MenuBarTest, ANewMenuClosesTheOpenOneAndAChangedItemShowsAtTheNextOpening) {
    open_by_click(0);
    // The open drop-down keeps what it copied.
    host_menu_item save = text_item(103, "&Save");
    ASSERT_TRUE(host_menu_set_item(file, 3, HOST_MENU_SET_STATE, &save));
    EXPECT_EQ(click_item(0, 3).action, HOST_MENUBAR_NOTHING);
    host_menubar_close(mb);
    open_by_click(0);
    host_menubar_result r = click_item(0, 3);
    EXPECT_EQ(r.action, HOST_MENUBAR_CHOSEN);
    EXPECT_EQ(r.id, 103u);
    open_by_click(0);
    host_menubar_set_menu(mb, nullptr);
    EXPECT_FALSE(host_menubar_active(mb));
    EXPECT_FALSE(send(HOST_EVENT_MOUSE_DOWN, 10, 10).consumed);
}

TEST_F(MenuBarTest, PathsNameItemsWithoutMarksShortcutsOrCase) {
    struct Case {
        const char *path;
        bool found;
        uint32_t id;
        bool enabled;
        int title;
    };
    const Case cases[] = {
        {"File > Open...", true, 101, true, 0},
        {"file>recent>B.BOOT", true, 202, false, 0},
        {"  Edit  >  Undo ", true, 301, true, 1},
        {"Help", true, 400, true, 2},
        {"File > Save", true, 103, false, 0},
        {"File > Recent", false, 0, false, 0},   // a submenu is no command
        {"File > Nope", false, 0, false, 0},
        {"File > Open... > More", false, 0, false, 0},
        {"", false, 0, false, 0},
    };
    for (const Case &c : cases) {
        uint32_t id = 0;
        bool enabled = false;
        int title = -1;
        EXPECT_EQ(host_menubar_find_path(bar, c.path, &id, &enabled, &title), c.found) << c.path;
        if (!c.found) continue;
        EXPECT_EQ(id, c.id) << c.path;
        EXPECT_EQ(enabled, c.enabled) << c.path;
        EXPECT_EQ(title, c.title) << c.path;
    }
}

TEST_F(MenuBarTest, APaintedDropDownShowsTheLitItemTheCheckAndTheGrayedText) {
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, 400, 300);
    ASSERT_NE(s, nullptr);
    key('F', HOST_MOD_ALT);
    host_menubar_entered(mb);
    host_menubar_paint(mb, s);
    host_rect lit, quit, save;
    ASSERT_TRUE(host_menubar_item_rect(mb, 0, 0, &lit));
    ASSERT_TRUE(host_menubar_item_rect(mb, 0, 4, &quit));
    ASSERT_TRUE(host_menubar_item_rect(mb, 0, 3, &save));
    EXPECT_EQ(host_surface_get_rgb(s, lit.x + 2, lit.y + 1), 0x000080u) << "the lit item's band";
    EXPECT_EQ(host_surface_get_rgb(s, quit.x + 2, quit.y + 1), HOST_COLOUR_FACE);
    auto count = [&](const host_rect &r, uint32_t colour) {
        int n = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) n += host_surface_get_rgb(s, x, y) == colour;
        return n;
    };
    host_rect check{quit.x, quit.y, 16, quit.h};
    EXPECT_GT(count(check, HOST_COLOUR_TEXT), 8) << "Quit carries a check mark";
    host_rect no_check{save.x, save.y, 16, save.h};
    EXPECT_EQ(count(no_check, HOST_COLOUR_TEXT), 0);
    EXPECT_GT(count(save, 0x808080), 4) << "Save is drawn gray";
    EXPECT_EQ(count(save, HOST_COLOUR_TEXT), 0);
    // The bar runs across the top with its bottom line.
    EXPECT_EQ(host_surface_get_rgb(s, 399, HOST_MENUBAR_HEIGHT - 1), HOST_COLOUR_SHADOW);
    EXPECT_EQ(host_surface_get_rgb(s, 399, 3), HOST_COLOUR_FACE);
    // Closed, the drop-down is gone from the next paint (the program paints
    // what lies below first).
    host_menubar_close(mb);
    host_rect all{0, 0, 400, 300};
    host_surface_fill_rect(s, &all, 0xFFFFFF);
    host_menubar_paint(mb, s);
    EXPECT_EQ(host_surface_get_rgb(s, lit.x + 2, lit.y + 1), 0xFFFFFFu);
    host_surface_destroy(s);
}

TEST_F(MenuBarTest, ADropDownNearTheRightEdgeMovesBackInside) {
    host_rect edit_title;
    ASSERT_TRUE(host_menubar_title_rect(mb, 1, &edit_title));
    const int width = edit_title.x + edit_title.w + 10;
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, width, 200);
    ASSERT_NE(s, nullptr);
    host_menubar_paint(mb, s);   // tells the bar how wide its window is
    open_by_click(1);
    host_menubar_paint(mb, s);
    host_rect r;
    ASSERT_TRUE(host_menubar_item_rect(mb, 0, 0, &r));
    EXPECT_GT(r.x + r.w + 3, edit_title.x + edit_title.w) << "wider than the room right of its title";
    EXPECT_LE(r.x + r.w, width);
    EXPECT_GE(r.x, 0);
    host_surface_destroy(s);
}

} // namespace
