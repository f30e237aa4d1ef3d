// The resource cache and the resource-kind checks.
#include "host/fatal.h"
#include "host/log.h"
#include "platform/err.h"
#include "storage_cache.h"

namespace {

class Virt : public CacheTest {};

TEST_F(Virt, LockCountsAndTheirErrors) {
    make_file("a.star", 3, 100);
    VirtualFile *f = open("a.star");
    MemHandle h1 = nullptr, h2 = nullptr;
    ASSERT_EQ(virt_get_resource(f, 1, &h1, tile_header_check), 0);
    // A second fetch hands out the same handle and only raises the lock count, so each fetch needs
    // its own release.
    ASSERT_EQ(virt_get_resource(f, 1, &h2, tile_header_check), 0);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(bytes_of(h1), resource(fourcc("TILE"), 100, 1));
    EXPECT_EQ(virt_lock_count(f, 1), 2);
    EXPECT_EQ(virt_release_resource(f, 1), 0);
    EXPECT_EQ(virt_lock_count(f, 1), 1);
    EXPECT_EQ(virt_release_resource(f, 1), 0);
    // Resource 1 is still cached but no longer locked, which is a use count error. Resource 2
    // below was never fetched, so its release fails with a cache error instead.
    EXPECT_EQ(virt_release_resource(f, 1), ERR_PACK_USE_COUNT);
    EXPECT_EQ(virt_lock_count(f, 1), 0);
    EXPECT_EQ(virt_get_cached_resource(f, 2, &h1, tile_header_check), ERR_LOGIC);
    EXPECT_EQ(virt_release_resource(f, 2), ERR_VIRTUAL_CACHE);
    // A change can be marked only while the resource is locked, so callers mark first and release
    // afterwards.
    EXPECT_EQ(virt_mark_changed(f, 1), ERR_PACK_USE_COUNT);
    EXPECT_EQ(virt_get_resource(f, 1, &h1, nullptr), ERR_LOGIC);
    EXPECT_EQ(virt_get_resource(f, 9, &h1, tile_header_check), ERR_NO_RECORD);
    // A refused resource stays cached and locked once.
    EXPECT_EQ(virt_get_resource(f, 0, &h1, rsrc_check_flat), ERR_BAD_FILE_TYPE);
    EXPECT_EQ(virt_lock_count(f, 0), 1);
    // The caller of a refused fetch still owes a release. This call pays it and throws the entry
    // out as well.
    EXPECT_EQ(virt_release_and_drop(f, 0), 0);
    EXPECT_FALSE(cached(f, 0));
}

// Both files share one budget and one order of use. Each record takes 3000 data bytes plus an 8
// byte header, so three fit in 10000 (9024) and a fourth (12032) pushes one out.
TEST_F(Virt, PurgeFreesTheLeastRecentAcrossFiles) {
    make_file("a.star", 4, 3000);
    make_file("b.star", 4, 3000);
    VirtualFile *a = open("a.star");
    VirtualFile *b = open("b.star");
    virt_set_budget(10000);
    get_release(a, 0);
    get_release(b, 0);
    get_release(a, 1);
    EXPECT_TRUE(cached(a, 0));
    get_release(b, 1);  // 4 x 3008 bytes pass the budget: the oldest goes
    EXPECT_FALSE(cached(a, 0));
    EXPECT_TRUE(cached(b, 0));
    EXPECT_LE(virt_unlocked_total(), 10000);
    // The order from oldest is now a1, b1, b0, so fetching a2 drops a1, although b0 was first read
    // before it.
    get_release(b, 0);  // touched: now the newest
    get_release(a, 2);
    EXPECT_FALSE(cached(a, 1));
    EXPECT_TRUE(cached(b, 0));
    EXPECT_TRUE(cached(b, 1));
    EXPECT_TRUE(cached(a, 2));
    // Locked resources are never purged.
    MemHandle h = nullptr;
    // This one stays locked while two more fetches push the unlocked total past the budget again.
    ASSERT_EQ(virt_get_resource(a, 3, &h, tile_header_check), 0);
    get_release(b, 2);
    get_release(b, 3);
    EXPECT_TRUE(cached(a, 3));
    EXPECT_EQ(virt_release_resource(a, 3), 0);
}

// The cache may grow past 1024 entries for one file while it is in use; the flush brings it back.
// The records were fetched in order, so the 6 surplus ones are the oldest, 0 to 5.
TEST_F(Virt, FlushTrimsAFileToItsNominalCapacity) {
    make_file("many.star", 1030, 0);
    VirtualFile *f = open("many.star");
    for (int i = 0; i < 1030; ++i) get_release(f, i);
    EXPECT_EQ(virt_cached_count(f), 1030);
    ASSERT_EQ(virt_flush_all(), 0);
    EXPECT_EQ(virt_cached_count(f), 1024);
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(cached(f, i)) << i;
    EXPECT_TRUE(cached(f, 6));
    EXPECT_TRUE(cached(f, 1029));
}

TEST_F(Virt, TheFifthCloseDisposesTheOldestAndReopeningReusesTheCache) {
    VirtualFile *files[5];
    for (int i = 0; i < 5; ++i) {
        make_file("f" + std::to_string(i) + ".star", 2, 10);
        files[i] = open("f" + std::to_string(i) + ".star");
        get_release(files[i], 1);
    }
    // Taken before the close, to compare with the id after reopening.
    int32_t id3 = files[3]->id;
    // A close only parks the file with its cache, and four files can be parked at once. The fifth
    // close pushes out f0, so files[0] is not used after this loop.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(virt_close_file(files[i]), 0);
    EXPECT_FALSE(virt_is_recently_closed(path("f0.star")));
    // The parked files are matched by path without regard to case.
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(virt_is_recently_closed(path("F" + std::to_string(i) + ".STAR")));
    EXPECT_EQ(virt_close_file(files[4]), ERR_LOGIC);
    VirtualFile *f = nullptr;
    EXPECT_FALSE(virt_find_file(id3, &f));  // closed files are not found
    // Reopening gives back the parked object itself, with its old id and its cached resources, and
    // makes it findable by id again.
    ASSERT_EQ(virt_open_file(path("F3.Star"), &f), 0);
    EXPECT_EQ(f, files[3]);
    EXPECT_EQ(f->id, id3);
    EXPECT_TRUE(cached(f, 1));
    EXPECT_TRUE(virt_find_file(id3, &f));
    MemHandle h = nullptr;
    // Being parked is not being open: files[4] keeps its cache but refuses fetches until it is
    // opened again.
    EXPECT_EQ(virt_get_resource(files[4], 0, &h, tile_header_check), ERR_LOGIC);  // closed
}

TEST_F(Virt, DisposeWithALockOrARefusingHookChangesNothing) {
    make_file("d.star", 2, 10);
    VirtualFile *f = open("d.star");
    MemHandle h = nullptr;
    ASSERT_EQ(virt_get_resource(f, 0, &h, tile_header_check), 0);
    // The refusal comes before anything is torn down, so the file and the lock in h stay valid and
    // the release below works.
    EXPECT_EQ(virt_dispose_file(f), ERR_PACK_USE_COUNT);
    EXPECT_EQ(virt_release_resource(f, 0), 0);  // still usable
    // Static because the hook is a plain function pointer: a lambda that captured a local could
    // not be converted to one.
    static int calls = 0;
    virt_set_close_hook([](VirtualFile *) -> int16_t { return ++calls == 1 ? 55 : 0; });
    // A nonzero answer from the hook stops the disposal and is returned to the caller as it is;
    // the cached resource survives. The next attempt asks the hook again, gets 0 and goes through.
    EXPECT_EQ(virt_dispose_file(f), 55);
    EXPECT_TRUE(cached(f, 0));
    EXPECT_EQ(virt_dispose_file(f), 0);
    EXPECT_EQ(calls, 2);
    VirtualFile *first = nullptr;
    // Disposal, once it succeeds, takes the file off the list of open files, which is now empty.
    virt_get_first_file(&first);
    EXPECT_EQ(first, nullptr);
}

TEST_F(Virt, SavingOverARecentlyClosedFileGivesTheNewFile) {
    make_file("save.star", 2, 10);
    VirtualFile *old_file = open("save.star");
    // Leaves the old record 0 in the cache, so that a stale copy would be there to be served by
    // mistake.
    get_release(old_file, 0);
    ASSERT_EQ(virt_close_file(old_file), 0);
    // A new save game replaces the file: the stale cache goes first.
    ASSERT_EQ(star_create(path("SAVE.star"), 0, fourcc("SAVE"), 0), 0);
    EXPECT_FALSE(virt_is_recently_closed(path("save.star")));
    StarFile s{};
    ASSERT_EQ(star_open(path("save.star"), &s), 0);
    // Differs from the old record 0 in both length and seed, so the comparison at the end can tell
    // new data from old.
    std::vector<uint8_t> d = resource(fourcc("TILE"), 77, 500);
    int32_t n = -1;
    ASSERT_EQ(star_add_record_bytes(&s, &n, d.data(), static_cast<int32_t>(d.size())), 0);
    ASSERT_EQ(star_close(&s), 0);
    VirtualFile *f = open("save.star");
    MemHandle h = nullptr;
    ASSERT_EQ(virt_get_resource(f, 0, &h, tile_header_check), 0);
    EXPECT_EQ(bytes_of(h), d);
    EXPECT_EQ(virt_release_resource(f, 0), 0);
}

TEST_F(Virt, AFileChangedBehindTheCacheIsOpenedAfresh) {
    make_file("ext.star", 2, 10);
    VirtualFile *f = open("ext.star");
    get_release(f, 0);
    int32_t id = f->id;
    ASSERT_EQ(virt_close_file(f), 0);
    // Another program writes the file (appending a byte changes its size).
    std::vector<uint8_t> bytes = read_file(native("ext.star"));
    write_file(native("ext.star.new"), bytes);
    // The bytes are the same as before; replacing the file by a rename is what makes the parked
    // cache unusable. The path alone is therefore not enough to reuse it.
    std::filesystem::rename(native("ext.star.new"), native("ext.star"));  // a new inode
    VirtualFile *g = open("ext.star");
    ASSERT_NE(g, nullptr);
    // A new id shows that a new file object was made and the parked one was not revived.
    EXPECT_NE(g->id, id);
    EXPECT_FALSE(cached(g, 0));
}

int g_modes[4];
int g_mode_count = 0;
// Notes the mode of each call and leaves the answer to tile_header_check. Only four modes are
// stored, but the count goes on, so surplus calls still show up in it.
int16_t recording_check(MemHandle h, int16_t mode) {
    if (g_mode_count < 4) g_modes[g_mode_count] = mode;
    ++g_mode_count;
    return tile_header_check(h, mode);
}

TEST_F(Virt, ChangedResourcesAreWrittenBackWithTheCheckAroundIt) {
    make_file("w.star", 2, 10);
    VirtualFile *f = open("w.star");
    MemHandle h = nullptr;
    ASSERT_EQ(virt_get_resource(f, 1, &h, recording_check), 0);
    std::vector<uint8_t> d = resource(fourcc("TILE"), 200, 77);
    // Resized before it is locked, so that the pointer from the lock covers the new size: 18 bytes
    // grow to 208.
    mem_resize_handle(h, static_cast<int32_t>(d.size()));
    std::memcpy(mem_lock_handle(h), d.data(), d.size());
    mem_unlock_handle(h);
    ASSERT_EQ(virt_mark_changed(f, 1), 0);
    ASSERT_EQ(virt_release_resource(f, 1), 0);
    // Forgets the calls made up to here, so that only those of the flush are counted.
    g_mode_count = 0;
    // The flush is given no check of its own: it uses the one passed when the resource was
    // fetched, first with mode 0 and then with mode 1.
    ASSERT_EQ(virt_flush_all(), 0);
    ASSERT_EQ(g_mode_count, 2);
    EXPECT_EQ(g_modes[0], 0);
    EXPECT_EQ(g_modes[1], 1);
    // Disposed and not just closed: reopening a parked file would find the data in the cache and
    // prove nothing about the disk.
    ASSERT_EQ(virt_dispose_file(f), 0);
    f = open("w.star");
    ASSERT_EQ(virt_get_resource(f, 1, &h, tile_header_check), 0);
    EXPECT_EQ(bytes_of(h), d);
    ASSERT_EQ(virt_release_resource(f, 1), 0);
}

TEST_F(Virt, AReadOnlyFileIgnoresChanges) {
    make_file("ro.star", 1, 10);
    chmod(native("ro.star").c_str(), 0444);
    VirtualFile *f = open("ro.star");
    ASSERT_EQ(f->read_only, 1);
    MemHandle h = nullptr;
    ASSERT_EQ(virt_get_resource(f, 0, &h, tile_header_check), 0);
    // Skips the 8 byte header, so the resource still passes its check and only its 10 data bytes
    // change.
    std::memset(static_cast<uint8_t *>(mem_lock_handle(h)) + 8, 0, 10);
    mem_unlock_handle(h);
    // Marking succeeds even here, so callers need not ask whether the file is read only. The
    // change lives in the cache only and is gone after the disposal.
    ASSERT_EQ(virt_mark_changed(f, 0), 0);
    ASSERT_EQ(virt_release_resource(f, 0), 0);
    ASSERT_EQ(virt_flush_all(), 0);  // nothing is written: no box
    ASSERT_EQ(virt_dispose_file(f), 0);
    chmod(native("ro.star").c_str(), 0644);
    f = open("ro.star");
    ASSERT_EQ(virt_get_resource(f, 0, &h, tile_header_check), 0);
    EXPECT_EQ(bytes_of(h), resource(fourcc("TILE"), 10, 0));
    ASSERT_EQ(virt_release_resource(f, 0), 0);
}

TEST_F(Virt, PurgeAllKeepsAChangeItCouldNotWrite) {
    make_file("p.star", 2, 10);
    VirtualFile *f = open("p.star");
    MemHandle h = nullptr;
    ASSERT_EQ(virt_get_resource(f, 0, &h, tile_header_check), 0);
    mem_resize_handle(h, 300);
    // 292 data bytes and the 8 byte header make up the 300 bytes of the resized handle.
    std::vector<uint8_t> d = resource(fourcc("TILE"), 292, 3);
    std::memcpy(mem_lock_handle(h), d.data(), d.size());
    mem_unlock_handle(h);
    ASSERT_EQ(virt_mark_changed(f, 0), 0);
    ASSERT_EQ(virt_release_resource(f, 0), 0);
    get_release(f, 1);
    // One write fails for lack of space and the scripted user answers Abort. The fault is used up
    // by that, so the second purge below can write the change and drop it.
    host_fio_fail_next(1, HOST_FIO_FAULT_NOSPACE, HOST_FIO_WRITES);
    host_box_script_push(HOST_ANSWER_ABORT);
    EXPECT_EQ(virt_purge_all(), ERR_FILE);
    EXPECT_TRUE(cached(f, 0));   // the change survives
    EXPECT_FALSE(cached(f, 1));  // the unchanged one went
    EXPECT_EQ(virt_purge_all(), 0);
    EXPECT_FALSE(cached(f, 0));
    // No longer cached, so this fetch shows what the second purge wrote to disk.
    ASSERT_EQ(virt_get_resource(f, 0, &h, tile_header_check), 0);
    EXPECT_EQ(bytes_of(h), d);
    ASSERT_EQ(virt_release_resource(f, 0), 0);
}

// Whichever transfer of the last close fails, and however (nothing
// written, a full disk, half the bytes), the file opens again, checks, and
// holds for every record either its old or its new data; the user is told
// with one box and the close reports the failure.
TEST_F(Virt, AFailedCloseKeepsTheFileWholeWithItsLastGoodRecords) {
    const struct {
        HostFioFault fault;
        const char *what;
    } faults[] = {{HOST_FIO_FAULT_EIO, "EIO"}, {HOST_FIO_FAULT_NOSPACE, "ENOSPC"}, {HOST_FIO_FAULT_SHORT, "short"}};
    const uint32_t tile = fourcc("TILE");
    for (const auto &fl : faults) {
        bool reached_success = false;
        // Each round lets one more write through before the fault. When skip exceeds the number of
        // writes the close makes, the fault is never met and the loop ends; 80 is only a bound
        // against running on, and the check after the loop shows that it was not the bound that
        // ended it.
        for (int skip = 0; skip < 80 && !reached_success; ++skip) {
            SCOPED_TRACE(std::string(fl.what) + " after " + std::to_string(skip) + " writes");
            make_file("w.star", 5, 100);
            std::vector<std::vector<uint8_t>> before, after;
            for (int i = 0; i < 5; ++i) before.push_back(resource(tile, 100, static_cast<uint32_t>(i)));
            // Same length (in place), longer (moves to the end), shorter
            // (moves into a hole), unchanged, and one more longer.
            after = {resource(tile, 100, 50), resource(tile, 3000, 51), resource(tile, 10, 52), before[3],
                     resource(tile, 5000, 54)};
            VirtualFile *f = open("w.star");
            for (int i = 0; i < 5; ++i) {
                if (i == 3) continue;
                MemHandle h = nullptr;
                ASSERT_EQ(virt_get_resource(f, i, &h, tile_header_check), 0);
                mem_resize_handle(h, static_cast<int32_t>(after[i].size()));
                std::memcpy(mem_lock_handle(h), after[i].data(), after[i].size());
                mem_unlock_handle(h);
                ASSERT_EQ(virt_mark_changed(f, i), 0);
                ASSERT_EQ(virt_release_resource(f, i), 0);
            }
            get_release(f, 3);
            // The fault is armed only after this close, so skip counts the writes of
            // virt_close_all_files alone.
            ASSERT_EQ(virt_close_file(f), 0);

            host_log_clear();
            host_fio_fail_after(skip, 1, fl.fault, HOST_FIO_WRITES);
            host_box_script_push(HOST_ANSWER_ABORT);
            ResultCode r = virt_close_all_files();
            // Must be read before the next call, which disarms a fault that was not met and would
            // make every round look as if it had been. Disarming also keeps the fault out of the
            // checks below.
            const bool fault_met = host_fio_faults_left() == 0;
            host_fio_fail_next(0, HOST_FIO_FAULT_EIO, HOST_FIO_BOTH);
            size_t boxes = 0;
            for (size_t i = 0; i < host_log_count(); ++i) {
                char line[512];
                host_log_entry(i, line, sizeof line);
                if (std::string(line).find("Disk Write Error") != std::string::npos) ++boxes;
            }
            if (fault_met) {
                // Told once. A close that failed only at the header, whose
                // quiet second attempt wrote it, saved everything.
                EXPECT_TRUE(r == ERR_FILE || r == 0) << r;
                EXPECT_EQ(boxes, 1u);
            } else {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(boxes, 0u);
                // The Abort was not asked for in this round. Left in place, it would answer a box
                // in the rounds of the next fault.
                host_box_script_clear();
                reached_success = true;
            }

            // The file on disk: whole, and every record old or new.
            StarFile s{};
            // Read through the star calls and not through the cache, so that the records come from
            // the disk.
            ASSERT_EQ(star_open(path("w.star"), &s), 0);
            char why[128];
            EXPECT_EQ(star_check(&s, why), 0) << why;
            EXPECT_EQ(s.file.logical_size, s.header.file_size);
            for (int i = 0; i < 5; ++i) {
                MemHandle h = nullptr;
                ASSERT_EQ(star_read_record(&s, i, &h), 0) << "record " << i;
                std::vector<uint8_t> got = bytes_of(h);
                mem_dispose_handle(h);
                // A mix of old and new bytes, as from a half-written record, matches neither.
                EXPECT_TRUE(got == before[i] || got == after[i]) << "record " << i << " is neither old nor new";
                if (r == 0) { EXPECT_EQ(got, after[i]) << "record " << i << " lost by a close that reported success"; }
            }
            ASSERT_EQ(star_close(&s), 0);
            // Each round starts from a freshly made file, so damage from one fault cannot carry
            // over into the next.
            ASSERT_EQ(star_delete_file(path("w.star")), 0);
        }
        EXPECT_TRUE(reached_success) << fl.what;
    }
}

TEST_F(Virt, ReservingMemoryPurgesAndReportsWhatFits) {
    make_file("r.star", 10, 60000);
    VirtualFile *f = open("r.star");
    virt_set_budget(100000000);
    static MemZone zone;
    // Ten records of 60008 bytes take 600080 of the zone's 1000000, which leaves less than 400000
    // free, under the 409600 tested below.
    mem_init_zone(&zone, 1000000);  // current from here on
    for (int i = 0; i < 10; ++i) get_release(f, i);
    EXPECT_LT(mem_get_free_bytes(), 409600);
    int16_t fits = 0;
    // Below the floor of free bytes: the cache gives back what it holds.
    ASSERT_EQ(virt_reserve_memory(500000, &fits), 0);
    EXPECT_EQ(fits, 1);
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(cached(f, i)) << i;
    // More than the zone can ever hold: nothing left to purge, no fit.
    ASSERT_EQ(virt_reserve_memory(2000000, &fits), 0);
    EXPECT_EQ(fits, 0);
    MemHandle h = nullptr;
    // Starting the zone anew wipes what was in it, which works here because the purge left no
    // cached records behind. A record of 60008 bytes cannot fit in 30000.
    mem_init_zone(&zone, 30000);
    EXPECT_EQ(virt_get_resource(f, 0, &h, tile_header_check), ERR_MEMORY);
    // The small zone must not stay current for the tests that follow.
    mem_set_application_zone();
}

TEST_F(Virt, AddAndDeleteResources) {
    make_file("ad.star", 1, 10);
    VirtualFile *f = open("ad.star");
    MemHandle bad = handle_of(resource(fourcc("FLAT"), 5, 1));
    ResourceId id = -1;
    // The check refuses the resource before it is added, and the handle stays with the caller, who
    // disposes of it.
    EXPECT_EQ(virt_add_resource(f, &id, bad, tile_header_check), ERR_BAD_FILE_TYPE);
    mem_dispose_handle(bad);
    std::vector<uint8_t> d = resource(fourcc("TILE"), 40, 9);
    ASSERT_EQ(virt_add_resource(f, &id, handle_of(d), tile_header_check), 0);
    EXPECT_EQ(id, 1);
    // Adding writes to the file without filling the cache, so the fetch below reads the record
    // back from disk.
    EXPECT_FALSE(cached(f, 1));
    MemHandle h = nullptr;
    ASSERT_EQ(virt_get_resource(f, 1, &h, tile_header_check), 0);
    EXPECT_EQ(bytes_of(h), d);
    EXPECT_EQ(virt_delete_resource(f, 1), ERR_PACK_USE_COUNT);
    ASSERT_EQ(virt_release_resource(f, 1), 0);
    // Once unlocked the record can go, and its cached copy goes with it; otherwise the last fetch
    // could still be served from the cache.
    EXPECT_EQ(virt_delete_resource(f, 1), 0);
    EXPECT_FALSE(cached(f, 1));
    EXPECT_EQ(virt_get_resource(f, 1, &h, tile_header_check), ERR_NO_RECORD);
}

// A fetch reads header and data in one pass; the header is still checked
// against the index before anything is kept, and a transfer that falls
// short is repeated by the read that asks the user.
TEST_F(Virt, AOnePassReadStillChecksTheHeaderAndKeepsNothingBad) {
    make_file("one.star", 3, 100);
    StarFile s{};
    ASSERT_EQ(star_open(path("one.star"), &s), 0);
    // The file offset of record 1, where its number is stored, with its length 4 bytes further on.
    // The cases below overwrite these two fields and leave the index as it was.
    const int32_t at = s.index[1];
    ASSERT_EQ(star_close(&s), 0);
    std::vector<uint8_t> good = read_file(native("one.star"));
    const struct {
        const char *what;
        // The true values are 1 and 108. In units of 64 bytes, 108 takes two, 200 takes four and
        // 44 takes one, so both false lengths disagree with the space the record has.
        int32_t number, length;  // the header written at record 1's place
    } cases[] = {
        {"another record's number", 2, 108},
        {"a length of another space", 1, 200},
        {"a length one unit shorter", 1, 108 - 64},
        {"a negative length", 1, -1},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bad = good;
        le_store_i32(bad.data() + at, c.number);
        le_store_i32(bad.data() + at + 4, c.length);
        write_file(native("one.star"), bad);
        VirtualFile *f = open("one.star");
        // Measured after the open, so that the comparison covers the failed fetch alone: any
        // handle it made must have been given back.
        const int32_t free_before = mem_get_free_bytes(), blocks_before = mem_get_current_zone()->block_count;
        MemHandle h = nullptr;
        EXPECT_EQ(virt_get_resource(f, 1, &h, tile_header_check), ERR_NO_RECORD) << c.what;
        EXPECT_EQ(h, nullptr) << c.what;
        EXPECT_FALSE(cached(f, 1)) << c.what;
        EXPECT_EQ(mem_get_free_bytes(), free_before) << c.what;
        EXPECT_EQ(mem_get_current_zone()->block_count, blocks_before) << c.what;
        get_release(f, 2);  // the file's other records still read
        // Disposed so that the next case reads the rewritten file and not a parked cache.
        ASSERT_EQ(virt_dispose_file(f), 0);
    }
    write_file(native("one.star"), good);
    VirtualFile *f = open("one.star");
    MemHandle h = nullptr;
    // The one-pass read fails; the read that follows it succeeds.
    host_fio_fail_next(1, HOST_FIO_FAULT_SHORT, HOST_FIO_READS);
    ASSERT_EQ(virt_get_resource(f, 0, &h, tile_header_check), 0);
    EXPECT_EQ(bytes_of(h), resource(fourcc("TILE"), 100, 0));
    // The handle holds exactly the resource, 8 bytes of header and 100 of data, with nothing left
    // over from the wider read.
    EXPECT_EQ(mem_handle_size(h), 108);
    ASSERT_EQ(virt_release_resource(f, 0), 0);
    // Every read fails: the user is asked, and Abort leaves nothing cached.
    host_fio_fail_next(2, HOST_FIO_FAULT_EIO, HOST_FIO_READS);
    host_box_script_push(HOST_ANSWER_ABORT);
    EXPECT_EQ(virt_get_resource(f, 1, &h, tile_header_check), ERR_FILE);
    EXPECT_FALSE(cached(f, 1));
    host_fio_fail_next(0, HOST_FIO_FAULT_EIO, HOST_FIO_BOTH);
    get_release(f, 1);
}

// A file cut short behind the cache's back: the record's header still
// reads, its data do not; the user is asked and nothing is kept.
TEST_F(Virt, ARecordCutShortAsksAndKeepsNothing) {
    make_file("cut.star", 2, 3000);
    VirtualFile *f = open("cut.star");
    std::vector<uint8_t> bytes = read_file(native("cut.star"));
    // Cut after the open, so the index in memory still describes the full file. Record 1 holds
    // 3008 bytes, so losing 2000 hits its data but not its header.
    ASSERT_EQ(truncate(native("cut.star").c_str(), static_cast<off_t>(bytes.size() - 2000)), 0);
    host_box_script_push(HOST_ANSWER_ABORT);
    MemHandle h = nullptr;
    EXPECT_EQ(virt_get_resource(f, 1, &h, tile_header_check), ERR_FILE);
    EXPECT_FALSE(cached(f, 1));
    // Record 0 lies before the cut and still reads, so the failure has not spoiled the open file.
    get_release(f, 0);
}

// The tag is judged before the version: a FLAT record with a wrong version, given to the STAG
// check, is reported as a wrong type and not as a wrong version.
TEST(ResourceKinds, ChecksAnswerByTagThenVersion) {
    // There is no fixture here, so the zones must be set up before handle_of can allocate.
    mem_init_zones();
    const struct {
        std::vector<uint8_t> data;
        int16_t (*check)(MemHandle, int16_t);
        int16_t answer;
    } cases[] = {
        {resource(fourcc("FLAT"), 4, 1), rsrc_check_stag, ERR_BAD_FILE_TYPE},
        {resource(fourcc("STAG"), 4, 1, 0x40000), rsrc_check_stag, ERR_BAD_VERSION},
        {resource(fourcc("FLAT"), 4, 1, 0x40000), rsrc_check_stag, ERR_BAD_FILE_TYPE},
        {resource(fourcc("ROAD"), 0, 1), rsrc_check_road, 0},
        // Stage, set and slide-movie records also have their structure
        // checked: a bare header holds no flat, no quad count, no view
        // count, no frame.
        {resource(fourcc("STAG"), 0, 1), rsrc_check_stag, ERR_BAD_FILE_TYPE},
        {resource(fourcc("BLI3"), 0, 1), rsrc_check_bli3, ERR_BAD_FILE_TYPE},
        {resource(fourcc("SCEN"), 9, 1), rsrc_check_scen, ERR_BAD_FILE_TYPE},
        {resource(fourcc("MHED"), 9, 1), rsrc_check_mhed, ERR_BAD_FILE_TYPE},
        // A pose also has its structure checked: 9 bytes hold no frames.
        {resource(fourcc("POSE"), 9, 1), rsrc_check_pose, ERR_BAD_FILE_TYPE},
        {{0, 0, 5, 0, 'G', 'A', 'T'}, rsrc_check_stag, ERR_BAD_FILE_TYPE},  // shorter than a header
        {{}, rsrc_check_boot, ERR_BAD_FILE_TYPE},
        {{1, 2}, rsrc_accept_any, 0},
    };
    for (const auto &c : cases) {
        MemHandle h = handle_of(c.data);
        // Both modes must give the same answer, so a bad resource is refused whichever mode the
        // check is called with.
        EXPECT_EQ(c.check(h, 0), c.answer);
        EXPECT_EQ(c.check(h, 1), c.answer);
        mem_dispose_handle(h);
    }
    // A null handle is answered like a wrong type, so this call needs no test for null before it.
    EXPECT_EQ(rsrc_check_kind(nullptr, fourcc("STAG")), ERR_BAD_FILE_TYPE);
}

}  // namespace
