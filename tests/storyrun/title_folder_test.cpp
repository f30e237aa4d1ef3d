// storyrun on titles built with mktitle, started as users start them: by a
// bare file name from the title's folder, by ./name, and by the full path
// from another folder. The title's folder is then known however it was
// named: saved games name the title's files by absolute paths and open
// again whichever way the title is started, and the title's plug-ins load.
// Saved games damaged in fields the restore relies on are refused with the
// world kept; a FIFO among the plug-ins does not hold the start; a set too
// small for its panorama is refused (by mktitle, and by storyrun when
// another tool made it); the save dialog proposes "savegame" in the
// title's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "../support/child_run.h"
#include "../support/temp_dir.h"
#include "host/bytes.h"
#include "host/surface.h"
#include "platform/mem.h"
#include "save_format.h"
#include "savetool_ops.h"

namespace {

namespace fs = std::filesystem;

std::string bin(const char *name) { return std::string(getenv("STORY_BINARY_DIR")) + "/bin/" + name; }
std::string lib(const char *name) { return std::string(getenv("STORY_BINARY_DIR")) + "/lib/" + name; }
std::string source(const std::string &name) { return std::string(getenv("STORY_SOURCE_DIR")) + "/" + name; }

// A hang shows as the limit; every run here takes a few seconds at most.
const std::chrono::seconds kLimit{90};

const char kSave[] =
    "code boot()\n"
    "  global g1\n"
    "  opencastfile(\"crew\")\n"
    "  openshopfile(\"store\")\n"
    "  opentrackfile(\"music\")\n"
    "  playtheme(\"Music\")\n"
    "  g1 = 12345\n"
    "  if pluginexists(\"echo\")\n"
    "    notedialog(\"PLUGIN yes \" @ pluginfx(\"echo\", \"who\"))\n"
    "  else\n"
    "    notedialog(\"PLUGIN no\")\n"
    "  endif\n"
    "  savegame(\"Quest\", path(0) @ \"game.save\")\n"
    "  quit()\n"
    "endcode\n";

// Opens the cast first, so that a refused saved game has a world to keep.
const char kLoad[] =
    "code boot()\n"
    "  global g1\n"
    "  opencastfile(\"crew\")\n"
    "  g1 = 1\n"
    "  opengame(\"Quest\", path(0) @ \"game.save\")\n"
    "  notedialog(\"AFTER actors=\" @ numtostring(countactors()) @ \" props=\" @ numtostring(countprops()) @ \" g1=\" @ numtostring(g1))\n"
    "  sendtocast(\"Crew\", opencast())\n"
    "  forceupdate()\n"
    "  forceupdate()\n"
    "  notedialog(\"RUNNING\")\n"
    "  quit()\n"
    "endcode\n";

// The Game menu's save: the dialog asks where.
const char kAsk[] =
    "code boot()\n"
    "  opencastfile(\"crew\")\n"
    "  savegame(\"Quest\")\n"
    "  quit()\n"
    "endcode\n";

class TitleFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mem_init_zones(); }

    void SetUp() override {
        fs::create_directories(folder());
        for (const char *f : {"crew.txt", "crew.sls", "walker.sls", "ball.sls", "walker1.png", "walker2.png",
                              "ball1.png", "ball2.png", "store.txt", "store.sls", "lamp.sls", "lamp.png",
                              "music.txt", "calm.wav", "lively.wav", "click.wav", "chime.wav"})
            fs::copy_file(source(std::string("examples/demo/") + f), folder() + "/" + f);
        make("crew.txt", "crew.cast");
        make("store.txt", "store.shop");
        make("music.txt", "music.trak");
        boot("save", kSave);
        boot("load", kLoad);
        boot("ask", kAsk);
        fs::create_directories(folder() + "/plugins");
        fs::copy_file(lib("testplug_echo.so"), folder() + "/plugins/echo.so");
    }

    std::string folder() const { return dir / "title"; }

    void make(const std::string &manifest, const std::string &out) {
        ChildResult r = run_child({bin("mktitle"), manifest, out}, env(), kLimit, folder());
        ASSERT_EQ(r.status, 0) << manifest << "\n" << r.output;
    }
    void boot(const std::string &name, const std::string &script) {
        write(name + ".sls", script);
        write(name + ".txt", "stage 640 480 16\nscript 1 " + name + ".sls\n");
        make(name + ".txt", name + ".boot");
    }
    void write(const std::string &name, const std::string &text) {
        std::ofstream(folder() + "/" + name, std::ios::binary) << text;
    }

    std::vector<std::string> env() const {
        return {"HOST_VIDEO=headless", "HOST_AUDIO=capture", "HOST_TEST_MODE=0", "XDG_CONFIG_HOME=" + (dir / "cfg"),
                "HOST_LOG=" + (dir / "log.txt"), "HOST_INPUT=" + (dir / "input.txt")};
    }

    // Runs storyrun with the argument from the folder; what the run logged.
    std::string play(const std::string &argument, const std::string &cwd, const std::string &input = "wait 2000\nquit\n") {
        std::ofstream(dir / "input.txt", std::ios::binary) << input;
        fs::remove(dir / "log.txt");
        last = run_child({bin("storyrun"), argument}, env(), kLimit, cwd);
        EXPECT_TRUE(last.finished) << argument << ": still running after " << kLimit.count() << " s\n" << last.output;
        std::ifstream in(dir / "log.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The saved game's resources, changed by edit, written back.
    void damage(const std::function<void(SaveResources &)> &edit) {
        SaveResources res;
        std::string why;
        ASSERT_TRUE(savetool_read(folder() + "/game.save", &res, nullptr, &why)) << why;
        edit(res);
        ASSERT_TRUE(savetool_write(folder() + "/game.save", res, &why)) << why;
    }

    TempDir dir;
    ChildResult last;
};

bool has(const std::string &log, const std::string &text) { return log.find(text) != std::string::npos; }

TEST_F(TitleFolder, SavesAndPlugInsWhicheverWayTheTitleIsStarted) {
    struct Start {
        const char *what;
        std::string save_argument, cwd;
    };
    const Start starts[] = {
        {"a bare file name from the title's folder", "save.boot", folder()},
        {"./name from the title's folder", "./save.boot", folder()},
        {"the full path from another folder", folder() + "/save.boot", "/"},
    };
    for (const Start &s : starts) {
        SCOPED_TRACE(s.what);
        fs::remove(folder() + "/game.save");
        const std::string saved = play(s.save_argument, s.cwd);
        EXPECT_EQ(last.status, 0) << last.output;
        EXPECT_TRUE(has(saved, "PLUGIN yes first")) << "the title's plug-in was not loaded\n" << saved;
        ASSERT_TRUE(fs::exists(folder() + "/game.save")) << "saved into the title's folder\n" << saved;
        // The saved game names the title's files by absolute volume paths.
        SaveResources res;
        std::string why;
        ASSERT_TRUE(savetool_read(folder() + "/game.save", &res, nullptr, &why)) << why;
        SaveHeader h{};
        ASSERT_TRUE(save_header_from_bytes(res[0].data(), res[0].size(), &h));
        ASSERT_FALSE(h.files.empty());
        for (const SaveOpenFile &f : h.files) {
            const std::string p(reinterpret_cast<const char *>(f.path + 1), f.path[0]);
            EXPECT_NE(p.find(':'), std::string::npos) << "a relative name: " << p;
        }
        // And it opens again, started by the full path or by a bare name.
        for (const auto &[argument, cwd] : {std::pair<std::string, std::string>{folder() + "/load.boot", "/"},
                                            std::pair<std::string, std::string>{"load.boot", folder()}}) {
            const std::string loaded = play(argument, cwd);
            EXPECT_EQ(last.status, 0) << argument << "\n" << last.output;
            EXPECT_TRUE(has(loaded, "AFTER actors=2 props=1 g1=12345")) << argument << "\n" << loaded;
            EXPECT_TRUE(has(loaded, "RUNNING")) << argument << "\n" << loaded;
            EXPECT_FALSE(has(loaded, "cannot be found")) << argument << "\n" << loaded;
        }
    }
}

TEST_F(TitleFolder, DamagedSavesAreRefusedAndTheWorldGoesOn) {
    play("save.boot", folder());
    ASSERT_EQ(last.status, 0) << last.output;
    const std::string good = dir / "game.good";
    fs::copy_file(folder() + "/game.save", good);
    // The key of the saved file whose path ends with the name.
    auto key_of = [](const SaveResources &res, const std::string &name) {
        SaveHeader h{};
        save_header_from_bytes(res[0].data(), res[0].size(), &h);
        for (const SaveOpenFile &f : h.files) {
            const std::string p(reinterpret_cast<const char *>(f.path + 1), f.path[0]);
            if (p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0) return f.key;
        }
        return 0u;
    };
    struct Damage {
        const char *what;
        std::function<void(SaveResources &)> edit;
    };
    const Damage damages[] = {
        {"a cast's script id", [](SaveResources &r) { le_store_u32(r[3].data() + 32 + 8, 0x00400001); }},
        {"an actor's script id", [](SaveResources &r) { le_store_u32(r[2].data() + 32 + 14, 0x00400001); }},
        {"a sound's resource id in a track's list", [](SaveResources &r) { le_store_u32(r[7].data() + 32 + 36, 0); }},
        {"the shop's file path naming the sound track",
         [&](SaveResources &r) {
             SaveHeader h{};
             ASSERT_TRUE(save_header_from_bytes(r[0].data(), r[0].size(), &h));
             const uint32_t shop = key_of(r, "store.shop");
             ASSERT_NE(shop, 0u);
             for (SaveOpenFile &f : h.files)
                 if (f.key == shop) {
                     std::string p(reinterpret_cast<const char *>(f.path + 1), f.path[0]);
                     p.replace(p.size() - 10, 10, "music.trak");
                     std::memcpy(f.path + 1, p.data(), p.size());
                 }
             r[0] = save_header_to_bytes(h);
         }},
        {"a track's file key naming the cast",
         [&](SaveResources &r) {
             const uint32_t cast = key_of(r, "crew.cast");
             ASSERT_NE(cast, 0u);
             le_store_u32(r[6].data() + 32, cast);
         }},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        fs::copy_file(good, folder() + "/game.save", fs::copy_options::overwrite_existing);
        damage(d.edit);
        const std::string log = play("load.boot", folder());
        EXPECT_EQ(last.status, 0) << last.output;
        EXPECT_TRUE(has(log, "This is not a valid saved game file.")) << log << last.output;
        // The world before the open: the cast opened, g1 set, no shop.
        EXPECT_TRUE(has(log, "AFTER actors=2 props=0 g1=1")) << log;
        EXPECT_TRUE(has(log, "RUNNING")) << log << last.output;
    }
    // The undamaged save still opens.
    fs::copy_file(good, folder() + "/game.save", fs::copy_options::overwrite_existing);
    const std::string log = play("load.boot", folder());
    EXPECT_TRUE(has(log, "AFTER actors=2 props=1 g1=12345")) << log;
}

TEST_F(TitleFolder, AFifoAmongThePlugInsDoesNotHoldTheStart) {
    ASSERT_EQ(mkfifo((folder() + "/plugins/fifo.so").c_str(), 0644), 0);
    const std::string log = play("save.boot", folder());
    ASSERT_TRUE(last.finished);
    EXPECT_EQ(last.status, 0) << last.output;
    EXPECT_TRUE(has(log, "PLUGIN yes first")) << "the library beside the FIFO loads\n" << log;
}

TEST_F(TitleFolder, TheSaveDialogProposesSavegameInTheTitlesFolder) {
    // The user takes the proposal's folder and types a name without the
    // extension: the file gets the extension as the filter shows it.
    const std::string log =
        play("ask.boot", folder(), "wait 500\ndialog ok " + folder() + "/mine\nwait 1500\nquit\n");
    EXPECT_EQ(last.status, 0) << last.output;
    EXPECT_TRUE(has(log, "\tscripted\t" + folder() + "/savegame.save\n")) << log;
    EXPECT_TRUE(fs::exists(folder() + "/mine.save")) << log;
}

// A 512 x 256 panorama picture of 256 colours.
void write_panorama(const std::string &path) {
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, 512, 256);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 512; x++) {
            const uint32_t v = static_cast<uint32_t>(x * 7 + y * 3) & 255;
            reinterpret_cast<uint32_t *>(s->pixels + y * s->pitch)[x] = v << 16 | ((v * 3) & 255) << 8 | (255 - v);
        }
    ASSERT_EQ(host_surface_write_png(s, path.c_str()), 0);
    host_surface_destroy(s);
}

