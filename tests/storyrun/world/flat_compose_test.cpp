// Composing a flat: where decoding starts, what is read ahead, and which
// tile slots take which tiles as the visible area moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "host/bytes.h"
#include "world/flat_compose.h"

namespace {

// A stage header whose flats have the given full flags; flat i has image
// 200 + i, script 100 + i and button list 300 + i.
std::vector<uint8_t> stage(const std::vector<int> &full) {
    const int32_t n = static_cast<int32_t>(full.size());
    // The vector starts zeroed, so whatever is not stored below reads as 0. The layout is 84 fixed
    // bytes, with the flat count at 80, then 50 bytes per flat: flat 2 starts at 84 + 100 = 184.
    std::vector<uint8_t> d(84 + 50 * full.size());
    le_store_i16(d.data() + 48, 640);
    le_store_i16(d.data() + 50, 480);
    le_store_i32(d.data() + 80, n);
    for (int32_t i = 0; i < n; i++) {
        uint8_t *e = d.data() + 84 + 50 * i;
        le_store_i32(e + 4, full[i]);
        le_store_i32(e + 10, 100 + i);
        le_store_i32(e + 14, 200 + i);
        le_store_i32(e + 18, 300 + i);
    }
    return d;
}

// The expected starts fit a walk back from the current flat that stops at a full flat, or just
// after the flat already shown. With flats 0 and 3 full, current 4 and shown 1 meets flat 3 first
// and gives 3; current 2 and shown 1 gives 2. A walk that runs off the front gives -1.
TEST(FlatCompose, FirstFlatToDraw) {
    const std::vector<uint8_t> s = stage({1, 0, 0, 1, 0});
    const std::vector<uint8_t> o = stage({0, 0});
    const std::vector<uint8_t> t = stage({0, 0, 0});
    struct Case {
        const char *what;
        const std::vector<uint8_t> *stage;
        int32_t current, shown, expected;
    };
    const Case cases[] = {
        {"nothing shown: from the full flat before", &s, 2, -1, 0},
        {"a later overlay: only the flats after the one shown", &s, 2, 1, 2},
        {"the flat shown is full: from it (the flag is tested first)", &s, 2, 0, 0},
        {"two overlays on an overlay shown: both", &t, 2, 0, 1},
        {"a full flat between: from it", &s, 4, 1, 3},
        {"going back: from the nearest full flat", &s, 1, 3, 0},
        {"a full flat itself", &s, 3, 0, 3},
        {"overlays only, nothing shown: no start", &o, 1, -1, -1},
        {"overlays only, the first shown", &o, 1, 0, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flat_first_to_draw(c.stage->data(), static_cast<int32_t>(c.stage->size()), c.current, c.shown),
                  c.expected)
            << c.what;
}

std::vector<ResourceId> readahead(const std::vector<uint8_t> &s, int32_t start, int32_t current) {
    ResourceId ids[FLAT_READAHEAD_MAX + 1];
    // One element past the limit is filled as well. flat_readahead_ids is given no array size, so
    // this extra -7 shows whether it kept to FLAT_READAHEAD_MAX.
    std::fill(std::begin(ids), std::end(ids), -7);
    const int32_t n = flat_readahead_ids(s.data(), static_cast<int32_t>(s.size()), start, current, ids);
    EXPECT_EQ(ids[FLAT_READAHEAD_MAX], -7) << "wrote past the list";
    return std::vector<ResourceId>(ids, ids + n);
}

// The list holds the images from the start flat to the current one, then the current flat's script
// and buttons, then the next flat's image, script and buttons. For start 0 and current 1 that is
// 200, 201, then 101, 301, then 202, 102, 302.
TEST(FlatCompose, ReadAheadList) {
    const std::vector<uint8_t> s = stage({1, 0, 0});
    EXPECT_EQ(readahead(s, 0, 1), (std::vector<ResourceId>{200, 201, 101, 301, 202, 102, 302}));
    EXPECT_EQ(readahead(s, 2, 2), (std::vector<ResourceId>{202, 102, 302}));  // the last flat: no next
    // Seventy overlays on a full flat: the images alone fill the list.
    std::vector<int> many(70, 0);
    many[0] = 1;
    const std::vector<uint8_t> m = stage(many);
    std::vector<ResourceId> expected;
    // Flats 0 to 65 would need 66 images, so the list is cut at 64 and has no script or button id.
    for (int i = 0; i < 64; i++) expected.push_back(200 + i);
    EXPECT_EQ(readahead(m, 0, 65), expected);
    // Room for the script but not the button list.
    expected.assign({});
    // Flats 0 to 62 give 63 images, and script 100 + 62 = 162 takes the 64th place; button list
    // 362 is dropped.
    for (int i = 0; i < 63; i++) expected.push_back(200 + i);
    expected.push_back(162);
    EXPECT_EQ(readahead(m, 0, 62), expected);
}

// A 4 x 4 tile list of 160 x 120 tiles, pictures numbered against row order
// so that sorting shows: tile (r, c) has picture 2000 - (4r + c).
std::vector<uint8_t> tile_list(int32_t held = 16) {
    // Only the held records are written, but the count at 28 says 16 in any case, so tile_list(15)
    // declares one tile more than its data has.
    std::vector<uint8_t> d(32 + 28 * static_cast<size_t>(held));
    le_store_i32(d.data() + 28, 16);
    for (int32_t i = 0; i < held; i++) {
        uint8_t *e = d.data() + 32 + 28 * i;
        const int16_t top = static_cast<int16_t>(120 * (i / 4)), left = static_cast<int16_t>(160 * (i % 4));
        le_store_i32(e + 12, 2000 - i);
        le_store_i16(e + 16, top);
        le_store_i16(e + 18, left);
        le_store_i16(e + 20, static_cast<int16_t>(top + 120));
        le_store_i16(e + 22, static_cast<int16_t>(left + 160));
    }
    return d;
}

using Tile = std::tuple<int16_t, int16_t, ResourceId>;  // top, left, picture

std::set<Tile> held(const std::vector<FlatTileSlot> &slots, int16_t state) {
    std::set<Tile> out;
    for (const FlatTileSlot &s : slots)
        if (s.state == state) out.insert({s.rect.top, s.rect.left, s.picture});
    return out;
}

// The slots are changed in place and carry over to the next call, which is how a test moves the
// visible area. Rect fields run top, left, bottom, right.
int16_t plan(std::vector<FlatTileSlot> &slots, const std::vector<uint8_t> &list, Rect visible) {
    return flat_plan_tiles(slots.data(), static_cast<int32_t>(slots.size()), list.data(),
                           static_cast<int32_t>(list.size()), 4, 4, &visible);
}

TEST(FlatCompose, TilesMeetingTheVisibleAreaTakeSlotsInPictureOrder) {
    const std::vector<uint8_t> list = tile_list();
    std::vector<FlatTileSlot> slots(9, FlatTileSlot{FLAT_TILE_FREE, 0, {0, 0, 0, 0}});
    // A 300 x 200 port at origin 0 meets rows 0-1 and columns 0-1.
    ASSERT_EQ(plan(slots, list, Rect{0, 0, 200, 300}), FLAT_PLAN_OK);
    EXPECT_EQ(held(slots, FLAT_TILE_TO_LOAD), (std::set<Tile>{{0, 0, 2000}, {0, 160, 1999}, {120, 0, 1996}, {120, 160, 1995}}));
    // The check covers the free slots too: their picture number 0 sorts below that of any tile.
    EXPECT_TRUE(std::is_sorted(slots.begin(), slots.end(),
                               [](const FlatTileSlot &a, const FlatTileSlot &b) { return a.picture < b.picture; }));
    // Planning only marks tiles to load; this loop plays the loader, so that the next plan finds
    // them held.
    for (FlatTileSlot &s : slots)
        if (s.state == FLAT_TILE_TO_LOAD) s.state = FLAT_TILE_LOADED;
    // Moved 160 right: the tiles held stay, only column 2 is new.
    ASSERT_EQ(plan(slots, list, Rect{0, 160, 200, 460}), FLAT_PLAN_OK);
    // Columns 1 and 2 are visible now. Column 0 is out of view but stays loaded, since five slots
    // were free and only two were needed.
    EXPECT_EQ(held(slots, FLAT_TILE_TO_LOAD), (std::set<Tile>{{0, 320, 1998}, {120, 320, 1994}}));
    EXPECT_EQ(held(slots, FLAT_TILE_LOADED).size(), 4u);
}

TEST(FlatCompose, SlotsOutOfViewAreReused) {
    const std::vector<uint8_t> list = tile_list();
    std::vector<FlatTileSlot> slots(4, FlatTileSlot{FLAT_TILE_FREE, 0, {0, 0, 0, 0}});
    ASSERT_EQ(plan(slots, list, Rect{0, 0, 200, 300}), FLAT_PLAN_OK);
    for (FlatTileSlot &s : slots) s.state = FLAT_TILE_LOADED;
    // From 161 on, column 0 (0 to 159) is out of view. All four slots are taken, so column 2 can
    // only go into the two that held column 0.
    ASSERT_EQ(plan(slots, list, Rect{0, 161, 200, 461}), FLAT_PLAN_OK);
    EXPECT_EQ(held(slots, FLAT_TILE_TO_LOAD), (std::set<Tile>{{0, 320, 1998}, {120, 320, 1994}}));
    EXPECT_EQ(held(slots, FLAT_TILE_LOADED), (std::set<Tile>{{0, 160, 1999}, {120, 160, 1995}}));
}

TEST(FlatCompose, NoSlotOrAShortListLeavesTheSlotsAlone) {
    std::vector<FlatTileSlot> slots(3, FlatTileSlot{FLAT_TILE_FREE, 0, {0, 0, 0, 0}});
    const std::vector<FlatTileSlot> before = slots;
    auto same = [&] {
        for (size_t i = 0; i < slots.size(); i++)
            if (slots[i].state != before[i].state || slots[i].picture != before[i].picture) return false;
        return true;
    };
    EXPECT_EQ(plan(slots, tile_list(), Rect{0, 0, 200, 300}), FLAT_PLAN_NO_SLOT);  // 4 tiles, 3 slots
    EXPECT_TRUE(same());
    // The 10 x 10 area meets only tile 0, which is present, yet the list is refused because it
    // holds fewer than its declared 16 tiles.
    EXPECT_EQ(plan(slots, tile_list(15), Rect{0, 0, 10, 10}), FLAT_PLAN_SHORT_LIST);
    EXPECT_TRUE(same());
    // Nothing visible: nothing to load.
    EXPECT_EQ(plan(slots, tile_list(), Rect{500, 700, 600, 800}), FLAT_PLAN_OK);
    EXPECT_TRUE(held(slots, FLAT_TILE_TO_LOAD).empty());
}

}  // namespace
