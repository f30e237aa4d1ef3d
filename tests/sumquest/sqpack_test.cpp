// sqpack: refusals, repeatable output, and both layouts (the layouts start
// the game in the headless program tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/temp_dir.h"

namespace {

// Runs the sqpack program through the shell and judges it by exit status, error text and the files
// it leaves. RunPack writes a manifest into a temporary folder and packs it there. The refusal
// test wants status 1, a reason and no output; the repeat test packs one manifest twice per layout
// and compares the two trees through Digest. SQPACK names the program, and without it the shell
// looks for sqpack on its search path.
std::string Sqpack() {
    const char *p = std::getenv("SQPACK");
    return p ? p : "sqpack";
}

// Returns the exit status, or -1 if the shell did not exit normally. A null err leaves the error
// text unread.
int RunPack(TempDir &dir, const std::string &manifest, const std::string &layout, std::string *err) {
    dir.write("m.txt", manifest);
    // The / joins bind tighter than +, so each path is complete before it is added to the command.
    std::string cmd = Sqpack() + " --layout " + layout + " " + dir / ("out-" + layout) + " " + dir / "m.txt" + " 2>" +
                      dir / "err.txt";
    int status = std::system(cmd.c_str());
    if (err) *err = dir.read("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Sqpack, RefusesAPackThatCouldNotStart) {
    struct Case {
        const char *manifest;
        const char *reason;
    } cases[] = {
        {"sample ynvs5001 in Nowhere\n", "unresolved search path"},
        {"picture ya frames 0\n", "at least one frame"},
        {"sample ynvs5001.wav\n", "has no extension"},
        {"area rd\nsample ya\ntrack yb in ya\n", "must lie in an area folder"},
        {"folder Rain\ntrack yb in Rain\n", "must lie in an area folder"},
        {"table yt\n\"kind\", \"clip\"\n\"a\", \"ynone\"\nend\ncolumn yt clip sample\n", "names \"ynone\", no sample"},
        {"table yt\n\"kind\", \"clip\"\n\"a\"\nend\n", "has 1 cells, the header 2"},
        {"hotspots yh\nhotspot\nname door\npoint 0 0\nend\nuses yh window\n", "hotspot \"window\" is missing"},
        {"picture ya hotspots yq\n", "is no hotspots line"},
        {"sample ya\nsample ya\n", "declared twice"},
        {"table yt\n\"a\"\n", "has no \"end\""},
        {"bogus ya\n", "unknown line"},
    };
    for (const Case &c : cases) {
        // A new folder for each case, so that output from an earlier one cannot be taken for this
        // one's.
        TempDir dir;
        std::string err;
        EXPECT_EQ(RunPack(dir, c.manifest, "folders", &err), 1) << c.manifest;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.manifest << " gave: " << err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out-folders")) << c.manifest;
    }
}

// Gives one line per regular file, its path below root, size and hash; empty folders do not show.
std::string Digest(const std::string &root) {
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(e.path().string());
    // Directory iteration has no fixed order, so equal trees could give different text without the
    // sort.
    std::sort(files.begin(), files.end());
    std::string out;
    for (const std::string &f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        // std::hash need only repeat its values within one run of a program, so these digests can
        // be compared here but not kept as expected text.
        out += f.substr(root.size()) + ":" + std::to_string(s.str().size()) + ":" + std::to_string(std::hash<std::string>()(s.str())) + "\n";
    }
    return out;
}

TEST(Sqpack, TwoRunsGiveTheSameBytesInBothLayouts) {
    const char *manifest =
        "folder World\narea rd\nsample ynvs5001\npicture yinb1000 size 320x240 hotspots yinh\n"
        "picture yrda001 in World frames 3 size 64x48\ntrack yrds001 in rd\nmovie ynva154 frames 2\n"
        "hotspots yinh in World\nhotspot\nname door\nvalue 5\npoint 10 10\npoint 100 10\npoint 100 100\nend\n"
        "table yrdt in World\n\"kind\", \"clip\"\n\"a\", \"ynvs5001\"\nend\ncolumn yrdt clip sample\nuses yinh door\n";
    for (const char *layout : {"folders", "pods"}) {
        TempDir a, b;
        std::string err;
        // A failed pack must end the test here, because the directory iterator in Digest throws on
        // a missing folder.
        ASSERT_EQ(RunPack(a, manifest, layout, &err), 0) << err;
        ASSERT_EQ(RunPack(b, manifest, layout, &err), 0) << err;
        std::string da = Digest(a / (std::string("out-") + layout)), db = Digest(b / (std::string("out-") + layout));
        // The settings name the pack's own folder; everything else is equal.
        auto strip = [](std::string d) {
            std::string out, line;
            std::istringstream in(d);
            while (std::getline(in, line))
                if (line.find("sumquest.settings") == std::string::npos) out += line + "\n";
            return out;
        };
        EXPECT_EQ(strip(da), strip(db)) << layout;
        std::string root = a / (std::string("out-") + layout);
        // World is a folder of single files in one layout and the one file World.pod in the other;
        // the files checked after the branch lie loose in both.
        if (std::string(layout) == "folders") {
            EXPECT_TRUE(std::filesystem::is_regular_file(root + "/World/yrda001.pod"));
            EXPECT_TRUE(std::filesystem::is_regular_file(root + "/World/yinh.hot"));
            EXPECT_TRUE(std::filesystem::is_regular_file(root + "/World/yrdt"));
        } else {
            EXPECT_TRUE(std::filesystem::is_regular_file(root + "/World.pod"));
            EXPECT_FALSE(std::filesystem::exists(root + "/World"));
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(root + "/rd/yrds001.smk")) << layout;
        EXPECT_TRUE(std::filesystem::is_regular_file(root + "/ynvs5001.aif"));
        EXPECT_TRUE(std::filesystem::is_regular_file(root + "/config/storyloom/sumquest.settings"));
        std::string table = a.read(std::string("out-") + layout + (std::string(layout) == "folders" ? "/World/yrdt" : "/x"));
        // Lines end in CRLF, and a comma follows every cell but the table's last: "clip" has one
        // at its line's end, "ynvs5001" has none.
        if (std::string(layout) == "folders") EXPECT_EQ(table, "// yrdt\r\n{\r\n\"kind\", \"clip\", \r\n\"a\", \"ynvs5001\"\r\n}\r\n");
    }
}

}  // namespace