// The fixture set (placed 32 x 24) in the title's folder, its node Pond
// showing a panorama: the manifest's text.
std::string garden_with_panorama(const std::string &folder) {
    const std::string garden = source("tests/storyrun/world/data/garden");
    for (const auto &e : fs::directory_iterator(garden))
        fs::copy_file(e.path(), folder + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);
    write_panorama(folder + "/pano.png");
    std::ifstream in(folder + "/garden.txt");
    std::string manifest((std::istreambuf_iterator<char>(in)), {});
    manifest.replace(manifest.find("node Pond pond.sls\n"), 19, "node Pond pond.sls\n  panorama pano.png 2 80000\n");
    return manifest;
}

TEST_F(TitleFolder, ASetTooSmallForItsPanoramaIsRefused) {
    std::string manifest = garden_with_panorama(folder());
    // mktitle refuses the set placed 32 x 24 (the fixture's own place).
    write("small.txt", manifest);
    ChildResult r = run_child({bin("mktitle"), "small.txt", "small.sett"}, env(), kLimit, folder());
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, "node 'Pond' has a panorama, which needs a place at least 2 x 32 pixels")) << r.output;
    // A set made 32 x 32 and then cut to 24 rows by another tool: storyrun
    // refuses it when it opens, with the script error, and goes on.
    manifest.replace(manifest.find("place 8 8 32 24"), 15, "place 8 8 32 32");
    write("garden2.txt", manifest);
    make("garden2.txt", "garden.sett");
    r = run_child({bin("startool"), "get", "garden.sett", "0", "header.bin"}, env(), kLimit, folder());
    ASSERT_EQ(r.status, 0) << r.output;
    std::string header;
    {
        std::ifstream h(folder() + "/header.bin", std::ios::binary);
        header.assign(std::istreambuf_iterator<char>(h), {});
    }
    ASSERT_GT(header.size(), 140u);
    ASSERT_EQ(le_load_i16(reinterpret_cast<const uint8_t *>(header.data()) + 138), 32) << "the set's height";
    le_store_i16(reinterpret_cast<uint8_t *>(header.data()) + 138, 24);
    std::ofstream(folder() + "/header.bin", std::ios::binary) << header;
    r = run_child({bin("startool"), "put", "garden.sett", "0", "header.bin"}, env(), kLimit, folder());
    ASSERT_EQ(r.status, 0) << r.output;
    boot("pano",
         "code boot()\n"
         "  opensetfile(\"garden\")\n"
         "  notedialog(\"opened \" @ currentset())\n"
         "  setscene(\"Pond\")\n"
         "endcode\n"
         "code idle()\n"
         "  notedialog(\"STILL HERE\")\n"
         "  quit()\n"
         "endcode\n");
    const std::string log = play("pano.boot", folder(), "box yes\nwait 3000\nquit\n");
    EXPECT_EQ(last.status, 0) << last.output;
    EXPECT_TRUE(has(log, "Bad master width or height.")) << log;
    EXPECT_FALSE(has(log, "opened Garden")) << log;
    EXPECT_TRUE(has(log, "STILL HERE")) << log;
    EXPECT_FALSE(has(last.output, "Logic error")) << last.output;
}

}  // namespace

