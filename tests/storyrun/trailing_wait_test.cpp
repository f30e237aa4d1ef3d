// storyrun on a title built with mktitle, headless with an input script
// whose last line is a wait: the run lives until that wait is over, so what
// the title shows by then (an actor that jumps into view a second after a
// key) is in the run's screenshot; a shorter wait ends the run before it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../support/child_run.h"
#include "../support/temp_dir.h"
#include "host/surface.h"

namespace {

std::string bin(const char *name) { return std::string(getenv("STORY_BINARY_DIR")) + "/bin/" + name; }

void write(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Pixels of the screenshot that are plainly red (the actor's colour).
long red_pixels(const std::string &png) {
    host_png_image im{};
    char error[256] = "";
    if (host_png_load(png.c_str(), &im, error, sizeof error) != 0) {
        ADD_FAILURE() << png << ": " << error;
        return -1;
    }
    long red = 0;
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            const uint8_t *p = im.rgba + (static_cast<size_t>(y) * im.width + x) * 4;
            if (p[0] > 0xC0 && p[1] < 0x40 && p[2] < 0x40) red++;
        }
    host_png_free(&im);
    return red;
}

TEST(TrailingWait, TheRunLastsUntilTheInputsLastWaitIsOver) {
    TempDir dir;
    write(dir / "title.txt", "stage 640 480 16\nscript 1 boot.sls\n");
    // A key asks for a jump one second (60 ticks) later; idle() makes it.
    write(dir / "boot.sls",
          "code boot()\n"
          "global jumpat\n"
          "jumpat = 0\n"
          "opencastfile(\"dots\")\n"
          "actorxy(\"Dot\", 300, 200)\n"
          "endcode\n"
          "code keydown(k)\n"
          "global jumpat\n"
          "jumpat = tick() + 60\n"
          "endcode\n"
          "code idle()\n"
          "global jumpat\n"
          "if jumpat > 0\n"
          "if tick() >= jumpat\n"
          "jumpat = 0\n"
          "actorvisible(\"Dot\", true)\n"
          "forceupdate()\n"
          "endif\n"
          "endif\n"
          "endcode\n");
    write(dir / "dots.txt",
          "cast Dots\n"
          "member Dot\n"
          "  size 100\n"
          "  anim stand\n"
          "    frames 1\n"
          "    view 0 0 0 dot.png 0 0\n");
    host_surface *dot = host_surface_create(HOST_PIXEL_XRGB8888, 40, 40);
    ASSERT_NE(dot, nullptr);
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++)
            reinterpret_cast<uint32_t *>(dot->pixels + y * dot->pitch)[x] = 0xFF0000;
    ASSERT_EQ(host_surface_write_png(dot, (dir / "dot.png").c_str()), 0);
    host_surface_destroy(dot);
    const auto limit = std::chrono::seconds(120);
    const std::vector<std::string> tool_env = {"HOST_VIDEO=headless", "HOST_AUDIO=none",
                                               "XDG_CONFIG_HOME=" + (dir / "cfg")};
    ChildResult made = run_child({bin("mktitle"), dir / "title.txt", dir / "jump.boot"}, tool_env, limit);
    ASSERT_EQ(made.status, 0) << made.output;
    made = run_child({bin("mktitle"), dir / "dots.txt", dir / "dots.cast"}, tool_env, limit);
    ASSERT_EQ(made.status, 0) << made.output;

    const struct {
        const char *input;
        bool jumped;  // the actor shows in the screenshot
    } cases[] = {
        {"wait 300\nkey press J\nwait 2000\n", true},
        {"wait 300\nkey press J\nwait 400\n", false},
        {"wait 300\nkey press J\nwait 1000\nwait 1000\n", true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        const std::string run = dir / ("run" + std::to_string(++n));
        write(run + ".input", c.input);
        ChildResult r = run_child({bin("storyrun"), dir / "jump.boot"},
                                  {"HOST_VIDEO=headless", "HOST_AUDIO=capture", "HOST_CLOCK=virtual", "HOST_TEST_MODE=1",
                                   "XDG_CONFIG_HOME=" + (dir / "cfg"), "HOST_INPUT=" + run + ".input",
                                   "HOST_LOG=" + run + ".log", "HOST_SCREENSHOT=" + run + ".png"},
                                  limit);
        ASSERT_TRUE(r.finished) << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
        std::ifstream log(run + ".log");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "") << "no box";
        const long red = red_pixels(run + ".png");
        if (c.jumped)
            EXPECT_GE(red, 40 * 40) << "the actor jumped into view before the run ended";
        else
            EXPECT_EQ(red, 0) << "the run ended before the jump";
    }
}

}  // namespace
