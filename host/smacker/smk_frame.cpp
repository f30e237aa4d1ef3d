// Decoding the parts of a frame chunk: palette, video blocks and audio.
#include <algorithm>

#include "host/bytes.h"
#include "smk_decoder.h"

namespace {

// Blocks painted by one type descriptor, by its 6-bit run index.
constexpr uint32_t kRuns[64] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,  17,  18,  19,   20,   21,  22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38,  39,  40,  41,   42,   43,  44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

// The low two bits of a type value. Bits 2 to 7 index kRuns and the next byte is the solid colour:
// 0x0507 paints 2 blocks with colour 5.
enum BlockType : uint32_t { kMono = 0, kFull = 1, kVoid = 2, kSolid = 3 };

// Largest unpacked audio chunk accepted.
constexpr uint32_t kMaxAudioBytes = 4u << 20;

// Repeats the top bits at the bottom so the full range is reached: 63 becomes 255 and 32 becomes
// 130.
inline uint8_t widen6(uint8_t x) { return uint8_t((x << 2) | (x >> 4)); }

}  // namespace

// Edits pal in place; after a false answer the entries set before the damage stay changed. Reading
// starts at 1 because byte 0 is the chunk's length. A chunk that ends between commands leaves the
// remaining entries as they were.
bool SmackDecoder::apply_palette(const uint8_t *data, uint32_t len, uint8_t pal[768]) const {
    uint8_t old[768];
    std::memcpy(old, pal, sizeof old);
    uint32_t p = 1, idx = 0;
    while (idx < 256 && p < len) {
        uint8_t b = data[p++];
        if (b & 0x80) {  // skip: the entries keep their colours
            // 0x85 skips 6 entries; idx may pass 256 here, which just ends the loop.
            idx += (b & 0x7F) + 1u;
        } else if (b & 0x40) {  // copy from the palette as it was before this chunk
            if (p >= len)
                return false;
            uint32_t count = (b & 0x3Fu) + 1, from = data[p++];
            if (from + count > 256)
                return false;
            // A source range past the end is refused, but the target is clipped: 10 entries at idx
            // 250 become 6.
            count = std::min(count, 256 - idx);
            std::memcpy(pal + 3 * idx, old + 3 * from, 3 * size_t(count));
            idx += count;
        } else {  // set one entry
            if (len - p < 2)
                return false;
            pal[3 * idx] = widen6(b & 0x3F);
            pal[3 * idx + 1] = widen6(data[p++] & 0x3F);
            pal[3 * idx + 2] = widen6(data[p++] & 0x3F);
            ++idx;
        }
    }
    return true;
}

// Paints over image in place, and void blocks keep what is there, so image must already hold the
// preceding frame; catch_up sees to that. A false answer leaves the blocks painted so far.
bool SmackDecoder::decode_video(const uint8_t *data, uint32_t len, bool track_changes) {
    smk::BitReader br(data, len);
    mmap.reset_cache();
    mclr.reset_cache();
    full.reset_cache();
    type.reset_cache();

    // Only whole 4x4 blocks are coded, so leftover columns and rows are not painted. A width below
    // 4 gives no blocks, and the loop with its divisions by bw does not run.
    const uint32_t bw = width >> 2, bh = height >> 2, blocks = bw * bh;
    const size_t stride = width;
    uint8_t *img = image.data();
    if (track_changes) {
        std::fill(row_min.begin(), row_min.end(), INT32_MAX);
        std::fill(row_max.begin(), row_max.end(), -1);
    }
    bool any_void = false;
    uint32_t blk = 0, bx = 0, by = 0;
    while (blk < blocks) {
        if (br.overrun())
            return false;
        // Each descriptor covers at least one block, so the loop ends even if the tree takes no
        // bits.
        uint32_t t = type.decode(br);
        uint32_t n = std::min(kRuns[(t >> 2) & 63], blocks - blk);
        uint32_t kind = t & 3;
        if (kind == kVoid) {
            any_void = true;
            blk += n;
            bx = blk % bw;
            by = blk / bw;
            continue;
        }
        if (track_changes) {
            // Rows from by to the run's last row.
            uint32_t last = blk + n - 1, ly = last / bw, lx = last % bw;
            for (uint32_t y = by; y <= ly; ++y) {
                // With bw 80, a run of 100 from column 70 of row 2 marks 70-79 in row 2, 0-79 in
                // row 3 and 0-9 in row 4.
                int32_t from = y == by ? int32_t(bx) : 0;
                int32_t to = y == ly ? int32_t(lx) : int32_t(bw - 1);
                row_min[y] = std::min(row_min[y], from);
                row_max[y] = std::max(row_max[y], to);
            }
        }
        uint32_t mode = 0;  // full blocks of "SMK4": 0 full, 1 double, 2 half
        // Read once per run, not per block: bit 1 is double, bits 01 half, bits 00 full.
        if (kind == kFull && smk4) {
            if (br.bit())
                mode = 1;
            else if (br.bit())
                mode = 2;
        }
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t *out = img + size_t(by) * 4 * stride + size_t(bx) * 4;
            switch (kind) {
            case kMono: {
                uint32_t clr = mclr.decode(br);
                uint32_t map = mmap.decode(br);
                uint8_t hi = uint8_t(clr >> 8), lo = uint8_t(clr);
                // The lowest bit is the top left pixel and each row takes four bits, so 0x8421
                // draws a diagonal falling to the right.
                for (int r = 0; r < 4; ++r, map >>= 4) {
                    uint8_t *row = out + r * stride;
                    row[0] = map & 1 ? hi : lo;
                    row[1] = map & 2 ? hi : lo;
                    row[2] = map & 4 ? hi : lo;
                    row[3] = map & 8 ? hi : lo;
                }
                break;
            }
            case kFull:
                if (mode == 0) {
                    for (int r = 0; r < 4; ++r) {
                        uint8_t *row = out + r * stride;
                        // The right pair of pixels comes first in the stream, the left pair
                        // second.
                        uint32_t p = full.decode(br);
                        row[2] = uint8_t(p);
                        row[3] = uint8_t(p >> 8);
                        p = full.decode(br);
                        row[0] = uint8_t(p);
                        row[1] = uint8_t(p >> 8);
                    }
                } else if (mode == 1) {
                    // Two values fill the block, each byte a 2x2 square.
                    for (int r = 0; r < 4; r += 2) {
                        uint32_t p = full.decode(br);
                        uint8_t lo = uint8_t(p), hi = uint8_t(p >> 8);
                        for (int k = 0; k < 2; ++k) {
                            uint8_t *row = out + (r + k) * stride;
                            row[0] = row[1] = lo;
                            row[2] = row[3] = hi;
                        }
                    }
                } else {
                    for (int r = 0; r < 4; r += 2) {
                        uint32_t right = full.decode(br);
                        uint32_t left = full.decode(br);
                        for (int k = 0; k < 2; ++k) {
                            uint8_t *row = out + (r + k) * stride;
                            row[0] = uint8_t(left);
                            row[1] = uint8_t(left >> 8);
                            row[2] = uint8_t(right);
                            row[3] = uint8_t(right >> 8);
                        }
                    }
                }
                break;
            default: {  // solid
                uint8_t c = uint8_t(t >> 8);
                for (int r = 0; r < 4; ++r)
                    std::memset(out + r * stride, c, 4);
                break;
            }
            }
            if (++bx == bw) {
                bx = 0;
                ++by;
            }
        }
        blk += n;
    }
    // Reached only when every block was covered; an early return leaves the flag stale, so callers
    // test the result first.
    last_full_paint = !any_void;
    return !br.overrun();
}

