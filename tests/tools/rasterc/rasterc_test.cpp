// rasterc as a user runs it: PNG in, resource out, shown back as the same
// PNG; wrong inputs refused with a message and status 1 (2 for usage).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "host/surface.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory that lasts as long as the object. The path is the same for each Dir in a
// process, so two must not be alive together: the first destroyed would delete the other's files.
// The / operator returns a string rather than a path so that the results can be joined into
// command lines.
struct Dir {
    fs::path path = fs::temp_directory_path() / ("rasterc-" + std::to_string(getpid()));
    Dir() { fs::create_directories(path); }
    ~Dir() { fs::remove_all(path); }
    std::string operator/(const std::string &name) const { return (path / name).string(); }
};

// Runs rasterc with ARGS; its stderr goes to a file of this process's own, so
// suites running side by side never read each other's messages.
int run(const std::string &args, std::string *err = nullptr) {
    const char *tool = std::getenv("RASTERC");
    if (!tool) {
        // Recorded without leaving the function, since an ASSERT cannot be used where a value is
        // returned; the -1 then fails the caller's status check as well.
        ADD_FAILURE() << "RASTERC is not set (run through ctest)";
        return -1;
    }
    const fs::path err_file = fs::temp_directory_path() / ("rasterc-err-" + std::to_string(getpid()));
    const std::string cmd = std::string(tool) + " " + args + " 2>" + err_file.string();
    const int status = std::system(cmd.c_str());
    // Callers that only want the status pass no err, and the messages are removed unread.
    if (err) {
        FILE *f = std::fopen(err_file.c_str(), "r");
        char buf[512] = "";
        if (f) {
            size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            buf[n] = 0;
            std::fclose(f);
        }
        *err = buf;
    }
    fs::remove(err_file);
    // -1 stands for a tool that did not exit by itself, such as one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A picture of a few colours in stripes and blocks.
void write_png(const std::string &path, int w, int h, int colours, uint32_t seed) {
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, w, h);
    std::mt19937 rng(seed);
    // The base pattern depends only on position, and the generator moves about a quarter of the
    // pixels on by one colour. Two seeds therefore give pictures that are alike but not equal. At
    // 40 by 30 the sum reaches at most 7 + 9 + 1 = 17, so no more than 18 of the 50 colours
    // appear.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t *>(s->pixels + y * s->pitch)[x] =
                colours > 256 ? static_cast<uint32_t>(x * 0x000103)   // a colour per column
                              : static_cast<uint32_t>(((x / 5 + y / 3 + (rng() % 4 == 0)) % colours) * 0x030507);
    ASSERT_EQ(host_surface_write_png(s, path.c_str()), 0);
    host_surface_destroy(s);
}

// Compares size and then the colour of each pixel, not the bytes of the files, so two PNGs
// compressed differently can still match. A file that cannot be read counts as a difference.
bool same_png(const std::string &a, const std::string &b) {
    host_surface *x = host_png_read(a.c_str()), *y = host_png_read(b.c_str());
    bool same = x && y && x->width == y->width && x->height == y->height;
    for (int r = 0; same && r < x->height; ++r)
        for (int c = 0; same && c < x->width; ++c) same = host_surface_get_rgb(x, c, r) == host_surface_get_rgb(y, c, r);
    host_surface_destroy(x);
    host_surface_destroy(y);
    return same;
}

TEST(Rasterc, SpritesAndPicturesRoundTripThroughShow) {
    Dir dir;
    write_png(dir / "a.png", 40, 30, 50, 1);
    write_png(dir / "b.png", 40, 30, 50, 2);
    // ASSERT is used for the commands because each later step reads the file that the step before
    // it wrote.
    ASSERT_EQ(run("sprite " + (dir / "a.png") + " " + (dir / "a.spri") + " --hot 3,-4"), 0);
    ASSERT_EQ(run("show " + (dir / "a.spri") + " " + (dir / "a_spri.png")), 0);
    EXPECT_TRUE(same_png(dir / "a.png", dir / "a_spri.png"));
    for (const char *coding : {"literal", "delta", "cover"}) {
        ASSERT_EQ(run(std::string("step ") + (dir / "a.png") + " " + (dir / "a.step") + " --coding " + coding), 0);
        ASSERT_EQ(run("show " + (dir / "a.step") + " " + (dir / "a_step.png")), 0);
        EXPECT_TRUE(same_png(dir / "a.png", dir / "a_step.png")) << coding;
        // Here b.png is coded as a change from a.png, so show must be given the same a.png to lay
        // it onto. The same picture also serves as the depth input.
        ASSERT_EQ(run(std::string("step ") + (dir / "b.png") + " " + (dir / "b.step") + " --against " + (dir / "a.png") +
                      " --coding " + coding + " --depth " + (dir / "a.png") + " --levels 5,6,7"),
                  0);
        ASSERT_EQ(run("show " + (dir / "b.step") + " " + (dir / "b_step.png") + " --onto " + (dir / "a.png")), 0);
        EXPECT_TRUE(same_png(dir / "b.png", dir / "b_step.png")) << coding;
    }
}

