// The software 3D device against Mesa's software rasterizers: one 640 x 480
// frame of 50 tile quads (120 x 124 texels each) in perspective, tested
// LEQUAL against a depth buffer, half of them translucent, drawn by our
// device into 32-bit and 565 targets, and by OSMesa (RGBA) with the same
// triangles. Each driver runs in a child process of its own: llvmpipe with
// LP_NUM_THREADS=0 (one thread) and softpipe (GALLIUM_DRIVER=softpipe).
// Prints milliseconds per frame and the ratios (higher is faster for us).
// The children run in rounds (ours 32-bit, ours 565, llvmpipe, softpipe,
// the order turning each round); the ratios are the medians of the rounds'
// ratios, with their spread.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/render3d.h"
#include "../common/summary.h"

namespace {

// These sizes bind the scene: its position ranges keep every quad inside the frame, and 50 quads
// make the 200 vertices the execute buffer carries.
constexpr int kWidth = 640, kHeight = 480, kQuads = 50;
// Frames timed in a child; a smoke run times one of ours and runs no Mesa.
const int kFrames = bench_count(40);

// Corners run around the edge, so 0-1-2 and 0-2-3 cover the quad for both renderers. translucent
// must agree with the alpha in the vertices' colour.
struct Quad {
    host_d3d_tlvertex v[4];
    bool translucent;
};

// Tiles in perspective: each quad's far side at a quarter of its near
// side's rhw, u and v over the tile's 120 x 124 texels.
std::vector<Quad> scene() {
    // Each child builds the scene for itself; the fixed seed makes them all draw the same quads.
    std::mt19937 rng(7);
    std::vector<Quad> quads;
    for (int i = 0; i < kQuads; ++i) {
        // x is at most 519 and y at most 355, so with the 120 x 124 size the far corner is at most
        // 639, 479 and nothing needs clipping.
        const float x = static_cast<float>(rng() % 520), y = static_cast<float>(rng() % 356);
        // q0 is 1, 1/2, 1/3 or 1/4, and q1 is 0.40 to 0.89 of it, so the right edge is always the
        // farther one.
        const float q0 = 1.0f / (1 + static_cast<float>(rng() % 4)), q1 = q0 * (0.4f + (rng() % 50) / 100.0f);
        // Depths stay between 0.2 and 0.79, inside the 0 to 1 range, with the right edge 0.1
        // deeper than the left.
        const float z0 = 0.2f + (rng() % 50) / 100.0f, z1 = z0 + 0.1f;
        const float w = 120, h = 124, skew = static_cast<float>(rng() % 30);
        const uint32_t colour = i % 2 ? 0x80FFFFFFu : 0xFFFFFFFFu;
        // u spans texels 4 to 124 and v 2 to 126 of a 128-texel texture, which makes the tile 120
        // x 124 and leaves out the clear columns at the left.
        const float u0 = 4 / 128.0f, u1 = 124 / 128.0f, v0 = 2 / 128.0f, v1 = 126 / 128.0f;
        Quad q{};
        q.v[0] = {x, y, z0, q0, colour, 0, u0, v0};
        // The right edge is shortened by skew at both ends, to 66 pixels at the least (124 - 2 *
        // 29), in keeping with its smaller rhw.
        q.v[1] = {x + w, y + skew, z1, q1, colour, 0, u1, v0};
        q.v[2] = {x + w, y + h - skew, z1, q1, colour, 0, u1, v1};
        q.v[3] = {x, y + h, z0, q0, colour, 0, u0, v1};
        q.translucent = i % 2 != 0;
        quads.push_back(q);
    }
    return quads;
}

// Seeded by the tile's number, so our device and Mesa get identical textures. Index 0, the clear
// texel, fills the first four columns and every seventeenth row; the rest are 1 to 255.
std::vector<uint8_t> texels(int i) {
    std::mt19937 rng(static_cast<uint32_t>(i));
    std::vector<uint8_t> t(128 * 128);
    for (size_t k = 0; k < t.size(); ++k) t[k] = static_cast<uint8_t>((k % 128) < 4 || (k / 128) % 17 == 0 ? 0 : 1 + rng() % 255);
    return t;
}

// The product is taken before the mask, which drops the carry: entry 255 gives 0x010201FB, kept as
// 0x0201FB.
uint32_t palette_entry(int i) { return static_cast<uint32_t>(i) * 0x010305u & 0xFFFFFF; }

// Takes a copy, so the caller's order survives the sort. For an even count it gives the upper of
// the two middle values: the 21st of 40. The list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// frame must have finished its drawing when it returns, or work would slip into the next sample or
// go unmeasured.
template <typename F>
double time_frames(F frame) {
    frame();   // warm up
    std::vector<double> ms;
    for (int i = 0; i < kFrames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return median(ms);
}

double run_ours(host_pixel_format format) {
    host_surface *s = host_surface_create(format, kWidth, kHeight);
    host_depth_buffer *d = host_depth_create(kWidth, kHeight);
    host_d3d_device *dev = host_d3d_create(s, d);
    std::vector<uint32_t> handles;
    uint32_t table32[256];
    uint16_t table16[256];
    for (int i = 0; i < 256; ++i) {
        table32[i] = palette_entry(i);
        const uint32_t c = table32[i];
        // Packs to 5, 6 and 5 bits: entry 255, 0x0201FB, keeps only blue and becomes 0x001F.
        table16[i] = static_cast<uint16_t>(((c >> 19) & 31) << 11 | ((c >> 10) & 63) << 5 | ((c >> 3) & 31));
    }
    for (int i = 0; i < kQuads; ++i) {
        uint32_t h = 0;
        host_d3d_texture_create(dev, HOST_TEX_PAL8, &h);
        uint8_t *t = nullptr;
        int pitch = 0;
        host_d3d_texture_lock(dev, h, &t, &pitch);
        const std::vector<uint8_t> src = texels(i);
        // Rows go in one by one because the locked texture's pitch need not be 128.
        for (int y = 0; y < 128; ++y) std::memcpy(t + y * pitch, &src[static_cast<size_t>(y) * 128], 128);
        host_d3d_texture_unlock(dev, h);
        // The palette must be in the target's own pixel format, so the table is chosen by the
        // surface format.
        host_d3d_texture_set_pixels(dev, h, format == HOST_PIXEL_XRGB8888 ? static_cast<const void *>(table32) : table16);
        handles.push_back(h);
    }
    // One execute buffer for the frame, as the 3D view writes them.
    const std::vector<Quad> quads = scene();
    // Vertices start at 0 and take 50 * 128 = 6,400 bytes; instructions start at 0x4000. Writing
    // begins at 0x4014 because the first 20 bytes are kept for the vertex instruction filled in
    // below.
    std::vector<uint8_t> buf(0xC400, 0);
    size_t at = 0x4014;
    auto put = [&](const void *p, size_t n) {
        std::memcpy(buf.data() + at, p, n);
        at += n;
    };
    // An instruction header gives the opcode, the size of one operand and their count. State and
    // triangle operands are both 8 bytes; opcode 11 has none, hence its size of 0.
    auto header = [&](uint8_t op, uint16_t count) {
        const host_d3d_instruction h{op, static_cast<uint8_t>(op == 11 ? 0 : 8), count};
        put(&h, 4);
    };
    auto state = [&](uint32_t type, uint32_t value) {
        header(8, 1);
        const host_d3d_state s{type, value};
        put(&s, 8);
    };
    // These four states come once, ahead of the quads, and hold for the whole frame; only the
    // texture and blend change per quad.
    state(HOST_D3D_RS_Z_ENABLE, 1);
    state(HOST_D3D_RS_Z_WRITE_ENABLE, 1);
    state(HOST_D3D_RS_Z_FUNC, HOST_D3D_CMP_LESS_EQUAL);
    state(HOST_D3D_RS_ALPHA_BLEND_ENABLE, 1);
    for (int i = 0; i < kQuads; ++i) {
        // Four 32-byte vertices make 128 bytes, so quad 3 lies at byte 384 and owns vertices 12 to
        // 15.
        std::memcpy(buf.data() + static_cast<size_t>(i) * 128, quads[static_cast<size_t>(i)].v, 128);
        state(HOST_D3D_RS_TEXTURE_HANDLE, handles[static_cast<size_t>(i)]);
        state(HOST_D3D_RS_SOURCE_BLEND, quads[static_cast<size_t>(i)].translucent ? HOST_D3D_BLEND_BOTH_SOURCE_ALPHA
                                                                                 : HOST_D3D_BLEND_ONE);
        header(3, 2);
        const uint16_t b = static_cast<uint16_t>(i * 4);
        // Both triangles start at the quad's first vertex: quad 3 gives 12-13-14 and 12-14-15, the
        // same split as Mesa's triangle fan.
        const host_d3d_triangle t[2] = {{b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), 0},
                                        {b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3), 0}};
        put(t, 16);
    }
    header(11, 0);
    const host_d3d_instruction pv{9, 16, 1};
    const host_d3d_process_vertices p{HOST_D3D_PROCESS_COPY, 0, 0, kQuads * 4, 0};
    // Fills the gap left at the head of the list: a 4-byte header and its 16-byte operand, which
    // covers all 200 vertices. It has to precede the triangles that index them.
    std::memcpy(buf.data() + 0x4000, &pv, 4);
    std::memcpy(buf.data() + 0x4004, &p, 16);
    host_d3d_execute_data data{};
    data.size = 48;
    data.vertex_count = kQuads * 4;
    data.instruction_offset = 0x4000;
    // Counted from 0x4000, so it includes the vertex instruction: 20 bytes, 48 of shared states,
    // 50 * 44 for the quads and 4 to end, 2,272 in all.
    data.instruction_length = static_cast<uint32_t>(at - 0x4000);
    const host_rect all{0, 0, kWidth, kHeight};
    char error[128] = "";
    const double ms = time_frames([&] {
        // Without the clear, the last frame's depths would reject hidden pixels that this frame
        // should draw, and later frames would do less work. Mesa's frame clears only depth too.
        host_depth_fill(d, &all, HOST_DEPTH_FAR);
        if (host_d3d_execute(dev, buf.data(), buf.size(), &data, error, sizeof error) != HOST_D3D_OK) {
            std::fprintf(stderr, "execute: %s\n", error);
            // The non-zero exit status makes child() return -1, so the parent stops instead of
            // using a bad time.
            std::exit(1);
        }
    });
    host_d3d_destroy(dev);
    host_depth_destroy(d);
    host_surface_destroy(s);
    return ms;
}

