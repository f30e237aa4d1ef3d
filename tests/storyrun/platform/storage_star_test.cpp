// Star files: the format byte for byte, placement and reuse, the checks made
// when a file is opened, and a long model-based churn with and without
// failing transfers.
#include <map>
#include <random>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/star.h"
#include "storage_fixture.h"

namespace {

// Common ground for the star tests: one open file, helpers to add and read back records whose
// contents follow from a length and a seed, and a cleanup that copes with a test that stopped
// halfway.
class Star : public StorageTest {
  protected:
    StarFile s{};

    void TearDown() override {
        // A non-null index marks a file that is still open, as after a failed ASSERT. It is closed
        // without a flush, before the base fixture takes its turn.
        if (s.index) star_close_unflushed(&s);
        StorageTest::TearDown();
    }

    // An ASSERT that fails in here leaves only this helper; the calling test goes on.
    void create_open(const std::string &name, int32_t capacity = 0) {
        ASSERT_EQ(star_create(path(name), capacity, fourcc("TEST"), fourcc("SLRN")), 0);
        ASSERT_EQ(star_open(path(name), &s), 0);
    }
    // The contents are pattern(n, seed), so a test can rebuild them from the same two numbers and
    // need not keep them. The result is the record number the file chose.
    int32_t add(size_t n, uint32_t seed) {
        std::vector<uint8_t> d = pattern(n, seed);
        int32_t number = -1;
        EXPECT_EQ(star_add_record_bytes(&s, &number, d.data(), static_cast<int32_t>(n)), 0);
        return number;
    }
    int32_t offset(int32_t n) {
        int32_t o = -1;
        EXPECT_EQ(star_record_offset(&s, n, &o), 0);
        return o;
    }
    // Returns a copy and frees the handle. An empty vector stands both for a record of no bytes
    // and for a failed read; pass r to tell them apart.
    std::vector<uint8_t> get(int32_t n, ResultCode *r = nullptr) {
        MemHandle h = nullptr;
        ResultCode rc = star_read_record(&s, n, &h);
        if (r) *r = rc;
        if (rc) return {};
        const uint8_t *p = static_cast<const uint8_t *>(mem_lock_handle(h));
        // The handle's size is the length of the data, without the record's 8-byte header or the
        // padding to a whole unit.
        std::vector<uint8_t> v(p, p + mem_handle_size(h));
        mem_unlock_handle(h);
        mem_dispose_handle(h);
        return v;
    }
    void expect_sound() {
        char why[128];
        EXPECT_EQ(star_check(&s, why), 0) << why;
    }
};

TEST_F(Star, NewFileCapacityRoundsUpTo128) {
    const struct {
        // The size follows from the capacity: 1024 header bytes and 4 for each index entry, so
        // 1024 + 128 x 4 = 1536 and 1024 + 256 x 4 = 2048.
        int32_t asked, capacity, size;
    } cases[] = {{0, 128, 1536}, {1, 128, 1536}, {128, 128, 1536}, {129, 256, 2048}};
    for (const auto &c : cases) {
        // The same name is created on each turn without a delete, so creating must also work over
        // an existing file.
        ASSERT_EQ(star_create(path("cap.star"), c.asked, fourcc("TEST"), fourcc("SLRN")), 0);
        std::vector<uint8_t> bytes = read_file(native("cap.star"));
        ASSERT_EQ(bytes.size(), static_cast<size_t>(c.size)) << c.asked;
        EXPECT_EQ(le_load_i32(&bytes[16]), c.capacity);
        EXPECT_EQ(le_load_i32(&bytes[4]), c.size);
    }
}

TEST_F(Star, GoldenBytesOfANewFileAndItsFirstRecord) {
    create_open("gold.star");
    EXPECT_EQ(add(56, 1), 0);
    ASSERT_EQ(star_close(&s), 0);
    std::vector<uint8_t> b = read_file(native("gold.star"));
    // 1536 bytes of header and index, then one 64-byte unit: 8 bytes of record header and 56 of
    // data.
    ASSERT_EQ(b.size(), 1600u);
    // Little-endian fields in order: version 0x10000, file size 0x640 = 1600, free bytes, extent
    // count, capacity 128, record count 1, free slot count, first free slot. The two
    // four-character codes follow, and read backwards because they are stored as 32-bit numbers.
    const uint8_t head[] = {0x00, 0x00, 0x01, 0x00,  0x40, 0x06, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
                            0x80, 0, 0, 0,  1, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0,
                            'T', 'S', 'E', 'T',  'N', 'R', 'L', 'S'};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + sizeof head), std::vector<uint8_t>(head, head + sizeof head));
    // The rest of the header, with the extent table from 512, must be zero and not leftover
    // memory, or the file would differ from run to run.
    for (size_t i = sizeof head; i < 1024; ++i) ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(le_load_i32(&b[1024]), 1536);  // index entry 0
    for (size_t i = 1028; i < 1536; ++i) ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(le_load_i32(&b[1536]), 0);   // record number
    EXPECT_EQ(le_load_i32(&b[1540]), 56);  // data length
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1544, b.end()), pattern(56, 1));
}

