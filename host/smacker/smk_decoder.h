#pragma once
// Private state of a Smacker movie and the decoding steps the player uses.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/smacker.h"
#include "smk_huff.h"

namespace smk {

constexpr size_t kHeaderSize = 104;

// Where a frame's parts lie inside its chunk.
struct ChunkLayout {
    uint32_t palette_off = 0, palette_len = 0;  // palette_len 0: none
    uint32_t audio_off[SMACK_MAX_TRACKS] = {};
    uint32_t audio_len[SMACK_MAX_TRACKS] = {};  // 0: none (the length field included otherwise)
    uint32_t video_off = 0, video_len = 0;
};

struct Rect {
    int32_t x, y, w, h;
};

// The source of a movie's bytes: a file descriptor read with pread from a
// start offset, or memory. Offsets are relative to the movie's first byte.
struct Source {
    int fd = -1;
    bool owns_fd = false;
    uint64_t start = 0;
    std::vector<uint8_t> memory;  // the whole movie when preloaded or opened from memory
    bool in_memory = false;
    uint64_t extent = 0;

    bool read(uint64_t offset, void *dst, size_t len) const;
};

}  // namespace smk

struct SmackDecoder {
    smk::Source src;
    bool smk4 = false;
    uint32_t width = 0, height = 0, frames = 0, physical = 0;
    std::vector<uint64_t> chunk_off;
    std::vector<uint32_t> chunk_len;
    std::vector<uint8_t> chunk_type;
    std::vector<uint8_t> keyframe;
    std::vector<uint8_t> full_paint;  // 1 once a decode showed the frame paints every block
    smk::BigTree mmap, mclr, full, type;

    // The current frame: its physical index and its chunk, read when it
    // became current.
    uint32_t current_phys = 0;
    std::vector<uint8_t> chunk;  // chunk bytes + bit-reader padding
    smk::ChunkLayout layout;
    bool chunk_ok = false;

    // The picture: image of logical frame `decoded` (-1: all zero).
    std::vector<uint8_t> image;
    int64_t decoded = -1;
    bool current_done = false;  // do_frame ran for the current frame
    bool frame_ok = true;       // its data decoded without damage
    bool whole_next = true;     // the next decoded frame reports the whole picture
    std::vector<uint8_t> scratch;  // chunks of frames decoded silently
    bool last_full_paint = false;  // the last decode painted every block

    // Block rows' changed spans of the last decode, turned into rectangles.
    std::vector<int32_t> row_min, row_max;
    std::vector<smk::Rect> rects;
    size_t rect_next = 0;

    // Where frames are drawn.
    uint8_t *buf = nullptr;
    int32_t buf_left = 0, buf_top = 0;
    uint32_t buf_pitch = 0, buf_height = 0, buf_flags = 0;
    std::array<uint8_t, 256> remap{};
    bool remapped = false;

    // Sound.
    bool sound_on = true;
    const SmackAudioSink *sink = nullptr;
    int32_t volume[SMACK_MAX_TRACKS] = {};
    int32_t pan[SMACK_MAX_TRACKS] = {};
    std::vector<uint8_t> audio[SMACK_MAX_TRACKS];  // the last decoded frame's PCM as stored
    std::vector<int16_t> mix;                       // stereo PCM handed to the sink

    // Timing (microseconds on the millisecond clock).
    bool timing = false;
    uint64_t due_us = 0;

    // Steps used by the player.
    bool load_chunk(uint32_t phys, std::vector<uint8_t> &out) const;
    bool parse_layout(const std::vector<uint8_t> &data, uint32_t phys, smk::ChunkLayout &out) const;
    bool apply_palette(const uint8_t *data, uint32_t len, uint8_t palette[768]) const;
    bool decode_video(const uint8_t *data, uint32_t len, bool track_changes);
    bool decode_audio(const SmackTrackInfo &info, const uint8_t *data, uint32_t len,
                      std::vector<uint8_t> &out) const;
};

namespace smk {
// Opens the movie whose bytes come from src; fills movie or answers an error text.
bool open_movie(Source &&src, uint32_t flags, SmackMovie &movie, std::string &error);
// Microseconds per frame for a rate in the header's units.
uint32_t frame_time_us(int32_t rate);
}  // namespace smk
