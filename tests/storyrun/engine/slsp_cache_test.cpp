// The CD-to-disk file cache: room kept on the local volume (with injected
// free space), eviction of the oldest copy not in use, the full table, the
// mounted-CD rule, an existing local file, Cancel in the progress dialog,
// the progress positions, the purge and a CD change.
#include <sys/stat.h>

#include <string>

#include "../../support/temp_dir.h"
#include "../platform/pstring.h"
#include "../script/script_test_support.h"
#include "host/dialog.h"
#include "host/fileio.h"
#include "host/log.h"
#include "main_engine.h"
#include "platform/mem.h"
#include "platform/pfil.h"
#include "platform/volume.h"
#include "slsp.h"

namespace {

// Runs the disk cache against two temporary directories that stand for the mounted CD and the
// local volume, and checks answers, files on disk and table entries after each copy. Free space is
// not real: a hook reports g_free or a number chosen by the test, so a shortage can be set to the
// byte. The hook lambdas capture nothing, which is why their numbers live here or in function
// statics. The cache has to be initialised before a copy, and a purge takes the table away until
// the next initialisation.
int64_t g_free;

class DiskCache : public ScriptTest {
protected:
    TempDir cd, local;
    // The volumes get their directories before the CD is mounted by name, and the cache is
    // initialised after the mount. Free space starts at 2^40 bytes, so nothing is evicted for room
    // until a test lowers it.
    void SetUp() override {
        start_memory_zones();
        ScriptTest::SetUp();
        main_install_subsystems();
        wins_set_volume("GAMECD", cd.path().c_str());
        wins_set_volume("Local", local.path().c_str());
        runt_mount_cd(PStr("GAMECD"), 0);
        slsp_init_disk_cache();
        g_free = int64_t{1} << 40;
        host_fio_set_free_space_hook([](const char *, int64_t *bytes) {
            *bytes = g_free;
            return 0;
        });
        host_modeless_script_clear();
        host_log_clear();
    }
    // The purge runs while the volume names still lead to the temporary directories, and before
    // the CD is unmounted with an empty name.
    void TearDown() override {
        host_fio_set_free_space_hook(nullptr);
        host_modeless_script_clear();
        slsp_purge_disk_cache();
        runt_mount_cd(PStr(""), 0);
        ScriptTest::TearDown();
    }
    // Copies to the same name at the root of the local volume and passes on the cache's answer: 1
    // when the local file is there, 0 when refused.
    int16_t copy(const std::string &name, bool progress = false, bool reg = true, const std::string &from = "GAMECD:") {
        return slsp_copy_to_local(PStr(from + name), PStr("Local:" + name), progress, reg);
    }
    // Asks the file system directly, so the result does not depend on what the cache believes.
    bool here(const std::string &name) {
        struct stat st;
        return ::stat((local / name).c_str(), &st) == 0;
    }
    // A used slot has a non-empty local path: local is a Pascal string whose byte 0 is its length.
    // The table must exist, since after a purge slsp_cache_table() is null and this would read
    // through it.
    int registered() {
        int n = 0;
        for (int i = 0; i < SLSP_CACHE_ENTRIES; i++) n += slsp_cache_table()[i].local[0] != 0;
        return n;
    }
};

TEST_F(DiskCache, ACopyIsRegisteredWithItsStampAndFoundByItsLocalPath) {
    cd.write("movie.avi", std::string(20000, 'm'));
    ASSERT_EQ(copy("movie.avi"), 1);
    EXPECT_EQ(local.read("movie.avi"), std::string(20000, 'm'));
    // The "~part" name must not outlive a finished copy.
    EXPECT_FALSE(here("movie.avi~part"));
    const DiskCacheEntry &e = slsp_cache_table()[0];
    EXPECT_EQ(e.stamp, SLSP_FIRST_STAMP);
    EXPECT_EQ(e.with_progress, 0);
    EXPECT_EQ(pstr(e.local), "Local:movie.avi");
    EXPECT_EQ(pstr(e.source), "GAMECD:movie.avi");
    // The counter holds the stamp for the next copy, one past the stamp just given out.
    EXPECT_EQ(slsp_stamp_counter(), SLSP_FIRST_STAMP + 1);
    PStringBuffer source;
    // The lookup ignores case and gives back the source path as it was registered.
    ASSERT_TRUE(slsp_lookup_cached_path(PStr("LOCAL:MOVIE.AVI"), source));
    EXPECT_EQ(pstr(source), "GAMECD:movie.avi");
    EXPECT_FALSE(slsp_lookup_cached_path(PStr("Local:other.avi"), source));
    // Without registering, a file of any volume is copied.
    local.mkdir("elsewhere");
    local.write("elsewhere/notes.txt", "abc");
    EXPECT_EQ(slsp_copy_to_local(PStr("Local:elsewhere:notes.txt"), PStr("Local:notes.txt"), false, false), 1);
    EXPECT_EQ(local.read("notes.txt"), "abc");
    EXPECT_EQ(registered(), 1);
}

TEST_F(DiskCache, RefusalsLeaveTheTableAsItWas) {
    cd.write("a.dat", "aa");
    local.write("there.dat", "old");
    local.write("b.dat", "bb");
    EXPECT_EQ(copy("missing.dat"), 0) << "no source";
    // Answer 1 here means that the local file exists, not that it was copied: its old content
    // stays and no entry is made.
    EXPECT_EQ(slsp_copy_to_local(PStr("GAMECD:a.dat"), PStr("Local:there.dat"), false, true), 1)
        << "a local file already there answers 1";
    EXPECT_EQ(local.read("there.dat"), "old");
    EXPECT_EQ(slsp_copy_to_local(PStr("Local:b.dat"), PStr("Local:c.dat"), false, true), 0)
        << "register mode takes only files of the mounted CD";
    EXPECT_FALSE(here("c.dat"));
    EXPECT_EQ(registered(), 0);
    // Refused copies use up no stamp, so the order of ages has no gaps from them.
    EXPECT_EQ(slsp_stamp_counter(), SLSP_FIRST_STAMP);
}

TEST_F(DiskCache, RoomIsMadeByDeletingTheOldestCopyNotInUse) {
    struct Case {
        // The copy needs its own size on top of SLSP_KEEP_FREE. For 2 bytes, SLSP_KEEP_FREE + 2 is
        // just enough, and + 1 is one byte short and costs the oldest copy.
        int64_t free;          // free bytes when the 2-byte file is copied
        bool deletes_oldest;
        int16_t answer;
    } cases[] = {
        {SLSP_KEEP_FREE + 2, false, 1},
        {SLSP_KEEP_FREE + 1, true, 1},
        {SLSP_KEEP_FREE - 100, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.free);
        // Each case starts with an empty table and the first stamp. The initialisation has to
        // follow, because the purge leaves no table.
        slsp_purge_disk_cache();
        slsp_init_disk_cache();
        g_free = int64_t{1} << 40;
        for (const char *n : {"old1", "old2", "small"}) cd.write(n, n == std::string("small") ? "ss" : "xxxx");
        ASSERT_EQ(copy("old1"), 1);
        // Copied second, so it has the later stamp and old1 is the one to go first.
        ASSERT_EQ(copy("old2"), 1);
        // The space each deletion gives back, as the file system would.
        g_free = c.free;
        host_fio_set_free_space_hook([](const char *, int64_t *bytes) {
            *bytes = g_free;
            return 0;
        });
        // The hook keeps reporting the same number however many files go, so the cache deletes
        // until no candidate is left.
        if (c.free < SLSP_KEEP_FREE) {
            // No deletion can make enough room: both go, then the copy is refused.
            EXPECT_EQ(copy("small"), 0);
            EXPECT_FALSE(here("old1"));
            EXPECT_FALSE(here("old2"));
            EXPECT_EQ(registered(), 0);
            EXPECT_FALSE(here("small"));
            continue;
        }
        if (c.deletes_oldest) {
            // After one deletion there is room: the hook reports it.
            static int calls;
            calls = 0;
            host_fio_set_free_space_hook([](const char *, int64_t *bytes) {
                *bytes = calls++ < 2 ? SLSP_KEEP_FREE + 1 : SLSP_KEEP_FREE + 10;
                return 0;
            });
        }
        EXPECT_EQ(copy("small"), c.answer);
        EXPECT_EQ(here("old1"), !c.deletes_oldest);
        EXPECT_TRUE(here("old2"));
        EXPECT_EQ(local.read("small"), "ss");
        // Either old2 and small remain, or all three.
        EXPECT_EQ(registered(), c.deletes_oldest ? 2 : 3);
        // Puts the g_free hook back, or the next case would copy its old files under the counting
        // hook.
        host_fio_set_free_space_hook([](const char *, int64_t *bytes) {
            *bytes = g_free;
            return 0;
        });
    }
}

TEST_F(DiskCache, ACopyInUseIsNotDeleted) {
    for (const char *n : {"old", "newer", "next"}) cd.write(n, "xx");
    ASSERT_EQ(copy("old"), 1);
    ASSERT_EQ(copy("newer"), 1);
    // The oldest copy is open (in use): the next oldest makes the room.
    PfilFile held{};
    ASSERT_EQ(pfil_open(PStr("Local:old"), &held), 0);
    static int calls;
    calls = 0;
    // The 2-byte file is 2 bytes short for two queries, then has room. The open file must be
    // passed over without using up the eviction: newer goes although old has the lower stamp.
    host_fio_set_free_space_hook([](const char *, int64_t *bytes) {
        *bytes = calls++ < 2 ? SLSP_KEEP_FREE : SLSP_KEEP_FREE + 10;
        return 0;
    });
    EXPECT_EQ(copy("next"), 1);
    EXPECT_TRUE(here("old"));
    EXPECT_FALSE(here("newer"));
    // With only copies in use left, nothing can make room: refused, both kept.
    PfilFile held2{};
    // The table now holds old and next, both open, so no entry is left to evict.
    ASSERT_EQ(pfil_open(PStr("Local:next"), &held2), 0);
    cd.write("other", "xx");
    host_fio_set_free_space_hook([](const char *, int64_t *bytes) {
        *bytes = SLSP_KEEP_FREE;
        return 0;
    });
    EXPECT_EQ(copy("other"), 0);
    EXPECT_TRUE(here("old"));
    EXPECT_TRUE(here("next"));
    EXPECT_FALSE(here("other"));
    // Closed before TearDown, so its purge meets no copy that is still open.
    pfil_close(&held);
    pfil_close(&held2);
}

TEST_F(DiskCache, AFullTableGivesUpItsOldestEntryEvenWithRoom) {
    for (int i = 0; i < SLSP_CACHE_ENTRIES + 1; i++) cd.write(std::string("f").append(std::to_string(i)), "x");
    for (int i = 0; i < SLSP_CACHE_ENTRIES; i++) ASSERT_EQ(copy(std::string("f").append(std::to_string(i))), 1) << i;
    ASSERT_EQ(registered(), SLSP_CACHE_ENTRIES);
    // The name is tied to a table of 32 entries: f0 to f31 fill it and f32 is the one too many. If
    // SLSP_CACHE_ENTRIES changes, this name must change too.
    ASSERT_EQ(copy("f32"), 1);
    EXPECT_FALSE(here("f0")) << "the oldest copy made way";
    EXPECT_TRUE(here("f1"));
    EXPECT_EQ(pstr(slsp_cache_table()[0].local), "Local:f32");
    // f0 to f31 took the stamps SLSP_FIRST_STAMP + 0 to + 31, so the newcomer gets + 32, in the
    // slot that f0 gave up.
    EXPECT_EQ(slsp_cache_table()[0].stamp, SLSP_FIRST_STAMP + SLSP_CACHE_ENTRIES);
}

TEST_F(DiskCache, CancelInTheProgressDialogLeavesNoFile) {
    cd.write("big.dat", std::string(1000000, 'b'));
    host_modeless_script_push(3);
    EXPECT_EQ(copy("big.dat", true), 0);
    EXPECT_FALSE(here("big.dat"));
    EXPECT_FALSE(here("big.dat~part"));
    EXPECT_EQ(registered(), 0);
    // Shown with the source's native path in lower case; then a full copy.
    bool shown = false;
    char line[1024];
    // The log was cleared in SetUp, so a match comes from the copy above.
    for (size_t i = 0; i < host_log_count(); i++)
        if (host_log_entry(i, line, sizeof line) && std::string(line).find("modeless\tProgress") != std::string::npos)
            shown = true;
    EXPECT_TRUE(shown);
    EXPECT_EQ(copy("big.dat", true), 1);
    EXPECT_EQ(local.read("big.dat"), std::string(1000000, 'b'));
    // The cancelled copy took no slot, so the finished one is in slot 0, marked as made with the
    // dialog.
    EXPECT_EQ(slsp_cache_table()[0].with_progress, 1);
}

// Positions run from 0 to 1000, and an empty file is at 1000 at once. The 843 comes out in whole
// units of 1024 bytes: 20000 gives 19, 3616 gives 3, 3 * 1000 / 19 is 157, and 1000 - 157 = 843.
// Exact bytes would give 819. With the largest size, one remaining byte already shows as 1000.
TEST_F(DiskCache, ProgressPositions) {
    struct Case {
        int64_t size, remaining;
        int32_t position;
    } cases[] = {
        {100, 100, 0}, {100, 50, 500}, {100, 1, 990}, {100, 0, 1000}, {1023, 1023, 0},
        {1024, 1024, 0}, {4096, 2048, 500}, {16384, 8192, 500}, {20000, 20000, 0}, {20000, 3616, 843},
        {int64_t{2147483647}, int64_t{2147483647}, 0}, {int64_t{2147483647}, 1, 1000}, {0, 0, 1000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(slsp_progress_position(c.size, c.remaining), c.position) << c.size << " " << c.remaining;
}

TEST_F(DiskCache, ThePurgeDeletesTheCopiesAndCountsAVanishedOneAsDeleted) {
    cd.write("keep", "k");
    cd.write("gone", "g");
    ASSERT_EQ(copy("keep"), 1);
    ASSERT_EQ(copy("gone"), 1);
    // A read-only copy must be deleted like the others.
    chmod((local / "keep").c_str(), 0444);
    // Removed behind the cache's back, so its entry names a file that no longer exists.
    ASSERT_EQ(::unlink((local / "gone").c_str()), 0);
    slsp_purge_disk_cache();
    EXPECT_FALSE(here("keep"));
    EXPECT_EQ(slsp_cache_table(), nullptr);
    // Gives the purge in TearDown a table again.
    slsp_init_disk_cache();
}

TEST_F(DiskCache, AnotherCdEmptiesTheTable) {
    cd.write("one", "1");
    ASSERT_EQ(copy("one"), 1);
    TempDir other;
    wins_set_volume("OTHERCD", other.path().c_str());
    // The mount alone must reach the cache, as the test makes no cache call here. Unlike a purge
    // it leaves a table, empty and with the stamps starting over.
    runt_mount_cd(PStr("OTHERCD"), 0);
    EXPECT_FALSE(here("one"));
    ASSERT_NE(slsp_cache_table(), nullptr);
    EXPECT_EQ(registered(), 0);
    EXPECT_EQ(slsp_stamp_counter(), SLSP_FIRST_STAMP);
}

}  // namespace
