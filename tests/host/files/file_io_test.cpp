#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/files.h"
#include "../../support/temp_dir.h"

namespace {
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
    EXPECT_EQ(host_file_seek(f, -2, HOST_SEEK_END), 4);
    EXPECT_EQ(host_file_read(f, buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, 2), "ef");
    EXPECT_EQ(host_file_read(f, buf, sizeof buf), 0);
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
    EXPECT_TRUE(host_file_rename((t / "SAVE.TMP").c_str(), (t / "save.DAT").c_str()));
    EXPECT_EQ(slurp(t / "Save.dat"), "new");
    EXPECT_EQ(host_path_kind((t / "save.tmp").c_str()), HOST_PATH_MISSING);
    EXPECT_FALSE(host_file_rename((t / "gone").c_str(), (t / "x").c_str()));
    EXPECT_TRUE(host_file_remove((t / "save.dat").c_str()));
    EXPECT_FALSE(host_file_remove((t / "save.dat").c_str()));
}