namespace {

// A game saved at a panorama node comes back there: the restore closes the
// set (its panorama's tile slots give their colour nodes back), starts the
// colour transforms anew and shows the node again.
TEST_F(TitleFolder, AGameSavedAtAPanoramaNodeComesBackThere) {
    std::string manifest = garden_with_panorama(folder());
    manifest.replace(manifest.find("place 8 8 32 24"), 15, "place 8 8 64 48");
    write("garden.txt", manifest);
    make("garden.txt", "garden.sett");
    boot("node",
         "code boot()\n"
         "  opensetfile(\"garden\")\n"
         "  setscene(\"Pond\")\n"
         "  forceupdate()\n"
         "  savegame(\"Quest\", path(0) @ \"node.save\")\n"
         "  setscene(\"Hall\")\n"
         "  forceupdate()\n"
         "  notedialog(\"LEFT FOR \" @ setscene())\n"
         "  opengame(\"Quest\", path(0) @ \"node.save\")\n"
         "  forceupdate()\n"
         "  notedialog(\"BACK AT \" @ setscene())\n"
         "  quit()\n"
         "endcode\n");
    const std::string log = play("node.boot", folder());
    EXPECT_EQ(last.status, 0) << last.output;
    EXPECT_TRUE(has(log, "LEFT FOR Hall")) << log;
    EXPECT_TRUE(has(log, "BACK AT Pond")) << log << last.output;
}

}  // namespace
