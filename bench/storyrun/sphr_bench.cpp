// The panorama renderer against ffmpeg's v360 filter (equirectangular to
// flat, nearest texel) in a one-thread libavfilter graph, on one 4096 x 2048
// picture: a 640 x 480 view of 90 degrees, tiles resident, quality 2, 32
// slots.
//   (a) drawing a completed view against v360's per-frame remap: >= 2x faster
//   (b) layout, render and draw at a fixed camera against that remap: within 2x
//   (c) a new heading every frame against v360 given a yaw command each
//       frame (it rebuilds its maps): >= 10x faster
// Each side is timed in interleaved rounds; the medians are compared.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "../common/summary.h"
#include "panorama/sphr.h"
#include "platform/mem.h"
#include "platform/star.h"
#include "platform/virt.h"
#include "platform/volume.h"
#include "sphr_writer.h"

namespace {

// A smoke run renders from a picture of 512 x 256.
const int kImageWidth = bench_smoke() ? 512 : 4096, kImageHeight = kImageWidth / 2;
// Size of the view on both sides: v360 is given the same numbers in its filter string.
constexpr int kWidth = 640, kHeight = 480;

// Packs a colour as 0x00RRGGBB. Red and green are masked to a byte, and blue reaches at most 128 +
// 63 = 191, so no channel spills into the next. For example, texel(16, 0) has r = 2, g = 1 and b =
// 128 + 16 = 144, giving 0x020190. Both renderers take their picture from here.
uint32_t texel(int x, int y) {
    // Smooth bands with cells over them: many colours, like a photograph.
    const int r = (x / 7 + y / 3) & 0xFF, g = (x / 11 ^ y / 5) & 0xFF, b = ((x / 16 + y / 16) % 2) * 128 + (x & 63);
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// A graph of buffer source, v360 and buffer sink, fed with one prepared picture. open() must have
// succeeded before frame() or yaw() is called. The two filter contexts belong to the graph and go
// with it, so only the graph and the input frame are freed.
struct V360 {
    AVFilterGraph *graph = nullptr;
    AVFilterContext *src = nullptr, *sink = nullptr;
    AVFrame *in = nullptr;
    int64_t pts = 0;

    // Returns false at the first step that fails and leaves whatever was built so far to the
    // destructor.
    bool open() {
        graph = avfilter_graph_alloc();
        // Has to be set before filters are added to the graph, as they take their threading from
        // it.
        graph->nb_threads = 1;
        char args[256];
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", kImageWidth,
                      kImageHeight, AV_PIX_FMT_GBRP);
        if (avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) < 0 ||
            avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) < 0)
            return false;
        // The names are seen from the filter string's side: its open input, "in", is fed by the
        // source's output, and its open output, "out", leads to the sink. The labels are
        // duplicated with av_strdup because avfilter_inout_free frees them.
        AVFilterInOut *outputs = avfilter_inout_alloc(), *inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = src;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        // A flat view scales with the tangent, not the angle: tan(45°) x 480 / 640 = 0.75, and 2
        // atan(0.75) is about 73.74 degrees. Scaling the angle itself would give 67.5 and stretch
        // the picture.
        const double v_fov = 2 * std::atan(std::tan(M_PI / 4) * kHeight / kWidth) * 180 / M_PI;
        char filter[256];
        std::snprintf(filter, sizeof filter, "v360=input=e:output=flat:interp=near:w=%d:h=%d:h_fov=90:v_fov=%.6f",
                      kWidth, kHeight, v_fov);
        const int parsed = avfilter_graph_parse_ptr(graph, filter, &inputs, &outputs, nullptr);
        // The parser may change both lists, so what is left of them is freed here, before the
        // result is checked, on success and failure alike.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (parsed < 0 || avfilter_graph_config(graph, nullptr) < 0) return false;
        in = av_frame_alloc();
        in->format = AV_PIX_FMT_GBRP;
        in->width = kImageWidth;
        in->height = kImageHeight;
        if (av_frame_get_buffer(in, 0) < 0) return false;
        // GBRP stores its planes in the order green, blue, red, hence the indexes 1, 2 and 0
        // below. Rows are stepped by linesize, which may be larger than the width because of
        // alignment.
        for (int y = 0; y < kImageHeight; ++y)
            for (int x = 0; x < kImageWidth; ++x) {
                const uint32_t c = texel(x, y);
                in->data[2][y * in->linesize[2] + x] = static_cast<uint8_t>(c >> 16);   // r
                in->data[0][y * in->linesize[0] + x] = static_cast<uint8_t>(c >> 8);    // g
                in->data[1][y * in->linesize[1] + x] = static_cast<uint8_t>(c);         // b
            }
        return true;
    }
    // Pushes the picture and pulls one remapped frame, which is dropped at once. KEEP_REF leaves
    // this object its own reference to the picture, so the same frame can be sent on each call;
    // only its time stamp moves on.
    bool frame() {
        in->pts = pts++;
        if (av_buffersrc_add_frame_flags(src, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
        AVFrame *out = av_frame_alloc();
        const int r = av_buffersink_get_frame(sink, out);
        av_frame_free(&out);
        return r >= 0;
    }
    bool yaw(double degrees) {
        char value[32], answer[64];
        std::snprintf(value, sizeof value, "%.4f", degrees);
        return avfilter_graph_send_command(graph, "v360", "yaw", value, answer, sizeof answer, 0) >= 0;
    }
    // Also runs on a peer that was never opened, as in a smoke run; both calls accept a null
    // pointer.
    ~V360() {
        av_frame_free(&in);
        avfilter_graph_free(&graph);
    }
};

// Median seconds per call of each side over interleaved rounds, and the
// median and spread of the rounds' ratios (theirs / ours). A smoke run
// calls ours once and not theirs.
struct Race {
    double ratio = 0, spread = 0;
};
// In each of nine rounds both sides run their calls in one block, and t[0] is ours, t[1] theirs. A
// result of 2 means that ours took half the time.
Race race(const std::function<void()> &ours, const std::function<void()> &theirs, int calls, double *a, double *b) {
    std::vector<double> x, y, ratios;
    if (bench_smoke()) {
        ours();
        *a = *b = 1;
        return {};
    }
    for (int round = 0; round < 9; ++round) {
        double t[2];
        for (int side = 0; side < 2; ++side) {
            // Swaps who goes first: ours in even rounds, theirs in odd ones, so a drift in machine
            // speed does not favour one side.
            const bool peer = (round + side) % 2;
            const auto &f = peer ? theirs : ours;
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i) f();
            t[peer] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / calls;
        }
        x.push_back(t[0]), y.push_back(t[1]), ratios.push_back(t[1] / t[0]);
    }
    *a = bench_median(x);
    *b = bench_median(y);
    // The median of the rounds' ratios, not the ratio of the medians, so a slowdown that hits both
    // sides of a round cancels out. Rounds of (1, 3), (2, 6) and (1, 5) give ratios 3, 3 and 5 and
    // thus 3, where the medians 1 and 5 would give 5.
    return {bench_median(ratios), bench_spread(ratios)};
}

