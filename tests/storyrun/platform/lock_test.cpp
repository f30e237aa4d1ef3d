/*
 * Checks the lock's mutual exclusion together with its held flag, which is a plain 0 or 1 visible
 * to every thread. The fixture creates a new lock for each test and deletes it afterwards. Where
 * two threads take part, promises fix the order of steps, so the checks need no sleeps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/heap.h"

namespace {

struct LockFixture : testing::Test {
    Lock lock;
    void SetUp() override { ASSERT_EQ(heap_new_lock(&lock), 0); }
    void TearDown() override { heap_delete_lock(&lock); }
};

TEST_F(LockFixture, HeldFlagIsNeitherACountNorPerThread) {
    EXPECT_EQ(heap_lock_held(&lock), 0);
    heap_enter_lock(&lock);
    heap_enter_lock(&lock); // the holder may enter again
    EXPECT_EQ(heap_lock_held(&lock), 1);
    // Two enters are outstanding, yet the first leave already drops the flag to 0, so the flag
    // cannot tell whether the holder has left completely.
    EXPECT_EQ(heap_leave_lock(&lock), 0);
    EXPECT_EQ(heap_lock_held(&lock), 0); // one leave clears it
    heap_leave_lock(&lock);
    EXPECT_EQ(heap_lock_held(&lock), 0);
}

TEST_F(LockFixture, OtherThreadSeesTheFlagAndWaitsForTheHolder) {
    std::promise<int32_t> seen;
    std::atomic<bool> entered{false};

    heap_enter_lock(&lock);
    std::thread other([&] {
        seen.set_value(heap_lock_held(&lock));
        heap_enter_lock(&lock); // blocks until the main thread leaves
        entered = true;
        heap_leave_lock(&lock);
    });
    EXPECT_EQ(seen.get_future().get(), 1);
    // The main thread still holds the lock here, so the other thread cannot have passed its enter.
    EXPECT_FALSE(entered.load());
    heap_leave_lock(&lock);
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(heap_lock_held(&lock), 0);
}

TEST_F(LockFixture, FlagRaisedByAnotherThreadIsClearedByItsLeave) {
    std::promise<void> inside, release;
    std::thread holder([&] {
        heap_enter_lock(&lock);
        inside.set_value();
        // Holding on until told to leave keeps the flag up while the main thread reads it.
        release.get_future().wait();
        heap_leave_lock(&lock);
    });
    inside.get_future().wait();
    EXPECT_EQ(heap_lock_held(&lock), 1);
    release.set_value();
    holder.join();
    EXPECT_EQ(heap_lock_held(&lock), 0);
}

} // namespace
