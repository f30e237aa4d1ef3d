// rasterc: 'SPRI' sprites and 'STEP' pictures from PNG, and back.
//
//   rasterc sprite IN.png OUT [--hot V,H]
//   rasterc step IN.png OUT [--against PREV.png] [--coding literal|delta|cover]
//                           [--depth LEVELS.png [--levels D0,D1,...]]
//   rasterc show RES OUT.png [--onto PREV.png]
//
// OUT is the raw resource data, as `startool put` and mktitle take it.
// Output goes to a temporary file beside OUT, renamed over it when
// complete; OUT may not be an input, and inputs must be regular files.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/bytes.h"
#include "host/surface.h"
#include "panorama/step.h"
#include "sprite_writer.h"
#include "step_writer.h"
#include "tool_args.h"
#include "tool_files.h"

namespace {

constexpr size_t kMaxInput = 64u << 20;

const char kUsage[] =
    "usage: rasterc sprite IN.png OUT [--hot V,H]\n"
    "       rasterc step IN.png OUT [--against PREV.png] [--coding literal|delta|cover]\n"
    "                               [--depth LEVELS.png [--levels D0,D1,...]]\n"
    "       rasterc show RES OUT.png [--onto PREV.png]\n"
    "Makes 'SPRI' sprites and 'STEP' pictures from PNG, and shows them as PNG (see tools/README.md).\n";

int fail(const std::string &what, const std::string &why = "") { return tool_fail("rasterc", what, why); }

// On true the caller owns the pixels and must call host_png_free; on false no caller frees
// anything. The reason comes back with the path already in front, which is why callers pass it to
// fail without naming the file again.
bool load_png(const std::string &path, host_png_image *image, std::string *why) {
    if (!tool_check_input(path, kMaxInput, why)) return *why = path + ": " + *why, false;
    char error[512] = "";
    if (host_png_load(path.c_str(), image, error, sizeof error) != 0) return *why = path + ": " + error, false;
    // Callers step through image.rgba four bytes a pixel, so another format must stop here. The
    // load has succeeded by now, so this path has to free the picture itself.
    if (image->format != HOST_PNG_RGBA8) {
        host_png_free(image);
        return *why = path + ": a 16-bit grey picture is not a colour picture", false;
    }
    return true;
}

// Writes beside out, then renames over it; out may not be one of inputs.
int write_output(const std::string &out, const std::vector<std::string> &inputs, const std::vector<uint8_t> &bytes) {
    std::string why;
    if (!tool_write_file(out, inputs, bytes.data(), bytes.size(), &why)) return fail(out, why);
    return 0;
}

// A picture written as PNG beside out, then renamed over it.
int write_png_output(host_surface *s, const std::string &out, const std::vector<std::string> &inputs) {
    ToolOutput file;
    std::string why;
    if (!file.open(out, inputs, &why)) return fail(out, why);
    // Cleared so that a nonzero errno after a failed write belongs to that write; a failure that
    // sets none gets the general text instead.
    errno = 0;
    if (host_surface_write_png(s, file.temporary_path().c_str()) != 0)
        return fail(out, errno ? tool_error_text(errno) : "cannot write the picture");
    if (!file.commit(&why)) return fail(out, why);
    return 0;
}

// The %c catches anything after the second number: "3,-4" converts two items and passes, "3,-4x"
// converts three and is refused, "3" converts one. The bounds are those of the 16-bit fields
// sprite_encode stores the hot spot in. *a and *b may have been written even when the result is
// false.
bool parse_pair(const std::string &text, int *a, int *b) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%d,%d%c", a, b, &tail) == 2 && *a >= -32768 && *a <= 32767 && *b >= -32768 &&
           *b <= 32767;
}

// The options of every command; each command takes only its own.
struct Options {
    // The has_ flags tell an option that was given from one left out, so --hot with an empty value
    // still reaches parse_pair and is refused.
    std::string hot, against, coding, depth, levels, onto;
    bool has_hot = false, has_against = false, has_coding = false, has_depth = false, has_levels = false,
         has_onto = false;
    // The values read off the options (check_values).
    int hot_v = 0, hot_h = 0;
    StepCoding step_coding = StepCoding::delta;
    std::vector<int32_t> level_table;
};

