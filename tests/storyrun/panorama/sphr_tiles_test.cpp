// The panorama resource check, the tile cache (sizes, slot choice, keys,
// stamps), depth and z tables, tile loading and warming a panorama.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <limits>
#include <set>

#include "fatal_expect.h"
#include "platform/err.h"
#include "pano_fixture.h"
#include "panorama/step.h"
#include "step_writer.h"

namespace {

// Exercises the panorama code layer by layer. Byte images go to the resource check, plain arrays
// to the depth and z table functions, and pattern panoramas to the tile loader and its cache. The
// slot tests fill in a view and its nodes by hand, and a load succeeds only after the file is
// warmed and the cache created. The builder here makes a well-formed image: a 40-byte header, then
// 56 bytes a record with three angles from offset 8 and four child links from 40, so three records
// take 208 bytes.
std::vector<uint8_t> panorama_bytes(int32_t count, int32_t root, const std::vector<std::array<int32_t, 4>> &children) {
    std::vector<uint8_t> d(40 + 56 * static_cast<size_t>(count), 0);
    le_store_i32(&d[0], 0x50000);
    le_store_u32(&d[4], fourcc("SPHR"));
    le_store_i32(&d[24], 1);
    le_store_i32(&d[32], root);
    le_store_i32(&d[36], count);
    for (int32_t i = 0; i < count; ++i) {
        uint8_t *r = &d[40 + 56 * static_cast<size_t>(i)];
        const double angles[3] = {M_PI, M_PI, M_PI};
        std::memcpy(r + 8, angles, sizeof angles);
        // Records past the end of `children` become leaves, with all four links -1.
        for (int j = 0; j < 4; ++j)
            le_store_i32(r + 40 + 4 * j, static_cast<size_t>(i) < children.size() ? children[static_cast<size_t>(i)][static_cast<size_t>(j)] : -1);
    }
    return d;
}

TEST(SphrCheck, RefusesPanoramasTheTreeCannotBeBuiltFrom) {
    const int32_t none = -1;
    struct Case {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> change;
        int16_t want;
    };
    // Offsets are the header's 40, 56 for each record before, then the field: 40 + 40 + 8 is
    // record 0's third link, 40 + 56 + 40 record 1's first, 40 + 56 * 2 + 44 record 2's second.
    // Four records would need 264 bytes where the image has 208. A wrong tag together with a wrong
    // version must give 111, not 112, so the tag decides first.
    const Case cases[] = {
        {"a good tree", [](std::vector<uint8_t> &) {}, 0},
        {"another tag", [](std::vector<uint8_t> &d) { le_store_u32(&d[4], fourcc("STEP")); }, 111},
        {"another tag and version", [](std::vector<uint8_t> &d) { le_store_u32(&d[4], fourcc("SPHX")); le_store_i32(&d[0], 7); }, 111},
        {"another version", [](std::vector<uint8_t> &d) { le_store_i32(&d[0], 0x40000); }, 112},
        {"more records than the data holds", [](std::vector<uint8_t> &d) { le_store_i32(&d[36], 4); }, 111},
        {"no record", [](std::vector<uint8_t> &d) { le_store_i32(&d[36], 0); }, 111},
        {"a negative count", [](std::vector<uint8_t> &d) { le_store_i32(&d[36], -1); }, 111},
        {"root past the records", [](std::vector<uint8_t> &d) { le_store_i32(&d[32], 3); }, 111},
        {"a negative root", [](std::vector<uint8_t> &d) { le_store_i32(&d[32], -2); }, 111},
        {"a child past the records", [](std::vector<uint8_t> &d) { le_store_i32(&d[40 + 40 + 8], 3); }, 111},
        {"a child index below -1", [](std::vector<uint8_t> &d) { le_store_i32(&d[40 + 40 + 8], -5); }, 111},
        {"a record reached twice", [](std::vector<uint8_t> &d) { le_store_i32(&d[40 + 40 + 8], 1); }, 111},
        {"a loop back to the root", [](std::vector<uint8_t> &d) { le_store_i32(&d[40 + 56 + 40], 0); }, 111},
        {"a record its own child", [](std::vector<uint8_t> &d) { le_store_i32(&d[40 + 56 * 2 + 44], 2); }, 111},
        {"an infinite angle", [](std::vector<uint8_t> &d) {
             // Offset 16 is the second of record 1's three angles.
             const double inf = std::numeric_limits<double>::infinity();
             std::memcpy(&d[40 + 56 + 16], &inf, 8);
         }, 111},
        {"a NaN half size", [](std::vector<uint8_t> &d) {
             const double nan = std::nan("");
             std::memcpy(&d[40 + 56 * 2 + 24], &nan, 8);
         }, 111},
    };
    for (const Case &c : cases) {
        // Each case damages a fresh image, so no change carries over. The base is root 0 with
        // leaves 1 and 2; linking 1 again from the root's third place reaches it twice.
        std::vector<uint8_t> d = panorama_bytes(3, 0, {{1, 2, none, none}});
        c.change(d);
        MemHandle h = handle_of(d);
        EXPECT_EQ(sphr_check_resource(h, 0), c.want) << c.what;
        mem_dispose_handle(h);
    }
    // Thirty bytes end before the root and count fields at 32 and 36, so the size has to be
    // refused before those are read.
    std::vector<uint8_t> shortened = panorama_bytes(1, 0, {});
    shortened.resize(30);
    MemHandle h = handle_of(shortened);
    EXPECT_EQ(sphr_check_resource(h, 0), 111);
    mem_dispose_handle(h);
}

// From entry 1 on, a value that is far or not above the one before it ends the table, and the rest
// becomes far. An equal value counts as falling: 5, 9, 9 is cut at entry 2.
TEST(SphrTables, DepthTablesEndAtTheFirstFarOrFallingEntry) {
    struct Case {
        std::vector<int32_t> head;   // the rest rises by 10 from the last
        std::vector<int32_t> want_head;
        int far_from;                // entries from here are far
    };
    const int32_t F = SPHR_FAR;
    const Case cases[] = {
        {{5, 9, 9}, {5, 9, F}, 2},
        {{F, 3}, {F, F}, 0},
        {{1, 2, F, 4}, {1, 2, F, F}, 2},
        {{7, 3}, {7, F}, 1},
        {{-4, 3}, {-4, 3}, 256},        // entry 0 may be negative
        {{4, -3}, {4, F}, 1},
        {{0, 1, 2}, {0, 1, 2}, 256},    // rising: unchanged
    };
    for (const Case &c : cases) {
        int32_t t[256];
        for (int i = 0; i < 256; ++i)
            t[i] = i < static_cast<int>(c.head.size()) ? c.head[static_cast<size_t>(i)] : c.head.back() + 10 * (i - static_cast<int>(c.head.size()) + 1);
        if (c.head.back() == F)
            for (int i = static_cast<int>(c.head.size()); i < 256; ++i) t[i] = 100 + i;
        sphr_fix_depth_table(t);
        for (int i = 0; i < static_cast<int>(c.want_head.size()); ++i) EXPECT_EQ(t[i], c.want_head[static_cast<size_t>(i)]) << i;
        // Starts past the entries already compared: for 7, 3 the table is far from 1, but the loop
        // begins at 2.
        for (int i = std::max(c.far_from, static_cast<int>(c.want_head.size())); i < 256; ++i)
            ASSERT_EQ(t[i] == F, c.far_from < 256) << "entry " << i;
    }
}

// Between near and far, z is the depth's share of the range times 65535, cut to an integer: 150 in
// 100..300 is 50 / 200 * 65535 = 16383.75, so 16383. At near or below it is 0, at far or beyond
// 0xFFFF. When near equals far there is no range to divide by, so a depth above it gives 0xFFFF
// and others 0.
TEST(SphrTables, ZTablesScaleDepthsBetweenNearAndFar) {
    struct Case {
        int32_t depth, near_depth, far_depth;
        uint16_t z;
    };
    const Case cases[] = {
        {100000, 0, 200000, 32767}, {SPHR_FAR, 0, 200000, 0xFFFF}, {0, 0, 200000, 0},
        {-5, 0, 200000, 0},         {200000, 0, 200000, 0xFFFF},  {150, 100, 300, 16383},
        {50, 100, 100, 0},          {100, 100, 100, 0},           {101, 100, 100, 0xFFFF},
    };
    for (const Case &c : cases) {
        int32_t d[256];
        uint16_t z[256];
        for (int32_t &x : d) x = c.depth;
        sphr_make_z_table(d, z, c.near_depth, c.far_depth);
        EXPECT_EQ(z[0], c.z) << c.depth << " in " << c.near_depth << ".." << c.far_depth;
        EXPECT_EQ(z[255], c.z);
    }
}

class SphrStarted : public PanoTest {};

// Table n has a / 2 entries for a = 2^n. With n = 7 that is 64, and entry 31 of the second table
// is the tangent of 32 * pi / 128, or 45 degrees. The first table must rise strictly up to its
// last entry, the largest finite float.
TEST_F(SphrStarted, TangentTablesEndInTheLargestFloat) {
    for (int32_t n = 7; n <= 15; ++n) {
        const int32_t a = 1 << n;
        const float *t = sphr_tan_table(n), *t2 = sphr_tan2_table(n);
        EXPECT_EQ(t[a / 2 - 1], 3.4028235e38f);
        EXPECT_EQ(t2[a / 2 - 1], 3.4028235e38f);
        EXPECT_NEAR(t[0], std::tan(M_PI / a), 1e-6);
        EXPECT_NEAR(t2[a / 4 - 1], 1.0, 1e-5);   // 45 degrees
        for (int32_t j = 1; j < a / 2; ++j) ASSERT_GT(t[j], t[j - 1]);
    }
}

class SphrCache : public PanoTest {};

// A slot counts 134672 bytes. A request of zero or less means the slots of the present cache, or
// one slot if there is none; larger requests stop at 128 slots, 128 * 134672 = 17238016.
TEST_F(SphrCache, CacheSizesCountSlotsClampedToTheirRange) {
    const struct {
        int32_t made, asked, want;
    } cases[] = {{12, 0, 12 * 134672}, {12, -4, 12 * 134672}, {12, 500, 17238016}, {12, 1, 134672},
                 {12, 128, 17238016},  {0, 0, 134672},         {3, 7, 7 * 134672}};
    for (auto c : cases) {
        // With `made` 0 the size is asked while no cache exists. The others free theirs
        // afterwards, because creating a second cache over a live one is fatal, as the end of this
        // test shows.
        if (c.made) { ASSERT_EQ(sphr_create_tile_cache(c.made), 0); }
        EXPECT_EQ(sphr_cache_bytes(c.asked), c.want) << c.made << " slots, asked " << c.asked;
        if (c.made) sphr_free_tile_cache();
    }
    ASSERT_EQ(sphr_create_tile_cache(0), 0);
    EXPECT_EQ(sphr_slot_count(), 1);
    sphr_free_tile_cache();
    ASSERT_EQ(sphr_create_tile_cache(1000), 0);
    EXPECT_EQ(sphr_slot_count(), 128);
    EXPECT_FATAL_WITH(sphr_create_tile_cache(3), "");
}

TEST_F(SphrCache, ACacheThatDoesNotFitIsNotMade) {
    MemZone small{};
    // One slot's 134672 bytes already exceed this zone, so 128 slots cannot fit.
    mem_init_zone(&small, 100000);   // current from here
    const ResultCode r = sphr_create_tile_cache(128);
    // `small` is a local, so the application zone must be current again before it goes out of
    // scope.
    mem_set_application_zone();
    EXPECT_EQ(r, ERR_MEMORY);
    EXPECT_EQ(sphr_slot_count(), 0);
}

// Nodes of the pattern panorama loaded one by one, as a view lists them.
class SphrSlots : public PanoTest {
  protected:
    PanoramaView view{};
    std::vector<PanoNode> loose;

