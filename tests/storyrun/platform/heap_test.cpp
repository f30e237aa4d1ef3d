/*
 * Checks the block heap that carves zones out of memory supplied by the caller. A zone must be
 * initialised and pushed before blocks come from it, because the allocation calls take no zone and
 * act on the current one. The expected numbers all rest on 16-byte granularity and a 48-byte
 * header in front of every block, free or handed out. Tests that need exact offsets go through a
 * small helper that resets the heap, pushes one zone and undoes this on scope exit; the others
 * call the heap directly, to reach its stack limits, its fatal stops and its per-thread state.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "fatal_expect.h"
#include "platform/heap.h"

namespace {

// A zone in 16-aligned memory of the size given.
struct TestZone {
    alignas(16) uint8_t memory[4096];
    HeapZone zone;
    // The size must not exceed the 4096 bytes of memory, which nothing here checks. Resetting the
    // heap first gives each test an empty zone stack.
    explicit TestZone(int32_t size) {
        heap_init(1024, 300);
        heap_init_zone(&zone, memory, size);
        heap_push_zone(&zone);
    }
    // Popping comes first, so the zone is no longer current when it is disposed.
    ~TestZone() {
        heap_pop_zone();
        heap_dispose_zone(&zone);
    }
    int32_t offset(const void *data) const {
        return static_cast<int32_t>(static_cast<const uint8_t *>(data) - memory);
    }
};

// 1000 rounds down to 992, the nearest multiple of 16, and the free block's own header takes 48 of
// that, leaving 944. That header does not count as used.
TEST(Heap, ZoneInThousandBytesHasOneFreeBlockOf944) {
    TestZone t(1000);
    EXPECT_EQ(t.zone.size, 992);
    EXPECT_EQ(t.zone.used, 0);
    EXPECT_EQ(heap_free_block_count(&t.zone), 1);
    EXPECT_EQ(heap_max_free_block(), 944);
}

TEST(Heap, BlockSizesRoundUpTo16) {
    // A request for 0 bytes still yields a real block with a header and no data. A new zone per
    // case lets the used count be compared with one block alone: asking for 100 uses 112 + 48 =
    // 160.
    const struct {
        int32_t asked;
        int32_t data;
    } cases[] = {{1, 16}, {16, 16}, {17, 32}, {0, 0}, {100, 112}};
    for (const auto &c : cases) {
        TestZone t(1000);
        void *p = heap_new_block(c.asked);
        EXPECT_EQ(heap_block_data_size(p), c.data) << c.asked;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(t.zone.used, c.data + HEAP_HEADER_SIZE);
    }
}

TEST(Heap, NewBlockIsCarvedFromTheTopOfTheFreeBlock) {
    TestZone t(1000);
    // The data start at 880 and the header at 832, so the free block below shrinks by 160, from
    // 944 to 784.
    void *p = heap_new_block(100);
    // The block's data end where the zone ends.
    EXPECT_EQ(t.offset(p) + 112, 992);
    EXPECT_EQ(heap_max_free_block(), 784);
    EXPECT_EQ(heap_free_block_count(&t.zone), 1);
}

TEST(Heap, FreeBlockKeepingAtMost48BytesIsHandedOutWhole) {
    TestZone t(1000);
    // 944 - 896 = 48: not more than a header would be left, so the whole
    // block goes.
    void *p = heap_new_block(896);
    EXPECT_EQ(heap_block_data_size(p), 944);
    EXPECT_EQ(heap_free_block_count(&t.zone), 0);
    EXPECT_EQ(heap_max_free_block(), 0);
    // 944 - 880 = 64 > 48: carved.
    heap_free_block(p);
    void *q = heap_new_block(880);
    EXPECT_EQ(heap_block_data_size(q), 880);
    // The 64 bytes left over must also pay for the new block's header, so 64 - 48 = 16 stay free.
    EXPECT_EQ(heap_max_free_block(), 16);
}

TEST(Heap, FreeingNeighboursCoalescesInAnyOrder) {
    // Block 0 is the highest and block 2 touches the bottom free block. In the order 0, 2, 1 the
    // last free has to join free space on both sides at once.
    const int orders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {0, 2, 1}, {1, 2, 0}};
    for (const auto &order : orders) {
        TestZone t(1000);
        void *blocks[3] = {heap_new_block(100), heap_new_block(100), heap_new_block(100)};
        EXPECT_EQ(heap_max_free_block(), 944 - 3 * 160);
        for (int i : order)
            heap_free_block(blocks[i]);
        EXPECT_EQ(heap_free_block_count(&t.zone), 1);
        EXPECT_EQ(heap_max_free_block(), 944);
        EXPECT_EQ(t.zone.used, 0);
    }
}

TEST(Heap, FreeingTwoNeighboursLeavesOneBlockSpanningBothAndTheirHeaders) {
    TestZone t(1000);
    // The first block carved has the higher address: its data start at 880, those of the second at
    // 720. The merged block therefore begins where the second one did.
    void *low = heap_new_block(100);  // carved second-highest
    void *high = heap_new_block(100); // carved just below
    void *keep = heap_new_block(16);  // keeps them away from the bottom free block
    (void)keep;
    heap_free_block(low);
    heap_free_block(high);
    EXPECT_EQ(heap_free_block_count(&t.zone), 2);
    // The bottom block keeps 944 - 2 x 160 - 64; the merged one 112 + 48 + 112.
    EXPECT_EQ(heap_max_free_block(), 560);
    // The merged block holds exactly a 272-byte request without carving.
    void *again = heap_new_block(272);
    EXPECT_EQ(heap_block_data_size(again), 272);
    EXPECT_EQ(t.offset(again), t.offset(high));
}

TEST(Heap, HighestFittingFreeBlockIsTakenFirst) {
    TestZone t(1000);
    void *a = heap_new_block(64);
    void *b = heap_new_block(64);
    void *c = heap_new_block(64);
    heap_free_block(b); // a hole of 64 between a and c
    // The hole of 64 would keep only 32 after this request, too little to carve, so it goes out
    // whole. The offsets are 704 for c, 816 for d and 928 for a.
    void *d = heap_new_block(32);
    // The hole lies above the bottom free block, so it is found first.
    EXPECT_GT(t.offset(d), t.offset(c));
    EXPECT_LT(t.offset(d), t.offset(a));
    (void)a;
}

TEST(Heap, ManyBlocksTakeMoreMasterPointerBlocks) {
    alignas(16) static uint8_t memory[64 * 1024];
    heap_init(64, 1);
    HeapZone zone;
    heap_init_zone(&zone, memory, sizeof memory);
    heap_push_zone(&zone);
    std::vector<void *> blocks;
    // 600 blocks of 16 + 48 bytes take 38400 of the 65536, so the zone itself does not run out.
    for (int i = 0; i < 600; i++)
        blocks.push_back(heap_new_block(16));
    for (void *p : blocks)
        heap_free_block(p);
    EXPECT_EQ(heap_max_free_block(), static_cast<int32_t>(sizeof memory) - HEAP_HEADER_SIZE);
    heap_pop_zone();
    heap_dispose_zone(&zone);
}

TEST(Heap, ErrorsOutsideLockedSectionsStopWithTheirText) {
    heap_init(1024, 10);
    // 47 is one byte less than a block header. The heap is set up again afterwards so that the
    // next checks start from a known state.
    EXPECT_FATAL_WITH(heap_init(47, 10), "Tried to create a heap smaller than minimum size");
    heap_init(1024, 10);
    EXPECT_FATAL_WITH(heap_pop_zone(), "The zone stack underflowed");
    EXPECT_FATAL_WITH(heap_dispose_zone(heap_system_zone()), "Attempt to free the system zone");
    EXPECT_FATAL_WITH(heap_free_block(nullptr), "Attempted to free a null handle");

    alignas(16) static uint8_t memory[1024];
    HeapZone zone;
    heap_init_zone(&zone, memory, sizeof memory);
    heap_push_zone(&zone);
    EXPECT_FATAL_WITH(heap_init_zone(&zone, memory, sizeof memory), "Attempt to recreate the current zone");
    void *p = heap_new_block(10);
    heap_free_block(p);
    EXPECT_FATAL_WITH(heap_free_block(p), "Tried to free an invalid pointer");
    heap_pop_zone();
    heap_dispose_zone(&zone);
}

TEST(Heap, ZoneStackHolds32Saves) {
    heap_init(1024, 10);
    HeapZone *system = heap_current_zone();
    for (int i = 0; i < 32; i++)
        heap_push_zone(system);
    // The refused push takes no slot: exactly 32 pops succeed below and the next one underflows.
    // Pushing the same zone repeatedly still uses a slot each time.
    EXPECT_FATAL_WITH(heap_push_zone(system), "The zone stack overflowed");
    for (int i = 0; i < 32; i++)
        heap_pop_zone();
    EXPECT_FATAL_WITH(heap_pop_zone(), "The zone stack underflowed");
}

TEST(Heap, DisposingTheCurrentZoneMakesTheSystemZoneCurrent) {
    heap_init(1024, 10);
    alignas(16) static uint8_t memory[512];
    HeapZone zone;
    heap_init_zone(&zone, memory, sizeof memory);
    heap_push_zone(&zone);
    heap_dispose_zone(&zone);
    EXPECT_EQ(heap_current_zone(), heap_system_zone());
    // Disposing did not take the saved entry off the stack, so the push still needs its pop.
    heap_pop_zone();
}

TEST(Heap, ZonesArePerThread) {
    heap_init(1024, 10);
    // A non-null start value shows that the null came from the thread and was not there before.
    HeapZone *other = reinterpret_cast<HeapZone *>(1);
    std::thread([&] { other = heap_current_zone(); }).join();
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(heap_current_zone(), heap_system_zone());
}

// A heap error inside a zone's locked section is tested in a child process:
// a throw there would unwind through the lock.
TEST(HeapDeathTest, NoRoomInsideTheLockedSectionEndsTheProcess) {
    // This style runs the child from a fresh start of the test binary, so it does not inherit
    // locks held by other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            host_fatal_throw(false);
            heap_init(1024, 10);
            heap_new_block(2000);
        },
        testing::ExitedWithCode(1), "Not enough memory to allocate pointer");
}

} // namespace
