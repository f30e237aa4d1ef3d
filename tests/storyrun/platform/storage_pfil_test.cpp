// The file layer: sharing, read-only files, the Abort/Retry/Ignore box,
// folders, free space, the disc wait and the read queue.
#include <fcntl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/bytes.h"
#include "host/clock.h"
#include "host/log.h"
#include "platform/err.h"
#include "platform/pfil.h"
#include "platform/pfil_box.h"
#include "storage_fixture.h"

namespace {

class Pfil : public StorageTest {
  protected:
    // Returns the newest log entry, or an empty string when the log is empty. Boxes are answered
    // from the script, so their title, buttons and error code are checked through the log.
    std::string last_box() {
        char line[4096] = "";
        size_t n = host_log_count();
        if (n) host_log_entry(n - 1, line, sizeof line);
        return line;
    }
};

// The position moves with each transfer: 1000 after the write, 100 after the seek, then 150 after
// reading 50 bytes, which must be bytes 100 to 149 of the pattern.
TEST_F(Pfil, WriteSeekReadAndSizes) {
    PfilFile f;
    ASSERT_EQ(pfil_create(path("a.bin"), &f), 0);
    std::vector<uint8_t> d = pattern(1000, 1);
    ASSERT_EQ(pfil_write(&f, d.data(), 1000), 0);
    int32_t size = 0;
    pfil_get_size(&f, &size);
    EXPECT_EQ(size, 1000);
    EXPECT_EQ(f.position, 1000);
    pfil_seek(&f, 100);
    uint8_t buf[50];
    ASSERT_EQ(pfil_read(&f, buf, 50), 0);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 50), std::vector<uint8_t>(d.begin() + 100, d.begin() + 150));
    EXPECT_EQ(f.position, 150);
    ASSERT_EQ(pfil_flush(&f), 0);
    ASSERT_EQ(pfil_close(&f), 0);
    EXPECT_EQ(read_file(native("a.bin")), d);
}

TEST_F(Pfil, NamesAreMatchedWithoutRegardToCase) {
    write_file(native("game.save"), {1, 2, 3});
    PfilFile f;
    ASSERT_EQ(pfil_create(path("Game.SAVE"), &f), 0);  // acts on the existing file
    uint8_t b = 9;
    ASSERT_EQ(pfil_write(&f, &b, 1), 0);
    ASSERT_EQ(pfil_close(&f), 0);
    // One byte is left of the three, so creating over an existing file empties it, while the file
    // keeps the spelling it had on disk.
    EXPECT_EQ(read_file(native("game.save")), std::vector<uint8_t>{9});
    EXPECT_FALSE(std::filesystem::exists(native("Game.SAVE")));
    ASSERT_EQ(pfil_open(path("GAME.save"), &f), 0);
    ASSERT_EQ(pfil_close(&f), 0);
    ASSERT_EQ(pfil_delete(path("GAME.SAVE")), 0);
    EXPECT_FALSE(std::filesystem::exists(native("game.save")));
    EXPECT_EQ(pfil_open(path("game.save"), &f), ERR_FILE);
    EXPECT_EQ(pfil_delete(path("game.save")), ERR_FILE);
}