double run_mesa() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    if (!ctx || !OSMesaMakeCurrent(ctx, rgba.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) return -1;
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    // Puts the origin at the top left with y downwards, as in the vertices. Near 0 and far -1 turn
    // z into 2z - 1, which the default depth range maps back to z: 0.2 goes to -0.6 and returns as
    // 0.2.
    glOrtho(0, kWidth, kHeight, 0, 0, -1);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    // Discards clear texels, whose alpha stays 0 after modulation. Otherwise they would paint, and
    // write depth, in the opaque quads.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_DITHER);
    std::vector<GLuint> names(kQuads);
    glGenTextures(kQuads, names.data());
    for (int i = 0; i < kQuads; ++i) {
        const std::vector<uint8_t> src = texels(i);
        std::vector<uint8_t> image(128 * 128 * 4);
        for (size_t k = 0; k < src.size(); ++k) {
            const uint32_t c = palette_entry(src[k]);
            image[k * 4] = static_cast<uint8_t>(c >> 16);
            image[k * 4 + 1] = static_cast<uint8_t>(c >> 8);
            image[k * 4 + 2] = static_cast<uint8_t>(c);
            image[k * 4 + 3] = src[k] == 0 ? 0 : 255;
        }
        glBindTexture(GL_TEXTURE_2D, names[static_cast<size_t>(i)]);
        // Only level 0 is uploaded and GL's default minifying filter wants mipmaps, so the texture
        // would be incomplete without this setting.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 128, 128, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    }
    const std::vector<Quad> quads = scene();
    const double ms = time_frames([&] {
        glClear(GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < kQuads; ++i) {
            const Quad &q = quads[static_cast<size_t>(i)];
            glBindTexture(GL_TEXTURE_2D, names[static_cast<size_t>(i)]);
            if (q.translucent) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                glDisable(GL_BLEND);
            }
            glBegin(GL_TRIANGLE_FAN);
            for (const host_d3d_tlvertex &v : q.v) {
                // Undoes the perspective division so that GL can repeat it and interpolate u and v
                // in perspective. With rhw 0.5, w is 2: sx 100 is sent as 200 and divided back to
                // 100.
                const float w = 1.0f / v.rhw;
                glColor4ub(255, 255, 255, static_cast<GLubyte>(v.color >> 24));
                glTexCoord2f(v.tu, v.tv);
                glVertex4f(v.sx * w, v.sy * w, v.sz * w, w);
            }
            glEnd();
        }
        // GL may return before the drawing is done; waiting here puts the whole frame inside the
        // measured time.
        glFinish();
    });
    OSMesaDestroyContext(ctx);
    return ms;
}

