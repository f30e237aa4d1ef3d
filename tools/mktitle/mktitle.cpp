// mktitle [--patch RES:OFFSET:TYPE=VALUE]... MANIFEST OUT
//
// Builds a boot file, or a cast or shop file (object_manifest.h), a stage
// file (stage_manifest.h), a set file (set_manifest.h), a puppet file
// (puppet_manifest.h) or a sound-track file (track_manifest.h), from a
// manifest (a text file; names in it are relative to its folder) and script sources, with the engine's own tokenizer and
// star-file code:
//
//   # a comment
//   stage WIDTH HEIGHT [DEPTH]      the stage size (1..4096) and colour depth
//   script NUMBER FILE              a script source as resource 1, 2 or 3
//                                   (boot, post and server script)
//
// Resources 0 to 4 are always written: the header, the three scripts (an
// empty script where none is given) and an empty 'VARS' table of permanents.
// Sources are UTF-8 with LF or CR LF line ends; they are stored as Mac OS
// Roman with CR line ends, and a character that has no Mac OS Roman form is
// refused with its line, and so is a script larger than the engine holds.
// Every problem names the manifest line it comes from. The file is written
// beside OUT and renamed over it once it is complete and has passed the
// star-file check.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/host.h"
#include "host/surface.h"
#include "object_manifest.h"
#include "object_writer.h"
#include "puppet_manifest.h"
#include "puppet_writer.h"
#include "set_manifest.h"
#include "set_writer.h"
#include "sound_encode.h"
#include "stage_manifest.h"
#include "track_manifest.h"
#ifdef MKTITLE_HAVE_SPRITES
#include "sprite_writer.h"
#endif
#include "platform/mem.h"
#include "exec.h"
#include "script_runtime.h"
#include "title_writer.h"
#include "tool_args.h"
#include "tool_files.h"

namespace {

const char kUsage[] =
    "usage: mktitle [--patch RES:OFFSET:TYPE=VALUE]... MANIFEST OUT\n"
    "Builds a title's boot file, or a cast, shop, stage, set, puppet or sound-track file, from a\n"
    "manifest and its sources (see tools/README.md).\n";

// The largest WAV file read (a star record holds at most 2 GiB).
constexpr uint64_t kMaxSound = 0x7FFFFFFF;

// Larger sources than this are no hand-written scripts; what the engine
// accepts is checked on the compiled form.
constexpr uint64_t kMaxSource = 16u << 20;
constexpr uint64_t kMaxManifest = 1u << 20;

struct Manifest {
    int width = 640, height = 480, depth = 16;
    std::string scripts[4];  // by resource number 1..3
    std::string where[4];    // "MANIFEST:LINE" of each
};

int fail(const std::string &what, const std::string &why = "") { return tool_fail("mktitle", what, why); }

bool parse_manifest(const std::string &path, Manifest *m, std::string *what, std::string *why) {
    std::string text;
    if (!tool_read_text(path, kMaxManifest, &text, why)) {
        *what = path;
        return false;
    }
    const std::string folder = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
    std::istringstream lines(text);
    std::string line;
    for (int n = 1; std::getline(lines, line); n++) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        *what = path + ":" + std::to_string(n);
        std::vector<std::string> args;
        for (std::string a; words >> a;) args.push_back(a);
        long long width = 0, height = 0, depth = 16, number = 0;
        if (word == "stage") {
            if (args.size() < 2 || args.size() > 3 || !tool_parse_int(args[0], 1, 4096, &width) ||
                !tool_parse_int(args[1], 1, 4096, &height)) {
                *why = "stage WIDTH HEIGHT [DEPTH], sizes 1..4096";
                return false;
            }
            if (args.size() == 3 && (!tool_parse_int(args[2], 0, 64, &depth) || (depth != 16 && depth != 32))) {
                *why = "the depth is 16 or 32, not " + args[2];
                return false;
            }
            m->width = static_cast<int>(width);
            m->height = static_cast<int>(height);
            m->depth = static_cast<int>(depth);
        } else if (word == "script") {
            if (args.size() != 2 || !tool_parse_int(args[0], 1, 3, &number)) {
                *why = "script NUMBER FILE, NUMBER 1 (boot), 2 (post) or 3 (server)";
                return false;
            }
            m->scripts[number] = args[1][0] == '/' ? args[1] : folder + args[1];
            m->where[number] = *what;
        } else {
            *why = "unknown line '" + word + "'";
            return false;
        }
    }
    return true;
}