// A file opened for writing shuts out every other open, create and delete, even from the same
// process. Read-only opens shut out a delete but not each other, and the delete works once both
// are closed.
TEST_F(Pfil, AHeldFileIsInUse) {
    write_file(native("held.star"), {1, 2, 3});
    PfilFile f, g;
    ASSERT_EQ(pfil_open(path("held.star"), &f), 0);
    ASSERT_TRUE(f.writable);
    int16_t in_use = 0, read_only = 1;
    ASSERT_EQ(pfil_get_status(path("held.star"), &in_use, &read_only), 0);
    // The status query reports the file as in use without failing, and being held does not make it
    // read-only.
    EXPECT_EQ(in_use, 1);
    EXPECT_EQ(read_only, 0);
    EXPECT_EQ(pfil_open(path("held.star"), &g), ERR_FILE);
    EXPECT_EQ(pfil_open_read_only(path("held.star"), &g), ERR_FILE);
    EXPECT_EQ(pfil_create(path("held.star"), &g), ERR_FILE);
    EXPECT_EQ(pfil_delete(path("held.star")), ERR_FILE);
    ASSERT_EQ(pfil_close(&f), 0);
    // Readers share.
    ASSERT_EQ(pfil_open_read_only(path("held.star"), &f), 0);
    ASSERT_EQ(pfil_open_read_only(path("held.star"), &g), 0);
    EXPECT_EQ(pfil_delete(path("held.star")), ERR_FILE);
    ASSERT_EQ(pfil_close(&f), 0);
    ASSERT_EQ(pfil_close(&g), 0);
    ASSERT_EQ(pfil_get_status(path("held.star"), &in_use, &read_only), 0);
    EXPECT_EQ(in_use, 0);
    EXPECT_EQ(pfil_delete(path("held.star")), 0);
}

TEST_F(Pfil, AFileHeldByAnotherProcessIsInUse) {
    write_file(native("other.star"), {1, 2, 3});
    int ready[2], finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    std::string p = native("other.star");
    // fork copies only the calling thread. A lock that another thread held at that moment would
    // stay held in the child for good, so the child must keep away from the heap, the log and the
    // test framework. The path was made into a string before the fork for the same reason.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls here: open the file read-write with an exclusive
        // lock as the engine would, say so, and hold it until told.
        int fd = open(p.c_str(), O_RDWR);
        // Zeroed start and length make the lock cover the whole file, and an open file description
        // lock requires the process id field to be 0.
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        char ok = (fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        char c;
        (void)!read(finish[0], &c, 1);
        // _exit leaves without running exit handlers or flushing buffers copied from the parent,
        // which would otherwise be done twice.
        _exit(0);
    }
    char ok = 0;
    // Blocks until the child has reported its lock; without this the checks below could run before
    // the file is held.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    int16_t in_use = 0, read_only = 0;
    EXPECT_EQ(pfil_get_status(path("other.star"), &in_use, &read_only), 0);
    EXPECT_EQ(in_use, 1);
    PfilFile f;
    EXPECT_EQ(pfil_open(path("other.star"), &f), ERR_FILE);
    EXPECT_EQ(pfil_open_read_only(path("other.star"), &f), ERR_FILE);
    EXPECT_EQ(pfil_delete(path("other.star")), ERR_FILE);
    EXPECT_EQ(pfil_create(path("other.star"), &f), ERR_FILE);
    char c = 'x';
    ASSERT_EQ(write(finish[1], &c, 1), 1);
    int status = 0;
    // The child's lock ends when its descriptor is closed at exit, so the parent waits for that
    // before expecting the file to be free.
    waitpid(child, &status, 0);
    EXPECT_EQ(pfil_get_status(path("other.star"), &in_use, &read_only), 0);
    EXPECT_EQ(in_use, 0);
    // The refused create must not have emptied the file: the bytes may be touched only once the
    // file has been won.
    EXPECT_EQ(read_file(native("other.star")), (std::vector<uint8_t>{1, 2, 3}));
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) close(fd);
}

// Opening a read-only file succeeds with writable false, whereas delete and create refuse it until
// pfil_make_writable has given the write permission back.
TEST_F(Pfil, ReadOnlyMeansNoWriteBit) {
    write_file(native("ro.star"), {1, 2, 3});
    chmod(native("ro.star").c_str(), 0444);
    int16_t in_use = 0, read_only = 0;
    ASSERT_EQ(pfil_get_status(path("ro.star"), &in_use, &read_only), 0);
    EXPECT_EQ(read_only, 1);
    PfilFile f;
    ASSERT_EQ(pfil_open(path("ro.star"), &f), 0);  // falls back to read-only
    EXPECT_FALSE(f.writable);
    ASSERT_EQ(pfil_close(&f), 0);
    EXPECT_EQ(pfil_delete(path("ro.star")), ERR_FILE);
    EXPECT_EQ(pfil_create(path("ro.star"), &f), ERR_FILE);
    ASSERT_EQ(pfil_make_writable(path("ro.star")), 0);
    ASSERT_EQ(pfil_get_status(path("ro.star"), &in_use, &read_only), 0);
    EXPECT_EQ(read_only, 0);
    EXPECT_EQ(pfil_make_writable(path("ro.star")), 0);  // not read-only: nothing to do
    EXPECT_EQ(pfil_make_writable(path("missing")), ERR_FILE);
    EXPECT_EQ(pfil_get_status(path("missing"), &in_use, &read_only), ERR_FILE);
}

