// Decoding and presenting a 720 x 480 MPEG-2 clip into a child window with
// frame waits off, against `ffmpeg -i clip.mpg -vf scale=720:480,format=bgra
// -f null -` in the same run (the clip is made by ffmpeg first). Prints the
// best of 5 runs of each and the ratio; target: within 1.2x.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host.h"
#include "host/movie.h"
#include "host/window.h"
#include "../common/smoke.h"

namespace {

// A smoke run plays half a second once, without the ffmpeg run.
const int RUNS = bench_count(5);

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
    const double length = argc > 1 ? std::atof(argv[1]) : bench_smoke() ? 0.5 : 10.0;
    char dir[] = "/tmp/bench_movie_XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string clip = std::string(dir) + "/clip.mpg";
    const std::string make = "ffmpeg -nostdin -y -v error -f lavfi -i testsrc=size=720x480:rate=25:duration=" +
                             std::to_string(length) + " -c:v mpeg2video -q:v 4 -g 12 -f vob " + clip;
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "bench_movie: ffmpeg could not make the clip\n");
        return 1;
    }
    host_init(nullptr);
    host_window_spec top{"Movie bench", 0, 0, 800, 600, 0, nullptr, nullptr};
    host_window *frame = host_window_create(&top);
    host_window_spec child{"", 40, 60, 720, 480, 0, frame, nullptr};
    host_window *video = host_window_create(&child);
    double ours = 1e9, theirs = 1e9;
    uint64_t frames = 0;
    const std::string oracle =
        "ffmpeg -nostdin -v error -i " + clip + " -vf scale=720:480,format=bgra -f null - >/dev/null 2>&1";
    for (int run = 0; run < RUNS; run++) {
        auto t0 = std::chrono::steady_clock::now();
        host_movie *m = host_movie_open(clip.c_str(), nullptr);
        if (!m) return 1;
        host_movie_set_output(m, video, 0, 0, 720, 480);
        host_movie_set_frame_waits(m, false);
        host_movie_start(m);
        while (host_movie_step(m) != HOST_MOVIE_ENDED) {
        }
        frames = host_movie_frames_shown(m);
        host_movie_close(m);
        const double s = seconds_since(t0);
        if (s < ours) ours = s;
        if (bench_smoke()) continue;
        t0 = std::chrono::steady_clock::now();
        if (std::system(oracle.c_str()) != 0) return 1;
        const double f = seconds_since(t0);
        if (f < theirs) theirs = f;
    }
    std::printf("frames %llu: ours %.3f s (%.0f fps), ffmpeg %.3f s, ratio %.2f (target: within 1.20)\n",
                static_cast<unsigned long long>(frames), ours, frames / ours, theirs, ours / theirs);
    host_window_destroy(video);
    host_window_destroy(frame);
    host_shutdown();
    std::remove(clip.c_str());
    rmdir(dir);
    return 0;
}
