// storyrun on a full disk, on a real file system: a small tmpfs the test
// mounts (it needs root; without it the test is skipped and says so). A
// title whose permanent variables grow is run once with room, then again
// after the disk was filled: the write-back fails, the user is told once,
// the run ends with status 2 and the boot file still opens with the
// permanents of the first run. With the settings folder on the full disk,
// saving the settings fails: the run ends with status 1 at once and the old
// settings file is whole.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "../support/child_run.h"
#include "../support/temp_dir.h"
#include "host/box.h"
#include "platform/mem.h"
#include "platform/star.h"
#include "platform/volume.h"

namespace {

std::string bin(const char *name) { return std::string(getenv("STORY_BINARY_DIR")) + "/bin/" + name; }
std::string repro(const char *name) { return std::string(getenv("STORY_SOURCE_DIR")) + "/tests/storyrun/repro/" + name; }

const std::chrono::seconds kLimit{120};

// Every record of a star file, by number (free slots empty).
std::vector<std::vector<uint8_t>> records_of(const std::string &folder, const std::string &name) {
    wins_set_volume("Disk", folder.c_str());
    std::string vp = "Disk:" + name;
    PStringBuffer p{};
    p[0] = static_cast<uint8_t>(vp.size());
    memcpy(p + 1, vp.data(), vp.size());
    StarFile s{};
    std::vector<std::vector<uint8_t>> out;
    EXPECT_EQ(star_open(p, &s), 0) << name << " does not open";
    if (::testing::Test::HasFailure()) return out;
    char why[128];
    EXPECT_EQ(star_check(&s, why), 0) << why;
    for (int32_t i = 0; i < s.header.count; ++i) {
        MemHandle h = nullptr;
        if (star_read_record(&s, i, &h) != 0) {
            out.emplace_back();
            continue;
        }
        const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
        out.emplace_back(d, d + mem_handle_size(h));
        mem_unlock_handle(h);
        mem_dispose_handle(h);
    }
    EXPECT_EQ(star_close(&s), 0);
    return out;
}

// Writes a file until the file system is full.
void fill(const std::string &path) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<char> block(4096, 'x');
    while (fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    fclose(f);
}

size_t count_lines(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FullDisk : public ::testing::Test {
  protected:
    TempDir dir;
    std::string mnt;
    bool mounted = false;

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root: the full-disk test is skipped";
        mem_init_zones();
        mnt = dir / "mnt";
        dir.mkdir("mnt");
        if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (" << strerror(errno) << "): the full-disk test is skipped";
        mounted = true;
    }
    void TearDown() override {
        if (mounted) umount2(mnt.c_str(), MNT_DETACH);
    }

    ChildResult storyrun(const std::string &boot, const std::string &config, const std::string &log) {
        return run_child({bin("storyrun"), boot},
                         {"HOST_VIDEO=headless", "HOST_AUDIO=none", "HOST_TEST_MODE=0", "XDG_CONFIG_HOME=" + config,
                          "HOST_LOG=" + log},
                         kLimit);
    }

    void make_title() {
        dir.write("title/full-disk-title.txt", read_text(repro("full-disk-title.txt")));
        dir.write("title/full-disk-boot.sls", read_text(repro("full-disk-boot.sls")));
        ChildResult m = run_child({bin("mktitle"), dir / "title/full-disk-title.txt", mnt + "/t.boot"},
                                  {"HOST_VIDEO=headless", "XDG_CONFIG_HOME=" + (dir / "cfg-mktitle")}, kLimit);
        ASSERT_EQ(m.status, 0) << m.output;
    }
};

TEST_F(FullDisk, AFailedWriteBackKeepsTheBootFileWithItsLastSavedPermanents) {
    make_title();
    // With room: the permanents of run 1 are saved.
    ChildResult first = storyrun(mnt + "/t.boot", dir / "cfg", dir / "log1.txt");
    ASSERT_TRUE(first.finished) << first.output;
    ASSERT_EQ(first.status, 0) << first.output;
    std::vector<std::vector<uint8_t>> saved = records_of(mnt, "t.boot");
    ASSERT_FALSE(saved.empty());

    fill(mnt + "/fill");
    ChildResult second = storyrun(mnt + "/t.boot", dir / "cfg", dir / "log2.txt");
    ASSERT_TRUE(second.finished) << "hung:\n" << second.output;
    EXPECT_EQ(second.status, 2) << second.output;
    EXPECT_NE(second.output.find("could not be saved"), std::string::npos) << second.output;
    std::string log = read_text(dir / "log2.txt");
    EXPECT_EQ(count_lines(log, "Disk Write Error"), 1u) << log;

    // The file opens, checks, and holds the permanents of run 1.
    std::vector<std::vector<uint8_t>> after = records_of(mnt, "t.boot");
    EXPECT_EQ(after, saved);
    ChildResult check = run_child({bin("startool"), "check", mnt + "/t.boot"}, {"HOST_VIDEO=headless"}, kLimit);
    EXPECT_EQ(check.status, 0) << check.output;

    // With room again the title runs as before: no "isn't valid" box.
    unlink((mnt + "/fill").c_str());
    ChildResult third = storyrun(mnt + "/t.boot", dir / "cfg", dir / "log3.txt");
    EXPECT_EQ(third.status, 0) << third.output;
    EXPECT_EQ(read_text(dir / "log3.txt").find("isn't valid"), std::string::npos) << read_text(dir / "log3.txt");
}

TEST_F(FullDisk, ASettingsSaveThatFailsStopsTheRunAndKeepsTheOldSettings) {
    // A title that writes a setting at every start; the settings folder
    // lives on the tmpfs.
    dir.write("title/title.txt", "stage 320 240 16\nscript 1 boot.sls\n");
    dir.write("title/boot.sls",
              "code boot()\n  registrystring(\"long\", \"" + std::string(200, 'a') + "\")\nendcode\n");
    ChildResult m = run_child({bin("mktitle"), dir / "title/title.txt", mnt + "/s.boot"},
                              {"HOST_VIDEO=headless", "XDG_CONFIG_HOME=" + (dir / "cfg-mktitle")}, kLimit);
    ASSERT_EQ(m.status, 0) << m.output;
    const std::string config = mnt + "/cfg";
    ChildResult first = storyrun(mnt + "/s.boot", config, dir / "log1.txt");
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string settings = config + "/storyloom/storyrun.settings";
    std::string before = read_text(settings);
    ASSERT_NE(before.find("long"), std::string::npos) << before;

    // The new copy of the settings cannot be written: a fatal stop, which
    // ends the process (it used to hang), and the old copy stays.
    fill(mnt + "/fill");
    ChildResult second = storyrun(mnt + "/s.boot", config, dir / "log2.txt");
    ASSERT_TRUE(second.finished) << "hung:\n" << second.output;
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("cannot save the settings"), std::string::npos) << second.output;
    EXPECT_EQ(read_text(settings), before) << "the settings file changed or was lost";
}

}  // namespace