TEST_F(Star, RecordSpaceIsWholeUnits) {
    create_open("units.star");
    add(56, 1);
    add(57, 2);
    add(0, 3);
    int32_t space = 0;
    ASSERT_EQ(star_record_space(&s, 0, &space), 0);
    EXPECT_EQ(space, 64);
    ASSERT_EQ(star_record_space(&s, 1, &space), 0);
    EXPECT_EQ(space, 128);
    ASSERT_EQ(star_record_space(&s, 2, &space), 0);
    EXPECT_EQ(space, 64);
    // With the 8-byte header the records need 64, 65 and 8 bytes, which round up to 64, 128 and
    // 64: 256 in all. A record without data still takes a unit.
    EXPECT_EQ(s.header.file_size, 1536 + 256);
    EXPECT_EQ(get(1), pattern(57, 2));
    EXPECT_TRUE(get(2).empty());
    expect_sound();
}

TEST_F(Star, DeletedNumbersAreReusedLastFreedFirst) {
    create_open("reuse.star");
    for (int i = 0; i < 6; ++i) add(40, i);
    ASSERT_EQ(star_delete_record(&s, 3), 0);
    EXPECT_EQ(add(40, 10), 3);
    ASSERT_EQ(star_delete_record(&s, 3), 0);
    ASSERT_EQ(star_delete_record(&s, 5), 0);
    // Slot 5 was freed after slot 3, so it comes back first; once both are used again, the next
    // add takes the new number 6.
    EXPECT_EQ(add(40, 11), 5);
    EXPECT_EQ(add(40, 12), 3);
    EXPECT_EQ(add(40, 13), 6);
    ResultCode r = 0;
    EXPECT_EQ(get(5), pattern(40, 11));
    get(99, &r);
    // Only numbers 0 to 6 exist, so 99 must be refused by its range before the index is read.
    EXPECT_EQ(r, ERR_NO_RECORD);
    expect_sound();
}

TEST_F(Star, RewriteWritesTheNewCopyBeforeFreeingTheOld) {
    create_open("rewrite.star");
    for (int i = 0; i < 5; ++i) add(56, i);  // 1536, 1600, 1664, 1728, 1792
    ASSERT_EQ(star_delete_record(&s, 1), 0);
    ASSERT_EQ(star_delete_record(&s, 3), 0);
    // Same length: in place.
    std::vector<uint8_t> same = pattern(56, 20);
    // The two holes of 64 bytes would each fit this record, yet an equal length does not move it.
    ASSERT_EQ(star_write_record_bytes(&s, 2, same.data(), 56), 0);
    EXPECT_EQ(offset(2), 1664);
    // Longer: the holes around the record are too small while it still holds
    // its space, so the new copy goes to the end; then its old space joins
    // both holes.
    std::vector<uint8_t> longer = pattern(100, 21);
    ASSERT_EQ(star_write_record_bytes(&s, 2, longer.data(), 100), 0);
    // 100 bytes need 108 with the header, so 128 in whole units, and 1856 is the end of the five
    // records: 1536 + 5 x 64.
    EXPECT_EQ(offset(2), 1856);
    ASSERT_EQ(s.header.extent_count, 1);
    // The hole at 1600, the old place at 1664 and the hole at 1728 touch each other and must
    // become one extent of 3 x 64 = 192 bytes, not three entries in the table.
    EXPECT_EQ(s.header.extents[0].offset, 1600u);
    EXPECT_EQ(s.header.extents[0].size, 192u);
    EXPECT_EQ(s.header.file_size, 1984);
    // Shorter again: best fit takes the front of the hole.
    ASSERT_EQ(star_write_record_bytes(&s, 2, same.data(), 56), 0);
    EXPECT_EQ(offset(2), 1600);
    EXPECT_EQ(get(2), same);
    expect_sound();
    ASSERT_EQ(star_close(&s), 0);
    ASSERT_EQ(star_open(path("rewrite.star"), &s), 0);
    // Reading again after a close shows that the moves reached the index on disk and not just the
    // one in memory.
    EXPECT_EQ(get(2), same);
    expect_sound();
    ASSERT_EQ(star_close(&s), 0);
}

