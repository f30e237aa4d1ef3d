#pragma once
// Reading a stage file's resources from their data: the stage header
// ('STAG') with its flat entries, a flat's button list ('FLAT') and a tiled
// flat's tile list ('TILE'). Every read is bounded by the data's size, a
// count never names more entries than the data holds (a negative one names
// none) and every name's count is clamped to 15, so these readers are safe
// on any bytes; the resource checks make sure they only see sound ones.
#include <cstdint>

#include "platform/types.h"

struct FlatStageInfo {
    int16_t tile_rows, tile_cols, tile_height, tile_width;
    int16_t width, height;
    ResourceId script;
    uint8_t name[16];
    int32_t flat_count;  // flat entries the data holds
};
void flat_parse_stage(const uint8_t *p, int32_t size, FlatStageInfo *out);

enum : int32_t { FLAT_FULL = 1 };  // flags bit 0: drawn from scratch

struct FlatEntryInfo {
    int32_t flags;
    ResourceId script;
    ResourceId image;    // a 'STEP' picture, or a 'TILE' list when tiled
    ResourceId buttons;  // the 'FLAT' button list
    uint8_t name[16];
};
// Entry i of the stage header (all zero when it is not there).
void flat_parse_entry(const uint8_t *p, int32_t size, int32_t i, FlatEntryInfo *out);

// The index of the first flat named name (a PString, A-Z folded, lengths
// compared first), or -1.
int32_t flat_parse_find_flat(const uint8_t *p, int32_t size, const uint8_t *name);

struct FlatButtonInfo {
    Rect rect;  // in stage coordinates
    ResourceId script;
    uint8_t name[16];
};
// Buttons the list's data holds.
int32_t flat_parse_button_count(const uint8_t *p, int32_t size);
void flat_parse_button(const uint8_t *p, int32_t size, int32_t i, FlatButtonInfo *out);

// The index of the first button named name, or -1.
int32_t flat_parse_find_button(const uint8_t *p, int32_t size, const uint8_t *name);

// The topmost button containing the stage point: buttons are tested from
// the last to the first. -1 when none does.
int32_t flat_parse_button_at(const uint8_t *p, int32_t size, Point stage_point);

struct FlatTileInfo {
    ResourceId picture;  // the tile's 'STEP' picture
    Rect rect;           // in stage coordinates
};
// Tiles the list's data holds.
int32_t flat_parse_tile_count(const uint8_t *p, int32_t size);
void flat_parse_tile(const uint8_t *p, int32_t size, int32_t i, FlatTileInfo *out);