// The options' values, read before any file is touched: a bad value is a
// wrong call (exit 2), like an unknown option. Empty when all are good.
std::string check_values(Options *o) {
    if (o->has_hot && !parse_pair(o->hot, &o->hot_v, &o->hot_h)) return "--hot takes V,H (each -32768..32767)";
    if (o->has_coding) {
        if (o->coding == "literal") o->step_coding = StepCoding::literal;
        else if (o->coding == "delta") o->step_coding = StepCoding::delta;
        else if (o->coding == "cover") o->step_coding = StepCoding::cover;
        else return "--coding takes literal, delta or cover";
    }
    if (o->has_levels && !o->has_depth) return "--levels needs --depth";
    std::string rest = o->levels;
    // Takes one item off the front each pass: "10,20" yields "10" and leaves "20", which has no
    // comma and so empties rest. An absent option starts empty and leaves the table empty.
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        char *end = nullptr;
        // strtol reports overflow through errno and does not clear it on success.
        errno = 0;
        const long v = std::strtol(item.c_str(), &end, 10);
        // *end is nonzero when characters follow the digits, as in "12x". The explicit bounds
        // matter where long is wider than 32 bits. An empty item, as in "1,,2", is tested apart,
        // because strtol gives 0 for it with *end at the terminator.
        if (item.empty() || *end || errno || v < INT32_MIN || v > INT32_MAX) return "--levels takes integers D0,D1,...";
        o->level_table.push_back(static_cast<int32_t>(v));
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    // A pixel's level is one byte, which has 256 values.
    if (o->level_table.size() > 256) return "--levels takes at most 256 depths";
    return "";
}

int make_sprite(const std::string &in, const std::string &out, const Options &o) {
    std::string why;
    {   // refused before any work: an output that is the input
        ToolOutput check;
        if (!check.open(out, {in}, &why)) return fail(out, why);
    }
    host_png_image image{};
    if (!load_png(in, &image, &why)) return fail(why);
    SpritePicture picture;
    // The picture holds its own arrays, so the PNG is freed before ok is looked at and both
    // outcomes free it once.
    const bool ok = sprite_picture_from_rgba(image.rgba, image.width, image.height, &picture, &why);
    host_png_free(&image);
    if (!ok) return fail(in, why);
    // Set after the conversion, because sprite_picture_from_rgba replaces the whole picture and
    // would put the hot spot back to 0,0.
    picture.hot_v = o.hot_v;
    picture.hot_h = o.hot_h;
    std::vector<uint8_t> bytes;
    if (!sprite_encode(picture, &bytes, &why)) return fail(in, why);
    return write_output(out, {in}, bytes);
}

// Indexes of an RGBA picture in palette, adding its new colours (at most 256).
bool index_colours(const host_png_image &image, uint32_t palette[256], int *used, std::vector<uint8_t> *out,
                   std::string *why) {
    // Searches the *used entries in order and appends what is not found: from an empty palette,
    // red, blue, red gives 0, 1, 0 and leaves *used at 2. Since *used comes in from the caller, a
    // second picture can go on with the first one's palette. On failure the palette and *used keep
    // the colours added so far.
    out->resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < out->size(); ++i) {
        const uint8_t *px = image.rgba + 4 * i;
        // Alpha is left out, so pixels differing only in transparency share an index; bytes 18,
        // 52, 86 give 0x123456.
        const uint32_t colour = (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
        int k = 0;
        while (k < *used && palette[k] != colour) ++k;
        if (k == *used) {
            // Tested before growing, so k stays at most 255 and fits the index byte.
            if (*used == 256) return *why = "more than 256 colours", false;
            palette[(*used)++] = colour;
        }
        (*out)[i] = static_cast<uint8_t>(k);
    }
    return true;
}