TEST_F(Star, SixtyFourExtentsMergeTheClosestPairFirst) {
    create_open("merge.star", 256);  // records from 2048, 64 bytes apart
    for (int i = 0; i < 140; ++i) add(56, i);
    // Free every other record from 1: 64 separate holes of 64 bytes.
    for (int i = 1; i < 129; i += 2) ASSERT_EQ(star_delete_record(&s, i), 0);
    // The table is now full, so a change that may free more space has to make room in it first.
    ASSERT_EQ(s.header.extent_count, 64);
    // Shrinking record 134 (among live neighbours) moves it. First the two closest extents merge (all
    // gaps are equal: the first pair, 2112 and 2240), sliding record 2 down
    // over the first; then the new copy takes the first 64-byte hole and
    // the old space becomes a hole of its own.
    std::vector<uint8_t> d = pattern(40, 99);
    // The new length still takes 64 bytes, but it is not the old length, so the record is written
    // anew and not in place.
    ASSERT_EQ(star_write_record_bytes(&s, 134, d.data(), 40), 0);
    // Record 2 lay at 2048 + 2 x 64 = 2176 and moved down by the 64 bytes of record 1's hole.
    EXPECT_EQ(offset(2), 2112);
    EXPECT_EQ(s.header.extents[0].offset, 2176u);
    EXPECT_EQ(s.header.extents[0].size, 128u);
    // The merged hole at 2176 has 128 bytes. The best fit for 64 is the next hole, which record 5
    // left at 2048 + 5 x 64 = 2368.
    EXPECT_EQ(offset(134), 2368);
    // 64 extents, one less by the merge, one less by the hole that was filled, one more for record
    // 134's old place.
    EXPECT_EQ(s.header.extent_count, 63);
    EXPECT_EQ(get(134), d);
    expect_sound();
    for (int i = 0; i < 140; i += 2)
        if (i != 134) { ASSERT_EQ(get(i), pattern(56, i)) << i; }
    ASSERT_EQ(star_close(&s), 0);
    ASSERT_EQ(star_open(path("merge.star"), &s), 0);
    expect_sound();
    ASSERT_EQ(star_close(&s), 0);
}

// A record larger than the hole it slides over overlaps its own old place.
// Whichever transfer of the merge fails, and however (nothing moved, or
// half the bytes), the file must still check and hold every record.
TEST_F(Star, AMergeThatFailsHalfwayThroughABigRecordLosesNothing) {
    // The big record takes 70016 bytes with header and rounding and a filler 72064, so the holes
    // around the big record are the closest pair. It slides down by just 64 bytes, and its move
    // needs more than one chunk.
    const int32_t big = 70000, filler = 72000;  // more than the 64 KB move chunk
    const struct {
        HostFioFault fault;
        const char *what;
    } faults[] = {{HOST_FIO_FAULT_EIO, "EIO"}, {HOST_FIO_FAULT_SHORT, "short"}};
    for (const auto &f : faults) {
        bool reached_success = false;
        // Each turn rebuilds the file and lets one more transfer pass before the fault, until a
        // write ends without meeting it. By then each transfer of the operation has failed once.
        // The bound of 40 only keeps the loop from running forever.
        for (int skip = 0; skip < 40 && !reached_success; ++skip) {
            SCOPED_TRACE(std::string(f.what) + " after " + std::to_string(skip) + " transfers");
            // Record 0, then 64 small records to free with the big one and
            // the fillers between them: the closest pair of holes has the
            // big record between it.
            create_open("slide.star", 256);
            // What each record must hold, by its number; the holes are not in it.
            std::map<int32_t, std::vector<uint8_t>> kept;
            std::vector<int32_t> holes;
            kept[add(56, 0)] = pattern(56, 0);
            for (int i = 0; i < 64; ++i) {
                // A small record goes before each big one, so that deleting the small ones leaves
                // holes that do not touch.
                holes.push_back(add(56, 1000 + i));
                int32_t len = i == 0 ? big : filler;
                kept[add(static_cast<size_t>(len), 2000 + i)] = pattern(static_cast<size_t>(len), 2000 + i);
            }
            for (int32_t n : holes) ASSERT_EQ(star_delete_record(&s, n), 0);
            ASSERT_EQ(s.header.extent_count, STAR_MAX_EXTENTS);

            host_fio_fail_after(skip, 1, f.fault, HOST_FIO_BOTH);
            // The failed transfer raises a box, and this scripted Abort answers it.
            host_box_script_push(HOST_ANSWER_ABORT);
            std::vector<uint8_t> zero = pattern(56, 7);
            // The length is unchanged, so the write itself stays in place; what moves data here is
            // the merge that a full table calls for first.
            ResultCode r = star_write_record_bytes(&s, 0, zero.data(), 56);
            // Must be read before the next line, which disarms the fault and so resets the count.
            bool fault_met = host_fio_faults_left() == 0;
            host_fio_fail_next(0, HOST_FIO_FAULT_EIO, HOST_FIO_BOTH);
            host_box_script_clear();
            if (fault_met) {
                EXPECT_NE(r, 0);
            } else {
                ASSERT_EQ(r, 0);
                // Nothing but the merge touched the table, so 64 holes have become 63.
                EXPECT_EQ(s.header.extent_count, STAR_MAX_EXTENTS - 1);
                kept[0] = zero;
                reached_success = true;
            }
            expect_sound();
            // After a fault record 0 is left out, because its own write is the call that failed;
            // this test demands only that the other records are untouched.
            for (const auto &[n, data] : kept)
                if (n != 0 || !fault_met) { ASSERT_EQ(get(n), data) << "record " << n; }
            ASSERT_EQ(star_close(&s), 0);
            ASSERT_EQ(star_open(path("slide.star"), &s), 0);
            expect_sound();
            for (const auto &[n, data] : kept)
                if (n != 0 || !fault_met) { ASSERT_EQ(get(n), data) << "record " << n << " after reopening"; }
            ASSERT_EQ(star_close(&s), 0);
            ASSERT_EQ(star_delete_file(path("slide.star")), 0);
        }
        // If the loop ran out first, some later transfer was never tried and the test would prove
        // less than it claims.
        EXPECT_TRUE(reached_success) << f.what;
    }
}

