/*
 * Checks the nested hiding of the cursor and the choice of its shape. The engine's calls to the
 * window system go through replaceable function pointers, and the fixture points these at
 * recorders, so the tests see which requests got through as well as the state the engine keeps.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/resources.h"
#include "platform/puti.h"
#include "platform/seams.h"

namespace {

std::vector<int32_t> g_shows;
std::vector<CursorHandle> g_sets;
bool g_over_engine_window;

void record_show(int32_t show) { g_shows.push_back(show); }
void record_set(CursorHandle c) { g_sets.push_back(c); }
bool over_engine_window() { return g_over_engine_window; }

struct CursorFixture : testing::Test {
    void SetUp() override {
        platform_seams_reset();
        platform_seams.show_cursor = record_show;
        platform_seams.set_cursor = record_set;
        platform_seams.pointer_in_engine_window = over_engine_window;
        g_over_engine_window = false;
        // The reset may itself call the recorders, so the lists are cleared after it and not
        // before.
        puti_reset_cursor();
        g_shows.clear();
        g_sets.clear();
    }
    void TearDown() override { platform_seams_reset(); }
};

TEST_F(CursorFixture, HideTwiceShowOnceStaysHiddenUntilReset) {
    puti_hide_cursor();
    puti_hide_cursor();
    puti_show_cursor();
    // Hides are counted, and the host hears only of the change between shown and hidden. Two hides
    // and one show leave a count of 1.
    EXPECT_EQ(puti_cursor_hide_count(), 1);
    EXPECT_EQ(g_shows, (std::vector<int32_t>{0})); // hidden once, not shown again
    puti_reset_cursor();
    EXPECT_EQ(puti_cursor_hide_count(), 0);
    EXPECT_EQ(g_shows, (std::vector<int32_t>{0, 1}));
    puti_show_cursor(); // nothing to undo
    EXPECT_EQ(puti_cursor_hide_count(), 0);
    EXPECT_EQ(g_shows.size(), 2u);
}

TEST_F(CursorFixture, HideAndShowBalance) {
    puti_hide_cursor();
    puti_show_cursor();
    EXPECT_EQ(g_shows, (std::vector<int32_t>{0, 1}));
}

TEST_F(CursorFixture, SetCursorReachesTheWindowOnlyOverAnEngineWindow) {
    CursorHandle hand = host_find_cursor("CURS.HAND");
    CursorHandle fist = host_find_cursor("CURS.FIST");
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(fist, nullptr);
    puti_set_cursor(hand);
    // The choice is remembered even while the pointer is elsewhere; only the call to the window is
    // held back.
    EXPECT_EQ(puti_current_cursor(), hand);
    EXPECT_TRUE(g_sets.empty());

    g_over_engine_window = true;
    puti_set_cursor(hand); // already current: nothing
    EXPECT_TRUE(g_sets.empty());
    puti_set_cursor(fist);
    EXPECT_EQ(g_sets, (std::vector<CursorHandle>{fist}));

    puti_set_arrow_cursor();
    EXPECT_EQ(puti_current_cursor(), host_find_cursor("CURS.ARROW"));
    EXPECT_NE(puti_current_cursor(), nullptr);
}

} // namespace
