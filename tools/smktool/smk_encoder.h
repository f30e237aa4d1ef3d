#pragma once
// Smacker encoder for tools and tests: makes movies that exercise every path
// of the decoder (all block types, palette chunks, ring frames, audio tracks
// of every kind). It aims at coverage and exactness, not at small files.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace smkenc {

struct Frame {
    std::vector<uint8_t> pixels;       // width x height palette indexes, rows top-down
    std::array<uint8_t, 768> palette{};  // red, green, blue per entry, 6 bits each (0..63)
};

struct Track {
    uint32_t rate = 22050;
    int bits = 16;      // 8 (unsigned) or 16 (signed little-endian)
    int channels = 1;   // 1 or 2, interleaved left, right
    bool dpcm = false;  // Huffman DPCM instead of raw PCM
    std::vector<uint8_t> pcm;
};

struct Options {
    bool smk4 = false;               // "SMK4": full blocks may be sent as double or half
    bool ring = false;               // append the ring frame (last picture back to the first)
    int32_t rate_field = 100;        // the header's rate: > 0 ms, < 0 units of 10 us
    uint32_t keyframe_interval = 0;  // every n-th frame paints every block (0: frame 0 only)
    bool use_cache = true;           // code repeated values through the trees' cache slots
    bool use_mono = true;            // block types the encoder may choose
    bool use_solid = true;
    bool use_void = true;
    uint32_t extra_flags = 0;        // header flag bits beyond the ring bit (Y flags)
    // Leave out an audio lane's tree when every delta is 0. Our decoder reads
    // such chunks; ffmpeg refuses them, so this is off for oracle fixtures.
    bool absent_audio_trees = false;
};

// Answers the file, or an empty vector with *error set.
std::vector<uint8_t> encode(uint32_t width, uint32_t height, const std::vector<Frame> &frames,
                            const std::vector<Track> &tracks, const Options &options, std::string *error);

}  // namespace smkenc