    void make(int levels, int slots) {
        file = pattern_file("set.star", levels);
        warm(file);
        ASSERT_EQ(sphr_create_tile_cache(slots), 0);
        view.file = file;
        view.parent = view_node;
        view.near_depth = 0;
        view.far_depth = 200000;
        // Slots keep a pointer to the node that owns them, so this vector must not grow once tiles
        // are loaded.
        loose.assign(nodes.size(), PanoNode{});
        for (size_t i = 0; i < nodes.size(); ++i) {
            PanoNode &n = loose[i];
            n.listed = 1;
            n.stop = 1;
            // Each node has two consecutive ids after the panorama's own: node 1 has panorama_id +
            // 3 for colour and + 4 for depth.
            n.color_tile = panorama_id + 1 + 2 * static_cast<int32_t>(i);
            n.depth_tile = n.color_tile + 1;
        }
    }
    // Gives -1 while the node points at the blank tile, which is not one of the cache's slots.
    int slot_of(int node) {
        for (int i = 0; i < sphr_slot_count(); ++i)
            if (loose[static_cast<size_t>(node)].slot == sphr_slot(i)) return i;
        return -1;
    }
    // A return of 1 covers a hit, a fresh decode and an unlisted node alike; callers look at the
    // slot to tell them apart.
    void load(int node) { ASSERT_EQ(sphr_load_tile(&view, &loose[static_cast<size_t>(node)]), 1); }
};

// A cached pixel is a pair: the low byte indexes the palette, the high byte the depth and z
// tables. At y = 17, x = 40 node 1 shows block 16 + 2 = 18 and depth 2001, whose z is 2001 /
// 200000 * 65535, cut to 655.
TEST_F(SphrSlots, ALoadedTileHoldsItsPixelsPalettesDepthsAndZ) {
    make(1, 4);
    load(1);
    const TileCacheSlot *s = loose[1].slot;
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s, sphr_blank_tile());
    for (int y : {0, 17, 255})
        for (int x : {0, 40, 255}) {
            const uint16_t pair = s->pixels[y * 256 + x];
            EXPECT_EQ(s->palette[pair & 0xFF], pano_pattern_color(1, (y / 16) * 16 + x / 16));
            EXPECT_EQ(s->depths[pair >> 8], 2000 + y / 16);
            EXPECT_EQ(s->z[pair >> 8], static_cast<uint16_t>((2000.0 + y / 16) / 200000 * 65535));
        }
    EXPECT_EQ(s->owner, &loose[1]);
    EXPECT_GE(s->color_node, 0);
}

