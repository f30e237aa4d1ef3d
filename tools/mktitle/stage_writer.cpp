// Stage files as the runtime reads them.
#include "stage_writer.h"

#include "host/bytes.h"
#include "platform/star.h"

namespace {

// Turns a StageFileSpec into the resources of a stage file, each one a byte vector whose index in
// the output is the number other records store to refer to it. title_build_stage_file checks the
// spec as it goes and fills the header while add appends scripts, pictures and lists. A record
// that holds the numbers of later resources is built aside: its slot is reserved empty and filled
// once those numbers are known. The constants are byte offsets and entry sizes, so two flats make
// a header of 84 + 50 * 2 = 184 bytes.
enum : size_t {
    STAG_ENTRIES = 84, STAG_ENTRY = 50, LIST_ENTRIES = 32, BUTTON = 40, TILE = 28,
};

std::vector<uint8_t> record(size_t size, const char (&kind)[5]) {
    std::vector<uint8_t> d(size, 0);
    le_store_u32(d.data(), 0x50000);
    le_store_u32(d.data() + 4, fourcc(kind));
    return d;
}

// Writes a length byte and then the characters, with no bounds check, so name_ok must have passed
// first. The fields leave 16 bytes: a flat's name at 34 ends at 50, the entry's size, and a
// button's at 24 ends at 40.
void put_name(std::vector<uint8_t> &d, size_t at, const std::string &name) {
    d[at] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < name.size(); i++) d[at + 1 + i] = static_cast<uint8_t>(name[i]);
}

void put_rect(std::vector<uint8_t> &d, size_t at, int16_t top, int16_t left, int16_t bottom, int16_t right) {
    le_store_i16(d.data() + at, top);
    le_store_i16(d.data() + at + 2, left);
    le_store_i16(d.data() + at + 4, bottom);
    le_store_i16(d.data() + at + 6, right);
}

bool name_ok(const std::string &name, const char *what, std::string *error) {
    if (name.size() <= 15) return true;
    *error = std::string(what) + " \"" + name + "\" is longer than 15 characters";
    return false;
}

// Gives back the index of the appended resource, which is its number in the file. Appending may
// move the outer vector's storage, so callers keep the number and not a reference to the element.
int32_t add(std::vector<std::vector<uint8_t>> *out, std::vector<uint8_t> data) {
    out->push_back(std::move(data));
    return static_cast<int32_t>(out->size() - 1);
}

}  // namespace

bool title_build_stage_file(const StageFileSpec &spec, std::vector<std::vector<uint8_t>> *out, std::string *error) {
    out->clear();
    if (!name_ok(spec.name, "the stage", error)) return false;
    if (spec.flats.empty()) {
        *error = "a stage has at least one flat";
        return false;
    }
    if (spec.width < 1 || spec.height < 1) {
        *error = "the stage's width and height are at least 1";
        return false;
    }
    // One count above 1 is enough: 1 row by 3 columns is tiled, while 1 by 1 takes the single
    // picture whatever the tile size says. The check below then catches a count of 0 beside one
    // above 1.
    const bool tiled = spec.tile_rows > 1 || spec.tile_cols > 1;
    if (tiled && (spec.tile_height < 1 || spec.tile_width < 1 || spec.tile_rows < 1 || spec.tile_cols < 1)) {
        *error = "a tiled stage's tile rows, columns, height and width are at least 1";
        return false;
    }
    std::vector<uint8_t> header = record(STAG_ENTRIES + STAG_ENTRY * spec.flats.size(), "STAG");
    le_store_i16(header.data() + 24, spec.tile_rows);
    le_store_i16(header.data() + 26, spec.tile_cols);
    le_store_i16(header.data() + 28, spec.tile_height);
    le_store_i16(header.data() + 30, spec.tile_width);
    le_store_i16(header.data() + 48, spec.width);
    le_store_i16(header.data() + 50, spec.height);
    put_name(header, 64, spec.name);
    le_store_i32(header.data() + 80, static_cast<int32_t>(spec.flats.size()));
    // Holds slot 0 for the header, which makes the stage's script number 1 and the first flat's
    // script number 2. A failure further down returns with this slot still empty and the output
    // half filled, so the output is only usable after true.
    add(out, {});
    le_store_i32(header.data() + 52, add(out, spec.script));
    for (size_t i = 0; i < spec.flats.size(); i++) {
        const StageFlatSpec &flat = spec.flats[i];
        if (!name_ok(flat.name, "the flat", error)) return false;
        const size_t e = STAG_ENTRIES + STAG_ENTRY * i;
        le_store_i32(header.data() + e + 4, flat.full ? 1 : 0);
        put_name(header, e + 34, flat.name);
        le_store_i32(header.data() + e + 10, add(out, flat.script));
        if (tiled) {
            // Both counts are at least 1 here, so widening them to size_t cannot turn a negative
            // value into a huge one. The count is compared before the list is sized by it.
            const size_t wanted = size_t(spec.tile_rows) * size_t(spec.tile_cols);
            if (flat.tiles.size() != wanted) {
                *error = "the flat \"" + flat.name + "\" has " + std::to_string(flat.tiles.size()) + " tiles, not " +
                         std::to_string(wanted) + " (rows x columns)";
                return false;
            }
            std::vector<uint8_t> list = record(LIST_ENTRIES + TILE * wanted, "TILE");
            le_store_i32(list.data() + 28, static_cast<int32_t>(wanted));
            // The list's slot is taken before its tiles are added. On a 2 x 2 stage the first
            // flat's list is 3, its tile pictures are 4 to 7 and its button list is 8.
            const int32_t list_id = add(out, {});
            for (size_t t = 0; t < wanted; t++) {
                const StageTileSpec &tile = flat.tiles[t];
                const size_t at = LIST_ENTRIES + TILE * t;
                le_store_i32(list.data() + at + 12, add(out, tile.picture));
                put_rect(list, at + 16, tile.top, tile.left, tile.bottom, tile.right);
            }
            (*out)[size_t(list_id)] = std::move(list);
            le_store_i32(header.data() + e + 14, list_id);
        } else {
            if (flat.picture.empty()) {
                *error = "the flat \"" + flat.name + "\" has no picture";
                return false;
            }
            le_store_i32(header.data() + e + 14, add(out, flat.picture));
        }
        // A flat without buttons still gets a list, of 32 bytes with a count of 0, so its header
        // entry has a list number to store.
        std::vector<uint8_t> buttons = record(LIST_ENTRIES + BUTTON * flat.buttons.size(), "FLAT");
        le_store_i32(buttons.data() + 28, static_cast<int32_t>(flat.buttons.size()));
        const int32_t buttons_id = add(out, {});
        for (size_t b = 0; b < flat.buttons.size(); b++) {
            const StageButtonSpec &button = flat.buttons[b];
            if (!name_ok(button.name, "the button", error)) return false;
            const size_t at = LIST_ENTRIES + BUTTON * b;
            put_rect(buttons, at + 12, button.top, button.left, button.bottom, button.right);
            le_store_i32(buttons.data() + at + 20, add(out, button.script));
            put_name(buttons, at + 24, button.name);
        }
        (*out)[size_t(buttons_id)] = std::move(buttons);
        le_store_i32(header.data() + e + 18, buttons_id);
    }
    (*out)[0] = std::move(header);
    return true;
}