TEST_F(Star, The129thRecordGrowsTheIndexOverTheRecordsBehindIt) {
    create_open("grow.star");
    for (int i = 0; i < 128; ++i) add(56, i);
    EXPECT_EQ(s.header.capacity, 128);
    // The index grows from 512 to 1024 bytes and ends at 2048, so the records at 1536 to 1984 must
    // first be copied elsewhere and their entries changed.
    EXPECT_EQ(add(56, 128), 128);
    EXPECT_EQ(s.header.capacity, 256);
    // The eight records that lay in the 512 bytes behind the index moved.
    for (int i = 0; i < 8; ++i) EXPECT_GE(offset(i), 2048) << i;
    for (int i = 0; i <= 128; ++i) ASSERT_EQ(get(i), pattern(56, i)) << i;
    expect_sound();
    ASSERT_EQ(star_close(&s), 0);
    ASSERT_EQ(star_open(path("grow.star"), &s), 0);
    EXPECT_EQ(s.header.capacity, 256);
    for (int i = 0; i <= 128; ++i) ASSERT_EQ(get(i), pattern(56, i)) << i;
    ASSERT_EQ(star_close(&s), 0);
}

TEST_F(Star, GrowingTakesAFreeExtentBehindTheIndex) {
    create_open("grow2.star");
    for (int i = 0; i < 128; ++i) add(56, i);
    // Eight neighbouring units become free, 512 bytes from 1536 on, which is just the space a
    // further 128 index entries take.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(star_delete_record(&s, i), 0);
    int32_t size_before = s.header.file_size;
    // Eight free slots: no growth yet.
    for (int i = 0; i < 8; ++i) add(300, 50 + i);
    EXPECT_EQ(s.header.capacity, 128);
    // All 128 slots are in use again, so this add must enlarge the index before it can store its
    // record.
    add(10, 77);
    EXPECT_EQ(s.header.capacity, 256);
    EXPECT_GT(s.header.file_size, size_before);
    expect_sound();
    ASSERT_EQ(star_close(&s), 0);
}

TEST_F(Star, ReplaceKeepsTheOldCopyUntilTheNewOneIsComplete) {
    create_open("save.star");
    add(100, 1);
    ASSERT_EQ(star_close(&s), 0);
    std::vector<uint8_t> old_bytes = read_file(native("save.star"));
    StarFile n{};
    // The path differs from the existing file in case only and must still find it.
    ASSERT_EQ(star_begin_replace(path("SAVE.STAR"), 0, fourcc("SAVE"), fourcc("SLRN"), &n), 0);
    std::vector<uint8_t> d = pattern(500, 7);
    int32_t number = -1;
    ASSERT_EQ(star_add_record_bytes(&n, &number, d.data(), 500), 0);
    EXPECT_EQ(read_file(native("save.star")), old_bytes);  // untouched so far
    ASSERT_EQ(star_commit_replace(&n, path("SAVE.STAR")), 0);
    // The commit leaves the new file open, so it still has to be closed.
    ASSERT_EQ(star_close(&n), 0);
    // The existing file of another case was replaced; no second file appeared.
    EXPECT_FALSE(std::filesystem::exists(native("SAVE.STAR")));
    EXPECT_FALSE(std::filesystem::exists(native("save.star~new")));
    ASSERT_EQ(star_open(path("save.star"), &s), 0);
    EXPECT_EQ(s.header.type, fourcc("SAVE"));
    EXPECT_EQ(get(0), d);
    ASSERT_EQ(star_close(&s), 0);
}