std::string ms(double s) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f ms", s * 1000);
    return t;
}

} // namespace

int main() {
    mem_init_zones();
    char tmpl[] = "/tmp/sphr-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    // Makes the volume name "Bench" stand for the temporary directory, which the path
    // "Bench:pano.star" below relies on.
    wins_set_volume("Bench", dir.c_str());
    SphrPicture picture;
    picture.width = kImageWidth;
    picture.height = kImageHeight;
    picture.colors.resize(static_cast<size_t>(kImageWidth) * kImageHeight);
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) picture.colors[static_cast<size_t>(y) * kImageWidth + x] = texel(x, y);
    SphrResources res;
    std::string why;
    if (!sphr_from_picture(picture, bench_smoke() ? 1 : 4, false, 1, &res, &why)) return std::fprintf(stderr, "%s\n", why.c_str()), 1;
    PStringBuffer path;
    const char *name = "Bench:pano.star";
    // The path is a length-prefixed string: byte 0 holds 15, and the letters follow without a
    // closing zero.
    path[0] = static_cast<uint8_t>(std::strlen(name));
    std::memcpy(path + 1, name, path[0]);
    // These calls return nonzero on failure, so the chain stops at the first one that fails.
    StarFile star{};
    if (star_create(path, 2 + static_cast<int32_t>(res.tiles.size()), 0x53455420, 0) || star_open(path, &star) ||
        sphr_write_star(&star, 1, res) || star_close(&star))
        return std::fprintf(stderr, "cannot write the panorama\n"), 1;
    VirtualFile *file = nullptr;
    if (virt_open_file(path, &file)) return 1;
    sphr_startup();
    if (sphr_preload(file, 1) || sphr_create_tile_cache(32)) return std::fprintf(stderr, "cannot load\n"), 1;
    MemHandle h = nullptr;
    virt_get_resource(file, 1, &h, sphr_check_resource);
    PanoramaView view{};
    // Top, left, bottom, right; the point passed to sphr_open_view is likewise vertical first,
    // (240, 320), the middle of the view.
    const Rect r{0, 0, kHeight, kWidth};
    sphr_open_view(&view, file, h, &r, Point{kHeight / 2, kWidth / 2}, -1, 0, 200000);
    // The resource is given back only after the view has been opened from its handle.
    virt_release_resource(file, 1);
    // M_PI / 2 is the same 90-degree field that v360 gets as h_fov=90.
    PanoramaCamera cam{0.3, 0.1, M_PI / 2, 1.0, 32, 2};
    sphr_set_view_camera(&view, &cam);
    // The first race only draws, so the view has to be rendered before it starts.
    sphr_render(&view);
    std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
    V360 peer;
    // One frame is run here so that v360's first-frame costs stay out of the timed rounds. A smoke
    // run never calls the peer and so does not build it.
    if (!bench_smoke() && (!peer.open() || !peer.frame())) return std::fprintf(stderr, "v360 graph failed\n"), 1;

    double a = 0, b = 0;
    Race k = race([&] { sphr_draw32(&view, out.data(), kWidth, &r); }, [&] { peer.frame(); }, 20, &a, &b);
    bench_summary("panorama: draw a completed 640x480 view / v360 remap", ms(a), ms(b), k.ratio, ">= 2", k.ratio >= 2,
                  k.spread);

    // The camera does not change here, so the layout is asked for explicitly on each call. A ratio
    // of 0.5 still passes: ours may take up to twice v360's time.
    k = race(
        [&] {
            sphr_layout_view(&view);
            sphr_render(&view);
            sphr_draw32(&view, out.data(), kWidth, &r);
        },
        [&] { peer.frame(); }, 10, &a, &b);
    bench_summary("panorama: layout, render and draw at a fixed camera / v360 remap", ms(a), ms(b), k.ratio,
                  ">= 0.5", k.ratio >= 0.5, k.spread);

    double heading = 0, yaw = 0;
    k = race(
        [&] {
            // 0.013 radians is about 0.745 degrees, close to the 0.75 degrees the other side turns
            // per frame, so both do a comparable amount of new work.
            heading += 0.013;
            cam.heading = heading;
            sphr_set_view_camera(&view, &cam);
            sphr_render(&view);
            sphr_draw32(&view, out.data(), kWidth, &r);
        },
        [&] {
            yaw += 0.75;
            // Keeps the angle from -180 up to but not including 180, within v360's yaw range; the
            // first frame gets 0.75 - 180 = -179.25.
            peer.yaw(std::fmod(yaw, 360) - 180);
            peer.frame();
        },
        4, &a, &b);
    bench_summary("panorama: a new heading every frame / v360 with a yaw command each frame", ms(a), ms(b), k.ratio,
                  ">= 10", k.ratio >= 10, k.spread);

    // Taken down from the user to the used: the view before the tile cache, and the files closed
    // before their directory is removed.
    sphr_close_view(&view);
    sphr_free_tile_cache();
    sphr_shutdown();
    virt_close_all_files();
    std::filesystem::remove_all(dir);
    return 0;
}
