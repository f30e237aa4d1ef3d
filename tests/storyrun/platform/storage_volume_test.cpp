// Volume paths and native paths.
#include "host/settings.h"
#include "storage_fixture.h"

namespace {

// The helpers turn two calls that fill an out argument into functions returning a string, so a
// test can compare a table of paths in one loop. An empty string is how a path without an answer
// shows up. The cases rely on the fixture having tied the label Test to the folder `dir` before a
// test body runs.
class Volume : public StorageTest {
  protected:
    std::string to_native(const std::string &volume_path) {
        char out[WINS_NATIVE_PATH_MAX];
        wins_volume_to_native(VP(volume_path), out);
        return out;
    }
    std::string to_volume(const std::string &native_path) {
        VP out;
        wins_native_to_volume(native_path.c_str(), out);
        return out.str();
    }
};

// The label before the first colon picks the folder and the later colons become slashes, so
// Root:home:me gives /home/me.
TEST_F(Volume, VolumePathsBecomeNativePaths) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Test:Data:File", dir + "/Data/File"},
        {"TEST:Data:File", dir + "/Data/File"},  // labels fold case
        {"test:", dir + "/"},
        {"Root:home:me:t:boot.boot", "/home/me/t/boot.boot"},
        {"root:etc", "/etc"},
        {"Nope:Data:File", "Data/File"},  // no such volume: the rest alone
        {"Readme", "Readme"},             // no colon: unchanged
        {"::srv:pub:a", ""},              // network paths are not found here
        {"Root:caf\x8E", "/caf\xC3\xA9"},  // Mac OS Roman to UTF-8
    };
    for (const auto &c : cases) EXPECT_EQ(to_native(c.in), c.out) << c.in;
}

TEST_F(Volume, NativePathsBecomeVolumePaths) {
    const struct {
        std::string in, out;
    } cases[] = {
        {dir + "/Data/File", "Test:Data:File"},
        {dir, "Test:"},
        {"/home/me/t/boot.boot", "Root:home:me:t:boot.boot"},
        {"/", "Root:"},
        {"/x/caf\xC3\xA9", "Root:x:caf\x8E"},
        {"/x/a:b", ""},                  // ':' has no place in a volume path
        {"/x/\xD0\xB6", ""},             // no Mac OS Roman form
        {"Readme", ""},                  // not absolute
        {"/" + std::string(300, 'a'), ""},  // too long for a volume path
    };
    for (const auto &c : cases) EXPECT_EQ(to_volume(c.in), c.out) << c.in;
}

TEST_F(Volume, RoundTripsKeepThePath) {
    // The last path has two accented letters, each two bytes in UTF-8 but one in Mac OS Roman, so
    // its length changes on the way in and must be restored on the way out.
    for (const std::string &p : {dir + "/a/b/c.star", std::string("/usr/share/x.boot"), dir + "/\xC3\xA9t\xC3\xA9"}) {
        std::string v = to_volume(p);
        ASSERT_FALSE(v.empty()) << p;
        EXPECT_EQ(to_native(v), p);
    }
}

TEST_F(Volume, TheInnermostVolumeFolderNamesThePath) {
    std::filesystem::create_directories(dir + "/disc2");
    // This folder lies inside the one for Test, so both match and the deeper one has to win.
    wins_set_volume("Second", (dir + "/disc2/").c_str());
    EXPECT_EQ(to_volume(dir + "/disc2/f"), "Second:f");
    EXPECT_EQ(to_volume(dir + "/disc22/f"), "Test:disc22:f");  // a prefix of a name is not a folder
    // An empty folder takes the label away again, and the same path falls back to Test.
    wins_set_volume("Second", "");
    EXPECT_EQ(to_volume(dir + "/disc2/f"), "Test:disc2:f");
}

TEST_F(Volume, LabelsCompareOnTheirFirst31Characters) {
    const std::string label31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
    wins_set_volume(label31.c_str(), dir.c_str());
    // This label has 40 characters; cut to 31 it equals label31.
    EXPECT_EQ(to_native(label31 + "56789abcd:f"), dir + "/f");
    EXPECT_EQ(to_native("abcdefghijklmnopqrstuvwxyz01234:f"), dir + "/f");
    // Thirty characters are one short, so no volume matches and just the rest of the path is left.
    EXPECT_EQ(to_native("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123:f"), "f");
    char root[WINS_NATIVE_PATH_MAX];
    wins_find_volume_root(VP("test"), root, 1);
    EXPECT_EQ(std::string(root), dir + "/");
    wins_find_volume_root(VP("Missing"), root, 1);
    EXPECT_EQ(std::string(root), "");
}

TEST_F(Volume, VolumesComeFromTheSettings) {
    host_settings *s = host_settings_open(nullptr);
    // A volume is a label, a tab and a folder on one line. The second line has no tab and must not
    // keep the first from loading.
    std::string text = "Stored\t" + dir + "/stored\nbroken line\n";
    ASSERT_EQ(host_settings_set_string(s, "Storyloom 5.0", "volumes", text.c_str(), text.size()), 0);
    host_settings_close(s);
    wins_load_volume_settings("Storyloom 5.0");
    EXPECT_EQ(to_native("Stored:x"), dir + "/stored/x");
}

}  // namespace