// Both pictures must be indexed in one palette, because step_encode compares indexes and not
// colours. The previous picture is therefore read first, its palette is copied, and the new
// picture adds its own colours after it.
int make_step(const std::string &in, const std::string &out, const Options &o) {
    const std::string against = o.against, depth_png = o.depth;
    const StepCoding coding = o.step_coding;
    std::vector<std::string> inputs{in};
    for (const std::string &input : {against, depth_png})
        if (!input.empty()) inputs.push_back(input);
    std::string why;
    {   // refused before any work: an output that is an input
        ToolOutput check;
        if (!check.open(out, inputs, &why)) return fail(out, why);
    }
    StepImage pic, prev;
    // Runs on through both index_colours calls: if PREV.png has 10 colours, the first new one gets
    // index 10, and the two pictures together may hold at most 256.
    int used = 0;
    if (!against.empty()) {   // the old picture's colours first: its indexes stay what its own picture holds
        host_png_image image{};
        if (!load_png(against, &image, &why)) return fail(why);
        prev.width = image.width;
        prev.height = image.height;
        const bool ok = index_colours(image, prev.palette, &used, &prev.pixels, &why);
        host_png_free(&image);
        if (!ok) return fail(against, why);
    }
    host_png_image image{};
    if (!load_png(in, &image, &why)) return fail(why);
    pic.width = image.width;
    pic.height = image.height;
    std::memcpy(pic.palette, prev.palette, sizeof pic.palette);
    const bool ok = index_colours(image, pic.palette, &used, &pic.pixels, &why);
    host_png_free(&image);
    if (!ok) return fail(in, why);
    if (pic.width % 2) return fail(in + ": a picture's width must be even");
    if (!against.empty() && (prev.width != pic.width || prev.height != pic.height))
        return fail(against + ": not the size of " + in);
    StepDepth depth;
    if (!depth_png.empty()) {
        host_png_image levels{};
        if (!load_png(depth_png, &levels, &why)) return fail(why);
        if (levels.width != pic.width || levels.height != pic.height) {
            host_png_free(&levels);
            return fail(depth_png + ": not the size of " + in);
        }
        depth.levels.resize(static_cast<size_t>(levels.width) * levels.height);
        for (size_t i = 0; i < depth.levels.size(); ++i) depth.levels[i] = levels.rgba[4 * i];   // grey: the red channel
        host_png_free(&levels);
        depth.table = o.level_table;
    }
    std::vector<uint8_t> bytes;
    // A null previous tells the writer that nothing is known of what the destination holds, so the
    // codes must not rely on it.
    if (!step_encode(pic, against.empty() ? nullptr : &prev, coding, depth_png.empty() ? nullptr : &depth, &bytes, &why))
        return fail(in, why);
    return write_output(out, inputs, bytes);
}