// Needs a len of at least 4, which parse_layout ensures, and a present track, because bits and
// channels serve as divisors.
bool SmackDecoder::decode_audio(const SmackTrackInfo &info, const uint8_t *data, uint32_t len,
                                std::vector<uint8_t> &out) const {
    out.clear();
    const uint8_t *p = data + 4;
    uint32_t n = len - 4;
    const uint32_t bytes = info.bits / 8u, channels = info.channels;
    if (!info.compressed) {
        // Drops a partial sample frame: 1003 bytes of 16-bit stereo become 1000.
        out.assign(p, p + (n - n % (bytes * channels)));
        return true;
    }
    if (n < 4)
        return false;
    uint32_t unpacked = le_load_u32(p);
    p += 4;
    n -= 4;
    if (unpacked > kMaxAudioBytes)
        return false;
    smk::BitReader br(p, n);
    if (!br.bit())  // no data in this chunk
        return !br.overrun();
    uint32_t stereo = br.bit(), wide = br.bit();
    // The number of trees follows the chunk's flags and the sample layout follows the header, so
    // the two have to agree.
    if (stereo != (channels == 2 ? 1u : 0u) || wide != (bytes == 2 ? 1u : 0u))
        return false;
    smk::HuffTable lane[4];
    for (uint32_t i = 0; i < (1 + stereo) * (1 + wide); ++i)
        if (!smk::read_tree8(br, lane[i]))
            return false;
    // Counts the samples of all channels together: 1003 unpacked bytes of 16-bit stereo are 250
    // frames, so 500 samples.
    uint32_t total = unpacked / (bytes * channels) * channels;
    if (total == 0)
        return !br.overrun();
    out.resize(size_t(total) * bytes);
    uint32_t pred[2] = {0, 0};
    // Start values come right channel first, and high byte first for 16 bits. hi is read in its
    // own statement because C++ does not fix the order in which the operands of | are evaluated.
    for (int c = int(stereo); c >= 0; --c) {
        if (wide) {
            uint32_t hi = br.read(8);
            pred[c] = (hi << 8) | br.read(8);
        } else {
            pred[c] = br.read(8);
        }
    }
    uint8_t *o = out.data();
    if (wide) {
        for (uint32_t c = 0; c < channels; ++c, o += 2)
            le_store_u16(o, uint16_t(pred[c]));
        for (uint32_t i = channels; i < total; ++i, o += 2) {
            // Alternates between 0 and 1 for stereo and stays 0 for mono.
            uint32_t c = i & stereo;
            uint32_t lo = lane[2 * c].decode(br);
            uint32_t hi = lane[2 * c + 1].decode(br);
            // Differences are added modulo 65536, so 0xFFFF steps down by one.
            pred[c] = (pred[c] + (lo | (hi << 8))) & 0xFFFF;
            le_store_u16(o, uint16_t(pred[c]));
        }
    } else {
        for (uint32_t c = 0; c < channels; ++c)
            *o++ = uint8_t(pred[c]);
        for (uint32_t i = channels; i < total; ++i) {
            uint32_t c = i & stereo;
            pred[c] = (pred[c] + lane[c].decode(br)) & 0xFF;
            *o++ = uint8_t(pred[c]);
        }
    }
    return !br.overrun();
}
