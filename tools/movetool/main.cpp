// movetool: builds a slide movie from its text description.
//
//   movetool build DESC.txt OUT.move
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "host/bytes.h"
#include "host/host.h"
#include "host/surface.h"
#include "movie_writer.h"
#include "object_writer.h"
#include "platform/mem.h"
#include "sound_encode.h"
#include "tool_args.h"
#include "tool_files.h"

namespace {

// Builds a slide movie from a description in one pass. run checks the command line, reads the text
// and tests the output path before starting the host and the memory zones. It then gives
// movie_build the two loaders, through which pictures and sounds are fetched, and writes the
// resulting resources to a star file. Failures travel back as text in an error string, and run
// turns them into the exit status. The limits bound the description to 4 MiB, an input file to 64
// MiB and a picture's side to 4096 pixels.
constexpr uint64_t kMaxDescription = 4u << 20;
constexpr uint64_t kMaxInput = 64u << 20;
constexpr int kMaxSide = 4096;

const char kUsage[] =
    "usage: movetool build DESC.txt OUT.move\n"
    "Builds a slide movie ('MOVE' file) from a text description (see tools/README.md).\n";

int fail(const std::string &what, const std::string &why = "") { return tool_fail("movetool", what, why); }

bool load_png(const std::string &path, int *width, int *height, std::vector<uint32_t> *pixels, std::string *error) {
    std::string why;
    // The file's size is checked before the decoder opens it. The comma expression sets the
    // message and then yields false as the result.
    if (!tool_check_input(path, kMaxInput, &why)) return *error = path + ": " + why, false;
    host_png_image image{};
    char text[512] = "";
    if (host_png_load_bounded(path.c_str(), kMaxSide, &image, text, sizeof text) != 0)
        return *error = path + ": " + text, false;
    // The loop below reads four bytes a pixel, so another format must be turned away here, and the
    // decoded image freed first.
    if (image.format != HOST_PNG_RGBA8) {
        host_png_free(&image);
        return *error = path + ": a 16-bit grey picture is not a colour picture", false;
    }
    *width = image.width;
    *height = image.height;
    pixels->resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (size_t i = 0; i < pixels->size(); i++) {
        // The fourth byte, alpha, is dropped without blending: bytes 12 34 56 80 in hex become
        // 0x00123456.
        const uint8_t *px = image.rgba + 4 * i;
        (*pixels)[i] = (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
    }
    host_png_free(&image);
    return true;
}

bool load_wav(const std::string &path, std::vector<int16_t> *samples, int32_t *rate, std::string *error) {
    std::vector<uint8_t> bytes;
    std::string why;
    if (!tool_read_file(path, kMaxInput, &bytes, &why)) return *error = path + ": " + why, false;
    return sound_parse_wav(bytes, path, samples, rate, error);
}

std::string absolute(const std::string &path) {
    if (!path.empty() && path[0] == '/') return path;
    // With a null buffer getcwd allocates the string itself, so it is freed here; free accepts
    // null when the call failed and "." was used instead.
    char *cwd = getcwd(nullptr, 0);
    std::string out = std::string(cwd ? cwd : ".") + "/" + path;
    std::free(cwd);
    return out;
}

int run(int argc, char **argv) {
    ToolArgs args("movetool", kUsage);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    const auto &ops = args.operands();
    if (ops.empty() || ops[0] != "build") return args.wrong("the command is 'build'");
    if (ops.size() != 3) return args.wrong("build needs a description and an output file");
    const std::string desc = ops[1], out = ops[2];
    std::string text, why;
    if (!tool_read_text(desc, kMaxDescription, &text, &why)) return fail(desc, why);
    {   // refused before any work: an output that is the description
        // The block ends this trial output's life before the real one is written, so the two never
        // exist together.
        ToolOutput check;
        if (!check.open(out, {desc}, &why)) return fail(out, why);
    }
    // Set before host_init so that the host starts without a window or sound device; the last
    // argument replaces values already in the environment.
    setenv("HOST_VIDEO", "headless", 1);
    setenv("HOST_AUDIO", "none", 1);
    host_init_options options{"movetool", "movetool", HOST_CHARSET_MAC_ROMAN};
    host_init(&options);
    mem_init_zones();
    std::vector<std::vector<uint8_t>> resources;
    const MovieLoaders load{load_png, load_wav};
    if (!movie_build(desc, text, load, &resources, &why)) {
        host_shutdown();
        return fail(why);
    }
    // The result is kept in a variable so that the host is shut down on success and failure alike
    // before the status is returned.
    const bool ok = title_write_star_file(absolute(out), fourcc("MOVE"), fourcc("S5RT"), resources, &why);
    host_shutdown();
    return ok ? 0 : fail(why);
}

}  // namespace

int main(int argc, char **argv) { return tool_run("movetool", run, argc, argv); }