// Runs this program as a child in the given mode with one more variable
// set; its milliseconds per frame.
double child(const char *self, const char *mode, const char *variable, const char *value) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        // Set after the fork, so the variable reaches only this child, and before the exec, so it
        // is there when Mesa starts.
        if (variable) setenv(variable, value, 1);
        execl(self, self, mode, static_cast<char *>(nullptr));
        // Reached only if execl fails. _exit leaves alone the stdio buffers copied from the
        // parent, which exit would flush a second time.
        _exit(127);
    }
    // The parent must drop its own write end, or the read would never see end of file when a child
    // dies without printing.
    close(fds[1]);
    char out[64] = "";
    // One byte is held back so the zero-filled buffer stays terminated for atof.
    const ssize_t n = read(fds[0], out, sizeof out - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // No output, death by a signal and a non-zero status all come back as -1, which callers tell
    // from a real time by its sign.
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::atof(out);
}

} // namespace

int main(int argc, char **argv) {
    // With an argument the program is one of its own children: it prints a single number for the
    // parent to read. Any mode but the two of ours runs Mesa.
    if (argc > 1) {
        const std::string mode = argv[1];
        const double ms = mode == "ours32" ? run_ours(HOST_PIXEL_XRGB8888)
                          : mode == "ours565" ? run_ours(HOST_PIXEL_RGB565)
                                              : run_mesa();
        std::printf("%.4f\n", ms);
        return ms < 0 ? 1 : 0;
    }
    if (bench_smoke()) {
        // Ours in both formats, no Mesa.
        if (child(argv[0], "ours32", nullptr, nullptr) < 0 || child(argv[0], "ours565", nullptr, nullptr) < 0)
            return std::fprintf(stderr, "our device failed\n"), 1;
        return 0;
    }
    const int rounds = 7;
    std::vector<double> o32, o565, lp, sp, r32, r565;
    for (int round = 0; round < rounds; ++round) {
        double t[4];
        for (int k = 0; k < 4; ++k) {
            // Turns the starting place so that no contestant always runs first: round 1 runs 1, 2,
            // 3, 0. Results are stored by contestant, not by running order.
            const int which = (round + k) % 4;
            t[which] = which == 0   ? child(argv[0], "ours32", nullptr, nullptr)
                       : which == 1 ? child(argv[0], "ours565", nullptr, nullptr)
                       : which == 2 ? child(argv[0], "mesa", "LP_NUM_THREADS", "0")
                                    : child(argv[0], "mesa", "GALLIUM_DRIVER", "softpipe");
            // Zero is refused along with failures, because the times become divisors below.
            if (t[which] <= 0) return std::fprintf(stderr, "a child failed\n"), 1;
        }
        o32.push_back(t[0]), o565.push_back(t[1]), lp.push_back(t[2]), sp.push_back(t[3]);
        // Dividing within a round compares runs made close together, so slow drift in the
        // machine's speed largely cancels.
        r32.push_back(t[2] / t[0]), r565.push_back(t[2] / t[1]);
    }
    const double ours32 = bench_median(o32), ours565 = bench_median(o565), llvmpipe = bench_median(lp),
                 softpipe = bench_median(sp);
    std::printf("one 640 x 480 frame of %d tile quads, ms (median of %d frames in a child, median of %d rounds)\n",
                kQuads, kFrames, rounds);
    std::printf("  ours 32-bit %.3f, ours 565 %.3f, llvmpipe (1 thread) %.3f, softpipe %.3f\n", ours32, ours565,
                llvmpipe, softpipe);
    std::printf("  llvmpipe / ours: 32-bit %.2f, 565 %.2f (target >= 1)\n", bench_median(r32), bench_median(r565));
    // Unlike the llvmpipe figures, these are ratios of the medians, not medians of per-round
    // ratios.
    std::printf("  softpipe / ours: 32-bit %.2f, 565 %.2f\n", softpipe / ours32, softpipe / ours565);
    char a[32], b[48];
    for (int f = 0; f < 2; ++f) {
        const std::vector<double> &r = f ? r565 : r32;
        std::snprintf(a, sizeof a, "%.2f ms", f ? ours565 : ours32);
        std::snprintf(b, sizeof b, "llvmpipe 1 thread %.2f ms", llvmpipe);
        // The target is judged on the median ratio, with the spread beside it to show how far the
        // rounds disagreed.
        bench_summary(std::string("true 3D: 640x480 frame of 50 textured quads, depth-tested, ") + (f ? "565" : "32-bit"),
                      a, b, bench_median(r), ">= 1.0 (llvmpipe/ours)", bench_median(r) >= 1.0, bench_spread(r));
    }
    return 0;
}
