// The read-ahead queue, with the reader thread held at its gate where a test
// needs a read in flight.
#include "host/fatal.h"
#include "platform/err.h"
#include "platform/hotf.h"
#include "storage_cache.h"

namespace {

// Each test starts with r.star open, holding 100 resources of 2000 pattern bytes behind an 8-byte
// header. The seed is the record's number, so the bytes of a load show which record was read. The
// budget is far above the file's 200,800 bytes.
class Hotf : public CacheTest {
  protected:
    VirtualFile *f = nullptr;

    void SetUp() override {
        CacheTest::SetUp();
        virt_set_budget(100000000);
        ASSERT_EQ(hotf_init_queue(1048576), 0);
        make_file("r.star", 100, 2000);
        f = open("r.star");
    }
    void TearDown() override {
        // The gate is opened first because a test that stopped at a failed assertion may have left
        // the reader held. The queue then lets go of the file before CacheTest closes the files.
        pfil_test_hold_reader(false);
        hotf_forget_file(f);
        hotf_free_queue();
        CacheTest::TearDown();
    }
    std::vector<int32_t> states() {
        std::vector<int32_t> v;
        for (int32_t i = 0; i < hotf_item_count(); ++i) v.push_back(hotf_items()[i].state);
        return v;
    }
    // Compares the whole resource, header included, and gives back the lock that the load took, so
    // lock counts checked later are not raised by it.
    void expect_load(ResourceId id) {
        MemHandle h = nullptr;
        ASSERT_EQ(hotf_load_resource(f, id, &h, tile_header_check), 0) << id;
        EXPECT_EQ(bytes_of(h), resource(fourcc("TILE"), 2000, static_cast<uint32_t>(id))) << id;
        EXPECT_EQ(virt_release_resource(f, id), 0);
    }
};

TEST_F(Hotf, CachedIdsAreResidentAtOnceAndReadIdsArriveInOrder) {
    get_release(f, 3);
    get_release(f, 4);
    const ResourceId cached_ids[] = {3, 4};
    hotf_prefetch_ids(f, cached_ids, 2);
    EXPECT_EQ(states(), (std::vector<int32_t>{HOTF_RESIDENT, HOTF_RESIDENT}));
    EXPECT_TRUE(hotf_poll_ready(f));
    expect_load(3);
    expect_load(4);
    const ResourceId ids[] = {10, 11, 12};
    hotf_prefetch_ids(f, ids, 3);
    EXPECT_EQ(states(), (std::vector<int32_t>{HOTF_READING, HOTF_READING, HOTF_READING}));
    for (ResourceId id : ids) expect_load(id);
    EXPECT_EQ(virt_lock_count(f, 10), 0);
}

// Id 0 is being read when the list {5, 6} drops it. Its read can't be taken back from the reader,
// so it is kept aside as the orphan. The list {0, 7} names it again: the orphan slot goes back to
// -1 and item 0 carries on with that read.
TEST_F(Hotf, TheReadInFlightIsKeptAsTheOrphanAndTakenBack) {
    pfil_test_hold_reader(true);
    const ResourceId first[] = {0, 1, 2};
    hotf_prefetch_ids(f, first, 3);
    ASSERT_TRUE(pfil_test_wait_reader_held(5000));  // reading 0
    const ResourceId second[] = {5, 6};
    hotf_set_list(second, 2);
    EXPECT_EQ(hotf_orphan_id(), 0);
    const ResourceId third[] = {0, 7};
    hotf_set_list(third, 2);
    EXPECT_EQ(hotf_orphan_id(), -1);
    EXPECT_EQ(hotf_items()[0].state, HOTF_READING);  // the same read, not a new one
    pfil_test_hold_reader(false);
    expect_load(0);
    expect_load(7);
}

TEST_F(Hotf, ANewListKeepsFinishedReadsOfRepeatedIds) {
    const ResourceId first[] = {20, 21, 22};
    hotf_prefetch_ids(f, first, 3);
    // The request is remembered so that the check after the new list can tell a kept read from a
    // fresh one.
    void *read22 = hotf_items()[2].data;
    while (!hotf_poll_ready(f)) pfil_wait_request(static_cast<ReadRequest *>(hotf_items()[0].data));
    pfil_wait_request(static_cast<ReadRequest *>(read22));
    const ResourceId second[] = {22, 23};
    hotf_set_list(second, 2);
    // The state is still HOTF_READING although the read is finished: it changes only when the item
    // is taken up, not when the bytes arrive.
    EXPECT_EQ(hotf_items()[0].state, HOTF_READING);
    EXPECT_EQ(hotf_items()[0].data, read22);
    EXPECT_FALSE(cached(f, 20));  // dropped ids lose their buffers, nothing else
    expect_load(22);
    expect_load(23);
}

// Id 30 stands before 31 in the queue, so loading 31 passes over it. Its bytes go into the cache
// rather than being lost, but with no lock, as nobody asked for them yet.
TEST_F(Hotf, LoadingAnotherIdEntersTheQueuedOneUnlocked) {
    const ResourceId ids[] = {30, 31};
    hotf_prefetch_ids(f, ids, 2);
    expect_load(31);
    EXPECT_TRUE(cached(f, 30));
    EXPECT_EQ(virt_lock_count(f, 30), 0);
}

TEST_F(Hotf, AResourceOverTheSizeLimitIsNeverReadAhead) {
    StarFile s{};
    VirtualFile *g = f;
    // The record is added through a separate StarFile, so the queue and the cache must both let go
    // of the file first. It is opened again afterwards to pick up the new record.
    hotf_forget_file(g);
    ASSERT_EQ(virt_dispose_file(g), 0);
    ASSERT_EQ(star_open(path("r.star"), &s), 0);
    std::vector<uint8_t> big = resource(fourcc("TILE"), 1000000, 9);
    int32_t n = -1;
    ASSERT_EQ(star_add_record_bytes(&s, &n, big.data(), static_cast<int32_t>(big.size())), 0);
    ASSERT_EQ(star_close(&s), 0);
    f = open("r.star");
    const ResourceId ids[] = {1, n, 2};
    hotf_prefetch_ids(f, ids, 3);
    EXPECT_EQ(states(), (std::vector<int32_t>{HOTF_READING, HOTF_TOO_BIG, HOTF_READING}));
    expect_load(1);
    MemHandle h = nullptr;
    // Too big only means not read ahead; a direct load still delivers the whole resource.
    ASSERT_EQ(hotf_load_resource(f, n, &h, tile_header_check), 0);
    EXPECT_EQ(bytes_of(h), big);
    EXPECT_EQ(virt_release_resource(f, n), 0);
    expect_load(2);
}

TEST_F(Hotf, AFailedReadIsReadAgainThroughTheFileLayer) {
    pfil_test_hold_reader(true);
    const ResourceId ids[] = {40};
    hotf_prefetch_ids(f, ids, 1);
    ASSERT_TRUE(pfil_test_wait_reader_held(5000));
    // The fault is armed while the reader stands at the gate, so the read-ahead meets it. It is
    // good for one failure, so the second read made by expect_load succeeds.
    host_fio_fail_next(1, HOST_FIO_FAULT_EIO, HOST_FIO_READS);
    pfil_test_hold_reader(false);
    expect_load(40);
    EXPECT_EQ(host_fio_faults_left(), 0);
}

// Beginning at 10 queues 64 items, and the first get cuts the window to 16. At 95 only records 95
// to 99 remain, which gives 5.
TEST_F(Hotf, SequencesReadWindowsOf64Then16) {
    hotf_begin_sequence(f, 10);
    EXPECT_EQ(hotf_item_count(), 64);
    EXPECT_EQ(hotf_items()[0].id, 10);
    MemHandle h = nullptr;
    hotf_get_sequential(10, &h, tile_header_check);
    EXPECT_EQ(bytes_of(h), resource(fourcc("TILE"), 2000, 10));
    EXPECT_EQ(hotf_item_count(), 16);
    EXPECT_EQ(virt_release_resource(f, 10), 0);
    hotf_touch_sequential(11, tile_header_check);
    EXPECT_TRUE(cached(f, 11));
    EXPECT_EQ(virt_lock_count(f, 11), 0);
    // Near the end the window is what is left.
    hotf_get_sequential(95, &h, tile_header_check);
    EXPECT_EQ(hotf_item_count(), 5);
    EXPECT_EQ(virt_release_resource(f, 95), 0);
    hotf_end_sequence();
    EXPECT_EQ(hotf_item_count(), 0);
}

TEST_F(Hotf, ASequencePastTheLastRecordStops) {
    // The fatal stop is turned into an exception so the test can see it. Ids run from 0 to 99, so
    // 100 is the first one past the end.
    host_fatal_throw(true);
    EXPECT_THROW(hotf_begin_sequence(f, 100), host_fatal_error);
    host_fatal_throw(false);
}

}  // namespace
