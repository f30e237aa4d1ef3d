#pragma once
// The manifest of a puppet file for mktitle: one line per entry, `#`
// starting a comment, file names relative to the manifest's folder, a name
// with blanks in double quotes.
//
//   puppetfile NAME WIDTH HEIGHT       the puppet's name and picture size (first entry)
//   playervoices                       a chosen answer is spoken with its voice
//   idle K MIN MAX                     idle animation K (1..4) every MIN..MAX ticks
//   bevel FILE.png                     the bevel band's background picture
//   script NAME FILE                   a script (the first hears openpuppet() and closepuppet())
//   page N                             page N (0..3); the layer lines below are its:
//     layer K FILE.png ...             layer K's (0..10) pictures, in index order
//   transition A B FILE.png ...        the pictures played from page A to page B (either order)
//   pose NAME PAGE [SOUND.wav]         a pose on a page, with its voice (silent without one);
//                                      the lines below until the next pose are its:
//     subtitle TEXT                    its subtitle (the rest of the line)
//     frame [TOP LEFT BOTTOM RIGHT] K=INDEX@V,H ...
//                                      a frame: the rectangle changed since the frame before
//                                      (none: nothing changed), and per layer K the picture
//                                      INDEX placed at (V, H)
//   voice NAME SOUND.wav TEXT          a player voice: the answer TEXT (rest of the line)
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "puppet_writer.h"

// What the parser needs from its caller: compiling a script source file,
// reading a PNG as a whole 'SPRI' resource (its hot spot at its centre, or
// at its top-left corner) and a WAV file as a whole 'SOUN' resource. Each
// gives false with the reason. Layer pictures are placed by their top-left
// corner; the bevel and transition pictures are centred where they go.
struct PuppetManifestLoaders {
    std::function<bool(const std::string &path, std::vector<uint8_t> *out, std::string *error)> script;
    std::function<bool(const std::string &path, bool centred, std::vector<uint8_t> *out, std::string *error)>
        sprite;
    std::function<bool(const std::string &path, std::vector<uint8_t> *out, std::string *error)> sound;
    // The voice of a pose without a WAV file: a short silence.
    std::function<std::vector<uint8_t>()> silence;
};

// True when the manifest's first entry is `puppetfile`.
bool puppet_manifest_is_puppet_file(const std::string &text);

// Parses the manifest text read from `path`; false with "path:line: why".
bool puppet_manifest_parse(const std::string &path, const std::string &text, const PuppetManifestLoaders &load,
                           PuppetFileSpec *out, std::string *error);
