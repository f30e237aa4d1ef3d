/*
 * Follows menus from their records to the host's menus and on to the frame window. A test fills
 * MenuRecords, puti_build_menu mirrors them into host menus, and puti_install_menu_bar also
 * refills the shortcut table and hands the bar to the frame. That last step goes through
 * platform_seams, where the functions here record it and decide whether the screen is full. The
 * fixture sets up the memory zone, the seams and the menu state before each test and disposes the
 * menus afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fatal_expect.h"
#include "host/menu.h"
#include "platform/puti.h"
#include "platform/seams.h"
#include "pstring.h"

namespace {

// What the frame window was given, through the seam.
std::vector<host_menu *> g_frame_menus;
bool g_full_screen;

// Records null as well, which is how the frame is told to show no menu.
bool record_frame_menu(host_menu *m) {
    g_frame_menus.push_back(m);
    return true;
}
bool full_screen() { return g_full_screen; }

// The commands a Ctrl+ch gives, in slot order.
std::vector<int32_t> shortcuts(uint8_t ch) {
    // There is room for the whole shortcut table, even if every slot matched the same character.
    int32_t found[PUTI_SHORTCUT_SLOTS];
    const int32_t n = puti_find_shortcuts(ch, found);
    return std::vector<int32_t>(found, found + n);
}
using Ids = std::vector<int32_t>;

struct MenuFixture : testing::Test {
    MemZone zone;
    // Menus that TearDown will dispose. A test that disposes one of them itself must take it out
    // first.
    std::vector<MenuRecord *> made;

    void SetUp() override {
        // The zone comes first because menu records are allocated from it.
        mem_init_zone(&zone, 1 << 24);
        // The reset has to come before the two overrides, or it would undo them.
        platform_seams_reset();
        platform_seams.set_frame_menu = record_frame_menu;
        platform_seams.in_full_screen = full_screen;
        g_frame_menus.clear();
        g_full_screen = false;
        puti_init_menus();
    }
    void TearDown() override {
        // Disposing an installed bar calls the frame seam and gives memory back to the zone, so
        // both must still be in place here.
        for (MenuRecord *m : made)
            puti_dispose_menu(m);
        platform_seams_reset();
        mem_set_application_zone();
    }
    MenuRecord *menu(int16_t capacity, int32_t id) {
        MenuRecord *m = puti_new_menu(capacity, id);
        made.push_back(m);
        return m;
    }
    // A null text adds a separator.
    static void add(MenuRecord *m, const char *text, uint8_t shortcut = 0) {
        if (!text) {
            puti_append_menu_item(m, nullptr, 0);
            return;
        }
        PStr t(text);
        puti_append_menu_item(m, t, shortcut);
    }
    static host_menu_item item(host_menu *pm, int i) {
        host_menu_item it{};
        // The fatal ASSERT macros cannot be used in a function that returns a value; if the read
        // fails, the caller gets a zeroed item.
        EXPECT_TRUE(host_menu_get_item(pm, i, &it));
        return it;
    }

    // A bar "File" (menu 2: Open Ctrl+o, separator, Save Ctrl+S) and "Edit"
    // (menu 3: Undo).
    MenuRecord *file = nullptr, *edit = nullptr;
    MenuRecord *make_bar() {
        MenuRecord *bar = menu(4, 1);
        file = menu(5, 2);
        edit = menu(5, 3);
        add(file, "Open", 'o');
        add(file, nullptr);
        add(file, "Save", 'S');
        add(edit, "Undo");
        add(bar, "File");
        add(bar, "Edit");
        // Items are numbered from 1 here, while puti_menu_item and the host's menus count from 0.
        puti_set_submenu(bar, 1, file);
        puti_set_submenu(bar, 2, edit);
        return bar;
    }
};

TEST_F(MenuFixture, CommandIdsAndCapacity) {
    MenuRecord *m = menu(3, 7);
    add(m, "One");
    add(m, "Two");
    add(m, nullptr);
    EXPECT_EQ(m->count, 3);
    // A command id is the menu's id times 256 plus the item number from 1. Index 1 is the second
    // item, so 7 x 256 + 2 = 1794.
    EXPECT_EQ(puti_menu_item(m, 1)->command_id, 1794u);
    EXPECT_EQ(puti_menu_item(m, 2)->text, nullptr);
    EXPECT_FATAL_WITH(add(m, "Four"), "Fatal error");
    EXPECT_EQ(m->count, 3);
}

TEST_F(MenuFixture, LongItemTextIsCutTo254) {
    MenuRecord *m = menu(2, 1);
    // 255 characters are one more than an item may hold.
    PStr text(std::string(255, 'w'));
    puti_append_menu_item(m, text, 0);
    EXPECT_EQ(text.b[0], 254); // the caller's count byte too
    EXPECT_EQ(puti_menu_item(m, 0)->text[0], 254);
    add(m, "x");
    EXPECT_EQ(puti_menu_item(m, 1)->text[1], 'x'); // the pool did not overlap
}

TEST_F(MenuFixture, ItemNumbersOutsideTheMenuStop) {
    MenuRecord *m = menu(2, 1);
    MenuRecord *sub = menu(1, 9);
    add(m, "a");
    EXPECT_FATAL_WITH(puti_check_menu_item(m, 0, true), "Fatal error");
    // The menu has room for two items but holds one, so number 2 is refused: the limit is the
    // count, not the capacity.
    EXPECT_FATAL_WITH(puti_disable_menu_item(m, 2), "Fatal error");
    EXPECT_FATAL_WITH(puti_set_submenu(m, 2, sub), "Fatal error");
    EXPECT_FATAL_WITH(puti_set_submenu(nullptr, 1, sub), "Fatal error");
    EXPECT_FATAL_WITH(puti_append_menu_item(nullptr, nullptr, 0), "Fatal error");
}

TEST_F(MenuFixture, BuildMirrorsTheRecords) {
    MenuRecord *bar = make_bar();
    puti_check_menu_item(file, 1, true);
    puti_disable_menu_item(file, 3);
    host_menu *pm = puti_build_menu(bar);
    ASSERT_EQ(host_menu_count(pm), 2);
    host_menu_item f = item(pm, 0);
    EXPECT_STREQ(f.text, "File");
    EXPECT_EQ(f.id, 2u); // the submenu's id
    EXPECT_EQ(f.submenu, file->platform_menu);

    ASSERT_EQ(host_menu_count(file->platform_menu), 3);
    host_menu_item open = item(file->platform_menu, 0);
    // The shortcut follows a tab and keeps the case it was given in, as the S of Save shows.
    EXPECT_STREQ(open.text, "Open\tCtrl+o");
    EXPECT_EQ(open.id, 2u * 256 + 1);
    EXPECT_EQ(open.state, unsigned{HOST_MENU_CHECKED});
    EXPECT_EQ(item(file->platform_menu, 1).type, HOST_MENU_SEPARATOR);
    host_menu_item save = item(file->platform_menu, 2);
    EXPECT_STREQ(save.text, "Save\tCtrl+S");
    EXPECT_EQ(save.state, unsigned{HOST_MENU_GRAYED});

    PStr found;
    // The search goes by command id and gives the text without its shortcut part.
    EXPECT_TRUE(puti_find_menu_text(bar, 2 * 256 + 3, found));
    EXPECT_EQ(found.str(), "Save");
    EXPECT_TRUE(puti_find_menu_text(bar, 3 * 256 + 1, found));
    EXPECT_EQ(found.str(), "Undo");
    EXPECT_FALSE(puti_find_menu_text(bar, 1 * 256 + 1, found)); // the bar's own items are not searched
}

TEST_F(MenuFixture, RebuildWritesOnlyWhatChanged) {
    MenuRecord *bar = make_bar();
    puti_build_menu(bar);

    // The counter covers all host menus, so an unchanged total means that no menu was written to.
    uint64_t before = host_menu_total_writes();
    puti_build_menu(bar);
    EXPECT_EQ(host_menu_total_writes() - before, 0u);

    before = host_menu_total_writes();
    uint64_t file_before = host_menu_writes(file->platform_menu);
    puti_check_menu_item(file, 3, true);
    puti_build_menu(bar);
    EXPECT_EQ(host_menu_total_writes() - before, 1u);
    // The total and this menu's own count both rise by one, so the single write went to the File
    // menu.
    EXPECT_EQ(host_menu_writes(file->platform_menu) - file_before, 1u);
    EXPECT_EQ(item(file->platform_menu, 2).state, unsigned{HOST_MENU_CHECKED});

    // A new item: one append, one write of the item; nothing else.
    before = host_menu_total_writes();
    add(edit, "Redo");
    puti_build_menu(bar);
    EXPECT_EQ(host_menu_total_writes() - before, 2u);
    EXPECT_STREQ(item(edit->platform_menu, 1).text, "Redo");
}

TEST_F(MenuFixture, RebuildKeepsTheHighlightAndRepairsOutsideChanges) {
    MenuRecord *bar = make_bar();
    puti_build_menu(bar);
    host_menu_item it = item(file->platform_menu, 0);
    // The highlight exists only in the host's menu, not in the record, so a rebuild has to carry
    // it over.
    it.state |= HOST_MENU_HIGHLIGHT;
    it.state &= ~unsigned{HOST_MENU_CHECKED};
    host_menu_set_item(file->platform_menu, 0, HOST_MENU_SET_STATE, &it);
    host_menu_append_separator(file->platform_menu); // one too many
    puti_check_menu_item(file, 1, true);
    puti_build_menu(bar);
    // The surplus separator is removed. The state below then joins the check mark from the record
    // with the highlight from the host.
    EXPECT_EQ(host_menu_count(file->platform_menu), 3);
    EXPECT_EQ(item(file->platform_menu, 0).state, unsigned{HOST_MENU_CHECKED | HOST_MENU_HIGHLIGHT});
}

TEST_F(MenuFixture, InstallFillsTheShortcutTableAndTheFrame) {
    MenuRecord *bar = make_bar();
    puti_install_menu_bar(bar);
    // Only Open and Save have shortcuts. Lookup ignores case both ways: 'O' finds the 'o' of Open
    // and 's' finds the 'S' of Save.
    EXPECT_EQ(puti_shortcut_count(), 2);
    EXPECT_EQ(shortcuts('O'), Ids{2 * 256 + 1});
    EXPECT_EQ(shortcuts('o'), Ids{2 * 256 + 1});
    EXPECT_EQ(shortcuts('s'), Ids{2 * 256 + 3});
    EXPECT_EQ(shortcuts('x'), Ids{});
    ASSERT_EQ(g_frame_menus.size(), 1u);
    EXPECT_EQ(g_frame_menus[0], bar->platform_menu);
    EXPECT_EQ(puti_installed_menu_bar(), bar);

    // A second install starts the table again.
    MenuRecord *plain = menu(1, 4);
    add(plain, "Quit", 'q');
    puti_install_menu_bar(plain);
    EXPECT_EQ(puti_shortcut_count(), 1);
    EXPECT_EQ(shortcuts('o'), Ids{});
    EXPECT_EQ(shortcuts('Q'), Ids{4 * 256 + 1});

    // Disposing the installed bar takes it off the frame.
    made.pop_back();
    puti_dispose_menu(plain);
    EXPECT_EQ(puti_installed_menu_bar(), nullptr);
    EXPECT_EQ(g_frame_menus.back(), nullptr);
}

TEST_F(MenuFixture, ShortcutTableHolds64) {
    MenuRecord *big = menu(70, 5);
    // The first 64 items get the codes 128 to 191 and the last six get 'z', so a lookup of 'z' can
    // only find items past the table's end.
    for (int i = 0; i < 70; i++)
        add(big, "item", static_cast<uint8_t>(i < 64 ? 128 + i : 'z'));
    puti_install_menu_bar(big);
    EXPECT_EQ(puti_shortcut_count(), PUTI_SHORTCUT_SLOTS);
    EXPECT_EQ(shortcuts('z'), Ids{}); // the 65th and later are not entered
}

TEST_F(MenuFixture, HiddenBarAndFullScreenKeepTheFrameWithoutMenu) {
    MenuRecord *bar = make_bar();
    puti_hide_menu_bar();
    EXPECT_FALSE(puti_menu_bar_shown());
    puti_install_menu_bar(bar);
    ASSERT_EQ(g_frame_menus.size(), 1u);
    // Installing while the bar is hidden still reaches the frame, but with null in place of the
    // menu.
    EXPECT_EQ(g_frame_menus[0], nullptr);

    g_full_screen = true;
    puti_show_menu_bar();
    // In full screen, showing the bar makes no call to the frame at all; the call after leaving
    // full screen delivers the menu.
    EXPECT_EQ(g_frame_menus.size(), 1u);
    g_full_screen = false;
    puti_show_menu_bar();
    EXPECT_EQ(g_frame_menus.back(), bar->platform_menu);
}

TEST_F(MenuFixture, PlatformMenuFailureStops) {
    MenuRecord *bar = make_bar();
    host_menu_fail_next(1);
    EXPECT_FATAL_WITH(puti_build_menu(bar), "Fatal error");
    // Clears a failure that may still be pending, so that it cannot hit a later menu.
    host_menu_fail_next(0);
}

TEST_F(MenuFixture, MenuRecordIsChargedToTheCurrentZone) {
    int32_t before = zone.free_bytes;
    // Made without the fixture's helper, because the test disposes it itself.
    MenuRecord *m = puti_new_menu(3, 1);
    EXPECT_EQ(zone.block_count, 1);
    // The text space is taken at creation, before any item is added: 255 bytes for each of the
    // three items, a count byte and up to 254 characters.
    EXPECT_LT(zone.free_bytes, before - 3 * 255);
    puti_dispose_menu(m);
    EXPECT_EQ(zone.free_bytes, before);
}

} // namespace
