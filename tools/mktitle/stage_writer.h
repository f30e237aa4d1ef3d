#pragma once
// Building stage files ('STAG'): the header with its flat entries, each
// flat's picture ('STEP') or, on a tiled stage, its tile list ('TILE') and
// tile pictures, its button list ('FLAT') and the scripts, laid out as the
// runtime reads them. Used by mktitle and by the stage tests, which may
// change the built resources before they are written.
#include <cstdint>
#include <string>
#include <vector>

struct StageButtonSpec {
    std::string name;                    // at most 15 characters
    int16_t top = 0, left = 0, bottom = 0, right = 0;  // in stage coordinates
    std::vector<uint8_t> script;         // compiled
};

struct StageTileSpec {
    std::vector<uint8_t> picture;        // a whole 'STEP' resource
    int16_t top = 0, left = 0, bottom = 0, right = 0;  // the tile's place on the stage
};

struct StageFlatSpec {
    std::string name;                    // at most 15 characters
    bool full = true;                    // drawn from scratch; else an overlay over the flats before it
    std::vector<uint8_t> script;         // compiled
    std::vector<uint8_t> picture;        // a whole 'STEP' resource (untiled stages)
    std::vector<StageTileSpec> tiles;    // tiled stages: rows x columns, row by row
    std::vector<StageButtonSpec> buttons;
};

struct StageFileSpec {
    std::string name;                    // at most 15 characters
    std::vector<uint8_t> script;         // compiled
    int16_t width = 0, height = 0;
    int16_t tile_rows = 1, tile_cols = 1, tile_height = 0, tile_width = 0;
    std::vector<StageFlatSpec> flats;
};

// The resources of the file in order (resource i is element i): 0 the
// header, 1 the stage's script, then per flat its script, its picture (or
// its tile list followed by the tile pictures), its button list and the
// buttons' scripts. False with the reason for a spec the runtime would
// refuse (no flat, a long name, a size below 1, a tiled stage whose flat
// has not rows x columns tiles).
bool title_build_stage_file(const StageFileSpec &spec, std::vector<std::vector<uint8_t>> *out, std::string *error);
