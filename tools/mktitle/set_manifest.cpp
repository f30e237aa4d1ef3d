// Set manifests read into the records the set writer takes.
#include "set_manifest.h"

#include <array>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "manifest_lines.h"
#include "step_writer.h"
#include "tool_args.h"

namespace {

// Integers of a line; false when one is missing or not a number.
bool ints(std::istringstream &words, std::initializer_list<int32_t *> out) {
    // Stops at the first bad word; the values before it have already been stored. Each number is
    // taken as a whole word, so the next read goes on with the word after it.
    for (int32_t *v : out) {
        std::string w;
        long long n = 0;
        if (!(words >> w) || !tool_parse_int(w, INT32_MIN, INT32_MAX, &n)) return false;
        *v = static_cast<int32_t>(n);
    }
    return true;
}

// The number must use up the word: 1.5 passes and 1.5x is refused, because strtod() then stops
// before the terminator.
bool real(std::istringstream &words, double *out) {
    std::string w;
    if (!(words >> w)) return false;
    char *end = nullptr;
    *out = std::strtod(w.c_str(), &end);
    return end && *end == 0 && !w.empty();
}

// A 'STEP' picture of a PNG and, when given, its depth levels from an
// 8-bit grey PNG of the same size.
bool encode_picture(const SetManifestLoaders &load, const std::string &png, const std::string &depth_png,
                    std::vector<uint8_t> *out, std::string *error) {
    StepImage pic;
    std::vector<uint32_t> rgb;
    if (!load.picture(png, &pic.width, &pic.height, &rgb, error)) return false;
    // Checked before the pixels are converted, so that the message can name the file and the rule.
    if (pic.width % 2) {
        *error = png + ": a picture's width must be even";
        return false;
    }
    // Colours get palette indices in order of first appearance: pixels A B A C become 0 1 0 2. The
    // palette is searched from its start for each pixel.
    int used = 0;
    pic.pixels.resize(rgb.size());
    for (size_t i = 0; i < rgb.size(); i++) {
        int k = 0;
        while (k < used && pic.palette[k] != rgb[i]) k++;
        if (k == used) {
            // 256 colours are accepted and a 257th is refused, since an index must fit in one
            // byte.
            if (used == 256) {
                *error = png + ": more than 256 colours";
                return false;
            }
            pic.palette[used++] = rgb[i];
        }
        pic.pixels[i] = static_cast<uint8_t>(k);
    }
    StepDepth depth;
    // An empty name means that the picture has no depth.
    if (!depth_png.empty()) {
        int w = 0, h = 0;
        std::vector<uint32_t> grey;
        if (!load.picture(depth_png, &w, &h, &grey, error)) return false;
        // Levels pair with pixels by position, so both pictures must have the same size.
        if (w != pic.width || h != pic.height) {
            *error = depth_png + ": not the size of " + png;
            return false;
        }
        depth.levels.resize(grey.size());
        // Takes bits 16..23, one colour channel. In a grey pixel the channels are equal, so
        // 0x808080 gives level 128.
        for (size_t i = 0; i < grey.size(); i++) depth.levels[i] = static_cast<uint8_t>(grey[i] >> 16);
    }
    std::string why;
    // The depth is passed as a null pointer when there is none, and a failure's reason is put
    // after the picture's name.
    if (step_encode(pic, nullptr, StepCoding::delta, depth_png.empty() ? nullptr : &depth, out, &why)) return true;
    *error = png + ": " + why;
    return false;
}

}  // namespace

bool set_manifest_is_set_file(const std::string &text) {
    const std::string w = manifest_kind(text);
    // Looks only at the kind of the manifest; the lines themselves are checked by
    // set_manifest_parse().
    return w == "set";
}

