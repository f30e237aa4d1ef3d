#pragma once
// The manifest of a cast or shop file for mktitle: one line per entry, `#`
// starting a comment, file names relative to the manifest's folder.
//
//   cast NAME [SCRIPT]          a cast of actors (or: shop NAME [SCRIPT])
//   member NAME [SCRIPT]        a member; the lines below until the next
//     size N                      member: its world size
//     set NAME                    the set it stands on
//     star NAME                   the star it stands at
//   anim NAME                   an animation of the member; below it:
//     once                        it plays once
//     time TICKS                  ticks per frame (0: one per update)
//     frames CEL ...              the frames' cel numbers from 1 (adds)
//     sound FILE.wav              its sound
//     views ANIM                  it shows the views of that animation
//     view CEL ANGLE HEADING PNG [HOTV HOTH]   a view of a cel
#include <functional>
#include <string>

#include "object_writer.h"

// What the parser needs from its caller: compiling a script source file,
// making a sprite resource from a PNG file, a 'SOUN' resource from a WAV
// file. Each gives false with the reason.
struct ObjectManifestLoaders {
    std::function<bool(const std::string &path, std::vector<uint8_t> *out, std::string *error)> script;
    std::function<bool(const std::string &path, int hot_v, int hot_h, std::vector<uint8_t> *out, int *height,
                       int *width, std::string *error)>
        sprite;
    std::function<bool(const std::string &path, std::vector<uint8_t> *out, std::string *error)> sound;
};

// True when the manifest's first entry is `cast` or `shop`.
bool object_manifest_is_object_file(const std::string &text);

// Parses the manifest text read from `path`; false with "path:line: why".
bool object_manifest_parse(const std::string &path, const std::string &text, const ObjectManifestLoaders &load,
                           ObjectFileSpec *out, std::string *error);
