// sqpack: refusals, repeatable output, and both layouts (the layouts start
// the game in the headless program tests).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "../../QorCore/qor_test_support.h"
#include "../../support/temp_dir.h"
#include "CCelData.h"
#include "SHotspots.h"
#include "SOSFile.h"
#include "SResourceManager.h"
#include "host/smacker.h"

namespace {

std::string Sqpack() {
    const char *p = std::getenv("SQPACK");
    return p ? p : "sqpack";
}

int RunPack(TempDir &dir, const std::string &manifest, const std::string &layout, std::string *err) {
    dir.write("m.txt", manifest);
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
        {"stroke ys number 0 path 10,10\n", "needs two points apart"},
        {"stroke ys path 10,10 x\n", "bad path point"},
        {"crayon yc frames 9 rest 0,0 colour red\nstroke nope 0 1 2 3 4\nend\n", "no stroke nope"},
        {"stroke ys path 10,10 10,90\ncrayon yc frames 3 rest 0,0 colour red\nstroke ys 0 1 2 3 4\nend\n",
         "past frame 3"},
        {"stroke ys path 10,10 10,90\ncrayon yc frames 9 rest 0,0 colour red\nstroke ys 0 1 3 2 4\nend\n",
         "out of order"},
        {"marks ym of yc kind stops\n", "which is no crayon"},
        {"stroke ys path 10,10 10,90\ntrail yt at 20,0\nstroke ys 0 1 5\nend\n", "reaches left of or above"},
        {"stroke ys path 10,10 10,90\ncrayonline yl at 0,0 colour pink\nstroke ys 0 1 5\nend\n",
         "colour red, blue or green"},
        {"drawing yd frames 1\n1 box 0 0 4 4 pink\nend\n", "no colour pink"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::string err;
        EXPECT_EQ(RunPack(dir, c.manifest, "folders", &err), 1) << c.manifest;
        EXPECT_NE(err.find(c.reason), std::string::npos) << c.manifest << " gave: " << err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out-folders")) << c.manifest;
    }
}

// A stroke's hotspot file: a cap before its start, then its bands in path
// order (a sharp corner ends one), then "number" round them all; the
// game looks them up by those names.
TEST(Sqpack, AStrokesHotspotsFollowItsPathInOrder) {
    TempDir dir;
    std::string err;
    ASSERT_EQ(RunPack(dir,
                      "folder Calendar\n"
                      "stroke ygchst41 in Calendar number 1 segments 3 width 20 path 10,10 10,100 100,100\n"
                      "uses ygchst41 number1.3\nuses ygchst41 number\n",
                      "folders", &err),
              0)
        << err;
    SOSFile file;
    ASSERT_TRUE(file.OpenQuietly(SString((dir / "out-folders/Calendar/ygchst41.hot").c_str()), kVFileRead));
    SHotspotSet set;
    SHotspotFileReader(set.records, file, set.polygons);
    std::vector<std::string> names;
    std::vector<SPolygon *> polygons;
    for (SHotspotRecord *r = set.records; r; r = r->next) {
        names.push_back(r->name.c_str());
        polygons.push_back(r->polygon);
        EXPECT_EQ(r->enabled, 1) << r->name.c_str();
    }
    ASSERT_EQ(names, (std::vector<std::string>{"number1.0", "number1.1", "number1.2", "number1.3", "number"}));
    // Which of the first four holds each point (-1 none): the corner at
    // (10, 100) ends band 2, the longer run down gets two bands.
    struct Case {
        int x, y, in;
    } cases[] = {{10, 2, 0}, {10, 30, 1}, {10, 70, 2}, {10, 95, 2}, {55, 100, 3}, {95, 100, 3},
                 {60, 40, -1}, {10, 130, -1}};
    for (const Case &c : cases) {
        int in = -1;
        for (int k = 0; k < 4 && in < 0; ++k)
            if (polygons[k]->Contains(c.x, c.y)) in = k;
        EXPECT_EQ(in, c.in) << c.x << "," << c.y;
        EXPECT_TRUE(polygons[4]->Contains(c.x, c.y) || c.in < 0) << c.x << "," << c.y;
    }
    // The cap covers the crayon waiting on the path's first point (10, 10),
    // radius 7, and reaches no further into band 1: past it the two never
    // share a point.
    for (int y = 3; y <= 17; ++y) EXPECT_TRUE(polygons[0]->Contains(10, y)) << y;
    for (int y = 19; y <= 40; ++y) EXPECT_FALSE(polygons[0]->Contains(10, y)) << y;
}

std::string Digest(const std::string &root) {
    std::vector<std::string> files;
    for (const auto &e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file()) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::string out;
    for (const std::string &f : files) {
        std::ifstream in(f, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        out += f.substr(root.size()) + ":" + std::to_string(s.str().size()) + ":" + std::to_string(std::hash<std::string>()(s.str())) + "\n";
    }
    return out;
}

// A digest's lines but the settings', which name the pack's own folder.
std::string WithoutSettings(const std::string &digest) {
    std::string out, line;
    std::istringstream in(digest);
    while (std::getline(in, line))
        if (line.find("sumquest.settings") == std::string::npos) out += line + "\n";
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
        if (std::string(layout) == "folders") {
            EXPECT_EQ(table, "// yrdt\r\n{\r\n\"kind\", \"clip\", \r\n\"a\", \"ynvs5001\"\r\n}\r\n");
        }
    }
}

// The asset cache: a second run with the same cache makes the same pack
// without making any asset again, a changed line remakes only what depends
// on it, and the cache keeps only what the last run used, never a file it did
// not write. The tools are wrappers that log each run.
TEST(Sqpack, TheCacheMakesOnlyWhatChanged) {
    const std::string manifest =
        "folder World\nsample ynvs5001\npicture yinb1000 size 64x48 hotspots yinh\nmovie ynva154 frames 2\n"
        "hotspots yinh in World\nhotspot\nname door\npoint 1 1\npoint 30 1\npoint 30 30\nend\n";
    TempDir dir;
    std::string real = std::filesystem::path(Sqpack()).parent_path().string();
    ASSERT_FALSE(real.empty()) << "SQPACK names no folder";
    std::filesystem::create_directories(dir / "tools");
    for (const char *tool : {"celc", "hotc", "smktool", "podtool"}) {
        std::string path = dir / (std::string("tools/") + tool);
        dir.write(std::string("tools/") + tool,
                  "#!/bin/sh\necho " + std::string(tool) + " >>" + dir / "runs.txt" + "\nexec " + real + "/" + tool + " \"$@\"\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    std::filesystem::create_directories(dir / "cache");
    dir.write("cache/notes.txt", "mine");
    auto pack = [&](const std::string &text, const std::string &layout, const std::string &out) {
        dir.write("m.txt", text);
        dir.write("runs.txt", "");
        std::string cmd = Sqpack() + " --layout " + layout + " --tools " + dir / "tools" + " --cache " + dir / "cache" +
                          " " + dir / out + " " + dir / "m.txt" + " 2>" + dir / "err.txt";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    auto withoutSettings = [](const std::string &digest) {
        std::string out, line;
        std::istringstream in(digest);
        while (std::getline(in, line))
            if (line.find("sumquest.settings") == std::string::npos) out += line + "\n";
        return out;
    };
    auto entries = [&] {
        int n = 0;
        for (const auto &e : std::filesystem::directory_iterator(dir / "cache"))
            if (e.path().filename() != "notes.txt") ++n;
        return n;
    };
    ASSERT_EQ(pack(manifest, "folders", "first"), 0) << dir.read("err.txt");
    EXPECT_EQ(dir.read("runs.txt"), "celc\nsmktool\nhotc\n");
    EXPECT_EQ(entries(), 4);
    ASSERT_EQ(pack(manifest, "folders", "again"), 0) << dir.read("err.txt");
    EXPECT_EQ(dir.read("runs.txt"), "");
    EXPECT_EQ(withoutSettings(Digest(dir / "again")), withoutSettings(Digest(dir / "first")));
    ASSERT_EQ(pack(manifest, "pods", "pods"), 0) << dir.read("err.txt");
    EXPECT_EQ(dir.read("runs.txt"), "podtool\n");

    // A new hotspot file redraws the picture it is drawn on, not the movie.
    std::string moved = manifest;
    moved.replace(moved.find("point 30 30"), 11, "point 20 40");
    ASSERT_EQ(pack(moved, "folders", "moved"), 0) << dir.read("err.txt");
    EXPECT_EQ(dir.read("runs.txt"), "celc\nhotc\n");
    EXPECT_EQ(entries(), 4);  // the old picture and hotspot file are gone
    EXPECT_EQ(dir.read("cache/notes.txt"), "mine");

    std::string err;
    TempDir plain;
    ASSERT_EQ(RunPack(plain, moved, "folders", &err), 0) << err;
    EXPECT_EQ(withoutSettings(Digest(dir / "moved")), withoutSettings(Digest(plain / "out-folders")));
}

// A crayon follows a stroke named in its body: a new path for the stroke
// must make the crayon anew, though the crayon's own lines are unchanged.
TEST(Sqpack, TheCacheRemakesWhatAChangedAssetFeeds) {
    auto manifest = [](const char *path) {
        return std::string("stroke ygch in World number 0 path ") + path +
               "\ncrayon ygca in World frames 12 rest 60,60 colour red\nstroke ygch 0 1 3 9 10\nrest 10 12\nend\n"
               "folder World\n";
    };
    TempDir dir;
    auto pack = [&](const std::string &text, const std::string &out) {
        dir.write("m.txt", text);
        std::string cmd = Sqpack() + " --cache " + dir / "cache" + " " + dir / out + " " + dir / "m.txt" + " 2>" +
                          dir / "err.txt";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(pack(manifest("10,10 10,50"), "first"), 0) << dir.read("err.txt");
    ASSERT_EQ(pack(manifest("10,10 50,10"), "second"), 0) << dir.read("err.txt");
    std::string err;
    TempDir plain;
    ASSERT_EQ(RunPack(plain, manifest("10,10 50,10"), "folders", &err), 0) << err;
    EXPECT_EQ(dir.read("second/World/ygca.pod"), plain.read("out-folders/World/ygca.pod"));
    EXPECT_EQ(dir.read("second/World/ygch.hot"), plain.read("out-folders/World/ygch.hot"));
    EXPECT_NE(dir.read("second/World/ygca.pod"), dir.read("first/World/ygca.pod"));
}

// Two runs at once on one pack and cache (two builds of one tree at once):
// the second waits for the first to end, and both make the whole pack. The
// first run's celc starts the second run and goes on only once that one
// says it waits, or else has ended (a second run that did not wait has
// removed the first one's staging folder by then, and the first fails).
TEST(Sqpack, ASecondRunOnThePackWaitsForTheFirst) {
    const std::string manifest = "folder World\npicture yinb1000 in World size 64x48\nsample ynvs5001\n";
    TempDir dir;
    dir.write("m.txt", manifest);
    std::string real = std::filesystem::path(Sqpack()).parent_path().string();
    ASSERT_FALSE(real.empty()) << "SQPACK names no folder";
    const std::string run = Sqpack() + " --tools " + dir / "tools" + " --cache " + dir / "cache" + " " + dir / "out" +
                            " " + dir / "m.txt";
    dir.write("tools/celc",
              "#!/bin/sh\n"
              "if mkdir " + dir / "first" + " 2>/dev/null; then\n"
              "  (" + run + " 2>" + dir / "err2.txt" + "; echo $? >" + dir / "status2.part" + "; mv " +
                  dir / "status2.part" + " " + dir / "status2" + ") &\n"
              "  n=0\n"
              "  until grep -q 'waiting for it' " + dir / "err2.txt" + " 2>/dev/null || [ -e " + dir / "status2" +
                  " ]; do\n"
              "    n=$((n + 1)); [ $n -gt 3000 ] && break\n"
              "    sleep 0.1\n"
              "  done\n"
              "fi\n"
              "exec " + real + "/celc \"$@\"\n");
    std::filesystem::permissions(dir / "tools/celc", std::filesystem::perms::owner_all);
    int status = std::system((run + " 2>" + dir / "err1.txt").c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << dir.read("err1.txt");
    // The second run ends after the first; its status comes through a file.
    for (int i = 0; i < 3000 && !std::filesystem::exists(dir / "status2"); ++i) ::usleep(100000);
    ASSERT_TRUE(std::filesystem::exists(dir / "status2")) << "the second run did not end";
    EXPECT_EQ(dir.read("status2"), "0\n") << dir.read("err2.txt");
    EXPECT_NE(dir.read("err2.txt").find("waiting for it to end"), std::string::npos) << dir.read("err2.txt");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.building"));
    std::string err;
    TempDir plain;
    ASSERT_EQ(RunPack(plain, manifest, "folders", &err), 0) << err;
    EXPECT_EQ(WithoutSettings(Digest(dir / "out")), WithoutSettings(Digest(plain / "out-folders")));
}

// Each tool starts once for the runs it has to make, however many assets
// need it, and the pack is the one that one run per asset makes. A run that
// fails in a batch is named in sqpack's error, with what the tool said, and
// no pack is left: here a celc that makes the first picture and then fails.
TEST(Sqpack, EachToolStartsOnceForItsRuns) {
    std::string manifest = "folder World\n";
    for (int i = 1; i <= 3; ++i) {
        manifest += "picture yinb100" + std::to_string(i) + " in World size 64x48 hotspots yinh" + std::to_string(i) + "\n";
        manifest += "hotspots yinh" + std::to_string(i) + " in World\nhotspot\nname door\npoint 1 1\npoint 30 1\n"
                    "point 30 " + std::to_string(10 * i) + "\nend\n";
        manifest += "movie ynva15" + std::to_string(i) + " in World frames 2\n";
    }
    TempDir dir;
    std::string real = std::filesystem::path(Sqpack()).parent_path().string();
    ASSERT_FALSE(real.empty()) << "SQPACK names no folder";
    for (const char *tool : {"celc", "hotc", "smktool", "podtool"}) {
        std::string path = dir / (std::string("tools/") + tool);
        dir.write(std::string("tools/") + tool, "#!/bin/sh\necho " + std::string(tool) + " \"$1\" >>" + dir / "runs.txt" +
                                                    "\nexec " + real + "/" + tool + " \"$@\"\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    dir.write("m.txt", manifest);
    auto pack = [&](const std::string &layout, const std::string &out) {
        dir.write("runs.txt", "");
        std::string cmd = Sqpack() + " --layout " + layout + " --tools " + dir / "tools" + " " + dir / out + " " +
                          dir / "m.txt" + " 2>" + dir / "err.txt";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(pack("pods", "pods"), 0) << dir.read("err.txt");
    EXPECT_EQ(dir.read("runs.txt"), "celc --batch\nhotc --batch\nsmktool --batch\npodtool create\n");
    ASSERT_EQ(pack("folders", "folders"), 0) << dir.read("err.txt");
    std::string err;
    TempDir plain;
    ASSERT_EQ(RunPack(plain, manifest, "folders", &err), 0) << err;
    EXPECT_EQ(WithoutSettings(Digest(dir / "folders")), WithoutSettings(Digest(plain / "out-folders")));

    // The pictures' runs, one argument a line: the first .pod named is the
    // first picture's output.
    dir.write("tools/celc", "#!/bin/sh\ntr '\\000' '\\n' <\"$2\" | grep '[.]pod$' | head -n 1 | xargs touch\n"
                            "echo 'celc: frame2.png: broken' >&2\nexit 1\n");
    EXPECT_EQ(pack("folders", "broken"), 1);
    std::string said = dir.read("err.txt");
    EXPECT_NE(said.find("celc: frame2.png: broken\n"), std::string::npos) << said;
    EXPECT_NE(said.find("sqpack: failed: celc --palette"), std::string::npos) << said;
    EXPECT_NE(said.find("World/yinb1002.pod"), std::string::npos) << said;
    EXPECT_EQ(said.find("yinb1001.pod"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(dir / "broken"));
    EXPECT_FALSE(std::filesystem::exists(dir / "broken.building"));
}

TEST(Sqpack, RefusesACacheInsideThePack) {
    TempDir dir;
    dir.write("m.txt", "sample ynvs5001\n");
    std::string cmd = Sqpack() + " --cache " + dir / "out/cache " + dir / "out " + dir / "m.txt" + " 2>" + dir / "err.txt";
    int status = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_NE(dir.read("err.txt").find("holds the cache"), std::string::npos) << dir.read("err.txt");
}

// Cels and movies share one palette: every frame of a pack movie carries,
// entry for entry, the colours 10..245 that the pack's cels carry, so
// playing a movie never recolours the scene around it. The frames are drawn
// in those colours only.
class SqpackPalette : public QorHostTest {};

TEST_F(SqpackPalette, AMoviesPaletteIsTheCelsPalette) {
    TempDir dir;
    std::string err;
    ASSERT_EQ(RunPack(dir, "picture yinb1000 size 320x240\nmovie ynva154 frames 3\n", "folders", &err), 0) << err;
    const std::string root = dir / "out-folders";

    SResourceManager manager;
    manager.AddSearchPath(SString(root.c_str()));
    manager.AddSearchPath(SString("yinb1000"));
    CCelData *cel = CCelData::Load(manager, SString("yinb1000"), SString("0"));
    ASSERT_NE(cel, nullptr);
    std::vector<uint8_t> cels(768, 0);
    cel->Lock();
    ASSERT_EQ(cel->GetPaletteCount(), 236);
    const uint8_t *pal = cel->GetPalette();
    for (int i = 0; i < cel->GetPaletteCount(); ++i) std::copy(pal + 4 * i + 1, pal + 4 * i + 4, &cels[pal[4 * i] * 3]);
    EXPECT_EQ(pal[0], 10);
    cel->Unlock();
    manager.ReleaseAsset(cel->GetHandle());
    delete cel;

    smack_set_audio_sink(nullptr);
    SmackMovie *m = smack_open((root + "/ynva154.smk").c_str(), 0, 0);
    ASSERT_NE(m, nullptr) << smack_last_error();
    ASSERT_EQ(m->frames, 3u);
    std::vector<int> colours_used(256, 0);
    for (uint32_t f = 0; f < m->frames; ++f) {
        ASSERT_EQ(smack_do_frame(m), 0) << "frame " << f;
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_TRUE(std::equal(cels.begin() + 30, cels.begin() + 246 * 3, m->palette + 30));
        const uint8_t *px = smack_frame_pixels(m);
        for (size_t p = 0; p < size_t(m->width) * m->height; ++p) colours_used[px[p]] = 1;
        smack_next_frame(m);
    }
    smack_close(m);
    // The frames use the cels' entries: none below 10 or above 245, and
    // more than a background and its frame (the label is drawn too).
    int used = 0;
    for (int i = 0; i < 256; ++i) {
        if (!colours_used[i]) continue;
        ++used;
        EXPECT_TRUE(i >= 10 && i <= 245) << "entry " << i;
    }
    EXPECT_GE(used, 3);
}

}  // namespace
