/*
 * Checks menus as plain data, with nothing drawn: items are built as structs, passed in by
 * pointer, and read back by position into a second struct. Write counters, one per menu and one
 * overall, run alongside, so each step can show whether it counted as a change. Later steps rely
 * on the positions and counts left by earlier ones.
 */
#include "host/menu.h"

#include <gtest/gtest.h>

#include <cstring>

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

TEST(HostMenu, EveryChangeCountsOneWriteAndReadsCountNone) {
    host_menu *bar = host_menu_create();
    host_menu *file = host_menu_create();
    ASSERT_TRUE(bar && file);
    // The overall counter may already stand above zero, so only the difference from this reading
    // is compared.
    uint64_t total = host_menu_total_writes();
    host_menu_item open = text_item(257, "Open...\tCtrl+O");
    ASSERT_TRUE(host_menu_append(file, &open));
    ASSERT_TRUE(host_menu_append_separator(file));
    host_menu_item quit = text_item(259, "Quit", HOST_MENU_GRAYED);
    ASSERT_TRUE(host_menu_append(file, &quit));
    host_menu_item top = text_item(1, "File", 0, file);
    ASSERT_TRUE(host_menu_append(bar, &top));
    EXPECT_EQ(host_menu_writes(file), 3u);
    EXPECT_EQ(host_menu_writes(bar), 1u);
    EXPECT_EQ(host_menu_total_writes(), total + 4);

    host_menu_item got;
    ASSERT_TRUE(host_menu_get_item(file, 0, &got));
    EXPECT_EQ(got.id, 257u);
    EXPECT_STREQ(got.text, "Open...\tCtrl+O");
    ASSERT_TRUE(host_menu_get_item(file, 1, &got));
    EXPECT_EQ(got.type, HOST_MENU_SEPARATOR);
    ASSERT_TRUE(host_menu_get_item(bar, 0, &got));
    EXPECT_EQ(got.submenu, file);
    EXPECT_EQ(host_menu_count(file), 3);
    EXPECT_FALSE(host_menu_get_item(file, 3, &got));
    EXPECT_EQ(host_menu_total_writes(), total + 4);   // reads changed nothing

    // A set writes only the fields it names.
    host_menu_item change = text_item(999, "Ignored", HOST_MENU_CHECKED);
    ASSERT_TRUE(host_menu_set_item(file, 2, HOST_MENU_SET_STATE, &change));
    ASSERT_TRUE(host_menu_get_item(file, 2, &got));
    // The state is replaced, not merged: item 2 was grayed and is now checked only.
    EXPECT_EQ(got.state, unsigned(HOST_MENU_CHECKED));
    EXPECT_EQ(got.id, 259u);
    EXPECT_STREQ(got.text, "Quit");
    EXPECT_EQ(host_menu_writes(file), 4u);

    // Turning a separator into a text item, and removing.
    ASSERT_TRUE(host_menu_set_item(file, 1, HOST_MENU_SET_TYPE | HOST_MENU_SET_TEXT | HOST_MENU_SET_ID, &change));
    ASSERT_TRUE(host_menu_get_item(file, 1, &got));
    EXPECT_EQ(got.type, HOST_MENU_TEXT);
    EXPECT_STREQ(got.text, "Ignored");
    ASSERT_TRUE(host_menu_remove(file, 0));
    EXPECT_EQ(host_menu_count(file), 2);
    EXPECT_FALSE(host_menu_remove(file, 2));
    // Four writes before, one for the set naming three fields, one for the removal: 6. The refused
    // removal at position 2, past the two items left, adds nothing.
    EXPECT_EQ(host_menu_writes(file), 6u);

    // Destroying the bar does not take its submenu along; file needs its own call.
    EXPECT_TRUE(host_menu_destroy(bar));
    EXPECT_TRUE(host_menu_destroy(file));
    EXPECT_FALSE(host_menu_is_valid(file));
    EXPECT_EQ(host_menu_count(file), -1);
    EXPECT_FALSE(host_menu_append(file, &open));
}

TEST(HostMenu, LongTextIsCutAndFailuresCanBeInjected) {
    host_menu *m = host_menu_create();
    host_menu_item it = text_item(1, "");
    // Overwrites the terminator too, so the append has to bound its own reading of the text.
    memset(it.text, 'x', sizeof it.text);   // no terminator at all
    ASSERT_TRUE(host_menu_append(m, &it));
    host_menu_item got;
    ASSERT_TRUE(host_menu_get_item(m, 0, &got));
    EXPECT_EQ(strlen(got.text), size_t(HOST_MENU_TEXT_MAX - 1));

    host_menu_fail_next(1);
    EXPECT_FALSE(host_menu_append_separator(m));
    EXPECT_TRUE(host_menu_append_separator(m));
    // The earlier injected failure was used up by one append, so it is armed again, this time for
    // a create.
    host_menu_fail_next(1);
    EXPECT_EQ(host_menu_create(), nullptr);
    EXPECT_TRUE(host_menu_destroy(m));
}

}  // namespace
