#pragma once
// The manifest of a sound-track file for mktitle: one line per entry, `#`
// starting a comment, file names relative to the manifest's folder.
//
//   trackfile NAME                    the track's name (first entry)
//   ondemand                          themes are loaded only while the order uses them
//   theme NAME FILE.wav               a theme; themes are numbered from 1 in this order
//   order N,N,... [LOOPBACK]          the theme order and the entry (from 0) it goes
//                                     on at after its last one (default 0)
//   sound NAME FILE.wav [ondemand]    a sound; ondemand: loaded when first played
//
// WAV files are PCM, 8 or 16 bits, mono or stereo, at 11025, 22050 or 44100
// samples a second.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "track_writer.h"

// What the parser needs from its caller: a WAV file as a 'SOUN' resource;
// false with the reason.
struct TrackManifestLoaders {
    std::function<bool(const std::string &path, std::vector<uint8_t> *out, std::string *error)> sound;
};

// True when the manifest's first entry is `trackfile`.
bool track_manifest_is_track_file(const std::string &text);

// Parses the manifest text read from `path`; false with "path:line: why".
bool track_manifest_parse(const std::string &path, const std::string &text, const TrackManifestLoaders &load,
                          TrackFileSpec *out, std::string *error);