TEST_F(Pfil, FilesOf2GiBAreRefused) {
    int fd = open(native("big.bin").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(fd, 0);
    // The file is extended without writing data, so it takes hardly any disk space. Its size,
    // 2147483648, is one more than an int32_t can hold, and sizes and positions here are int32_t.
    ASSERT_EQ(ftruncate(fd, 0x80000000LL), 0);
    close(fd);
    PfilFile f;
    EXPECT_EQ(pfil_open(path("big.bin"), &f), ERR_FILE);
    EXPECT_EQ(pfil_open_read_only(path("big.bin"), &f), ERR_FILE);
}

// The file has 10 bytes and 16 are asked for. The buffer starts as 0xAA so that the last 6 bytes
// can be seen to become 0, while the 10 bytes that were read stay. Ignore reports success but
// leaves the position at 0.
TEST_F(Pfil, IgnoreAfterAFailedReadZeroFillsTheUnreadTail) {
    write_file(native("short.bin"), pattern(10, 3));
    PfilFile f;
    ASSERT_EQ(pfil_open(path("short.bin"), &f), 0);
    std::vector<uint8_t> buf(16, 0xAA);
    host_box_script_push(HOST_ANSWER_IGNORE);
    EXPECT_EQ(pfil_read(&f, buf.data(), 16), 0);
    EXPECT_EQ(f.position, 0);  // not advanced
    std::vector<uint8_t> want(16, 0);
    const std::vector<uint8_t> read = pattern(10, 3);
    std::copy(read.begin(), read.end(), want.begin());
    EXPECT_EQ(buf, want);
    std::string box = last_box();
    EXPECT_NE(box.find("Disc Read Error"), std::string::npos) << box;
    EXPECT_NE(box.find("abort-retry-ignore"), std::string::npos) << box;
    // For the star file's own structure, Ignore is a failure.
    host_box_script_push(HOST_ANSWER_IGNORE);
    // The same short read with the same answer now gives ERR_FILE, as made-up zeros must not pass
    // for the file's own structure.
    EXPECT_EQ(pfil_read_structure(&f, buf.data(), 16), ERR_FILE);
    ASSERT_EQ(pfil_close(&f), 0);
}

// Each fault strikes once, so the attempt after Retry goes through. It repeats the transfer from
// its starting position: after a short first write the position is 4000 and the file holds the
// pattern once, with no partial piece before it.
TEST_F(Pfil, RetryRepeatsTheTransferAndAbortFails) {
    PfilFile f;
    ASSERT_EQ(pfil_create(path("retry.bin"), &f), 0);
    std::vector<uint8_t> d = pattern(4000, 5);
    host_fio_fail_next(1, HOST_FIO_FAULT_SHORT, HOST_FIO_WRITES);
    host_box_script_push(HOST_ANSWER_RETRY);
    ASSERT_EQ(pfil_write(&f, d.data(), 4000), 0);
    EXPECT_EQ(f.position, 4000);
    EXPECT_NE(last_box().find("Disk Write Error"), std::string::npos);
    EXPECT_NE(last_box().find("code 28"), std::string::npos) << last_box();  // a short write reads as a full disk
    pfil_seek(&f, 0);
    std::vector<uint8_t> back(4000);
    host_fio_fail_next(1, HOST_FIO_FAULT_EIO, HOST_FIO_READS);
    host_box_script_push(HOST_ANSWER_RETRY);
    ASSERT_EQ(pfil_read(&f, back.data(), 4000), 0);
    EXPECT_EQ(back, d);
    // Code 5 is the system's EIO, and the 28 above is ENOSPC.
    EXPECT_NE(last_box().find("code 5"), std::string::npos) << last_box();
    host_fio_fail_next(1, HOST_FIO_FAULT_NOSPACE, HOST_FIO_WRITES);
    host_box_script_push(HOST_ANSWER_ABORT);
    // Abort gives ERR_FILE and leaves the position where it was; the comparison after closing
    // shows that none of the 10 bytes reached the file.
    EXPECT_EQ(pfil_write(&f, d.data(), 10), ERR_FILE);
    EXPECT_EQ(f.position, 4000);
    ASSERT_EQ(pfil_close(&f), 0);
    EXPECT_EQ(read_file(native("retry.bin")), d);
}

// A type is four characters, filled up with a blank when the extension is shorter: "TXT " matches
// "a.txt". Case is ignored, but the length must agree, so "game.boot1" is not a "BOOT", nor is a
// name without a dot.
TEST_F(Pfil, NameHasType) {
    const struct {
        const char *name;
        const char *type;
        bool yes;
    } cases[] = {{"GAME.BOOT", "BOOT", true}, {"game.boot", "BOOT", true}, {"game.boot1", "BOOT", false},
                 {"game", "BOOT", false},      {"a.txt", "TXT ", true},    {"a.tx", "TXT ", false}};
    for (const auto &c : cases) {
        // Loading big-endian puts the first character in the highest byte, whatever the host's
        // byte order.
        uint32_t t = be_load_u32(c.type);
        EXPECT_EQ(pfil_name_has_type(VP(c.name), t), c.yes) << c.name;
    }
}

TEST_F(Pfil, FolderListings) {
    std::filesystem::create_directories(native("list/Sub"));
    write_file(native("list/b.txt"), {1});
    write_file(native("list/A.boot"), {1});
    // The colon separates folders in a volume path, so a name containing one could not be written
    // as a path.
    write_file(native("list/x:y"), {1});  // no volume-path form: passed over
    FolderListing l;
    ASSERT_EQ(pfil_find_first(path("LIST"), &l), 0);
    std::vector<std::pair<std::string, int>> got;
    VP name;
    int16_t folder = 0;
    while (pfil_find_next(name, &folder, &l) == 0) got.push_back({name.str(), folder});
    // The order is by character code, capitals before small letters, so "Sub" comes ahead of
    // "b.txt". Folders are mixed in with the files and marked by the flag.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"A.boot", 0}, {"Sub", 1}, {"b.txt", 0}}));
    EXPECT_EQ(pfil_find_next(name, &folder, &l), ERR_FILE);  // finished stays finished
    // An empty folder and a missing one give the same answer, so a caller can't tell them apart by
    // the result.
    EXPECT_EQ(pfil_find_first(path("list:Sub"), &l), ERR_FILE);  // nothing in it
    EXPECT_EQ(pfil_find_first(path("nothere"), &l), ERR_FILE);
}

// A volume that isn't mounted is no error: the call returns 0 and sets the count to 0. For a
// mounted one the count must come out positive in an int32_t, even where the disk has more than 2
// GiB free.
TEST_F(Pfil, FreeSpace) {
    int32_t bytes = -1;
    EXPECT_EQ(pfil_free_space(VP("Unmounted:"), &bytes), 0);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(pfil_free_space(VP("Test:"), &bytes), 0);
    EXPECT_GT(bytes, 0);
}

// The probe takes no arguments, so the test steers its answer through this global.
bool g_quit = false;
bool quit_probe() { return g_quit; }

// The result is 0 in every case here, even when the user cancels; only present tells whether the
// disc was found.
TEST_F(Pfil, DiscWait) {
    int16_t present = -1;
    EXPECT_EQ(pfil_wait_for_disc(VP("Test"), &present, 1), 0);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(pfil_wait_for_disc(VP("Elsewhere"), &present, 2), 0);  // never prompts
    EXPECT_EQ(present, 1);
    // Mode 1 asks; Cancel gives up.
    host_box_script_push(HOST_ANSWER_CANCEL);
    EXPECT_EQ(pfil_wait_for_disc(VP("Elsewhere"), &present, 1), 0);
    EXPECT_EQ(present, 0);
    EXPECT_NE(last_box().find("Insert CD"), std::string::npos);
    EXPECT_NE(last_box().find("Elsewhere"), std::string::npos);
    // OK, and the disc arrives while the box is away: a later poll finds it.
    host_box_script_push(HOST_ANSWER_OK);
    // The wait calls the probe between polls, and the test uses that to mount the volume in the
    // middle of it. The probe answers false, so the wait goes on and finds the disc.
    pfil_set_quit_probe([] {
        wins_set_volume("Elsewhere", "/");
        return false;
    });
    EXPECT_EQ(pfil_wait_for_disc(VP("Elsewhere"), &present, 1), 0);
    EXPECT_EQ(present, 1);
    wins_set_volume("Elsewhere", "");
    // Mode 0 waits without a box; a quit request ends the wait.
    g_quit = true;
    pfil_set_quit_probe(quit_probe);
    uint64_t before = host_clock_ms();
    EXPECT_EQ(pfil_wait_for_disc(VP("Elsewhere"), &present, 0), 0);
    EXPECT_EQ(present, 0);
    EXPECT_LT(host_clock_ms() - before, 1000u);
    // The probe outlives the test unless it is taken out, and g_quit is still true.
    pfil_set_quit_probe(nullptr);
}

// Four reads cover the file in blocks of 1024 bytes. Cancelling finishes the three waiting ones
// with ERR_LOGIC, but the one the reader already has comes back unfinished. Its request and buffer
// must stay alive until pfil_wait_request returns, and it still ends well with the right bytes.
TEST_F(Pfil, CancellingHandsBackTheReadInFlight) {
    std::vector<uint8_t> d = pattern(4096, 9);
    write_file(native("q.bin"), d);
    PfilFile f;
    ASSERT_EQ(pfil_open_read_only(path("q.bin"), &f), 0);
    ReadRequest r[4];
    std::vector<uint8_t> buf[4];
    pfil_test_hold_reader(true);
    for (int i = 0; i < 4; ++i) {
        buf[i].assign(1024, 0);
        pfil_queue_read(&r[i], &f, i * 1024, buf[i].data(), 1024);
    }
    // Makes sure the reader has taken the first request; cancelling earlier could find nothing in
    // flight.
    ASSERT_TRUE(pfil_test_wait_reader_held(5000));
    ReadRequest *in_flight = nullptr;
    pfil_cancel_reads(&in_flight);
    EXPECT_EQ(in_flight, &r[0]);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(r[i].done.load(), 1);
        EXPECT_EQ(r[i].status, ERR_LOGIC);
    }
    EXPECT_EQ(r[0].done.load(), 0);
    pfil_test_hold_reader(false);
    pfil_wait_request(&r[0]);
    EXPECT_EQ(r[0].status, 0);
    EXPECT_EQ(buf[0], std::vector<uint8_t>(d.begin(), d.begin() + 1024));
    // Idle, the reader sleeps: no wake-ups while nothing is queued.
    int64_t wakeups = pfil_test_reader_wakeups();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pfil_test_reader_wakeups(), wakeups);
    // A read past the end fails in its status, without a box.
    ReadRequest past;
    std::vector<uint8_t> pb(100);
    // Only 6 of the 100 bytes exist from 4090 on, as the file ends at 4096. A queued read reports
    // this through its status alone, leaving it to the caller to deal with.
    pfil_queue_read(&past, &f, 4090, pb.data(), 100);
    pfil_wait_request(&past);
    EXPECT_EQ(past.status, ERR_FILE);
    ASSERT_EQ(pfil_close(&f), 0);
    pfil_stop_reader();
}

}  // namespace
