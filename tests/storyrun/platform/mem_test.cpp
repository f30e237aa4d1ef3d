/*
 * Checks the accounting layer that charges handles and pointers to memory zones. Initialising a
 * zone also makes it current, and new blocks are charged to the current zone; each block remembers
 * its zone, so later resizes and frees settle there. A zone is a signed byte count and a block
 * count, not a region of memory, so its balance may go below zero. The later tests cover the
 * margin kept by the room queries, the sizes derived from the machine's memory, and the stack
 * estimate.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fatal_expect.h"
#include "host/memstat.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

// The 64-bit type matters: 8192 * MB would overflow 32 bits.
constexpr uint64_t MB = 1024 * 1024;

struct MemFixture : testing::Test {
    MemZone zone;
    void SetUp() override { mem_init_zone(&zone, 100000); }
    // The fixture's zone dies with the test, so the application zone is made current again before
    // that. Injected machine figures are dropped so they cannot reach the next test.
    void TearDown() override {
        mem_set_application_zone();
        host_memory_inject_clear();
    }
};

TEST_F(MemFixture, RealSizeIsDataPlusHeaderRoundedTo16) {
    // The data round up to 16 and the header adds 32: 17 becomes 32 + 32 = 64, and 100 becomes 112
    // + 32 = 144.
    const int32_t cases[][2] = {{0, 32}, {1, 48}, {16, 48}, {17, 64}, {100, 144}};
    for (const auto &c : cases)
        EXPECT_EQ(mem_real_size(c[0]), c[1]) << c[0];
}

TEST_F(MemFixture, BlocksAreChargedByRealSizeAndCreditedWhenFreed) {
    MemHandle h = mem_new_handle(100);
    void *p = mem_new_pointer(1);
    EXPECT_EQ(zone.free_bytes, 100000 - 144 - 48);
    EXPECT_EQ(zone.block_count, 2);
    EXPECT_EQ(mem_handle_size(h), 100); // the caller sees the size it asked for
    mem_dispose_handle(h);
    mem_dispose_pointer(p);
    EXPECT_EQ(zone.free_bytes, 100000);
    EXPECT_EQ(zone.block_count, 0);
}

TEST_F(MemFixture, BlockIsCreditedToItsOwnZoneWhicheverZoneIsCurrent) {
    MemZone script_cache;
    mem_init_zone(&script_cache, 5000);
    MemHandle h = mem_new_handle(64);
    void *p = mem_new_pointer(64);
    EXPECT_EQ(mem_handle_zone(h), &script_cache);
    EXPECT_EQ(mem_pointer_zone(p), &script_cache);
    // Both blocks were charged to script_cache, current since its initialisation. Switching away
    // before the frees shows that the credit follows the block.
    mem_set_zone(&zone);
    mem_dispose_handle(h);
    mem_dispose_pointer(p);
    EXPECT_EQ(script_cache.free_bytes, 5000);
    EXPECT_EQ(script_cache.block_count, 0);
    EXPECT_EQ(zone.free_bytes, 100000);
}

TEST_F(MemFixture, DuplicateIsChargedToTheCurrentZoneAndKeepsTheSource) {
    MemZone a, b;
    mem_init_zone(&a, 10000);
    MemHandle src = mem_new_handle(5); // real size 48
    std::memcpy(mem_lock_handle(src), "hello", 5);
    mem_unlock_handle(src);
    mem_init_zone(&b, 10000);
    MemHandle copy = src;
    // The argument is both input and output: it goes in as the source and comes back as the new
    // handle. The source stays the caller's, so both must be disposed.
    mem_duplicate_handle(&copy);
    EXPECT_NE(copy, src);
    EXPECT_EQ(mem_handle_zone(copy), &b);
    EXPECT_EQ(b.free_bytes, 10000 - 48);
    EXPECT_EQ(b.block_count, 1);
    EXPECT_EQ(a.free_bytes, 10000 - 48);
    EXPECT_EQ(mem_handle_size(copy), 5);
    EXPECT_EQ(std::memcmp(mem_lock_handle(copy), "hello", 5), 0);
    mem_unlock_handle(copy);
    mem_dispose_handle(copy);
    mem_dispose_handle(src);
    EXPECT_EQ(a.free_bytes, 10000);
    EXPECT_EQ(b.free_bytes, 10000);
}

TEST_F(MemFixture, ResizeKeepsZoneCountAndContents) {
    MemZone other;
    MemHandle h = mem_new_handle(10);
    std::memcpy(mem_lock_handle(h), "0123456789", 10);
    mem_unlock_handle(h);
    mem_init_zone(&other, 1000);
    // The charge becomes 1008 + 32 = 1040 in the handle's own zone, leaving 98960 there, although
    // other is current by now.
    mem_resize_handle(h, 1000);
    EXPECT_EQ(mem_handle_zone(h), &zone);
    EXPECT_EQ(zone.block_count, 1);
    EXPECT_EQ(zone.free_bytes, 100000 - mem_real_size(1000));
    EXPECT_EQ(other.free_bytes, 1000);
    EXPECT_EQ(mem_handle_size(h), 1000);
    EXPECT_EQ(std::memcmp(mem_lock_handle(h), "0123456789", 10), 0);
    mem_unlock_handle(h);

    void *p = mem_new_pointer(4);
    std::memcpy(p, "abcd", 4);
    // The pointer is passed by address because the block may move; a handle keeps its value and is
    // only locked again.
    mem_resize_pointer(&p, 400);
    EXPECT_EQ(mem_pointer_zone(p), &other);
    EXPECT_EQ(other.free_bytes, 1000 - mem_real_size(400));
    EXPECT_EQ(other.block_count, 1);
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    mem_dispose_pointer(p);
    mem_dispose_handle(h);
}

// A block filled before its reader knows whether to keep it: nothing is
// charged until then, and the charge is the one a new handle of the final
// size would have made.
TEST_F(MemFixture, AnUnchargedHandleIsChargedOnlyWhenKept) {
    MemHandle dropped = mem_new_uncharged_handle(500);
    ASSERT_NE(dropped, nullptr);
    // The fill covers those 8 bytes and the 500 of data. Disposing must still work after they have
    // been overwritten.
    std::memset(static_cast<uint8_t *>(mem_lock_handle(dropped)) - 8, 0xAB, 508);  // the 8 bytes before are ours
    mem_unlock_handle(dropped);
    EXPECT_EQ(zone.free_bytes, 100000);
    mem_dispose_handle(dropped);
    EXPECT_EQ(zone.free_bytes, 100000);
    EXPECT_EQ(zone.block_count, 0);

    MemHandle kept = mem_new_uncharged_handle(500);
    ASSERT_NE(kept, nullptr);
    std::memcpy(mem_lock_handle(kept), "kept", 4);
    mem_unlock_handle(kept);
    // The final size may be smaller than the 500 reserved. The charge is for 450, which is 464 +
    // 32 = 496, and disposing gives back the same 496.
    mem_charge_handle(kept, 450);
    EXPECT_EQ(zone.free_bytes, 100000 - mem_real_size(450));
    EXPECT_EQ(zone.block_count, 1);
    EXPECT_EQ(mem_handle_size(kept), 450);
    EXPECT_EQ(mem_handle_zone(kept), &zone);
    EXPECT_EQ(std::memcmp(mem_lock_handle(kept), "kept", 4), 0);
    mem_unlock_handle(kept);
    mem_dispose_handle(kept);
    EXPECT_EQ(zone.free_bytes, 100000);
    EXPECT_EQ(zone.block_count, 0);
}

TEST_F(MemFixture, HandleLocksNest) {
    MemHandle h = mem_new_handle(8);
    void *a = mem_lock_handle(h);
    void *b = mem_lock_handle(h);
    EXPECT_EQ(a, b);
    EXPECT_EQ(mem_handle_lock_count(h), 2);
    mem_unlock_handle(h);
    mem_unlock_handle(h);
    // The count stops at 0 instead of going to -1, which would throw off the next lock.
    mem_unlock_handle(h); // one too many does nothing
    EXPECT_EQ(mem_handle_lock_count(h), 0);
    mem_dispose_handle(h);
}

TEST_F(MemFixture, HandleFromPStringHoldsTheTextWithoutTheCount) {
    // The first byte is the length and no terminator follows, so the handle gets exactly 3 bytes.
    const uint8_t s[] = {3, 'a', 'b', 'c'};
    MemHandle h = mem_new_handle_from_pstring(s);
    EXPECT_EQ(mem_handle_size(h), 3);
    EXPECT_EQ(std::memcmp(mem_lock_handle(h), "abc", 3), 0);
    mem_unlock_handle(h);
    mem_dispose_handle(h);
}

TEST_F(MemFixture, UsableBytesKeepAMarginOf4127) {
    const int32_t cases[][2] = {{4000, 0}, {4127, 0}, {5127, 1000}, {-50, 0}};
    for (const auto &c : cases) {
        // The query reads the current zone, so writing the field directly is enough to set up a
        // case. 5127 - 4127 gives 1000, and anything below the margin gives 0.
        zone.free_bytes = c[0];
        EXPECT_EQ(mem_get_usable_bytes(), c[1]) << c[0];
    }
}

TEST_F(MemFixture, TestRoomAnswersWhetherABlockFits) {
    const struct {
        int32_t free_bytes;
        int32_t n;
        ResultCode result;
    } cases[] = {
        {4127, 0, 0},          {4126, 0, ERR_MEMORY},  {5127, 1000, 0},   {5126, 1000, ERR_MEMORY},
        {-10, 0, ERR_MEMORY},  {100000, -1, ERR_MEMORY},
    };
    for (const auto &c : cases) {
        zone.free_bytes = c.free_bytes;
        EXPECT_EQ(mem_test_room(c.n), c.result) << c.free_bytes << " " << c.n;
        EXPECT_EQ(zone.free_bytes, c.free_bytes); // no state changes
        EXPECT_EQ(zone.block_count, 0);
    }
}

TEST_F(MemFixture, NegativeFreeBytesStayUsable) {
    mem_init_zone(&zone, 100);
    // The allocation is not refused for exceeding the zone: 100 - 1040 leaves -940. Callers that
    // care about the limit have to ask for room first.
    MemHandle h = mem_new_handle(1000);
    EXPECT_LT(mem_get_free_bytes(), 0);
    EXPECT_EQ(mem_test_room(0), ERR_MEMORY);
    mem_dispose_handle(h);
    EXPECT_EQ(mem_get_free_bytes(), 100);
}

TEST_F(MemFixture, InitZonesSizesZoneAndCacheBudgetFromTheMachine) {
    const struct {
        uint64_t physical;
        uint64_t page_file;
        uint64_t largest_working_set; // 0: cannot be set at all
        int32_t zone_size;
        int32_t budget;
    } cases[] = {
        // w = min(zone, physical - 6 MB) = 58 MB; budget w / 4.
        {64 * MB, 64 * MB, UINT64_MAX, static_cast<int32_t>(128 * MB), static_cast<int32_t>(58 * MB / 4)},
        // A small machine: the budget is at least 2,048,000.
        {8 * MB, 0, UINT64_MAX, static_cast<int32_t>(8 * MB), 2048000},
        // A large machine: zone capped at 2^31 - 1, budget at 32,768,000.
        {8192 * MB, 4096 * MB, UINT64_MAX, INT32_MAX, 32768000},
        // The working set cannot be set: w walks down to nothing.
        {64 * MB, 64 * MB, 0, static_cast<int32_t>(128 * MB), 2048000},
        // Only a smaller working set is accepted: w steps down by 256 KB
        // until it fits under 40 MB.
        {64 * MB, 64 * MB, 40 * MB, static_cast<int32_t>(128 * MB), static_cast<int32_t>(40 * MB / 4)},
    };
    // In the last case w falls from 58 MB in 72 steps of 256 KB to exactly 40 MB, so the budget is
    // 10 MB. In the 8 MB case w / 4 is only 512 KB, and the lower bound applies.
    for (const auto &c : cases) {
        host_memory_status st{c.physical, c.physical, c.page_file, c.page_file};
        host_memory_inject(&st, c.largest_working_set);
        mem_init_zones();
        EXPECT_EQ(mem_get_zone_size(), c.zone_size) << c.physical;
        EXPECT_EQ(mem_get_cache_budget(), c.budget) << c.physical;
        EXPECT_EQ(mem_get_current_zone(), mem_get_application_zone());
        EXPECT_EQ(mem_get_free_bytes(), c.zone_size);
    }
    // The figures of the last case are still injected here, hence 64 MB.
    EXPECT_EQ(mem_get_physical_memory(), static_cast<int32_t>(64 * MB));
}

TEST_F(MemFixture, StackLeftShrinksWithDepth) {
    int32_t top = mem_get_stack_left();
    EXPECT_LE(top, 409600);
    EXPECT_GT(top, 409600 - 64 * 1024);
    // A deeper frame has less left. Each level hands its buffer to the next,
    // so all of them are alive at once and an optimising compiler cannot
    // fold the recursion into a loop.
    struct Deep {
        [[gnu::noinline]] static int32_t at(int depth, volatile char *outer) {
            volatile char pad[512];
            pad[0] = outer ? outer[0] : 0;
            int32_t r = depth == 0 ? mem_get_stack_left() : at(depth - 1, pad);
            // The first byte is 0 at each level, so adding it leaves the result alone, but it
            // keeps the buffer in use after the call.
            return r + pad[0];
        }
    };
    // The buffers alone take over 4096 bytes; asking for just 128 keeps the check independent of
    // the exact frame layout.
    EXPECT_LT(Deep::at(8, nullptr), top - 8 * 16);
}

TEST_F(MemFixture, RefusedAllocationStopsWithMemoryError) {
    EXPECT_FATAL_WITH(mem_new_handle(-1), "Memory error");
}

} // namespace