TEST_F(SphrSlots, FullCacheEvictsTheLeastRecentlyUsedSlot) {
    make(2, 3);
    load(0);
    load(1);
    load(2);
    const int a = slot_of(0), b = slot_of(1), c = slot_of(2);
    // Three different slots, so each later comparison with a, b or c names exactly one victim.
    EXPECT_EQ((std::set<int>{a, b, c}).size(), 3u);
    load(0);   // a hit: node 0 is now the most recent
    load(3);   // evicts node 1's slot, the least recent
    EXPECT_EQ(slot_of(3), b);
    EXPECT_EQ(loose[1].slot, sphr_blank_tile()) << "the evicted owner no longer points at the slot";
    load(4);   // then node 2's
    EXPECT_EQ(slot_of(4), c);
    load(1);   // node 1 comes back in node 0's slot, now the oldest
    EXPECT_EQ(slot_of(1), a);
    // A node that is not listed points at the blank tile.
    loose[5].listed = 0;
    load(5);
    EXPECT_EQ(loose[5].slot, sphr_blank_tile());
}

TEST_F(SphrSlots, StampsPastThirtyTwoBitsKeepTheLeastRecentOrder) {
    make(2, 2);
    sphr_test_set_lru_counter((uint64_t{1} << 32) - 2);
    load(0);
    load(1);   // stamps 2^32 - 2 and 2^32 - 1
    load(0);   // 2^32: past 32 bits
    load(2);   // evicts node 1, not node 0 whose stamp would have wrapped
    EXPECT_EQ(loose[0].slot != sphr_blank_tile() && slot_of(0) >= 0, true);
    EXPECT_EQ(loose[1].slot, sphr_blank_tile());
    // A hit takes a new stamp too; otherwise the second load of node 0 would leave it the oldest.
    EXPECT_GT(sphr_lru_counter(), uint64_t{1} << 32);
}

