// Loading FFmpeg's libraries at the first movie: the built-in sonames load
// every function; a library or a function that cannot be had is named, and
// then no movie opens.
#include "ffmpeg_load.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "../../support/temp_dir.h"
#include "host/host.h"
#include "host/movie.h"
#include "movie_fixtures.h"

using namespace movietest;

namespace {

using Sonames = std::array<const char *, HOST_FFMPEG_LIB_COUNT>;

Sonames built_sonames() {
    Sonames s{};
    for (int i = 0; i < HOST_FFMPEG_LIB_COUNT; i++) s[i] = host_ffmpeg_soname(static_cast<host_ffmpeg_lib>(i));
    return s;
}

TEST(FfmpegLoad, TheBuiltSonamesGiveEveryFunction) {
    Sonames s = built_sonames();
    EXPECT_STREQ(s[HOST_FFMPEG_AVCODEC], ("libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR)).c_str());
    host_ffmpeg api;
    std::string missing = "untouched";
    ASSERT_TRUE(host_ffmpeg_load_from(s.data(), &api, &missing)) << missing;
#define CHECK_LOADED(lib, name) EXPECT_NE(api.name, nullptr) << #name;
    HOST_FFMPEG_FUNCTIONS(CHECK_LOADED)
#undef CHECK_LOADED
    // The table calls the real library.
    EXPECT_EQ(api.av_rescale(1000, 1, 40), 25);
    AVFrame *f = api.av_frame_alloc();
    ASSERT_NE(f, nullptr);
    api.av_frame_free(&f);
    EXPECT_EQ(f, nullptr);
}

TEST(FfmpegLoad, AMissingLibraryOrFunctionIsNamed) {
    struct Case {
        host_ffmpeg_lib slot;
        const char *soname;
        std::string named;  // what the error must name
    } cases[] = {
        {HOST_FFMPEG_AVUTIL, "libavutil.so.999", "libavutil.so.999"},
        {HOST_FFMPEG_AVCODEC, "libavcodec.so.999", "libavcodec.so.999"},
        {HOST_FFMPEG_SWSCALE, "libswscale-none.so", "libswscale-none.so"},
        // A library that loads but lacks the functions looked up in it.
        {HOST_FFMPEG_AVFORMAT, host_ffmpeg_soname(HOST_FFMPEG_AVUTIL), "avformat_open_input"},
        {HOST_FFMPEG_SWRESAMPLE, host_ffmpeg_soname(HOST_FFMPEG_AVUTIL), "swr_alloc_set_opts2"},
    };
    for (const Case &c : cases) {
        Sonames s = built_sonames();
        s[c.slot] = c.soname;
        host_ffmpeg api;
        std::string missing;
        EXPECT_FALSE(host_ffmpeg_load_from(s.data(), &api, &missing)) << c.soname;
        EXPECT_NE(missing.find(c.named), std::string::npos) << missing;
        EXPECT_NE(missing.find(c.soname), std::string::npos) << missing;
        // Nothing half-loaded is left in the table.
        EXPECT_EQ(api.av_frame_alloc, nullptr);
    }
}

// The process-wide load with a wrong soname: a real clip then fails to open
// as a movie that cannot play, and the error names the missing library.
TEST(FfmpegLoad, WithoutTheLibrariesAMovieCannotPlay) {
    static const char *const wrong[HOST_FFMPEG_LIB_COUNT] = {
        "libavutil.so.999", "libswresample.so.999", "libswscale.so.999", "libavcodec.so.999", "libavformat.so.999"};
    host_ffmpeg_use_sonames_for_test(wrong);
    host_init(nullptr);
    TempDir dir;
    ASSERT_TRUE(run("ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=0.3 " +
                    quoted(dir / "clip.mpg")));
    host_movie_error error = HOST_MOVIE_OK;
    EXPECT_EQ(host_movie_open((dir / "clip.mpg").c_str(), &error), nullptr);
    EXPECT_EQ(error, HOST_MOVIE_CANNOT_PLAY);
    EXPECT_NE(std::string(host_ffmpeg_error()).find("libavutil.so.999"), std::string::npos) << host_ffmpeg_error();
    // A file that is not there is still reported as such.
    EXPECT_EQ(host_movie_open((dir / "missing.mpg").c_str(), &error), nullptr);
    EXPECT_EQ(error, HOST_MOVIE_NOT_FOUND);
}

}  // namespace