// UTF-8 source to Mac OS Roman with CR line ends; false (with the line) when
// a character has no Mac OS Roman form.
bool convert_source(const std::string &utf8, const std::string &name, std::string *out, std::string *error) {
    out->clear();
    std::istringstream lines(utf8);
    std::string line;
    for (int n = 1; std::getline(lines, line); n++) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<char> roman(line.size() + 1);
        size_t len = 0;
        if (!host_from_utf8(HOST_CHARSET_MAC_ROMAN, line.data(), line.size(), roman.data(), roman.size(), &len)) {
            *error = name + ":" + std::to_string(n) + ": a character has no Mac OS Roman form";
            return false;
        }
        out->append(roman.data(), len);
        out->push_back('\r');
    }
    return true;
}

bool compile(const std::string &file, std::vector<uint8_t> *out, std::string *error) {
    std::string text;
    if (!file.empty()) {
        std::string utf8, why;
        if (!tool_read_text(file, kMaxSource, &utf8, &why)) {
            *error = file + ": " + why;
            return false;
        }
        if (!convert_source(utf8, file, &text, error)) return false;
    }
    std::string fault;
    if (!title_compile(text, out, &fault)) {
        *error = file + ": " + fault;
        return false;
    }
    // Checked as the engine will read it, on a copy (the check may note
    // what it found in the tokens).
    std::vector<uint8_t> copy = *out;
    int32_t at = 0;
    std::string why;
    if (exec_check_script(reinterpret_cast<ScriptToken *>(copy.data()), &at, &why)) return true;
    int line = 1;
    const ScriptToken *tokens = reinterpret_cast<const ScriptToken *>(copy.data());
    for (int32_t i = 0; i < at; ++i) line += tok_code(tokens + i) == TOK_EOL;
    *error = file + ":" + std::to_string(line) + ": " + why;
    return false;
}

std::string absolute(const std::string &file) {
    if (!file.empty() && file[0] == '/') return file;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return file;
    return std::string(cwd) + "/" + file;
}

// A view's sprite from a PNG: alpha 0 is clear, at most 256 colours.
bool load_sprite(const std::string &path, int hot_v, int hot_h, std::vector<uint8_t> *out, int *height, int *width,
                 std::string *error) {
    host_png_image image{};
    char why[256] = "";
    if (host_png_load(path.c_str(), &image, why, sizeof why) != 0) {
        *error = path + ": " + why;
        return false;
    }
    bool ok = image.format == HOST_PNG_RGBA8;
    if (!ok) *error = path + ": a sprite is an RGB or RGBA picture";
    *height = image.height;
    *width = image.width;
#ifdef MKTITLE_HAVE_SPRITES
    SpritePicture picture;
    if (ok) ok = sprite_picture_from_rgba(image.rgba, image.width, image.height, &picture, error);
    picture.hot_v = hot_v;
    picture.hot_h = hot_h;
    if (ok) ok = sprite_encode(picture, out, error);
    if (!ok && error->find(path) == std::string::npos) *error = path + ": " + *error;
#else
    // Without the sprite encoder the view keeps its size and hot spot, with
    // a sprite of nothing to draw.
    (void)hot_v, (void)hot_h;
    if (ok) *out = title_placeholder_sprite();
#endif
    host_png_free(&image);
    return ok;
}

bool load_sound(const std::string &path, std::vector<uint8_t> *out, std::string *error) {
    std::vector<int16_t> samples;
    int32_t rate = 0;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!tool_read_file(path, kMaxSound, &bytes, &why)) {
        *error = path + ": " + why;
        return false;
    }
    if (!sound_parse_wav(bytes, path, &samples, &rate, error)) return false;
    *out = sound_encode(samples.data(), samples.size(), rate, WAVE_CODING_DELTA);
    if (out->empty()) *error = path + ": the rate is 11025, 22050 or 44100 samples a second";
    return !out->empty();
}