TEST_F(SphrSlots, FileIdsSixteenBitsApartKeepTheirOwnSlots) {
    // A key of the tile id OR'ed with the file id shifted by 16 gives the
    // same tile of files 1 and 65537 (65536 openings later) one key, and a
    // tile id of 65536 or more shares bits with the file id. Unique ids are
    // only read to tell files apart, so the test gives the two files those.
    make(1, 4);
    VirtualFile *other = pattern_file("other.star", 1);
    warm(other);
    // The real ids are kept to be put back at the end, before the fixture tears the files down.
    // With a 32-bit key, tile 5 would give 0x10005 for both 1 and 65537, since the high bit of
    // 65537 << 16 is lost.
    const int32_t ids[2] = {file->id, other->id};
    file->id = 1;
    other->id = 65537;
    PanoramaView second = view;
    second.file = other;
    // Copied before node 2 is loaded, so the copy does not start out pointing at that node's slot.
    PanoNode n = loose[2];
    load(2);
    ASSERT_EQ(sphr_load_tile(&second, &n), 1);
    EXPECT_NE(n.slot, loose[2].slot);
    load(2);   // still its own slot: a hit
    EXPECT_NE(n.slot, loose[2].slot);
    // Three loads, two slots: the repeated load of node 2 found its tile and decoded nothing.
    int used = 0;
    for (int i = 0; i < sphr_slot_count(); ++i) used += sphr_slot(i)->used;
    EXPECT_EQ(used, 2);
    file->id = ids[0];
    other->id = ids[1];
}