bool set_manifest_parse(const std::string &path, const std::string &text, const SetManifestLoaders &load,
                        SetFileSpec *out, std::string *error) {
    // out is not cleared here: entries are added to what it holds, so the caller passes a fresh
    // spec. After a failure it may hold the entries read so far.
    ManifestLines in(path, text, error);
    auto file = [&](const std::string &f) { return in.file(f); };
    // The entry that the lines below it belong to. set, still, node, road and star change it;
    // place, depth, camera, opens and quad leave it alone.
    enum { NONE, SET, STILL, NODE, ROAD, STAR } owner = NONE;
    while (in.next()) {
        std::istringstream &words = in.words;
        const std::string &word = in.word;
        auto fail = [&](const std::string &why) { return in.fail(why); };
        // Reads the optional script name at the end of a line. The loader is called even when
        // there is no name, with an empty path, so it must have an answer for that case.
        auto script = [&](std::vector<uint8_t> *to) {
            std::string source, why;
            if (!load.script(words >> source ? file(source) : "", to, &why)) return fail(why);
            return true;
        };
        // Both names are optional. Without a PNG the call succeeds and leaves the picture as it
        // was; a second name, if present, is the depth picture.
        auto picture = [&](std::vector<uint8_t> *to) {
            std::string png, depth, why;
            if (!(words >> png)) return true;
            words >> depth;
            if (!encode_picture(load, file(png), depth.empty() ? "" : file(depth), to, &why)) return fail(why);
            return true;
        };
        // The frame is added only once its numbers and its picture are good. A line of seven
        // numbers alone is valid and gives a frame without a picture.
        auto frame = [&](std::vector<SetFrameSpec> *to) {
            SetFrameSpec f;
            if (!ints(words, {&f.x, &f.y, &f.z, &f.heading, &f.pitch, &f.roll, &f.fov}))
                return fail(word + " X Y Z HEADING PITCH ROLL FOV [PNG [DEPTH]]");
            if (!picture(&f.picture)) return false;
            to->push_back(f);
            return true;
        };
        // The four numbers must come before the script, because script() takes the next word as a
        // file name.
        auto painting = [&](std::vector<SetPaintingSpec> *to) {
            SetPaintingSpec p;
            int32_t t = 0, l = 0, b = 0, r = 0;
            if (!(words >> p.name) || !ints(words, {&t, &l, &b, &r})) return fail("painting NAME TOP LEFT BOTTOM RIGHT [SCRIPT]");
            p.top = static_cast<int16_t>(t), p.left = static_cast<int16_t>(l);
            p.bottom = static_cast<int16_t>(b), p.right = static_cast<int16_t>(r);
            if (!script(&p.script)) return false;
            to->push_back(p);
            return true;
        };
        // These are fetched again for each line, since an added entry may move the others in
        // memory. Each is null until its list has an entry, so a branch uses one only after
        // checking the owner.
        SetStillSpec *still = out->stills.empty() ? nullptr : &out->stills.back();
        SetNodeSpec *node = out->nodes.empty() ? nullptr : &out->nodes.back();
        SetRoadSpec *road = out->roads.empty() ? nullptr : &out->roads.back();
        SetStarSpec *star = out->stars.empty() ? nullptr : &out->stars.back();
        if (word == "set") {
            // owner leaves NONE here and does not return to it, so a second set line is refused
            // wherever it stands.
            if (owner != NONE) return fail("a file holds one set, and it comes first");
            if (!(words >> out->name)) return fail("set NAME [SCRIPT]");
            if (!script(&out->script)) return false;
            owner = SET;
        } else if (owner == NONE) {
            return fail("the first line is 'set NAME [SCRIPT]'");
        } else if (word == "place") {
            int32_t l = 0, t = 0, w = 0, h = 0;
            // The limits also make sure that both sizes fit the 16-bit fields they are stored in.
            if (!ints(words, {&l, &t, &w, &h}) || w < 1 || h < 1 || w > 4096 || h > 4096)
                return fail("place LEFT TOP WIDTH HEIGHT, sizes 1..4096");
            out->left = static_cast<int16_t>(l), out->top = static_cast<int16_t>(t);
            out->width = static_cast<int16_t>(w), out->height = static_cast<int16_t>(h);
        } else if (word == "depth") {
            if (!ints(words, {&out->depth_steps, &out->far_distance})) return fail("depth STEPS FAR");
        } else if (word == "camera") {
            if (!ints(words, {&out->eye_advance, &out->further})) return fail("camera ADVANCE FURTHER");
        } else if (word == "opens") {
            if (!(words >> out->scene >> out->view)) return fail("opens SCENE VIEW");
        } else if (word == "still" || word == "node") {
            std::string name;
            if (!(words >> name)) return fail(word + " NAME [SCRIPT]");
            if (word == "still") {
                // The entry is added first and then filled in place. still was fetched before
                // this, so the new entry is reached through back().
                out->stills.push_back({});
                out->stills.back().name = name;
                if (!script(&out->stills.back().script)) return false;
                owner = STILL;
            } else {
                out->nodes.push_back({});
                out->nodes.back().name = name;
                if (!script(&out->nodes.back().script)) return false;
                owner = NODE;
            }
        } else if (word == "at") {
            // Pointers to the coordinates of whichever entry is open, so that one read serves both
            // kinds.
            int32_t *xyz[3] = {nullptr, nullptr, nullptr};
            // The owner is STILL only after a still line has added an entry, so still cannot be
            // null here; the same holds for node below.
            if (owner == STILL) xyz[0] = &still->x, xyz[1] = &still->y, xyz[2] = &still->z;
            else if (owner == NODE) xyz[0] = &node->x, xyz[1] = &node->y, xyz[2] = &node->z;
            else return fail("'at' belongs to a still scene or a node");
            if (!ints(words, {xyz[0], xyz[1], xyz[2]})) return fail("at X Y Z");
        } else if (word == "view") {
            if (owner != STILL) return fail("'view' belongs to a still scene");
            SetViewSpec v;
            if (!(words >> v.name) || !ints(words, {&v.heading})) return fail("view NAME HEADING [PNG [DEPTH]]");
            // A view may have no picture; its name and heading are required.
            if (!picture(&v.picture)) return false;
            still->views.push_back(v);
        } else if (word == "ahead") {
            // Goes to the latest view of the open still scene, so the view line must come first.
            // The road may be defined further down, as only its name is stored.
            if (owner != STILL || still->views.empty()) return fail("'ahead' belongs to a view");
            if (!(words >> still->views.back().ahead)) return fail("ahead ROAD");
        } else if (word == "painting") {
            // In a still scene a painting belongs to the latest view, in a node to the node
            // itself. A still scene without a view yet ends in the error below.
            if (owner == STILL && !still->views.empty()) {
                if (!painting(&still->views.back().paintings)) return false;
            } else if (owner == NODE) {
                if (!painting(&node->paintings)) return false;
            } else {
                return fail("'painting' belongs to a view or a node");
            }
        } else if (word == "panorama") {
            std::string png, why;
            if (owner != NODE || !(words >> png)) return fail("panorama PNG [LEVELS [DEPTH]], of a node");
            // When the line ends after the PNG nothing is stored, so levels stays -1 and depth
            // 100000. DEPTH is read only after LEVELS.
            int32_t levels = -1, depth = 100000;
            if (words >> levels) words >> depth;
            // -1 has to pass, as it stands for a line without LEVELS.
            if (levels < -1 || levels > 7 || depth < 0) return fail("panorama PNG [LEVELS 0..7 [DEPTH >= 0]]");
            int w = 0, h = 0;
            // The panorama is kept as the loader's pixels; unlike the other pictures it does not
            // go through encode_picture().
            if (!load.picture(file(png), &w, &h, &node->panorama, &why)) return fail(why);
            // 1024 x 512 passes. An odd width cannot, since twice the height is even.
            if (w < 2 || h * 2 != w) return fail(png + ": a panorama is twice as wide as it is high");
            node->panorama_width = w;
            node->panorama_levels = levels;
            node->panorama_depth = depth;
        } else if (word == "number") {
            if (owner != NODE || !ints(words, {&node->number})) return fail("number N, of a node");
        } else if (word == "road") {
            // back() is used because road was fetched before this entry was added and may now be
            // null or dangling.
            out->roads.push_back({});
            if (!(words >> out->roads.back().name) || !ints(words, {&out->roads.back().from, &out->roads.back().to}))
                return fail("road NAME FROM TO");
            owner = ROAD;
        } else if (word == "to" || word == "back") {
            if (owner != ROAD) return fail("'" + word + "' belongs to a road");
            // The word picks the field: to sets the scene at the end of the forward run, back that
            // of the return. A repeated line replaces the name.
            if (!(words >> (word == "to" ? road->forward_to : road->back_to))) return fail(word + " SCENE");
        } else if (word == "frame" || word == "backframe") {
            if (owner != ROAD) return fail("'" + word + "' belongs to a road");
            // Both directions take the same operands, and their frames play in the order of the
            // lines. The two kinds may be mixed, since each goes to its own list.
            if (!frame(word == "frame" ? &road->forward : &road->back)) return false;
        } else if (word == "star") {
            SetStarSpec s;
            std::string second;
            if (!(words >> s.name >> second)) return fail("star NAME X Y Z, or star NAME END");
            long long x = 0;
            // The second word decides the form. In star guard 100 0 50 it is a number, so the star
            // stands at that position; in star guard hall it is not, so hall becomes the end of a
            // path. An end name that reads as a number would thus be taken for X.
            if (tool_parse_int(second, INT32_MIN, INT32_MAX, &x)) {
                s.x = static_cast<int32_t>(x);
                if (!ints(words, {&s.y, &s.z})) return fail("star NAME X Y Z");
            } else {
                s.end = second;
            }
            out->stars.push_back(s);
            owner = STAR;
        } else if (word == "point") {
            // Only the form with END has a path. A still, node or road line closes the star, and
            // points after it are refused.
            if (owner != STAR || star->end.empty()) return fail("'point' belongs to a star with a path");
            std::array<int32_t, 3> p{};
            if (!ints(words, {&p[0], &p[1], &p[2]})) return fail("point X Y Z");
            star->path.push_back(p);
        } else if (word == "quad") {
            SetQuadSpec q;
            // The turns are real numbers; the position and the size are integers. The conditions
            // run from left to right and so take the words in the order of the line.
            if (!(words >> q.name) || !ints(words, {&q.x, &q.y, &q.z}) || !real(words, &q.turn_y) ||
                !real(words, &q.turn_x) || !ints(words, {&q.width, &q.height}))
                return fail("quad NAME X Y Z TURNY TURNX WIDTH HEIGHT [SCRIPT]");
            if (!script(&q.script)) return false;
            out->quads.push_back(q);
        } else {
            return fail("unknown line '" + word + "'");
        }
    }
    // Reached without an owner when the loop handled no entry, so an empty manifest gets a reason
    // too.
    if (owner == NONE) {
        *error = path + ": the first line is 'set NAME [SCRIPT]'";
        return false;
    }
    // A panorama is shown in the set's place, in 16 strips of at least two
    // rows: storyrun refuses a smaller set that has one.
    for (const SetNodeSpec &n : out->nodes)
        if (!n.panorama.empty() && ((out->width & ~1) < 2 || (out->height & ~1) < 32)) {
            *error = path + ": node '" + n.name + "' has a panorama, which needs a place at least 2 x 32 pixels (this set's is " +
                     std::to_string(out->width) + " x " + std::to_string(out->height) + ")";
            // The test waits for the last line because place may come after the node. & ~1 rounds
            // down to an even size: a height of 33 counts as 32 and passes, 31 counts as 30 and
            // fails.
            return false;
        }
    // This too has to wait for the end, since the points follow their star line one by one. Stars
    // without an END have no path and are passed over.
    for (const SetStarSpec &s : out->stars)
        if (!s.end.empty() && s.path.size() < 2) {
            *error = path + ": the path of star '" + s.name + "' needs at least 2 points";
            return false;
        }
    // Scene, view and road names are stored as written; this parser does not look them up among
    // the entries.
    return true;
}