int build_object_file(const std::string &manifest, const std::string &text, const std::vector<std::string> &patches,
                      const std::string &out) {
    ObjectManifestLoaders load;
    load.script = compile;
    load.sprite = load_sprite;
    load.sound = load_sound;
    ObjectFileSpec spec;
    std::string error;
    if (!object_manifest_parse(manifest, text, load, &spec, &error)) return fail(error);
    std::vector<std::vector<uint8_t>> resources;
    if (!title_build_object_file(spec, &resources, &error)) return fail(manifest + ": " + error);
    for (const std::string &p : patches)
        if (!title_apply_patch(p, &resources, &error)) return fail(error);
    if (!title_write_star_file(absolute(out), fourcc(spec.shop ? "SHOP" : "CAST"), fourcc("S5RT"), resources, &error))
        return fail(error);
    return 0;
}

// A picture from a PNG as 0x00RRGGBB pixels.
bool load_picture(const std::string &path, int *width, int *height, std::vector<uint32_t> *rgb, std::string *error) {
    host_png_image image{};
    char why[256] = "";
    if (host_png_load(path.c_str(), &image, why, sizeof why) != 0) {
        // The reason may name the file already.
        *error = std::string(why).rfind(path, 0) == 0 ? std::string(why) : path + ": " + why;
        return false;
    }
    const bool ok = image.format == HOST_PNG_RGBA8;
    if (!ok) {
        *error = path + ": a picture is an RGB or RGBA picture";
    } else {
        *width = image.width;
        *height = image.height;
        rgb->resize(size_t(image.width) * size_t(image.height));
        for (size_t i = 0; i < rgb->size(); i++) {
            const uint8_t *px = image.rgba + 4 * i;
            (*rgb)[i] = (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
        }
    }
    host_png_free(&image);
    return ok;
}

int build_stage_file(const std::string &manifest, const std::string &text, const std::vector<std::string> &patches,
                     const std::string &out) {
    StageManifestLoaders load;
    load.script = compile;
    load.picture = load_picture;
    StageFileSpec spec;
    std::string error;
    if (!stage_manifest_parse(manifest, text, load, &spec, &error)) return fail(error);
    std::vector<std::vector<uint8_t>> resources;
    if (!title_build_stage_file(spec, &resources, &error)) return fail(manifest + ": " + error);
    for (const std::string &p : patches)
        if (!title_apply_patch(p, &resources, &error)) return fail(error);
    if (!title_write_star_file(absolute(out), fourcc("STAG"), fourcc("S5RT"), resources, &error)) return fail(error);
    return 0;
}

int build_set_file(const std::string &manifest, const std::string &text, const std::vector<std::string> &patches,
                   const std::string &out) {
    SetManifestLoaders load;
    load.script = compile;
    load.picture = load_picture;
    SetFileSpec spec;
    std::string error;
    if (!set_manifest_parse(manifest, text, load, &spec, &error)) return fail(error);
    std::vector<std::vector<uint8_t>> resources;
    if (!title_build_set_file(spec, &resources, &error)) return fail(manifest + ": " + error);
    for (const std::string &p : patches)
        if (!title_apply_patch(p, &resources, &error)) return fail(error);
    if (!title_write_star_file(absolute(out), fourcc("SETT"), fourcc("S5RT"), resources, &error)) return fail(error);
    return 0;
}

// A layer, bevel or transition picture of a puppet: a sprite whose hot
// spot is its centre, or its top-left corner.
bool load_puppet_picture(const std::string &path, bool centred, std::vector<uint8_t> *out, std::string *error) {
    int height = 0, width = 0;
    std::vector<uint8_t> probe;
    if (!load_sprite(path, 0, 0, &probe, &height, &width, error)) return false;
    if (!centred) {
        *out = std::move(probe);
        return true;
    }
    return load_sprite(path, height / 2, width / 2, out, &height, &width, error);
}

int build_puppet_file(const std::string &manifest, const std::string &text, const std::vector<std::string> &patches,
                      const std::string &out) {
    PuppetManifestLoaders load;
    load.script = compile;
    load.sprite = load_puppet_picture;
    load.sound = load_sound;
    load.silence = [] {
        // A tenth of a second.
        const std::vector<int16_t> quiet(2205, 0);
        return sound_encode(quiet.data(), quiet.size(), 22050, WAVE_CODING_DELTA);
    };
    PuppetFileSpec spec;
    std::string error;
    if (!puppet_manifest_parse(manifest, text, load, &spec, &error)) return fail(error);
    std::vector<std::vector<uint8_t>> resources;
    if (!title_build_puppet_file(spec, &resources, &error)) return fail(manifest + ": " + error);
    for (const std::string &p : patches)
        if (!title_apply_patch(p, &resources, &error)) return fail(error);
    if (!title_write_star_file(absolute(out), fourcc("PUPP"), fourcc("S5RT"), resources, &error)) return fail(error);
    return 0;
}

int build_track_file(const std::string &manifest, const std::string &text, const std::vector<std::string> &patches,
                     const std::string &out) {
    TrackManifestLoaders load;
    load.sound = load_sound;
    TrackFileSpec spec;
    std::string error;
    if (!track_manifest_parse(manifest, text, load, &spec, &error)) return fail(error);
    std::vector<std::vector<uint8_t>> resources;
    if (!title_build_track_file(spec, &resources, &error)) return fail(manifest + ": " + error);
    for (const std::string &p : patches)
        if (!title_apply_patch(p, &resources, &error)) return fail(error);
    if (!title_write_star_file(absolute(out), fourcc("TRAK"), fourcc("S5RT"), resources, &error)) return fail(error);
    return 0;
}

int run(int argc, char **argv) {
    ToolArgs args("mktitle", kUsage);
    std::vector<std::string> patches;
    args.values("--patch", &patches);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    if (args.operands().size() != 2) return args.wrong("needs a manifest and an output file");
    const std::string manifest = args.operands()[0], out = args.operands()[1];
    setenv("HOST_VIDEO", "headless", 1);
    setenv("HOST_AUDIO", "none", 1);
    host_init_options options{"mktitle", "mktitle", HOST_CHARSET_MAC_ROMAN};
    host_init(&options);
    mem_init_zones();
    script_init_core();

    std::string text, what, why;
    if (!tool_read_text(manifest, kMaxManifest, &text, &why)) return fail(manifest, why);
    if (object_manifest_is_object_file(text)) {
        const int built = build_object_file(manifest, text, patches, out);
        host_shutdown();
        return built;
    }
    if (stage_manifest_is_stage_file(text)) {
        const int built = build_stage_file(manifest, text, patches, out);
        host_shutdown();
        return built;
    }
    if (set_manifest_is_set_file(text)) {
        const int built = build_set_file(manifest, text, patches, out);
        host_shutdown();
        return built;
    }
    if (puppet_manifest_is_puppet_file(text)) {
        const int built = build_puppet_file(manifest, text, patches, out);
        host_shutdown();
        return built;
    }
    if (track_manifest_is_track_file(text)) {
        const int built = build_track_file(manifest, text, patches, out);
        host_shutdown();
        return built;
    }
    if (!patches.empty()) return fail("--patch changes cast, shop, stage, set, puppet and track files only");
    Manifest m;
    if (!parse_manifest(manifest, &m, &what, &why)) return fail(what, why);
    BootFileSpec spec;
    spec.header = title_boot_header(m.depth, m.width, m.height);
    std::vector<std::string> inputs{manifest};
    for (int i = 1; i <= 3; i++) {
        if (!compile(m.scripts[i], &spec.scripts[i], &why)) return fail(m.where[i], why);
        if (!m.scripts[i].empty()) inputs.push_back(m.scripts[i]);
    }
    if (!title_write_boot_file(absolute(out), spec, &why, inputs)) return fail(why);
    host_shutdown();
    return 0;
}

}  // namespace

int main(int argc, char **argv) { return tool_run("mktitle", run, argc, argv); }