// Decodes a picture over PREV.png (its colours looked up in the picture's
// palette; others are index 0) or over index 0.
int show_step(std::vector<uint8_t> &data, const std::string &res, const std::string &out, const std::string &onto,
              const std::vector<std::string> &inputs) {
    if (data.size() > INT32_MAX || step_check_data(data.data(), static_cast<int32_t>(data.size())) != 0)
        return fail(res + ": not a well-formed 'STEP' picture");
    const int h = le_load_i16(&data[32]), w = le_load_i16(&data[34]);
    // Rows are rounded up to a multiple of 4 bytes as in the writer: a width of 6 takes 8.
    const int stride = (w + 3) & ~3;
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = le_load_u32(&data[40 + 4 * i]);
    std::vector<uint8_t> mem(static_cast<size_t>(stride) * h, 0);
    std::string why;
    if (!onto.empty()) {
        host_png_image prev{};
        if (!load_png(onto, &prev, &why)) return fail(why);
        // Copies only the part both pictures cover; where PREV.png is smaller, mem keeps index 0.
        for (int y = 0; y < h && y < prev.height; ++y)
            for (int x = 0; x < w && x < prev.width; ++x) {
                const uint8_t *px = prev.rgba + 4 * (static_cast<size_t>(y) * prev.width + x);
                const uint32_t colour = (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
                int k = 0;
                while (k < 256 && palette[k] != colour) ++k;
                mem[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(k < 256 ? k : 0);
            }
        host_png_free(&prev);
    }
    // b refers to mem, so the rows are decoded in place over the previous picture, and codes that
    // keep or copy old pixels find them there.
    Bitmap8 b{static_cast<int16_t>(h), static_cast<int16_t>(stride), mem.data()};
    step_decode_rows(data.data(), static_cast<int32_t>(data.size()), &b);
    // A picture may have width 0; the surface still gets one column, and the copy loop then writes
    // nothing to it.
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, w > 0 ? w : 1, h);
    if (!s) return fail("cannot make a picture of that size");
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t *>(s->pixels + static_cast<size_t>(y) * s->pitch)[x] = palette[mem[static_cast<size_t>(y) * stride + x]];
    const int status = write_png_output(s, out, inputs);
    host_surface_destroy(s);
    return status;
}

// The resource's own kind field chooses the path, so the user need not say which of the two it is:
// a picture goes to show_step, a sprite is drawn here onto PREV.png or a plain ground.
int show(const std::string &res, const std::string &out, const Options &o) {
    const std::string onto = o.onto;
    std::vector<std::string> inputs{res};
    if (!onto.empty()) inputs.push_back(onto);
    std::vector<uint8_t> data;
    std::string why;
    {   // refused before any work: an output that is an input
        ToolOutput check;
        if (!check.open(out, inputs, &why)) return fail(out, why);
    }
    if (!tool_read_file(res, kMaxInput, &data, &why)) return fail(res, why);
    if (data.size() < 8) return fail(res + ": not a resource");
    const uint32_t kind = le_load_u32(data.data() + 4);
    if (kind == fourcc("STEP")) return show_step(data, res, out, onto, inputs);
    if (kind != fourcc("SPRI")) return fail(res + ": neither a 'SPRI' sprite nor a 'STEP' picture");
    SpritePicture p;
    if (!sprite_decode(data.data(), data.size(), &p, &why)) return fail(res, why);
    host_surface *s = nullptr;
    if (!onto.empty()) {
        host_png_image prev{};
        if (!load_png(onto, &prev, &why)) return fail(why);
        s = host_surface_create(HOST_PIXEL_XRGB8888, prev.width, prev.height);
        // A failed surface makes the loop end at once, so prev is still freed before the null test
        // further down.
        for (int y = 0; s && y < prev.height; ++y)
            for (int x = 0; x < prev.width; ++x) {
                const uint8_t *px = prev.rgba + 4 * (static_cast<size_t>(y) * prev.width + x);
                reinterpret_cast<uint32_t *>(s->pixels + static_cast<size_t>(y) * s->pitch)[x] =
                    (uint32_t{px[0]} << 16) | (uint32_t{px[1]} << 8) | px[2];
            }
        host_png_free(&prev);
    } else {
        s = host_surface_create(HOST_PIXEL_XRGB8888, p.width > 0 ? p.width : 1, p.height > 0 ? p.height : 1);
        if (s) host_surface_fill_rect(s, nullptr, 0xFF00FF);   // clear pixels show magenta
    }
    if (!s) return fail("cannot make a picture of that size");
    // The sprite's top left goes to the surface's top left and the hot spot plays no part; a
    // 40-pixel sprite over a 32-pixel picture loses its last 8 columns.
    for (int y = 0; y < p.height && y < s->height; ++y)
        for (int x = 0; x < p.width && x < s->width; ++x) {
            const size_t i = static_cast<size_t>(y) * p.width + x;
            if (p.opaque[i]) reinterpret_cast<uint32_t *>(s->pixels + static_cast<size_t>(y) * s->pitch)[x] = p.palette[p.index[i]];
        }
    const int status = write_png_output(s, out, inputs);
    host_surface_destroy(s);
    return status;
}

// Checks go from the general to the particular: arguments, command, operand count, the options the
// command takes, and last the option values. The later ones need the shape found for the command.
int run(int argc, char **argv) {
    ToolArgs args("rasterc", kUsage);
    Options o;
    args.value("--hot", &o.hot, &o.has_hot);
    args.value("--against", &o.against, &o.has_against);
    args.value("--coding", &o.coding, &o.has_coding);
    args.value("--depth", &o.depth, &o.has_depth);
    args.value("--levels", &o.levels, &o.has_levels);
    args.value("--onto", &o.onto, &o.has_onto);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    const std::vector<std::string> &ops = args.operands();
    if (ops.empty()) return args.wrong("no command given");
    const std::string &command = ops[0];
    struct Shape {
        const char *name, *operands;
        bool hot, step, onto;   // the options it takes
    };
    static const Shape shapes[] = {
        {"sprite", "IN.png and OUT", true, false, false},
        {"step", "IN.png and OUT", false, true, false},
        {"show", "RES and OUT.png", false, false, true},
    };
    const Shape *shape = nullptr;
    for (const Shape &s : shapes)
        if (command == s.name) shape = &s;
    if (!shape) return args.wrong("unknown command '" + command + "'");
    if (ops.size() != 3) return args.wrong(command + " needs " + shape->operands);
    // One row per option, given against allowed, so "show" with two files and --hot is refused
    // with "show takes no --hot". A new option needs a row here as well as its args.value call.
    const struct {
        bool given, allowed;
        const char *name;
    } options[] = {
        {o.has_hot, shape->hot, "--hot"},       {o.has_against, shape->step, "--against"},
        {o.has_coding, shape->step, "--coding"}, {o.has_depth, shape->step, "--depth"},
        {o.has_levels, shape->step, "--levels"}, {o.has_onto, shape->onto, "--onto"},
    };
    for (const auto &opt : options)
        if (opt.given && !opt.allowed) return args.wrong(command + " takes no " + opt.name);
    const std::string bad = check_values(&o);
    if (!bad.empty()) return args.wrong(bad);
    if (command == "sprite") return make_sprite(ops[1], ops[2], o);
    if (command == "step") return make_step(ops[1], ops[2], o);
    return show(ops[1], ops[2], o);
}

} // namespace

int main(int argc, char **argv) { return tool_run("rasterc", run, argc, argv); }
