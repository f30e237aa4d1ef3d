// The 'STEP' picture check and decoder: one parser, run without a
// destination to check a picture and with one to decode it, so the two can
// never disagree about what a picture holds.
#include "panorama/step.h"

#include <cstring>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/rsrc.h"

namespace {

// Reads the predicted runs' bits, most significant first, never loading
// past the last byte (missing bytes read as 0).
struct BitReader {
    const uint8_t *base;
    size_t bytes;
    // This may run beyond the last byte; parse_rows compares bytes_used with what was left once
    // the run is read.
    size_t pos;   // in bits
    uint32_t byte_at(size_t i) const { return i < bytes ? base[i] : 0; }
    uint32_t peek16() const {
        const size_t i = pos >> 3;
        // Three bytes are enough for 16 bits at any bit offset. At pos 3 the shift by 5 drops the
        // low bits and the mask drops the three already read.
        const uint32_t v = byte_at(i) << 16 | byte_at(i + 1) << 8 | byte_at(i + 2);
        return (v >> (8 - (pos & 7))) & 0xFFFF;
    }
    // The next difference, added modulo 256.
    uint8_t difference() {
        const uint32_t bits = peek16();
        if ((bits >> 8) == 0) {   // the escape: eight zeros, then the value
            pos += 16;
            return static_cast<uint8_t>(bits);
        }
        // The escape test above guarantees a 1 among the first eight bits, so the loop stops with
        // zeros at 7 or less.
        int zeros = 0;
        while (!(bits & (0x8000u >> zeros))) ++zeros;
        if (zeros == 0) {
            pos += 1;
            return 0;
        }
        // The bit after the 1 is the sign. 00011 gives +3 and 00010 gives -3, stored as 253, which
        // subtracts 3 modulo 256; both use five bits.
        const bool add = bits & (0x8000u >> (zeros + 1));
        pos += static_cast<size_t>(zeros) + 2;
        return static_cast<uint8_t>(add ? zeros : -zeros);
    }
    size_t bytes_used() const { return (pos + 7) >> 3; }
};

// Copies n bytes from d bytes back in ascending address order, in units
// each loaded whole before it is stored (one byte when n is odd, two when
// bit 1 is set, then fours): for d >= 4 a byte-by-byte copy.
void copy_back(uint8_t *out, int32_t n, int32_t d) {
    int32_t p = 0;
    // The unit order matters when d is below 4, because a unit then reads destination bytes not
    // yet written. With d = 1 and n = 2 the second byte becomes the old out[0], not a repeat of
    // out[-1], so neither memmove nor a byte loop can replace this.
    if (n & 1) {
        out[0] = out[-d];
        p = 1;
    }
    if (n & 2) {
        uint8_t unit[2];
        std::memcpy(unit, out + p - d, 2);
        std::memcpy(out + p, unit, 2);
        p += 2;
    }
    // The bytes left are a multiple of four, so the last unit ends exactly at n.
    for (; p < n; p += 4) {
        uint8_t unit[4];
        std::memcpy(unit, out + p - d, 4);
        std::memcpy(out + p, unit, 4);
    }
}

// Parses (and with pixels, decodes) the rows; false at the first fault.
bool parse_rows(const uint8_t *data, int32_t size, uint8_t *pixels, int32_t stride) {
    if (size < STEP_OFF_ROWS) return false;
    const int32_t h = le_load_i16(data + STEP_OFF_HEIGHT), w = le_load_i16(data + STEP_OFF_WIDTH);
    if (h < 1 || w < 0 || (w & 1)) return false;
    const int64_t s = (w + 3) & ~3;   // the row stride the copy distances assume
    const uint8_t *p = data + STEP_OFF_ROWS, *end = data + size;
    for (int32_t r = 0; r < h; ++r) {
        if (p >= end) return false;
        const int op = *p++;
        // A null out means checking only. Each branch below must advance p by the same amount
        // either way, or the check and the decoding would part.
        uint8_t *out = pixels ? pixels + static_cast<ptrdiff_t>(r) * stride : nullptr;
        int32_t ref_row = -1;
        bool delta = false;
        if (op == 4) {
            if (end - p < w) return false;
            if (out) std::memcpy(out, p, static_cast<size_t>(w));
            p += w;
            continue;
        }
        if (op == 40) continue;
        // Opcode 8 refers to row r - 4 and 20 to r - 1, while 24 refers to r + 1 and 36 to r + 4.
        // Rows are decoded from the top, so a row ahead still holds what the bitmap had before
        // this picture.
        if (op >= 8 && op <= 20 && op % 4 == 0) ref_row = r - (24 - op) / 4, delta = true;
        else if (op >= 24 && op <= 36 && op % 4 == 0) ref_row = r + (op - 20) / 4, delta = true;
        else if (op >= 44 && op <= 56 && op % 4 == 0) ref_row = r - (60 - op) / 4;
        else if (op >= 60 && op <= 72 && op % 4 == 0) ref_row = r + (op - 56) / 4;
        else return false;
        // Row 0 therefore cannot refer back, nor the last row ahead.
        if (ref_row < 0 || ref_row >= h) return false;
        const uint8_t *ref = pixels ? pixels + static_cast<ptrdiff_t>(ref_row) * stride : nullptr;
        if (!delta) {
            if (out) std::memcpy(out, ref, static_cast<size_t>(w));
            continue;
        }
        int32_t col = 0;
        while (col < w) {
            if (p >= end) return false;
            const int c = *p++;
            // For example c = 43 is command 3 with n = 5, while c = 3 followed by a byte 10 is the
            // same command with n = 42.
            int32_t n = c >> 3;
            if (n == 0) {
                if (p >= end) return false;
                n = *p++ + 32;
            }
            // This comes before any command writes, so no run can pass the row's end. n is at
            // least 1 here, so the loop always moves on.
            if (n > w - col) return false;   // commands cover exactly W
            switch (c & 7) {
            case 0:
            case 1: {
                const bool left = (c & 7) == 0;
                if (left && n < 2) return false;
                int32_t k = 0;
                // A left-predicted run starts with a plain byte, which gives the first difference
                // a left neighbour from the run itself.
                if (left) {
                    if (p >= end) return false;
                    if (out) out[col] = *p;
                    ++p;
                    k = 1;
                }
                // The length of the bit stream is not stored, so the reader is given all the
                // remaining data and the amount used is known only after n pixels.
                BitReader bits{p, static_cast<size_t>(end - p), 0};
                for (; k < n; ++k) {
                    // The difference is read even when nothing is written, since p moves on by the
                    // bits used.
                    const uint8_t diff = bits.difference();
                    if (out) out[col + k] = static_cast<uint8_t>((left ? out[col + k - 1] : ref[col + k]) + diff);
                }
                if (bits.bytes_used() > static_cast<size_t>(end - p)) return false;   // bits past the end
                p += bits.bytes_used();
                break;
            }
            case 2:
                break;
            case 3:
                if (out) std::memcpy(out + col, ref + col, static_cast<size_t>(n));
                break;
            case 4:
                // Only row 0, column 0 fails this. At column 0 of a later row the byte before is
                // the end of the previous row's stride: with W = 6 and stride 8, row 1 repeats
                // byte 7, a padding byte.
                if (r * s + col < 1) return false;   // no byte before the bitmap's first
                if (out) std::memset(out + col, out[col - 1], static_cast<size_t>(n));
                break;
            case 5:
                if (end - p < n) return false;
                if (out) std::memcpy(out + col, p, static_cast<size_t>(n));
                p += n;
                break;
            case 6:
                if (p >= end) return false;
                if (out) std::memset(out + col, *p, static_cast<size_t>(n));
                ++p;
                break;
            case 7: {
                if (end - p < 2) return false;
                const int32_t d = le_load_u16(p);
                p += 2;
                // With W = 6 the stride s is 8, so at row 2, column 3 the distance may be at most
                // 19. A distance of 0 passes and leaves the pixels as they are.
                if (d > r * s + col) return false;   // reaches before the bitmap
                if (out && d > 0) copy_back(out + col, n, d);
                break;
            }
            }
            col += n;
        }
    }
    // Data after the last row is not looked at here.
    return true;
}

bool depth_block_ok(const uint8_t *data, int32_t size) {
    // The header is read without a size test, so parse_rows must have accepted the data first.
    const int32_t offset = le_load_i32(data + STEP_OFF_DEPTH);
    if (offset == 0) return true;
    const int32_t h = le_load_i16(data + STEP_OFF_HEIGHT), w = le_load_i16(data + STEP_OFF_WIDTH);
    const int32_t levels = le_load_i16(data + STEP_OFF_LEVELS);
    if (offset < 0 || offset > size) return false;
    if (levels < 0 || levels > STEP_MAX_LEVELS) return false;
    const int64_t length = size - offset;
    // This makes the level table and the row offsets readable before the loop uses them.
    if (length < 4 * static_cast<int64_t>(levels) + 2 * static_cast<int64_t>(h)) return false;
    const uint8_t *rows = data + offset + 4 * levels;
    const int64_t rows_length = length - 4 * levels;
    for (int32_t r = 0; r < h; ++r) {
        const int64_t at = le_load_u16(rows + 2 * r);
        if (at >= rows_length) return false;
        const int32_t pairs = rows[at];
        // One count byte is followed by two bytes for each pair, and all of them must lie inside
        // the block.
        if (at + 1 + 2 * pairs > rows_length) return false;
        int64_t covered = 0;
        for (int32_t i = 0; i < pairs; ++i) covered += rows[at + 1 + 2 * i];
        // A length is one byte, so a row 640 wide needs at least three pairs. Covering more than
        // the width is accepted.
        if (covered < w) return false;
    }
    return true;
}

void decode(MemHandle picture, uint32_t palette[256], Bitmap8 *dst, int32_t *depth_offset, int16_t *level_count) {
    const uint8_t *data = static_cast<const uint8_t *>(mem_lock_handle(picture));
    const int32_t size = mem_handle_size(picture);
    // The palette ends at 40 + 4 * 256 = 1064, where the rows start, so this one test covers all
    // the header reads below.
    if (size < STEP_OFF_ROWS) {
        mem_unlock_handle(picture);
        ERR_FATAL(ERR_LOGIC, 0);
    }
    for (int i = 0; i < 256; ++i) palette[i] = le_load_u32(data + STEP_OFF_PALETTE + 4 * i);
    if (depth_offset) *depth_offset = le_load_i32(data + STEP_OFF_DEPTH);
    if (level_count) *level_count = le_load_i16(data + STEP_OFF_LEVELS);
    const int32_t h = le_load_i16(data + STEP_OFF_HEIGHT), w = le_load_i16(data + STEP_OFF_WIDTH);
    // The handle is unlocked before the fatal stop here too. A width of 6 needs a stride of at
    // least 8.
    if (dst->stride < ((w + 3) & ~3) || dst->height < h) {
        mem_unlock_handle(picture);
        ERR_FATAL(ERR_LOGIC, 0);
    }
    step_decode_rows(data, size, dst);
    mem_unlock_handle(picture);
}

} // namespace