// Both files number their tiles from the same panorama_id, so only the file tells the two tiles
// apart.
TEST_F(SphrSlots, TwoFilesWithTheSameTileIdsUseTwoSlots) {
    make(1, 4);
    VirtualFile *other = pattern_file("other.star", 1);
    warm(other);
    PanoramaView second = view;
    second.file = other;
    PanoNode n = loose[2];
    load(2);
    ASSERT_EQ(sphr_load_tile(&second, &n), 1);
    EXPECT_NE(n.slot, loose[2].slot);
}

TEST_F(SphrSlots, ATileNotYetInTheResourceCacheLoadsNothing) {
    make(1, 4);
    // Drops what make() warmed. The loader does not fetch a missing tile itself: it returns 0,
    // leaves the node on the blank tile and takes no slot.
    ASSERT_EQ(virt_purge_all(), 0);
    ASSERT_FALSE(cached(file, panorama_id + 3));
    EXPECT_EQ(sphr_load_tile(&view, &loose[1]), 0);
    EXPECT_EQ(loose[1].slot, sphr_blank_tile());
    for (int i = 0; i < sphr_slot_count(); ++i) EXPECT_EQ(sphr_slot(i)->used, 0);
}

TEST_F(SphrSlots, TilesThatAreNot256SquareStop) {
    make(1, 4);
    StepImage small;
    small.width = 128;
    small.height = 256;
    small.pixels.assign(128 * 256, 1);
    std::vector<uint8_t> bytes;
    std::string why;
    ASSERT_TRUE(step_encode(small, nullptr, StepCoding::literal, nullptr, &bytes, &why));
    VirtualFile *f = write_star("small.star", {{1, bytes}, {2, bytes}}, 3);
    PanoramaView v2 = view;
    v2.file = f;
    MemHandle h = nullptr;
    // Getting and releasing each tile leaves it in the resource cache, so the load gets as far as
    // the size check instead of returning 0.
    for (int32_t id : {1, 2}) {
        ASSERT_EQ(virt_get_resource(f, id, &h, step_check_resource), 0);
        ASSERT_EQ(virt_release_resource(f, id), 0);
    }
    PanoNode n{};
    n.listed = n.stop = 1;
    n.color_tile = 1;
    n.depth_tile = 2;
    EXPECT_FATAL_WITH(sphr_load_tile(&v2, &n), "");
    for (int i = 0; i < sphr_slot_count(); ++i) EXPECT_EQ(sphr_slot(i)->used, 0) << "nothing decoded";
    // The program ends at the stop; here the tiles it held are given back.
    for (int32_t id : {1, 2}) EXPECT_EQ(virt_release_resource(f, id), 0);
}

TEST_F(SphrCache, WarmingStopsAtAMissingTileAndKeepsTheOnesBefore) {
    nodes = sphr_tile_nodes(1);
    SphrResources res;
    std::string why;
    ASSERT_TRUE(sphr_assemble(1, panorama_id, [&](const SphrTileNode &n) { return pano_pattern_tile(nodes, n); },
                              &res, &why));
    res.tiles[2].clear();   // node 1's colour tile, the third tile
    file = store("set.star", res);
    // Tiles load in id order and the first failure ends the work, so panorama_id + 4 stays
    // uncached although its data is present. The panorama's own lock must be released on this
    // early exit too.
    const ResultCode r = sphr_preload(file, panorama_id);
    EXPECT_NE(r, 0);
    EXPECT_TRUE(cached(file, panorama_id + 1));
    EXPECT_TRUE(cached(file, panorama_id + 2));
    EXPECT_FALSE(cached(file, panorama_id + 3));
    EXPECT_FALSE(cached(file, panorama_id + 4));
    EXPECT_EQ(virt_lock_count(file, panorama_id), 0) << "the panorama was given back";
}

} // namespace
