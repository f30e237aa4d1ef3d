#pragma once
// The manifest of a stage file for mktitle: one line per entry, `#`
// starting a comment, file names relative to the manifest's folder.
//
//   stagefile NAME [SCRIPT]           the stage's name and script (first entry)
//   size WIDTH HEIGHT                 the stage's size in pixels (1..32767)
//   tiles ROWS COLUMNS HEIGHT WIDTH   a tiled stage: rows x columns tiles of that size
//   flat NAME [SCRIPT]                a flat; the lines below until the next flat:
//     overlay                           drawn over the flats before it (else a full flat)
//     picture FILE.png                  its picture, as large as the stage (untiled)
//     tile FILE.png                     its next tile, row by row (tiled), as large as a tile
//     button NAME TOP LEFT BOTTOM RIGHT [SCRIPT]   a button, in stage coordinates
//
// An overlay's PNG shows the flat as it appears, the flats beneath
// included: it is coded against the picture of the flat before it, so the
// pixels it leaves alone are kept from the flats beneath, and its colours
// extend that flat's palette (at most 256 colours along a run of overlays).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "stage_writer.h"

// What the parser needs from its caller: compiling a script source file
// (empty path: an empty script) and reading a PNG as 0x00RRGGBB pixels,
// top row first. Each gives false with the reason.
struct StageManifestLoaders {
    std::function<bool(const std::string &path, std::vector<uint8_t> *out, std::string *error)> script;
    std::function<bool(const std::string &path, int *width, int *height, std::vector<uint32_t> *rgb,
                       std::string *error)>
        picture;
};

// True when the manifest's first entry is `stagefile`.
bool stage_manifest_is_stage_file(const std::string &text);

// Parses the manifest text read from `path`; false with "path:line: why".
bool stage_manifest_parse(const std::string &path, const std::string &text, const StageManifestLoaders &load,
                          StageFileSpec *out, std::string *error);
