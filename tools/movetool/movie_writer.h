#pragma once
// Building a slide movie ('MOVE') from its text description: the parser of
// the description and the writer of the movie's records, shared by movetool,
// the demo title's build and the tests. The language is described in
// tools/README.md.
#include <cstdint>
#include <string>
#include <vector>

// Reading the files a description names (relative to its folder). png: the
// picture's size and its pixels as 0x00RRGGBB, top row first. wav: the
// samples of a PCM WAV at 11025, 22050 or 44100 samples a second. Null
// entries refuse every file of their kind.
struct MovieLoaders {
    bool (*png)(const std::string &path, int *width, int *height, std::vector<uint32_t> *pixels, std::string *error);
    bool (*wav)(const std::string &path, std::vector<int16_t> *samples, int32_t *rate, std::string *error);
};

// Parses the description (UTF-8 text of the file at path, for messages and
// relative names) and lays out its records: each section's header, its
// cues, music and triggers records, then per frame its frame record and
// picture, then its sounds, at ids after the header. False with
// "path:line: why" in *error.
bool movie_build(const std::string &path, const std::string &text, const MovieLoaders &load,
                 std::vector<std::vector<uint8_t>> *resources, std::string *error);