int16_t step_check_data(const uint8_t *data, int32_t size) {
    // The rows go first because depth_block_ok relies on the header size and the height and width
    // limits tested there.
    if (!parse_rows(data, size, nullptr, 0)) return ERR_BAD_FILE_TYPE;
    if (!depth_block_ok(data, size)) return ERR_BAD_FILE_TYPE;
    return ERR_NONE;
}

int16_t step_check_resource(MemHandle picture, int16_t) {
    // A failed kind check is passed on unchanged, before the handle is locked.
    const int16_t kind = rsrc_check_kind(picture, static_cast<FourCharCode>(STEP_KIND));
    if (kind != ERR_NONE) return kind;
    const uint8_t *data = static_cast<const uint8_t *>(mem_lock_handle(picture));
    const int16_t result = step_check_data(data, mem_handle_size(picture));
    mem_unlock_handle(picture);
    return result;
}

bool step_decode_rows(const uint8_t *data, int32_t size, Bitmap8 *dst) {
    // The destination's size is not tested on this path; decode does that before it calls here,
    // and a direct caller has to do the same.
    return parse_rows(data, size, dst->pixels, dst->stride);
}

void step_decode(MemHandle picture, uint32_t palette[256], Bitmap8 *destination) {
    decode(picture, palette, destination, nullptr, nullptr);
}

void step_decode_frame(MemHandle picture, uint32_t palette[256], Bitmap8 *destination, int32_t *depth_offset,
                       int16_t *level_count) {
    decode(picture, palette, destination, depth_offset, level_count);
}