TEST_F(Star, AbandonedReplaceLeavesTheOldFile) {
    create_open("keep.star");
    add(10, 1);
    ASSERT_EQ(star_close(&s), 0);
    std::vector<uint8_t> old_bytes = read_file(native("keep.star"));
    StarFile n{};
    ASSERT_EQ(star_begin_replace(path("keep.star"), 0, fourcc("SAVE"), 0, &n), 0);
    // Takes the place of both commit and close.
    star_abandon_replace(&n);
    EXPECT_EQ(read_file(native("keep.star")), old_bytes);
    EXPECT_FALSE(std::filesystem::exists(native("keep.star~new")));
}

// ---- files that are not sound ----

struct Patch {
    // Counted from the start of the file, so 1024 + 4 k is index entry k, and 512, 516 and 520 are
    // the first extent's offset, its size and the second extent's offset.
    size_t offset;
    // Stored as an unsigned 32-bit number; negative fields are given in two's complement, so
    // 0xFFFFFF80 is -128.
    uint32_t value;
};

struct CorruptCase {
    const char *what;
    std::vector<Patch> patches;
    // Applied after the patches, by cutting or extending the bytes.
    long resize;  // new length, or -1
    ResultCode code;
};

TEST_F(Star, CorruptFilesAreRefusedWithTheirCode) {
    // A sound file: records 0..5 of 56 bytes at 1536 + 64 k, record 2 and 4
    // deleted (free slots 4 -> 2, extents {1664, 64} and {1792, 64}).
    create_open("base.star");
    for (int i = 0; i < 6; ++i) add(56, i);
    ASSERT_EQ(star_delete_record(&s, 2), 0);
    ASSERT_EQ(star_delete_record(&s, 4), 0);
    ASSERT_EQ(star_close(&s), 0);
    const std::vector<uint8_t> base = read_file(native("base.star"));
    ASSERT_EQ(base.size(), 1920u);
    ASSERT_EQ(le_load_i32(&base[12]), 2);

    // Trouble with the file length, capacity or record count answers ERR_BAD_STAR_SIZE; extents,
    // free slots and index entries answer ERR_NO_RECORD. Some rows patch a second field to keep
    // the free total right: an extent of 128 bytes at 1664 runs over record 3 at 1728, and with
    // 128 + 64 = 192 stored at 8 the overlap is the only thing wrong.
    const std::vector<CorruptCase> cases = {
        {"version", {{0, 0x20000}}, -1, ERR_BAD_VERSION},
        {"empty file", {}, 0, ERR_BAD_STAR_SIZE},
        {"three bytes", {}, 3, ERR_BAD_STAR_SIZE},
        {"shorter than a header", {}, 1000, ERR_BAD_STAR_SIZE},
        {"header size differs", {{4, 1984}}, -1, ERR_BAD_STAR_SIZE},
        {"cut file", {}, 1856, ERR_BAD_STAR_SIZE},
        {"capacity 0", {{16, 0}}, -1, ERR_BAD_STAR_SIZE},
        {"capacity not a multiple of 128", {{16, 100}}, -1, ERR_BAD_STAR_SIZE},
        {"capacity past the file", {{16, 0x40000000}}, -1, ERR_BAD_STAR_SIZE},
        {"negative capacity", {{16, 0xFFFFFF80}}, -1, ERR_BAD_STAR_SIZE},
        {"count above capacity", {{20, 129}}, -1, ERR_BAD_STAR_SIZE},
        {"negative count", {{20, 0xFFFFFFFF}}, -1, ERR_BAD_STAR_SIZE},
        {"65 extents", {{12, 65}}, -1, ERR_NO_RECORD},
        {"extents unsorted", {{512, 1792}, {520, 1664}}, -1, ERR_NO_RECORD},
        {"extent overlaps a record", {{516, 128}, {8, 192}}, -1, ERR_NO_RECORD},
        {"extent size zero", {{516, 0}, {8, 64}}, -1, ERR_NO_RECORD},
        {"extent past the end", {{520, 1920}}, -1, ERR_NO_RECORD},
        {"free bytes disagree", {{8, 64}}, -1, ERR_NO_RECORD},
        {"free slot count above entries", {{24, 7}}, -1, ERR_NO_RECORD},
        {"free chain loops", {{1024 + 4 * 4, 4}}, -1, ERR_NO_RECORD},
        {"free chain leaves the entries", {{1024 + 4 * 4, 77}}, -1, ERR_NO_RECORD},
        {"first free slot out of range", {{28, 0x7FFFFFFF}}, -1, ERR_NO_RECORD},
        {"entry not a multiple of 64", {{1024, 1537}}, -1, ERR_NO_RECORD},
        {"entry inside the index", {{1024, 1024}}, -1, ERR_NO_RECORD},
        {"entry past the end", {{1024, 1920}}, -1, ERR_NO_RECORD},
        {"entries overlap", {{1024 + 4, 1536}}, -1, ERR_NO_RECORD},
        {"negative entry", {{1024, 0xFFFFFFC0}}, -1, ERR_NO_RECORD},
    };
    for (const CorruptCase &c : cases) {
        // Each case starts from a fresh copy, so patches do not add up.
        std::vector<uint8_t> bytes = base;
        for (const Patch &p : c.patches) le_store_u32(&bytes[p.offset], p.value);
        if (c.resize >= 0) bytes.resize(static_cast<size_t>(c.resize));
        write_file(native("bad.star"), bytes);
        StarFile bad{};
        ResultCode r = star_open(path("bad.star"), &bad);
        EXPECT_EQ(r, c.code) << c.what;
        // A file that opened against expectation is closed again, or the delete below would fail
        // as well and blur the message.
        if (r == 0) star_close(&bad);
        // The file is closed again: it can be deleted.
        EXPECT_EQ(star_delete_file(path("bad.star")), 0) << c.what;
    }
}

