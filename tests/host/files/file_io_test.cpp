/*
 * Drives the host file layer through real files in a temporary folder and checks what a caller
 * sees: byte counts, positions, sizes, error text and refused opens. Names are often written in
 * another case than on disk, so those calls go through the look-up that ignores case as well. The
 * test of file kinds puts the same paths through several openers, so that they agree on what they
 * refuse. Contents are read back with standard streams.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "host/fileio.h"
#include "host/files.h"
#include "host/smacker.h"
#include "host/surface.h"
#include "../../support/temp_dir.h"

namespace {
// Reads without the host layer, so that a fault there cannot hide itself in the check. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

TEST(HostFileIo, WriteNeverTruncatesUntilAskedTo) {
    TempDir t;
    t.write("Old.bin", std::string(100, 'a'));
    HostFile *f = host_file_open((t / "old.BIN").c_str(), HOST_FILE_WRITE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(host_file_write(f, "0123456789", 10), 10);
    // Ten bytes written over the first of a hundred leave the size at 100 and the position at 10.
    // The truncate then cuts at the position, not at zero, which gives a size of 10.
    EXPECT_EQ(host_file_size(f), 100);
    EXPECT_EQ(host_file_tell(f), 10);
    EXPECT_TRUE(host_file_truncate(f));
    EXPECT_EQ(host_file_size(f), 10);
    host_file_close(f);
    EXPECT_EQ(slurp(t / "Old.bin"), "0123456789");
}

TEST(HostFileIo, ReadSeekAndShortReads) {
    TempDir t;
    t.write("f", "abcdef");
    HostFile *f = host_file_open((t / "F").c_str(), HOST_FILE_READ);
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    // Two back from the end of six bytes is offset 4. The read asks for 16 bytes and gets the 2
    // that are left; the next one gets 0, which means the end and not an error.
    EXPECT_EQ(host_file_seek(f, -2, HOST_SEEK_END), 4);
    EXPECT_EQ(host_file_read(f, buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(host_file_read(f, buf, sizeof buf), 0);
    // A seek to before the start fails and leaves the position at 6, where the reads ended.
    EXPECT_EQ(host_file_seek(f, -1, HOST_SEEK_SET), -1);
    EXPECT_EQ(host_file_tell(f), 6);
    EXPECT_EQ(host_file_write(f, "x", 1), -1);  // opened for reading only
    host_file_close(f);
}

TEST(HostFileIo, OpenFailuresTellWhy) {
    TempDir t;
    t.mkdir("folder");
    EXPECT_EQ(host_file_open((t / "missing").c_str(), HOST_FILE_READ), nullptr);
    EXPECT_STREQ(host_file_error(), "No such file or directory");
    EXPECT_EQ(host_file_open((t / "folder").c_str(), HOST_FILE_READ), nullptr);
    EXPECT_EQ(host_file_open((t / "nofolder/new").c_str(), HOST_FILE_WRITE), nullptr);
    // Read-write access creates the missing last name, inside a folder matched in spite of its
    // case. The open above fails because the folder itself does not exist.
    HostFile *created = host_file_open((t / "FOLDER/new").c_str(), HOST_FILE_READ_WRITE);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(host_file_size(created), 0);
    host_file_close(created);
    EXPECT_EQ(host_path_kind((t / "folder/new").c_str()), HOST_PATH_FILE);
}

TEST(HostFileIo, RenameReplacesAndRemoveDeletes) {
    TempDir t;
    t.write("Save.dat", "old");
    t.write("save.tmp", "new");
    // Both names match existing files ignoring case, so the new bytes end up under the old
    // spelling, Save.dat, and not in a second file beside it.
    EXPECT_TRUE(host_file_rename((t / "SAVE.TMP").c_str(), (t / "save.DAT").c_str()));
    EXPECT_EQ(slurp(t / "Save.dat"), "new");
    EXPECT_EQ(host_path_kind((t / "save.tmp").c_str()), HOST_PATH_MISSING);
    EXPECT_FALSE(host_file_rename((t / "gone").c_str(), (t / "x").c_str()));
    EXPECT_TRUE(host_file_remove((t / "save.dat").c_str()));
    EXPECT_FALSE(host_file_remove((t / "save.dat").c_str()));
}

// Readers of outside files refuse what is not a regular file, at once: a
// FIFO without a writer would block the open (or the first read) for ever,
// a device would be read without end. Each reader that opens outside files
// is tried on each kind.
TEST(HostFileIo, OnlyRegularFilesOpenAndNothingBlocks) {
    TempDir t;
    ASSERT_EQ(mkfifo((t / "fifo").c_str(), 0644), 0);
    t.mkdir("folder");
    t.write("plain", "bytes");
    const struct {
        std::string path;
        int expect;  // 0: opens; else the negative errno
    } cases[] = {
        {t / "plain", 0}, {t / "fifo", -EINVAL}, {"/dev/zero", -EINVAL}, {"/dev/null", -EINVAL}, {t / "folder", -EISDIR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        // Gives a descriptor or a negative errno, so the exact reason can be compared here; the
        // checks on the other openers only tell opened from refused.
        int fd = host_open_regular(c.path.c_str(), O_RDONLY);
        if (c.expect == 0) {
            ASSERT_GE(fd, 0);
            // Blocking again once open: reads wait as usual.
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            close(fd);
        } else {
            EXPECT_EQ(fd, c.expect);
        }
        for (HostFileAccess a : {HOST_FILE_READ, HOST_FILE_READ_WRITE}) {
            HostFile *f = host_file_open(c.path.c_str(), a);
            EXPECT_EQ(f != nullptr, c.expect == 0) << "access " << a;
            // Also reached with a null pointer, for each refused path, so the test relies on close
            // accepting null. The fio descriptors below are closed only when they are valid.
            host_file_close(f);
        }
        int sfd = host_fio_open(c.path.c_str(), HOST_FIO_READ);
        EXPECT_EQ(sfd >= 0, c.expect == 0) << sfd;
        if (sfd >= 0) host_fio_close(sfd);
        sfd = host_fio_open(c.path.c_str(), HOST_FIO_READ_WRITE);
        EXPECT_EQ(sfd >= 0, c.expect == 0) << sfd;
        if (sfd >= 0) host_fio_close(sfd);
        // Picks the FIFO and the two devices; the folder is refused with EISDIR and so is left
        // out.
        if (c.expect == -EINVAL) {
            // The status of such a path is told without opening it.
            bool in_use = true, read_only = true;
            EXPECT_EQ(host_fio_status(c.path.c_str(), &in_use, &read_only), 0);
            EXPECT_FALSE(in_use);
        }
        if (c.expect != 0) {
            EXPECT_EQ(host_png_read(c.path.c_str()), nullptr);
            EXPECT_EQ(smack_open(c.path.c_str(), 0, 0), nullptr);
        }
    }
}

// A PNG of 778 bytes that claims 60000 x 60000 pixels is refused before
// anything is allocated for it.
TEST(HostFileIo, APngTooLargeIsRefusedFromItsHeader) {
    // Needs STORY_SOURCE_DIR in the environment, naming the folder that holds tests/. At 4 bytes a
    // pixel the claimed picture would take 14,400,000,000 bytes, more than 32 bits can count.
    std::string huge = std::string(getenv("STORY_SOURCE_DIR")) + "/tests/host/files/huge.png";
    EXPECT_EQ(host_png_read(huge.c_str()), nullptr);
    // A picture within the limits still reads.
    TempDir t;
    // The sides differ, so a width and height swapped on the way out or back would show.
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, 300, 200);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(host_surface_write_png(s, (t / "ok.png").c_str()), 0);
    host_surface_destroy(s);
    host_surface *r = host_png_read((t / "ok.png").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 300);
    EXPECT_EQ(r->height, 200);
    host_surface_destroy(r);
}
