// Stage manifests read into the records the stage writer takes, with the
// flats' pictures coded as the runtime composes them.
#include "stage_manifest.h"

#include <cstring>
#include <sstream>

#include "manifest_lines.h"
#include "step_writer.h"
#include "tool_args.h"

namespace {

// Indexes the pixels in palette, adding new colours after the `used`
// entries (at most 256 in all).
bool index_colours(const std::vector<uint32_t> &rgb, uint32_t palette[256], int *used, std::vector<uint8_t> *out) {
    // Colours already in the palette keep their index and new ones go to the end. With red and
    // white in use, the pixels white and blue become 1 and 2, and *used becomes 3. On false the
    // palette and the pixels are half done, and the callers give up.
    out->resize(rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) {
        int k = 0;
        while (k < *used && palette[k] != rgb[i]) ++k;
        // The search ran past the used entries, so the colour is new.
        if (k == *used) {
            if (*used == 256) return false;
            palette[(*used)++] = rgb[i];
        }
        (*out)[i] = static_cast<uint8_t>(k);
    }
    return true;
}

// Takes one word from the line. The range is checked before the value is narrowed, so min and max
// must fit 16 bits; on failure *out keeps its value.
bool read_short(std::istringstream &words, long long min, long long max, int16_t *out) {
    std::string w;
    long long v = 0;
    if (!(words >> w) || !tool_parse_int(w, min, max, &v)) return false;
    *out = static_cast<int16_t>(v);
    return true;
}

}  // namespace

bool stage_manifest_is_stage_file(const std::string &text) {
    const std::string w = manifest_kind(text);
    return w == "stagefile";
}