TEST_F(Star, RecordHeadersThatDisagreeAreRefusedOnUse) {
    create_open("rec.star");
    for (int i = 0; i < 3; ++i) add(56, i);
    ASSERT_EQ(star_close(&s), 0);
    const std::vector<uint8_t> base = read_file(native("rec.star"));
    // Record 1 starts at 1536 + 64 = 1600, with its number there and its length at 1604. A length
    // of 57 needs 65 bytes with the header and has 64; 0x7FFFFFF0 passes the 32-bit limit once the
    // header and rounding are added.
    const struct {
        const char *what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"stored number differs", 1600, 2},
        {"length too long for its space", 1604, 57},
        {"length far too long", 1604, 0x7FFFFFF0},
        {"negative length", 1604, 0xFFFFFFFF},
    };
    for (const auto &c : cases) {
        std::vector<uint8_t> bytes = base;
        le_store_u32(&bytes[c.offset], c.value);
        write_file(native("rec.star"), bytes);
        // Opening looks at the header and index and does not read the records' own headers, so
        // these files open and the trouble shows on use.
        ASSERT_EQ(star_open(path("rec.star"), &s), 0) << c.what;
        ResultCode r = 0;
        get(1, &r);
        EXPECT_EQ(r, ERR_NO_RECORD) << c.what;
        std::vector<uint8_t> d = pattern(90, 1);
        EXPECT_EQ(star_write_record_bytes(&s, 1, d.data(), 90), ERR_NO_RECORD) << c.what;
        // Rewriting and deleting must refuse as well, since either would free space on the word of
        // a header that disagrees with the index.
        EXPECT_EQ(star_delete_record(&s, 1), ERR_NO_RECORD) << c.what;
        char why[128];
        EXPECT_EQ(star_check(&s, why), ERR_NO_RECORD) << c.what;
        // The damage stays with its record: a neighbour is still readable.
        EXPECT_EQ(get(2), pattern(56, 2)) << c.what;
        star_close_unflushed(&s);
    }
}

// ---- churn against a model ----

class StarChurn : public Star {
  protected:
    // What the file must hold, by record number. It changes only after a call has succeeded.
    std::map<int32_t, std::vector<uint8_t>> model;
    std::mt19937 rng;
    bool reached_merge = false;
    int max_records = 0;

