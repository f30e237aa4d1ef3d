// The entry library, loaded by name at run time as the movie plug-in loads
// it, and a movie played through its numbered entries onto a host window.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "host/clock.h"
#include "host/window.h"
#include "smk_fixtures.h"

using namespace smktest;

namespace {

using word = uintptr_t;

class SmackerEntries : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but not TearDown, which is why TearDown checks lib_
    // before closing it.
    void SetUp() override {
        const char *dir = std::getenv("STORY_BINARY_DIR");
        ASSERT_NE(dir, nullptr);
        // RTLD_NOW resolves all function symbols at load, so a missing one fails here with the
        // dlerror text and not halfway through a test; RTLD_LOCAL keeps the library's names out of
        // the global lookup.
        lib_ = dlopen((std::string(dir) + "/lib/" SMACKW_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << dlerror();
        entry_ = reinterpret_cast<SmackwEntryFn>(dlsym(lib_, "smackw_entry"));
        ASSERT_NE(entry_, nullptr);
    }
    void TearDown() override {
        if (lib_)
            dlclose(lib_);
    }
    // The cast is unchecked, so the caller must name the function type that belongs to the number;
    // a wrong pairing would call the entry with the wrong arguments.
    template <class Fn>
    Fn at(uint32_t ordinal) {
        return reinterpret_cast<Fn>(entry_(ordinal));
    }
    void *lib_ = nullptr;
    SmackwEntryFn entry_ = nullptr;
};

TEST_F(SmackerEntries, AllSixtyOneNumbersAnswer) {
    for (uint32_t n = 1; n <= 61; ++n)
        EXPECT_NE(entry_(n), nullptr) << "entry " << n;
    EXPECT_EQ(entry_(0), nullptr);
    EXPECT_EQ(entry_(62), nullptr);
    // A number without a role does nothing and answers 0.
    EXPECT_EQ(at<SmackwUnusedFn>(1)(), 0u);
    EXPECT_EQ(at<SmackwUnusedFn>(61)(), 0u);
}

TEST_F(SmackerEntries, MoviePlaysOntoAWindowScaledTwice) {
    Movie mv;
    mv.width = 40;
    mv.height = 24;
    mv.options.rate_field = 50;
    for (int f = 0; f < 3; ++f)
        mv.frames.push_back({gradient_with_square(40, 24, f), ramp_palette(f)});
    std::vector<uint8_t> file = encode(mv);
    std::string path = write_file("entries.smk", file);
    // The reference: the last frame and its palette.
    SmackMovie *ref = smack_open_memory(file.data(), file.size(), 0);
    smack_goto(ref, 2);
    smack_do_frame(ref);
    // Pixels and palette are copied out because the comparison runs after smack_close.
    std::vector<uint8_t> last(smack_frame_pixels(ref), smack_frame_pixels(ref) + 40 * 24);
    std::vector<uint8_t> last_palette(ref->palette, ref->palette + 768);
    smack_close(ref);

    // At (30, 11) the doubled picture ends at column 110 and row 59, which leaves a border on all
    // four sides of the 120 by 70 window.
    host_window_spec spec{"movie", 0, 0, 120, 70, HOST_WINDOW_HIDDEN, nullptr, nullptr};
    host_window *win = host_window_create(&spec);
    ASSERT_NE(win, nullptr);

    at<SmackwPreOpenFn>(48)(0);
    auto *movie = reinterpret_cast<SmackMovie *>(at<SmackwOpenFn>(39)(
        path.c_str(), 0xFE040, 0xFFFFFFFF));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->width, 40u);
    EXPECT_EQ(movie->height, 24u);
    EXPECT_EQ(movie->frames, 3u);
    at<SmackwVolumePanFn>(56)(movie, 0xFE000, 0x4000, 0x8000);
    at<SmackwSoundOnOffFn>(36)(movie, 1);
    // The buffer takes the movie at its own 40 by 24; the last two arguments are twice that, the
    // size expected on the window.
    auto *buffer = reinterpret_cast<SmackBuffer *>(at<SmackwBufferOpenFn>(20)(win, 0x200, 40, 24, 80, 48));
    ASSERT_NE(buffer, nullptr);
    at<SmackwToBufferFn>(52)(
        movie, 0, 0, buffer->pitch, buffer->height, buffer->pixels, buffer->buffer_flags);
    const int32_t h = 30, v = 11;
    for (uint32_t f = 0; f < movie->frames; ++f) {
        // The remaining time is spent by moving the host clock on, so the loop ends without real
        // waiting.
        while (word wait = at<SmackwMovieFn>(57)(movie))
            host_clock_advance(wait);
        // The palette of a frame is known before its pixels are decoded, so the buffer gets it
        // first, then the movie gets the buffer's remap table, and only then is the frame decoded.
        at<SmackwBufferPaletteFn>(19)(buffer, movie->palette, movie->new_palette);
        at<SmackwRemapFn>(30)(movie, buffer->remap, buffer->remap_count,
                                                                           buffer->surface_kind);
        EXPECT_EQ(at<SmackwMovieFn>(33)(movie), 0u);
        int rects = 0;
        while (at<SmackwToBufferRectFn>(53)(movie, buffer->surface_kind)) {
            ++rects;
            if (at<SmackwBlitFn>(12)(
                    buffer, win, h, v, movie->last_rect_x, movie->last_rect_y, movie->last_rect_w,
                    movie->last_rect_h))
                break;
        }
        EXPECT_GT(rects, 0);
        at<SmackwMovieFn>(38)(movie);
    }
    host_surface *s = host_window_surface(win);
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 120; ++x) {
            uint32_t want = 0;
            int dx = x - h, dy = y - v;
            if (dx >= 0 && dy >= 0 && dx < 80 && dy < 48) {
                // Halving undoes the scaling: window pixel (33, 14) gives dx 3 and dy 3, so movie
                // pixel (1, 1), which is index 41 of the frame.
                const uint8_t *rgb = &last_palette[3 * last[size_t(dy / 2) * 40 + size_t(dx / 2)]];
                want = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            }
            ASSERT_EQ(host_surface_get_rgb(s, x, y), want) << x << "," << y;
        }
    }
    EXPECT_GT(host_window_presents(win), 0u);
    at<SmackwBufferCloseFn>(14)(buffer);
    at<SmackwCloseFn>(29)(movie);
    host_window_destroy(win);
}

TEST_F(SmackerEntries, OpenTakesAFileHandleAndFailsOnMissingFiles) {
    Movie mv;
    mv.width = 8;
    mv.height = 8;
    mv.frames.push_back({std::vector<uint8_t>(64, 2), ramp_palette()});
    std::string path = write_file("handle.smk", encode(mv));
    // This local name hides the system's open, so the system call further down needs the ::
    // prefix.
    auto open = at<SmackwOpenFn>(39);
    EXPECT_EQ(open("/nonexistent/movie.smk", 0xFE040, 0xFFFFFFFF), 0u);
    int fd = ::open(path.c_str(), O_RDONLY);
    // With SMACK_FILE_HANDLE set, the path argument carries the descriptor number itself instead
    // of a pointer to text.
    auto *m = reinterpret_cast<SmackMovie *>(
        open(reinterpret_cast<const char *>(intptr_t(fd)), 0xFE000 | SMACK_FILE_HANDLE, 0xFFFFFFFF));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width, 8u);
    at<SmackwCloseFn>(29)(m);
    ::close(fd);
}

}  // namespace
