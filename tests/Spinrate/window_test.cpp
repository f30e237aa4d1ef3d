// Spinrate in a real window on an Xvfb server: it shows the file tested and the
// speed, its own screenshot shows them, and Esc closes it with status 0.
#include "host/surface.h"
#include "host/text.h"
#include "host/widgets.h"
#include "support.h"

#include <cstdio>
#include <memory>

using namespace spinrate_test;

namespace {

struct SurfaceCloser {
    void operator()(host_surface *s) const { host_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<host_surface, SurfaceCloser>;

std::string RunCommand(const std::string &command) {
    std::string output;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
    ::pclose(pipe);
    return output;
}

std::string Quote(const std::string &text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A label as the window draws it: text at (x, y) on the dialog face.
SurfacePtr Render(int width, int height, host_font *font, const std::string &text, uint32_t colour) {
    SurfacePtr s(host_surface_create(HOST_PIXEL_XRGB8888, width, height));
    host_rect all{0, 0, width, height};
    host_surface_fill_rect(s.get(), &all, HOST_COLOUR_FACE);
    host_text_draw(s.get(), nullptr, font, 0, host_font_get_metrics(font).ascent, text, colour);
    return s;
}

// Differences between the screenshot at (x, y) and a rendering, over w x h.
int64_t Difference(host_surface *shot, int x, int y, host_surface *want, int w, int h) {
    int64_t sum = 0;
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            uint32_t a = host_surface_get_rgb(shot, x + i, y + j), b = host_surface_get_rgb(want, i, j);
            for (int shift = 0; shift <= 16; shift += 8) {
                int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
                sum += d * d;
            }
        }
    }
    return sum;
}

TEST(SpinrateWindow, ShowsFileAndSpeedAndEscClosesIt) {
    ScratchDir dir;
    std::string test_file = dir / "test file.dat";  // a blank inside: the argument arrives whole
    MakeFile(test_file, kTimedFileSize, "x");
    std::string shot_path = dir / "shot.png";
    std::string program = std::string(std::getenv("STORY_BINARY_DIR")) + "/bin/Spinrate";
    std::string script = std::string(std::getenv("STORY_SOURCE_DIR")) + "/tests/Spinrate/xvfb_run.sh";
    std::string output = RunCommand("bash " + Quote(script) + " " +
                                    Quote(program) + " " + Quote(shot_path) + " " +
                                    Quote("/TESTFILE=" + test_file) + " /MAXTIME=5 2>&1");
    ASSERT_NE(output.find("status=0"), std::string::npos) << output;

    SurfacePtr shot(host_png_read(shot_path.c_str()));
    ASSERT_TRUE(shot) << output;
    EXPECT_EQ(shot->width, 453);
    EXPECT_EQ(shot->height, 61);

    host_font *value_font = host_font_open("Courier New", 12, HOST_FONT_PIXELS, 0);
    host_font *dialog_font = host_font_open("MS Sans Serif", 8, HOST_FONT_POINTS, 0);
    host_font_metrics value = host_font_get_metrics(value_font);
    int value_height = value.ascent + value.descent;

    // The file, exactly as typed.
    std::string file_text = "File: " + test_file;
    int file_width = host_text_width(value_font, file_text);
    SurfacePtr file_label = Render(file_width, value_height, value_font, file_text, 0x000080);
    EXPECT_EQ(Difference(shot.get(), 80, 8, file_label.get(), file_width, value_height), 0);

    // The speed: read digit by digit (the font is monospaced), then the whole
    // label must be exactly that number.
    int cell = host_text_width(value_font, "0");
    std::string speed;
    for (int x = 80; x + cell <= 144; x += cell) {
        int64_t blank = Difference(shot.get(), x, 32, Render(cell, value_height, value_font, "", 0).get(), cell, value_height);
        if (blank == 0) break;
        int best = -1;
        int64_t best_difference = INT64_MAX;
        for (int digit = 0; digit <= 9; digit++) {
            SurfacePtr glyph = Render(cell, value_height, value_font, std::to_string(digit), 0x000080);
            int64_t d = Difference(shot.get(), x, 32, glyph.get(), cell, value_height);
            if (d < best_difference) best_difference = d, best = digit;
        }
        speed += char('0' + best);
    }
    ASSERT_FALSE(speed.empty());
    EXPECT_GT(std::stoll(speed), 0);
    int speed_width = host_text_width(value_font, speed);
    SurfacePtr speed_label = Render(speed_width, value_height, value_font, speed, 0x000080);
    EXPECT_EQ(Difference(shot.get(), 80, 32, speed_label.get(), speed_width, value_height), 0) << speed;

    // The fixed labels in the dialog font.
    struct Fixed {
        const char *text;
        int x, y;
    } fixed[] = {{"File tested:", 8, 8}, {"Speed:", 8, 32}, {"Kbps", 144, 32}};
    host_font_metrics dialog = host_font_get_metrics(dialog_font);
    for (const Fixed &f : fixed) {
        int width = host_text_width(dialog_font, f.text);
        SurfacePtr label = Render(width, dialog.ascent + dialog.descent, dialog_font, f.text, 0);
        EXPECT_EQ(Difference(shot.get(), f.x, f.y, label.get(), width, dialog.ascent + dialog.descent), 0) << f.text;
    }
    // The Close button has the focus: its black frame.
    EXPECT_EQ(host_surface_get_rgb(shot.get(), 376, 32), 0x000000u);
    EXPECT_EQ(host_surface_get_rgb(shot.get(), 450, 56), 0x000000u);
    host_font_close(value_font);
    host_font_close(dialog_font);
}

}  // namespace