    // Five in a hundred lengths run up to 19999 bytes, ten in a hundred are 0, and the rest stay
    // below 700.
    size_t random_length() {
        uint32_t k = rng() % 100;
        if (k < 5) return rng() % 20000;
        if (k < 15) return 0;
        return rng() % 700;
    }
    // The model must not be empty, since the remainder would divide by zero; step adds a record in
    // that case and does not come here.
    int32_t random_live() {
        auto it = model.begin();
        std::advance(it, static_cast<long>(rng() % model.size()));
        return it->first;
    }
    void verify_all() {
        for (const auto &[n, data] : model) ASSERT_EQ(get(n), data) << "record " << n;
    }
    void reopen() {
        ASSERT_EQ(star_close(&s), 0);
        ASSERT_EQ(star_open(path("churn.star"), &s), 0);
    }
    // Shares in a hundred. They add up to 92, which leaves 92 to 96 for a flush and 97 to 99 for a
    // close and reopen. Whoever changes one share should keep the sum at 97 or below.
    int add_share = 45, put_share = 25, delete_share = 22;

    // One random step; with fail set, its writes fail (the box answers
    // Abort) and the model keeps what the failed call must not change.
    void step(bool fail) {
        if (fail) {
            // One write fails, with an I/O error or a full disk. The steps may also meet no write
            // at all, which is checked further down.
            host_fio_fail_next(1, rng() % 2 ? HOST_FIO_FAULT_EIO : HOST_FIO_FAULT_NOSPACE, HOST_FIO_WRITES);
            host_box_script_push(HOST_ANSWER_ABORT);
        }
        uint32_t op = rng() % 100;
        ResultCode r = 0;
        if (op < static_cast<uint32_t>(add_share) || model.empty()) {
            std::vector<uint8_t> d = pattern(random_length(), rng());
            int32_t n = -1;
            r = star_add_record_bytes(&s, &n, d.data(), static_cast<int32_t>(d.size()));
            if (!r) {
                // A number handed out for a new record must not belong to a live one.
                ASSERT_EQ(model.count(n), 0u);
                model[n] = d;
            }
        } else if (op < static_cast<uint32_t>(add_share + put_share)) {
            int32_t n = random_live();
            // One time in four the new data has the old length, which takes the in-place path that
            // random lengths would rarely hit.
            std::vector<uint8_t> d =
                rng() % 4 ? pattern(random_length(), rng()) : pattern(model[n].size(), rng());
            r = star_write_record_bytes(&s, n, d.data(), static_cast<int32_t>(d.size()));
            if (!r) model[n] = d;
        } else if (op < static_cast<uint32_t>(add_share + put_share + delete_share)) {
            int32_t n = random_live();
            r = star_delete_record(&s, n);
            if (!r) model.erase(n);
        } else if (op < 97) {
            r = star_flush(&s);
        } else {
            // When the close fails, s is not opened again, yet star_check below still runs on it:
            // a failed close must leave the file open and usable.
            r = star_close(&s);
            if (!r) { ASSERT_EQ(star_open(path("churn.star"), &s), 0); }
        }
        if (fail) {
            // The fault was met (and the call reports it) or no write happened.
            EXPECT_TRUE(r == ERR_FILE || host_fio_faults_left() == 1) << "result " << r;
            // A step that wrote nothing leaves the fault armed and the answer queued; both must
            // go, or the check below or a later step would meet them.
            host_fio_fail_next(0, HOST_FIO_FAULT_EIO, HOST_FIO_BOTH);
            host_box_script_clear();
        } else {
            ASSERT_EQ(r, 0);
        }
        // Seeing the table full is taken as the sign that merging is about to be needed.
        if (s.header.extent_count == STAR_MAX_EXTENTS) reached_merge = true;
        max_records = std::max(max_records, static_cast<int>(model.size()));
        char why[128];
        // This ASSERT leaves only step, so the loops that call it ask HasFatalFailure themselves.
        ASSERT_EQ(star_check(&s, why), 0) << why;
    }
};

TEST_F(StarChurn, RandomChangesMatchAMapAndTheFileStaysSound) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        model.clear();
        rng.seed(seed);
        create_open("churn.star");
        // Grow first so that the index passes 128 entries and many holes form.
        for (int i = 0; i < 2500; ++i) {
            // A phase of mostly deletes scatters holes past the 64 extents.
            bool scatter = i >= 800 && i < 1300;
            // Both sets of shares add up to 92 with the rewrites, so only the balance of adds and
            // deletes shifts, not the rate of flushes and reopens.
            add_share = scatter ? 15 : 45;
            delete_share = scatter ? 52 : 22;
            // In the first 400 turns two out of three are plain adds, which lets the record count
            // climb quickly.
            if (i < 400 && rng() % 3) {
                std::vector<uint8_t> d = pattern(rng() % 200, i);
                int32_t n = -1;
                ASSERT_EQ(star_add_record_bytes(&s, &n, d.data(), static_cast<int32_t>(d.size())), 0);
                model[n] = d;
                continue;
            }
            step(false);
            if (HasFatalFailure()) return;
            if (i % 500 == 0) verify_all();
        }
        verify_all();
        reopen();
        verify_all();
        // These two confirm that the run really filled the extent table and outgrew the first 128
        // index entries; without them a change in the random steps could quietly stop testing
        // both.
        EXPECT_TRUE(reached_merge) << "seed " << seed;
        EXPECT_GT(max_records, 128) << "seed " << seed;
        ASSERT_EQ(star_close(&s), 0);
        ASSERT_EQ(star_delete_file(path("churn.star")), 0);
    }
}

