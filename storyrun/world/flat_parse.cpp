// A stage file's resources, read within their data.
#include "world/flat_parse.h"

#include <cstring>

#include "platform/prim.h"
#include "world/rec_read.h"

namespace {

// Turns the bytes of a stage header, a button list or a tile list into plain structs. RecData
// carries the pointer and size and does the reads, and the offsets here place each field, with the
// ENTRY_, BUTTON_ and TILE_ ones counted from the start of a single entry. The indexed readers
// clear their result, test the index against the count the data holds, then read at list start
// plus entry size times index. The name searches return the first match, the point search the
// last. Nothing is kept between calls.
enum : int32_t {
    STAG_TILE_ROWS = 24, STAG_TILE_COLS = 26, STAG_TILE_HEIGHT = 28, STAG_TILE_WIDTH = 30,
    STAG_WIDTH = 48, STAG_HEIGHT = 50, STAG_SCRIPT = 52, STAG_NAME = 64, STAG_COUNT = 80,
    STAG_ENTRIES = 84, STAG_ENTRY = 50,
    ENTRY_FLAGS = 4, ENTRY_SCRIPT = 10, ENTRY_IMAGE = 14, ENTRY_BUTTONS = 18, ENTRY_NAME = 34,
    LIST_COUNT = 28, LIST_ENTRIES = 32,
    BUTTON = 40, BUTTON_RECT = 12, BUTTON_SCRIPT = 20, BUTTON_NAME = 24,
    TILE = 28, TILE_PICTURE = 12, TILE_RECT = 16,
};

using Data = RecData;

// name against a clamped name read from the file (at most 15 characters).
bool same_name(const uint8_t *name, const uint8_t *own) {
    // With equal count bytes, comparing own[0] characters stays inside both names. An empty name
    // can match only an entry whose own name is empty.
    return name[0] == own[0] && prim_equal_nocase(name + 1, own + 1, own[0]);
}

}  // namespace

void flat_parse_stage(const uint8_t *p, int32_t size, FlatStageInfo *out) {
    const Data d{p, size};
    out->tile_rows = d.i16(STAG_TILE_ROWS);
    out->tile_cols = d.i16(STAG_TILE_COLS);
    out->tile_height = d.i16(STAG_TILE_HEIGHT);
    out->tile_width = d.i16(STAG_TILE_WIDTH);
    out->width = d.i16(STAG_WIDTH);
    out->height = d.i16(STAG_HEIGHT);
    out->script = d.i32(STAG_SCRIPT);
    d.name(STAG_NAME, out->name);
    out->flat_count = d.count(STAG_COUNT, STAG_ENTRIES, STAG_ENTRY);
}

void flat_parse_entry(const uint8_t *p, int32_t size, int32_t i, FlatEntryInfo *out) {
    const Data d{p, size};
    std::memset(out, 0, sizeof *out);
    if (i < 0 || i >= d.count(STAG_COUNT, STAG_ENTRIES, STAG_ENTRY)) return;
    // Entry 2 starts at 84 + 50 * 2 = 184, which puts its name at 184 + 34 = 218. The product is
    // formed in 64 bits.
    const int64_t e = STAG_ENTRIES + int64_t{STAG_ENTRY} * i;
    out->flags = d.i32(e + ENTRY_FLAGS);
    out->script = d.i32(e + ENTRY_SCRIPT);
    out->image = d.i32(e + ENTRY_IMAGE);
    out->buttons = d.i32(e + ENTRY_BUTTONS);
    d.name(e + ENTRY_NAME, out->name);
}

int32_t flat_parse_find_flat(const uint8_t *p, int32_t size, const uint8_t *name) {
    const Data d{p, size};
    const int32_t n = d.count(STAG_COUNT, STAG_ENTRIES, STAG_ENTRY);
    for (int32_t i = 0; i < n; i++) {
        uint8_t own[16];
        d.name(STAG_ENTRIES + int64_t{STAG_ENTRY} * i + ENTRY_NAME, own);
        if (same_name(name, own)) return i;
    }
    return -1;
}

int32_t flat_parse_button_count(const uint8_t *p, int32_t size) {
    return Data{p, size}.count(LIST_COUNT, LIST_ENTRIES, BUTTON);
}

void flat_parse_button(const uint8_t *p, int32_t size, int32_t i, FlatButtonInfo *out) {
    const Data d{p, size};
    std::memset(out, 0, sizeof *out);
    // A bad index leaves the zeros from above, so the caller gets an empty rect, script 0 and an
    // empty name instead of stale data.
    if (i < 0 || i >= d.count(LIST_COUNT, LIST_ENTRIES, BUTTON)) return;
    const int64_t e = LIST_ENTRIES + int64_t{BUTTON} * i;
    out->rect = d.rect(e + BUTTON_RECT);
    out->script = d.i32(e + BUTTON_SCRIPT);
    d.name(e + BUTTON_NAME, out->name);
}

int32_t flat_parse_find_button(const uint8_t *p, int32_t size, const uint8_t *name) {
    const int32_t n = flat_parse_button_count(p, size);
    for (int32_t i = 0; i < n; i++) {
        FlatButtonInfo b;
        flat_parse_button(p, size, i, &b);
        if (same_name(name, b.name)) return i;
    }
    return -1;
}

int32_t flat_parse_button_at(const uint8_t *p, int32_t size, Point stage_point) {
    // An empty list starts the loop at -1, so it falls straight through to the -1 result.
    for (int32_t i = flat_parse_button_count(p, size) - 1; i >= 0; i--) {
        FlatButtonInfo b;
        flat_parse_button(p, size, i, &b);
        if (prim_point_in_rect(&b.rect, stage_point)) return i;
    }
    return -1;
}

int32_t flat_parse_tile_count(const uint8_t *p, int32_t size) {
    return Data{p, size}.count(LIST_COUNT, LIST_ENTRIES, TILE);
}

void flat_parse_tile(const uint8_t *p, int32_t size, int32_t i, FlatTileInfo *out) {
    const Data d{p, size};
    std::memset(out, 0, sizeof *out);
    if (i < 0 || i >= d.count(LIST_COUNT, LIST_ENTRIES, TILE)) return;
    // Tile 3 starts at 32 + 28 * 3 = 116, with its picture id at 128 and its rect at 132.
    const int64_t e = LIST_ENTRIES + int64_t{TILE} * i;
    out->picture = d.i32(e + TILE_PICTURE);
    out->rect = d.rect(e + TILE_RECT);
}