// Reads line by line, and each line applies to the last flat started. Results are appended to
// *out, which should arrive with its defaults and no flats. On false it may hold part of a stage.
// Rules that need the whole file are checked after the loop.
bool stage_manifest_parse(const std::string &path, const std::string &text, const StageManifestLoaders &load,
                          StageFileSpec *out, std::string *error) {
    ManifestLines in(path, text, error);
    auto file = [&](const std::string &f) { return in.file(f); };
    bool have_stage = false, have_size = false;
    // The picture the next overlay is coded against, and its palette use.
    StepImage last;
    // Belongs to last and must change together with it: the number of entries of its palette that
    // are taken.
    int last_used = 0;
    bool have_last = false;
    // Per flat: its picture as decoded, until the flat ends.
    struct Pending {
        // Set by a picture line and cleared by the next flat line, so that a second picture or a
        // late overlay line is refused.
        bool picture = false;
    } pending;
    while (in.next()) {
        std::istringstream &words = in.words;
        const std::string &word = in.word;
        auto fail = [&](const std::string &why) { return in.fail(why); };
        // Looked up again on every line, because adding a flat may move the earlier ones. Null
        // until the first flat line.
        StageFlatSpec *flat = out->flats.empty() ? nullptr : &out->flats.back();
        std::string name, source, why;
        if (word == "stagefile") {
            if (have_stage) return fail("a file holds one stage");
            if (!(words >> name)) return fail("stagefile NAME [SCRIPT]");
            if (name.size() > 15) return fail("the stage's name is at most 15 characters");
            have_stage = true;
            out->name = name;
            // The script word is optional, and the loader is called either way.
            if (!load.script(words >> source ? file(source) : "", &out->script, &why)) return fail(why);
        } else if (!have_stage) {
            return fail("the first entry is stagefile");
        } else if (word == "size") {
            // Pictures are checked against the size as they are read, so it may not change once
            // flats exist.
            if (flat) return fail("size comes before the first flat");
            if (!read_short(words, 1, 32767, &out->width) || !read_short(words, 1, 32767, &out->height))
                return fail("size WIDTH HEIGHT, each 1..32767");
            have_size = true;
        } else if (word == "tiles") {
            if (flat) return fail("tiles comes before the first flat");
            // The order is rows, columns, height, width. These values decide whether flats take
            // picture or tile lines, so they too are fixed before the first flat.
            if (!read_short(words, 1, 32767, &out->tile_rows) || !read_short(words, 1, 32767, &out->tile_cols) ||
                !read_short(words, 1, 32767, &out->tile_height) || !read_short(words, 1, 32767, &out->tile_width))
                return fail("tiles ROWS COLUMNS HEIGHT WIDTH, each 1..32767");
        } else if (word == "flat") {
            if (!have_size) return fail("size comes before the first flat");
            // Only an overlay is refused here; a full flat may pass without a picture.
            if (flat && !flat->full && flat->picture.empty() && flat->tiles.empty())
                return fail("the flat before has no picture");
            if (!(words >> name)) return fail("flat NAME [SCRIPT]");
            if (name.size() > 15) return fail("a flat's name is at most 15 characters");
            StageFlatSpec f;
            f.name = name;
            if (!load.script(words >> source ? file(source) : "", &f.script, &why)) return fail(why);
            // Added only after its name and script were read. The flat pointer above may now be
            // stale and is not used again on this line.
            out->flats.push_back(std::move(f));
            pending = Pending{};
        } else if (!flat) {
            return fail("'" + word + "' comes after a flat line");
        } else if (word == "overlay") {
            // The picture line picks its coding from this flag, so a change after it would leave
            // the flat marked as an overlay but coded as a full picture.
            if (pending.picture) return fail("overlay comes before the flat's picture");
            flat->full = false;
        } else if (word == "picture") {
            // A count above 1 in either direction makes the stage tiled.
            if (out->tile_rows > 1 || out->tile_cols > 1) return fail("a tiled stage's flats take tile lines");
            if (pending.picture) return fail("a flat has one picture");
            if (!(words >> source)) return fail("picture FILE.png");
            if (!flat->full && !have_last) return fail("an overlay needs a flat with a picture before it");
            int width = 0, height = 0;
            std::vector<uint32_t> rgb;
            if (!load.picture(file(source), &width, &height, &rgb, &why)) return fail(why);
            if (width != out->width || height != out->height)
                return fail(source + ": " + std::to_string(width) + " x " + std::to_string(height) +
                            ", not the stage's size");
            if (width % 2) return fail(source + ": a picture's width must be even");
            StepImage pic;
            pic.width = width;
            pic.height = height;
            int used = 0;
            // An overlay continues the palette of the picture it is coded against, so an index
            // means the same colour in both. If that picture uses 200 entries, the overlay can add
            // at most 56. A full flat starts with none used.
            if (!flat->full) {
                std::memcpy(pic.palette, last.palette, sizeof pic.palette);
                used = last_used;
            }
            if (!index_colours(rgb, pic.palette, &used, &pic.pixels))
                return fail(source + ": more than 256 colours" + (flat->full ? "" : " with the flats beneath"));
            // A full flat is coded on its own, an overlay as the difference from last.
            if (!step_encode(pic, flat->full ? nullptr : &last, flat->full ? StepCoding::literal : StepCoding::delta,
                             nullptr, &flat->picture, &why))
                return fail(source + ": " + why);
            // Replaced only after the encoding, which still reads the old picture. The whole
            // overlay image becomes the new base, so a second overlay is coded against the first
            // and not against the full flat.
            last = std::move(pic);
            last_used = used;
            have_last = true;
            pending.picture = true;
        } else if (word == "tile") {
            if (out->tile_rows <= 1 && out->tile_cols <= 1) return fail("tile lines belong to a tiled stage");
            if (!(words >> source)) return fail("tile FILE.png");
            // The tile's place follows from its order in the manifest, since the line gives no
            // position.
            const size_t k = flat->tiles.size();
            if (k >= size_t(out->tile_rows) * size_t(out->tile_cols))
                return fail("a flat has rows x columns tiles");
            int width = 0, height = 0;
            std::vector<uint32_t> rgb;
            if (!load.picture(file(source), &width, &height, &rgb, &why)) return fail(why);
            if (width != out->tile_width || height != out->tile_height)
                return fail(source + ": not the tile size " + std::to_string(out->tile_width) + " x " +
                            std::to_string(out->tile_height));
            if (width % 2) return fail(source + ": a picture's width must be even");
            StepImage pic;
            pic.width = width;
            pic.height = height;
            // Each tile has a palette of its own and leaves last alone, so the limit of 256
            // colours holds per tile and not for the flat.
            int used = 0;
            if (!index_colours(rgb, pic.palette, &used, &pic.pixels)) return fail(source + ": more than 256 colours");
            StageTileSpec t;
            if (!step_encode(pic, nullptr, StepCoding::delta, nullptr, &t.picture, &why))
                return fail(source + ": " + why);
            // Tiles fill the rows from left to right. In a stage of 2 rows and 3 columns with
            // tiles 100 high and 200 wide, tile 4 is in row 1, column 1: top 100, left 200, bottom
            // 200, right 400.
            const int row = int(k) / out->tile_cols, col = int(k) % out->tile_cols;
            const long long top = (long long)row * out->tile_height, left = (long long)col * out->tile_width;
            // Checked in the wide type before narrowing to 16 bits, where a larger edge would no
            // longer fit.
            if (top + out->tile_height > 32767 || left + out->tile_width > 32767)
                return fail("the tiles reach past 32767 pixels");
            t.top = static_cast<int16_t>(top);
            t.left = static_cast<int16_t>(left);
            t.bottom = static_cast<int16_t>(top + out->tile_height);
            t.right = static_cast<int16_t>(left + out->tile_width);
            flat->tiles.push_back(std::move(t));
        } else if (word == "button") {
            StageButtonSpec b;
            // The edges may be negative or lie outside the stage; only the 16-bit range is
            // checked.
            if (!(words >> b.name) || !read_short(words, -32768, 32767, &b.top) ||
                !read_short(words, -32768, 32767, &b.left) || !read_short(words, -32768, 32767, &b.bottom) ||
                !read_short(words, -32768, 32767, &b.right))
                return fail("button NAME TOP LEFT BOTTOM RIGHT [SCRIPT]");
            if (b.name.size() > 15) return fail("a button's name is at most 15 characters");
            if (!load.script(words >> source ? file(source) : "", &b.script, &why)) return fail(why);
            // Added once the whole line has been read, so a failed line leaves no partial button
            // behind.
            flat->buttons.push_back(std::move(b));
        } else {
            return fail("unknown line '" + word + "'");
        }
    }
    // Reached without a stage only when the loop saw no entry, since any other first entry already
    // fails inside it.
    if (!have_stage) {
        *error = path + ": the first entry is stagefile";
        return false;
    }
    if (out->flats.empty()) {
        *error = path + ": a stage has at least one flat";
        return false;
    }
    // An overlay line comes after its flat line, so the flat's kind is settled only later. The
    // picture line already refuses an overlay with nothing beneath it; this also covers a first
    // flat that has tiles or no picture.
    if (!out->flats[0].full) {
        *error = path + ": the first flat is a full flat, not an overlay";
        return false;
    }
    return true;
}