TEST_F(StarChurn, FailedWritesLoseNothingThatWasWritten) {
    for (uint32_t seed : {11u, 12u}) {
        model.clear();
        rng.seed(seed);
        create_open("churn.star");
        // 300 records without faults take the index past 256 entries, so the failures that follow
        // hit a file that has already grown twice.
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> d = pattern(rng() % 300, i);
            int32_t n = -1;
            ASSERT_EQ(star_add_record_bytes(&s, &n, d.data(), static_cast<int32_t>(d.size())), 0);
            model[n] = d;
        }
        for (int i = 0; i < 1500; ++i) {
            // About one step in five has a write fail; the others run normally between them and
            // show that the file is still usable.
            step(rng() % 5 == 0);
            if (HasFatalFailure()) return;
            if (i % 300 == 0) verify_all();
        }
        // Whatever failed, a flush and a reopen give back every record whose
        // write succeeded.
        reopen();
        verify_all();
        char why[128];
        EXPECT_EQ(star_check(&s, why), 0) << why;
        ASSERT_EQ(star_close(&s), 0);
        ASSERT_EQ(star_delete_file(path("churn.star")), 0);
    }
}

}  // namespace

namespace {

// A write that fails (its box answered Abort) leaves the file on disk whole
// at once, even if the program then ends without another flush (a fatal
// stop closes nothing): header, index and extents on disk describe the
// file, and every record holds its data from before the failed write.
TEST_F(Star, AFailedWriteLeavesTheFileOnDiskWholeWithoutAnotherFlush) {
    const struct {
        HostFioFault fault;
        const char *what;
    } faults[] = {{HOST_FIO_FAULT_EIO, "EIO"}, {HOST_FIO_FAULT_NOSPACE, "ENOSPC"}, {HOST_FIO_FAULT_SHORT, "short"}};
    const struct {
        const char *what;
        int32_t length;  // new length of record 1 (56 keeps it in place), or -1: add a record
    } changes[] = {{"same length, in place", 56}, {"longer, to the end", 5000}, {"added", -1}};
    for (const auto &f : faults) {
        for (const auto &c : changes) {
            SCOPED_TRACE(std::string(f.what) + ", " + c.what);
            create_open("w.star");
            for (int i = 0; i < 4; ++i) add(56, i);
            // Puts the four records on disk first, so the fault armed next can only meet a write
            // made by the change under test.
            ASSERT_EQ(star_flush(&s), 0);
            host_fio_fail_next(1, f.fault, HOST_FIO_WRITES);
            host_box_script_push(HOST_ANSWER_ABORT);
            std::vector<uint8_t> d = pattern(c.length < 0 ? 300 : static_cast<size_t>(c.length), 99);
            int32_t n = -1;
            ResultCode r = c.length < 0 ? star_add_record_bytes(&s, &n, d.data(), static_cast<int32_t>(d.size()))
                                        : star_write_record_bytes(&s, 1, d.data(), c.length);
            EXPECT_EQ(r, ERR_FILE);
            // Shows that the error came from the armed fault and that the change did try to write.
            EXPECT_EQ(host_fio_faults_left(), 0);
            host_fio_fail_next(0, HOST_FIO_FAULT_EIO, HOST_FIO_BOTH);
            // The program ends here: no flush, no close.
            star_close_unflushed(&s);
            ASSERT_EQ(star_open(path("w.star"), &s), 0);
            expect_sound();
            // An add that failed must not leave an entry behind.
            EXPECT_EQ(s.header.count, 4);
            // Record 1 is compared with its old data too, so an in-place write that got out only
            // part of its bytes must not leave a mix of old and new on disk.
            for (int i = 0; i < 4; ++i) EXPECT_EQ(get(i), pattern(56, i)) << "record " << i;
            ASSERT_EQ(star_close(&s), 0);
            ASSERT_EQ(star_delete_file(path("w.star")), 0);
        }
    }
}

}  // namespace
