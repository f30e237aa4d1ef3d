// The timed read, with an injected reader and clock.
#include "support.h"

#include <cerrno>
#include <cstring>

using namespace spinrate_test;

namespace {

// A test file of a given size that is never really read: each read call
// hands out at most max_chunk bytes and moves the clock by a fixed step or,
// for a whole-file timing, in proportion to the bytes read after the first.
struct FakeDrive {
    int64_t size = 0;
    int64_t position = 0;
    int64_t max_chunk = INT64_MAX;
    int64_t now = 100000;
    int64_t ms_per_read = 0;
    int64_t whole_file_ms = -1;  // when set, the clock reaches start + this at the end of the file
    int64_t time_origin = 0;
    int interrupt_reads = 0;     // this many reads fail with EINTR first
    int64_t fail_at = -1;        // a read at this position fails with EIO
    int opens = 0, closes = 0, reads = 0;
    std::string opened;

    MeasureIo Io() { return MeasureIo{this, Now, Open, Read, Close}; }

    static int64_t Now(void *ctx) { return static_cast<FakeDrive *>(ctx)->now; }
    static int Open(void *ctx, const char *path) {
        auto *drive = static_cast<FakeDrive *>(ctx);
        drive->opens++;
        drive->opened = path;
        drive->time_origin = drive->now;
        return 0;
    }
    static ssize_t Read(void *ctx, void *buf, size_t count) {
        auto *drive = static_cast<FakeDrive *>(ctx);
        drive->reads++;
        if (drive->interrupt_reads > 0) {
            drive->interrupt_reads--;
            errno = EINTR;
            return -1;
        }
        if (drive->position == drive->fail_at) {
            errno = EIO;
            return -1;
        }
        auto n = std::min<int64_t>({static_cast<int64_t>(count), drive->size - drive->position,
                                      drive->max_chunk});
        std::memset(buf, 0x5A, static_cast<size_t>(n));
        drive->position += n;
        if (drive->whole_file_ms >= 0) {
            // Time runs with the counted bytes: byte 1 is read at no cost.
            int64_t counted = drive->position - 1;
            drive->now = drive->time_origin + counted * drive->whole_file_ms / (drive->size - 1);
        } else {
            drive->now += drive->ms_per_read;
        }
        return static_cast<ssize_t>(n);
    }
    static void Close(void *ctx) { static_cast<FakeDrive *>(ctx)->closes++; }
};

// Reads the options from args, then measures with the fake drive.
Outcome Measure(FakeDrive &drive, const std::vector<std::string> &args, int64_t *speed) {
    Outcome options = ParseAndReadOptions(args);
    if (options.ended) return options;
    return RunProgram([&] { *speed = MeasureReadSpeedWith(drive.Io()); });
}

class SpinrateMeasure : public ::testing::Test {
protected:
    void SetUp() override { MakeFile(test_file, kOneMegabyte); }
    ScratchDir dir;
    std::string test_file = dir / "t.dat";
};

TEST_F(SpinrateMeasure, WholeFileInOneSecondDoesNotCountTheFirstByte) {
    struct Case {
        int64_t size;
        int64_t expected;
    } cases[] = {
        {2048000, 1999},  // 2,047,999 bytes counted: 1999.99... KiB/s
        {2000000, 1953},  // 1,999,999 bytes: 1953.12... KiB/s
    };
    for (const Case &c : cases) {
        FakeDrive drive;
        drive.size = c.size;
        drive.whole_file_ms = 1000;
        int64_t speed = -1;
        Outcome outcome = Measure(drive, {"/TESTFILE=" + test_file}, &speed);
        ASSERT_FALSE(outcome.ended) << outcome.box;
        EXPECT_EQ(speed, c.expected);
        EXPECT_EQ(drive.position, c.size);  // read to its end
        EXPECT_EQ(drive.opened, test_file);
        EXPECT_EQ(drive.opens, 1);
        EXPECT_EQ(drive.closes, 1);
    }
}

TEST_F(SpinrateMeasure, MaxTimeZeroReadsExactlyOneBlock) {
    FakeDrive drive;
    drive.size = 10 * kOneMegabyte;
    drive.ms_per_read = 4;
    int64_t speed = -1;
    Outcome outcome = Measure(drive, {"/TESTFILE=" + test_file, "/MAXTIME=0"}, &speed);
    ASSERT_FALSE(outcome.ended) << outcome.box;
    EXPECT_EQ(drive.position, 1 + 2048);
    EXPECT_EQ(speed, 2048 * 1000 / (4 * 1024));  // one block in the 4 ms of its read
}

TEST_F(SpinrateMeasure, StopsAtTheDeadline) {
    FakeDrive drive;
    drive.size = int64_t{1} << 40;
    drive.ms_per_read = 10;
    int64_t speed = -1;
    Outcome outcome = Measure(drive, {"/TESTFILE=" + test_file, "/MAXTIME=2"}, &speed);
    ASSERT_FALSE(outcome.ended) << outcome.box;
    // Blocks are read until the clock, read after each full block, reaches
    // start + 2000 ms: the 200th block.
    EXPECT_EQ(drive.position, 1 + 200 * 2048);
    EXPECT_EQ(speed, 200);  // 400 KiB in 2 s
}

TEST_F(SpinrateMeasure, ShortReadsAreRefilled) {
    FakeDrive drive;
    drive.size = 1 + 10 * 2048 + 100;
    drive.max_chunk = 300;  // every read call is short
    drive.interrupt_reads = 2;
    drive.ms_per_read = 1;
    int64_t speed = -1;
    Outcome outcome = Measure(drive, {"/TESTFILE=" + test_file}, &speed);
    ASSERT_FALSE(outcome.ended) << outcome.box;
    EXPECT_EQ(drive.position, drive.size);  // not stopped by the first short read
    int64_t counted = drive.size - 1;
    int64_t elapsed = drive.reads - 2 - 1;  // clock moves on every read but the interrupted ones and byte 1
    EXPECT_EQ(speed, counted * 1000 / (elapsed * 1024));
}

TEST_F(SpinrateMeasure, ShortFileEndsAfterItsFirstBlock) {
    FakeDrive drive;
    drive.size = 2048;  // 2047 bytes after the first: one short block
    drive.ms_per_read = 1;
    int64_t speed = -1;
    Outcome outcome = Measure(drive, {"/TESTFILE=" + test_file}, &speed);
    ASSERT_FALSE(outcome.ended) << outcome.box;
    EXPECT_EQ(drive.position, 2048);
    EXPECT_EQ(drive.reads, 3);  // the first byte, the 2047 bytes, the end of the file
    EXPECT_EQ(speed, 2047 * 1000 / (2 * 1024));
}

TEST_F(SpinrateMeasure, MoreThanFourGigabytesAreCounted) {
    FakeDrive drive;
    drive.size = 5 * (int64_t{1} << 30);
    drive.whole_file_ms = 1000;
    int64_t speed = -1;
    Outcome outcome = Measure(drive, {"/TESTFILE=" + test_file}, &speed);
    ASSERT_FALSE(outcome.ended) << outcome.box;
    EXPECT_EQ(speed, (drive.size - 1) / 1024);  // 5,242,879 KiB/s, not a wrapped 32-bit count
}

TEST_F(SpinrateMeasure, NoTimePassedIsAnError) {
    std::string report = dir / "r.ini";
    for (bool hide : {false, true}) {
        FakeDrive drive;
        drive.size = 2 * kOneMegabyte;
        drive.ms_per_read = 0;
        int64_t speed = -1;
        std::vector<std::string> args{"/TESTFILE=" + test_file};
        if (hide) args.insert(args.end(), {"/REPORTFILE=" + report, "/HIDEERRORS"});
        Outcome outcome = Measure(drive, args, &speed);
        EXPECT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(drive.closes, 1);
        if (hide) {
            EXPECT_EQ(outcome.boxes, 0);
            EXPECT_EQ(ReadAll(report), "[Spinrate]\r\nCDError=Time sample too small.  Use larger file. / \r\n");
        } else {
            EXPECT_EQ(outcome.box, BoxText("Time sample too small.  Use larger file.\n\r"));
        }
    }
}

TEST_F(SpinrateMeasure, ReadFailureEndsWithABox) {
    FakeDrive drive;
    drive.size = 4 * kOneMegabyte;
    drive.ms_per_read = 1;
    drive.fail_at = 1 + 3 * 2048;
    int64_t speed = -1;
    Outcome outcome = Measure(drive, {"/TESTFILE=" + test_file}, &speed);
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.box, BoxText(std::string("Error reading test file: ") + std::strerror(EIO) + "\n\r" + test_file));
    EXPECT_EQ(drive.closes, 1);
    EXPECT_EQ(speed, -1);
}

TEST_F(SpinrateMeasure, RealReadOfAFile) {
    // The real reader on a real file: everything after the first byte is read.
    MakeFile(test_file, 3 * kOneMegabyte);
    ASSERT_FALSE(ParseAndReadOptions({"/TESTFILE=" + test_file}).ended);
    int64_t speed = -1;
    Outcome outcome = RunProgram([&] { speed = MeasureReadSpeed(); });
    if (outcome.ended) {
        // A fast machine may read 3 MB of page cache within one millisecond.
        EXPECT_EQ(outcome.box, BoxText("Time sample too small.  Use larger file.\n\r"));
    } else {
        EXPECT_GT(speed, 0);
    }
}

}  // namespace
