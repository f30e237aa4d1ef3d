#pragma once
// The manifest of a set file for mktitle: one line per entry, `#` starting
// a comment, file names relative to the manifest's folder, angles in
// 1/16777216 of a turn (a quarter turn is 4194304). Indenting is only for
// the reader: a line belongs to the scene, node, road, star or view above.
//
//   set NAME [SCRIPT]                   the set's name and script
//     place LEFT TOP WIDTH HEIGHT       its picture in the title's stage
//     depth STEPS FAR                   depth steps and far distance
//     camera ADVANCE FURTHER            eye advance, further value
//     opens SCENE VIEW                  where it opens by default
//   still NAME [SCRIPT]                 a still scene
//     at X Y Z                            its position
//     view NAME HEADING [PNG [DEPTH]]     a view, its picture and its 8-bit grey depth
//       ahead ROAD                          the road ahead of the view
//       painting NAME T L B R [SCRIPT]      a painting of the view
//   node NAME [SCRIPT]                  a panorama node
//     at X Y Z / number N / painting ...
//     panorama PNG [LEVELS [DEPTH]]       its equirectangular picture, the
//                                         levels below the root and one depth
//   road NAME FROM TO                   a road between node numbers
//     to SCENE / back SCENE               where its movies arrive (else the nodes)
//     frame X Y Z HEADING PITCH ROLL FOV [PNG [DEPTH]]       a frame out
//     backframe X Y Z HEADING PITCH ROLL FOV [PNG [DEPTH]]   a frame back
//   star NAME X Y Z                     a plain star
//   star NAME END                       a star with a walk path to END
//     point X Y Z                         the path's points, from NAME
//   quad NAME X Y Z TURNY TURNX WIDTH HEIGHT [SCRIPT]   turns in radians
#include <functional>
#include <string>
#include <vector>

#include "set_writer.h"

struct SetManifestLoaders {
    std::function<bool(const std::string &path, std::vector<uint8_t> *out, std::string *error)> script;
    // A PNG's pixels as 0x00RRGGBB. A view's or frame's picture becomes a
    // 'STEP' of at most 256 colours; its depth, an 8-bit grey PNG of the
    // same size, the picture's depth levels.
    std::function<bool(const std::string &path, int *width, int *height, std::vector<uint32_t> *rgb,
                       std::string *error)>
        picture;
};

// True when the manifest's first entry is `set`.
bool set_manifest_is_set_file(const std::string &text);

// Parses the manifest text read from `path`; false with "path:line: why".
bool set_manifest_parse(const std::string &path, const std::string &text, const SetManifestLoaders &load,
                        SetFileSpec *out, std::string *error);
