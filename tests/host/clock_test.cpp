/*
 * Checks sleeps, signal waits and locks, mostly against a virtual clock that stands still until it
 * is moved. The thread that claims the clock moves it by advancing or by sleeping, while sleeps
 * and timed waits on other threads block until the clock reaches their deadline. A test must
 * therefore see the other thread counted as a sleeper before it advances.
 */
#include "host/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/host.h"
#include "host/thread.h"

namespace {

class HostClock : public ::testing::Test {
protected:
    // Each test expects to begin at 100000, so the clock is set up anew here. The claim makes the
    // test's thread the owner; without an owner's rights its own sleeps would have nobody to end
    // them.
    void SetUp() override {
        host_init(nullptr);
        host_clock_use_virtual(true);
        host_clock_claim();
    }
};

TEST_F(HostClock, VirtualClockStartsAtOneHundredThousandAndMovesOnlyWhenAdvanced) {
    ASSERT_TRUE(host_clock_is_virtual());
    EXPECT_EQ(host_clock_ms(), 100000u);
    EXPECT_EQ(host_clock_ms(), 100000u);
    host_clock_advance(250);
    EXPECT_EQ(host_clock_ms(), 100250u);
    host_clock_advance_to(100100);   // never backwards
    EXPECT_EQ(host_clock_ms(), 100250u);
    host_clock_advance_to(200000);
    EXPECT_EQ(host_clock_ms(), 200000u);
}

TEST_F(HostClock, OwnerSleepMovesTimeToItsDeadlineAtOnce) {
    host_sleep_ms(50);
    EXPECT_EQ(host_clock_ms(), 100050u);
    host_sleep_until(100040);   // already past: no change
    EXPECT_EQ(host_clock_ms(), 100050u);
    host_sleep_ms(0);
    EXPECT_EQ(host_clock_ms(), 100050u);
}

TEST_F(HostClock, SleeperOnAnotherThreadWaitsForTheOwner) {
    std::atomic<bool> woke{false};
    std::atomic<uint64_t> woke_at{0};
    std::thread sleeper([&] {
        host_sleep_ms(100);
        // The time is stored before the flag, so whoever sees woke as true also finds the time in
        // place.
        woke_at = host_clock_ms();
        woke = true;
    });
    // Without this wait the advance could come first; the sleeper would then count from 100099,
    // aim at 100199 and still be asleep at the join.
    ASSERT_TRUE(host_clock_wait_for_sleepers(1, 10000));
    host_clock_advance(99);
    // Still asleep: its deadline (100100) has not come. The sleeper count
    // shows it went back to waiting.
    ASSERT_TRUE(host_clock_wait_for_sleepers(1, 10000));
    EXPECT_FALSE(woke.load());
    host_clock_advance(1);
    sleeper.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(woke_at.load(), 100100u);
    EXPECT_EQ(host_clock_sleepers(), 0);
}

TEST_F(HostClock, SignalWaitOnAnotherThreadTimesOutOnlyByVirtualTime) {
    host_signal *sig = host_signal_create(false);
    // -1 stands for a wait that has not returned, 0 for a timeout and 1 for a raised signal.
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = host_signal_wait(sig, 500) ? 1 : 0; });
    ASSERT_TRUE(host_clock_wait_for_sleepers(1, 10000));
    EXPECT_EQ(result.load(), -1);
    host_clock_advance(500);
    waiter.join();
    EXPECT_EQ(result.load(), 0);

    // This wait starts at 100500 with its deadline at 101000, so a return while the clock still
    // shows 100500 can only come from the raise.
    std::thread raised([&] { result = host_signal_wait(sig, 500) ? 1 : 0; });
    ASSERT_TRUE(host_clock_wait_for_sleepers(1, 10000));
    host_signal_raise(sig);
    raised.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(host_clock_ms(), 100500u);   // raising moved no time
    host_signal_destroy(sig);
}

TEST_F(HostClock, AutoResetSignalLetsOneWaiterThroughManualLetsAll) {
    host_signal *autos = host_signal_create(false);
    host_signal_raise(autos);
    // A timeout of 0 asks without blocking. The first wait uses the raise up, so the second finds
    // nothing.
    EXPECT_TRUE(host_signal_wait(autos, 0));
    EXPECT_FALSE(host_signal_wait(autos, 0));
    host_signal *manual = host_signal_create(true);
    host_signal_raise(manual);
    EXPECT_TRUE(host_signal_wait(manual, 0));
    EXPECT_TRUE(host_signal_wait(manual, 0));
    host_signal_clear(manual);
    // Nobody else moves the clock here, so a timed wait by its owner has to end by itself.
    EXPECT_FALSE(host_signal_wait(manual, 10));
    host_signal_destroy(autos);
    host_signal_destroy(manual);
}

TEST(HostClockReal, RealClockNeverReadsZeroAndNeverGoesBack) {
    host_init(nullptr);
    host_clock_use_virtual(false);
    uint64_t a = host_clock_ms();
    EXPECT_GE(a, 100000u);
    host_sleep_ms(2);
    EXPECT_GE(host_clock_ms(), a + 2);
    host_clock_use_virtual(true);
}

TEST(HostLock, HeldFlagIsNeitherACountNorPerThread) {
    host_lock *lock = host_lock_create();
    EXPECT_FALSE(host_lock_held(lock));
    host_lock_enter(lock);
    host_lock_enter(lock);   // re-entrant
    EXPECT_TRUE(host_lock_held(lock));
    host_lock_leave(lock);
    EXPECT_FALSE(host_lock_held(lock));   // one leave clears the flag...
    std::atomic<bool> got{true};
    // Tried from another thread, because this one could enter again whatever its count.
    std::thread other([&] { got = host_lock_try_enter(lock); });
    other.join();
    EXPECT_FALSE(got.load());             // ...but the lock is still ours
    host_lock_leave(lock);
    std::thread again([&] {
        got = host_lock_try_enter(lock);
        if (got) host_lock_leave(lock);
    });
    again.join();
    EXPECT_TRUE(got.load());
    host_lock_destroy(lock);
}

}  // namespace