TEST(Rasterc, WrongInputsAreRefused) {
    Dir dir;
    write_png(dir / "odd.png", 41, 5, 3, 1);
    // Over 256 colours asked for means one colour per column, so 300 columns give 300 colours,
    // more than a sprite's palette holds.
    write_png(dir / "many.png", 300, 2, 300, 1);
    write_png(dir / "ok.png", 8, 8, 3, 1);
    std::string err;
    EXPECT_EQ(run("step " + (dir / "odd.png") + " " + (dir / "o.step"), &err), 1);
    EXPECT_NE(err.find("even"), std::string::npos) << err;
    EXPECT_EQ(run("sprite " + (dir / "many.png") + " " + (dir / "m.spri"), &err), 1);
    EXPECT_NE(err.find("256"), std::string::npos) << err;
    EXPECT_EQ(run("sprite " + (dir / "ok.png") + " " + (dir / "ok.png"), &err), 1) << "OUT is the input";
    // The refusal must come before the output is opened, or the input would be lost.
    EXPECT_TRUE(fs::exists(dir / "ok.png"));
    EXPECT_EQ(run("show " + dir.path.string() + " " + (dir / "x.png"), &err), 1) << "not a regular file";
    EXPECT_EQ(run("show " + (dir / "ok.png") + " " + (dir / "x.png"), &err), 1) << "not a resource";
    EXPECT_EQ(run("sprite", &err), 2);
    // Neither refused show may leave an output behind.
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    EXPECT_FALSE(fs::exists(dir / "x.step"));
}

// A bad option value is a wrong call, as an unknown option is: the reason and
// the usage on stderr, status 2, and nothing written.
TEST(Rasterc, BadOptionValuesAreWrongCalls) {
    Dir dir;
    write_png(dir / "ok.png", 8, 8, 3, 1);
    write_png(dir / "grey.png", 8, 8, 2, 2);
    // Both prefixes are complete, valid calls, so each case below fails only through the options
    // added to it.
    const std::string sprite = "sprite " + (dir / "ok.png") + " " + (dir / "x.spri");
    const std::string step = "step " + (dir / "ok.png") + " " + (dir / "x.step");
    // The value 40000,0 has the right form and is refused for its size. The last two cases supply
    // --depth so that they get past the rule tested by the case before them and reach the parsing
    // of the list.
    const struct {
        std::string args, says;
    } cases[] = {
        {sprite + " --hot 3", "--hot takes V,H"},
        {sprite + " --hot 3,", "--hot takes V,H"},
        {sprite + " --hot 1,2,3", "--hot takes V,H"},
        {sprite + " --hot 40000,0", "--hot takes V,H"},
        {step + " --coding fast", "--coding takes"},
        {step + " --levels 1,2", "--levels needs --depth"},
        {step + " --depth " + (dir / "grey.png") + " --levels 1,,2", "--levels takes integers"},
        {step + " --depth " + (dir / "grey.png") + " --levels 99999999999", "--levels takes integers"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args);
        std::string err;
        EXPECT_EQ(run(c.args, &err), 2) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_NE(err.find("usage: rasterc"), std::string::npos) << err;
    }
    // The cases share these two outputs, so one look after the loop covers them all. It has to
    // come before the valid call below, which may write x.spri.
    EXPECT_FALSE(fs::exists(dir / "x.spri"));
    EXPECT_FALSE(fs::exists(dir / "x.step"));
    std::string err;
    // A value starting with a minus sign is still taken as the value of --hot, not as another
    // option.
    EXPECT_EQ(run(sprite + " --hot -3,7", &err), 0) << err;
}

} // namespace
