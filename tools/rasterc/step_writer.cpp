// Writes 'STEP' pictures. The writer keeps its own copy of what the
// destination will hold, row by row, and only emits an opcode or command
// that reproduces the picture from it.
#include "step_writer.h"

#include <algorithm>
#include <cstring>

#include "host/bytes.h"

namespace {

bool fail(std::string *error, const std::string &why) {
    if (error) *error = why;
    return false;
}

// Codes one picture row by row. After code_row(r) the first w bytes of row r in dest equal the
// wanted row, while the rows below still hold what was there before; the choice of opcodes rests
// on both. Whatever writes a code to out must therefore make the same change in dest.
struct Writer {
    const StepImage &pic;
    StepCoding coding;
    bool old_known;          // the destination's old rows are known
    // The sides, and the distance between dest's rows, which is w rounded up to a multiple of 4;
    // the rows of pic are packed at w.
    int w, h, s;
    std::vector<uint8_t> dest;   // what the destination holds as decoding goes
    std::vector<uint8_t> &out;
    StepStats *stats;
    unsigned turn = 0;       // rotation of the cover coding's commands
    unsigned row_turn = 0;   // and of its row opcodes

    const uint8_t *want(int r) const { return pic.pixels.data() + static_cast<size_t>(r) * w; }
    uint8_t *row(int r) { return dest.data() + static_cast<size_t>(r) * s; }

    // A destination row is usable as a reference when it is known: rows
    // back always, rows ahead only when the old picture is known.
    bool usable(int r, int ref) const { return ref >= 0 && ref < h && (ref < r || old_known); }

    // The low three bits hold the command and the upper five a count of 1 to 31; count bits of 0
    // announce a second byte holding n - 32. So command 2 for 5 pixels is 42, and command 3 for 40
    // pixels is 3, 8. That makes 287 the largest count, and 0 must not be passed.
    void count(int c, int n) {
        if (stats) {
            stats->commands[c]++;
            stats->extended += n >= 32;
        }
        if (n < 32) {
            out.push_back(static_cast<uint8_t>(n << 3 | c));
        } else {
            out.push_back(static_cast<uint8_t>(c));
            out.push_back(static_cast<uint8_t>(n - 32));
        }
    }

    // Bits of the predicted runs.
    std::vector<uint8_t> bits;
    int nbits = 0;
    void put_bit(int b) {
        if (nbits % 8 == 0) bits.push_back(0);
        if (b) bits.back() |= static_cast<uint8_t>(0x80 >> (nbits % 8));
        ++nbits;
    }
    // Takes the difference modulo 256 as -127..128: 254 becomes -2, coded 0 0 1 0. That is as many
    // zeros as the size, a 1, then 1 for plus or 0 for minus; no change is a single 1. Sizes end
    // at 7, so eight zeros can introduce a difference written out in full.
    void put_difference(uint8_t diff, bool escape) {
        const int m = diff <= 128 ? diff : diff - 256;
        if (!escape && m == 0) return put_bit(1);
        if (!escape && m >= -7 && m <= 7) {
            for (int i = 0; i < std::abs(m); ++i) put_bit(0);
            put_bit(1);
            put_bit(m > 0);
            return;
        }
        if (stats) stats->escapes++;
        for (int i = 0; i < 8; ++i) put_bit(0);
        for (int i = 7; i >= 0; --i) put_bit(diff >> i & 1);
    }
    // With left set, command 0 stores the first byte as it is and codes the others against their
    // left neighbour; otherwise command 1 codes all against the reference row. For 10 10 12
    // command 0 gives 24, 10 and the bits 1 0011, padded to 152.
    void predicted(uint8_t *o, const uint8_t *ref, const uint8_t *t, int col, int n, bool left) {
        count(left ? 0 : 1, n);
        bits.clear();
        nbits = 0;
        int k = 0;
        if (left) {
            out.push_back(t[col]);
            o[col] = t[col];
            k = 1;
        }
        for (; k < n; ++k) {
            const uint8_t pred = left ? o[col + k - 1] : ref[col + k];
            const uint8_t diff = static_cast<uint8_t>(t[col + k] - pred);
            put_difference(diff, coding == StepCoding::cover && (turn++ % 5 == 0));
            o[col + k] = t[col + k];
        }
        out.insert(out.end(), bits.begin(), bits.end());
    }

    // What a copy from d back gives, in the decoder's units.
    static void copy_back(uint8_t *o, int n, int d) {
        // The units are 1, 2 and then 4 bytes, each read whole before it is written. With d below
        // the unit size this is no repeating copy: for n 4 and d 1 the unit takes o[-1], o[0],
        // o[1], o[2] as they were before.
        int p = 0;
        if (n & 1) o[0] = o[-d], p = 1;
        if (n & 2) {
            uint8_t u[2];
            std::memcpy(u, o + p - d, 2);
            std::memcpy(o + p, u, 2);
            p += 2;
        }
        for (; p < n; p += 4) {
            uint8_t u[4];
            std::memcpy(u, o + p - d, 4);
            std::memcpy(o + p, u, 4);
        }
    }

    // Length of the run from col where f(k) holds, at most limit.
    template <typename F>
    static int run(int col, int limit, F f) {
        int n = 0;
        while (n < limit && f(col + n)) ++n;
        return n;
    }

    // Measures at each column how far the cheap commands would reach, emits one and applies it to
    // o. Columns left of col are finished; from col on, o still holds what was there before this
    // row was coded.
    void delta_row(int r, int ref_row) {
        uint8_t *o = row(r);
        const uint8_t *ref = row(ref_row);
        const uint8_t *t = want(r);
        const bool cover = coding == StepCoding::cover;
        int col = 0;
        while (col < w) {
            const int left = w - col;
            // Cover cuts its runs to a changing 1..40 pixels; otherwise 287, the most that count
            // can express, is the limit.
            const int limit = cover ? std::min(left, 1 + static_cast<int>(turn * 7 % 40)) : std::min(left, 287);
            const int same_ref = run(col, limit, [&](int k) { return ref[k] == t[k]; });
            const int same_old = old_known ? run(col, limit, [&](int k) { return o[k] == t[k]; }) : 0;
            const int fill = run(col, limit, [&](int k) { return t[k] == t[col]; });
            // Repeats and distance copies stay within the row: the bytes
            // between rows are the destination's own.
            const int repeat = col >= 1 ? run(col, limit, [&](int k) { return t[k] == t[col - 1]; }) : 0;
            // A copy from d back reproduces the run when every unit does.
            auto distance_run = [&](int d) {
                if (d > col) return 0;
                int best = 0;
                // Short distances load bytes not yet written: unless the old
                // picture is known, the copy must give the same whatever
                // they hold.
                for (int n = 1; n <= limit; ++n) {
                    // Each length is tried afresh on a copy, since the split into units depends on
                    // it: 4 is one unit, 5 is one byte and then four.
                    bool ok = true;
                    // The second pass inverts the bytes not yet written; if both passes give the
                    // wanted pixels, the result does not depend on them.
                    for (int pass = 0; pass < (old_known ? 1 : 2) && ok; ++pass) {
                        uint8_t probe[300];
                        std::memcpy(probe, o + col - d, static_cast<size_t>(d));
                        std::memcpy(probe + d, o + col, static_cast<size_t>(n));
                        if (pass == 1)
                            for (int i = 0; i < n; ++i) probe[d + i] = static_cast<uint8_t>(~probe[d + i]);
                        copy_back(probe + d, n, d);
                        ok = std::memcmp(probe + d, t + col, static_cast<size_t>(n)) == 0;
                    }
                    if (!ok) break;
                    best = n;
                }
                return best;
            };
            if (cover) {
                // Rotate through the commands, taking the first that fits.
                for (int tries = 0; tries < 9; ++tries) {
                    // turn advances on each try, so nine tries meet all nine values; 1 and 5
                    // always fit, so a command is always emitted.
                    const int c = static_cast<int>(turn++ % 9);
                    if (c == 0 && left >= 2) {
                        const int n = std::max(2, limit);
                        predicted(o, ref, t, col, n, true);
                        col += n;
                        break;
                    }
                    if (c == 1) {
                        predicted(o, ref, t, col, limit, false);
                        col += limit;
                        break;
                    }
                    if (c == 2 && same_old > 0) {
                        count(2, same_old);
                        col += same_old;
                        break;
                    }
                    if (c == 3 && same_ref > 0) {
                        count(3, same_ref);
                        std::memcpy(o + col, ref + col, static_cast<size_t>(same_ref));
                        col += same_ref;
                        break;
                    }
                    if (c == 4 && repeat > 0) {
                        count(4, repeat);
                        std::memset(o + col, o[col - 1], static_cast<size_t>(repeat));
                        col += repeat;
                        break;
                    }
                    if (c == 5) {
                        count(5, limit);
                        out.insert(out.end(), t + col, t + col + limit);
                        std::memcpy(o + col, t + col, static_cast<size_t>(limit));
                        col += limit;
                        break;
                    }
                    if (c == 6 && fill > 0) {
                        count(6, fill);
                        out.push_back(t[col]);
                        std::memset(o + col, t[col], static_cast<size_t>(fill));
                        col += fill;
                        break;
                    }
                    // 7 and 8 both lead to command 7, as three bits hold no larger number.
                    if (c >= 7) {
                        const int d = 1 + static_cast<int>(turn % 4);   // 1..3, and 4
                        const int n = distance_run(d);
                        if (n > 0) {
                            count(7, n);
                            if (stats) stats->distances[d]++;
                            out.push_back(static_cast<uint8_t>(d));
                            out.push_back(0);
                            copy_back(o + col, n, d);
                            col += n;
                            break;
                        }
                    }
                }
                continue;
            }
            // Shortest first: skip, copy, repeat, fill, else a literal
            // stretch up to where one of them pays.
            const int best = std::max({same_old, same_ref, repeat, fill});
            // Runs under 3 stay in a literal unless they finish the row. fill is at least 1, so
            // the last pixel always ends here. Ties go down the order of the tests, the fill last
            // because it alone needs a data byte: four 7s at column 0 with no match elsewhere give
            // 38, 7.
            if (best >= 3 || best == left) {
                if (same_old == best) {
                    count(2, best);
                } else if (same_ref == best) {
                    count(3, best);
                    std::memcpy(o + col, ref + col, static_cast<size_t>(best));
                } else if (repeat == best) {
                    count(4, best);
                    std::memset(o + col, o[col - 1], static_cast<size_t>(best));
                } else {
                    count(6, best);
                    out.push_back(t[col]);
                    std::memset(o + col, t[col], static_cast<size_t>(best));
                }
                col += best;
                continue;
            }
            int n = 1;
            while (n < limit && t[col + n] != t[col + n - 1] && ref[col + n] != t[col + n]) ++n;
            count(5, n);
            out.insert(out.end(), t + col, t + col + n);
            std::memcpy(o + col, t + col, static_cast<size_t>(n));
            col += n;
        }
    }

    void opcode(int op) {
        out.push_back(static_cast<uint8_t>(op));
        if (stats) stats->opcodes[op]++;
    }

    // Apart from the cover rotation, the cheapest opcode is tried first: a kept or copied row
    // costs one byte, then comes a delta row, then the literal row.
    void code_row(int r) {
        const uint8_t *t = want(r);
        auto same_row = [&](int ref) { return usable(r, ref) && std::memcmp(row(ref), t, static_cast<size_t>(w)) == 0; };
        if (coding == StepCoding::literal) {
            return literal_row(r);
        }
        // Whole-row opcodes: keep, then copies back 1..4 and ahead 1..4.
        static const int copies[8][2] = {{56, -1}, {52, -2}, {48, -3}, {44, -4}, {60, 1}, {64, 2}, {68, 3}, {72, 4}};
        static const int deltas[8][2] = {{20, -1}, {16, -2}, {12, -3}, {8, -4}, {24, 1}, {28, 2}, {32, 3}, {36, 4}};
        const unsigned start = coding == StepCoding::cover ? row_turn++ : 0;
        if (coding == StepCoding::cover && start % 11 == 10) return literal_row(r);
        if (old_known && std::memcmp(row(r), t, static_cast<size_t>(w)) == 0 && (coding != StepCoding::cover || start % 3 == 0)) {
            opcode(40);
            return;
        }
        for (int i = 0; i < 8; ++i) {
            const auto &c = copies[(start + i) % 8];
            if (same_row(r + c[1])) {
                opcode(c[0]);
                std::memcpy(row(r), row(r + c[1]), static_cast<size_t>(w));
                return;
            }
        }
        for (int i = 0; i < 8; ++i) {
            const auto &c = deltas[(start / 2 + i) % 8];
            // With no old picture, row 0 has no usable reference and falls through to the literal
            // row; row 1 can use row 0.
            if (usable(r, r + c[1])) {
                opcode(c[0]);
                delta_row(r, r + c[1]);
                return;
            }
        }
        literal_row(r);
    }

    void literal_row(int r) {
        opcode(4);
        out.insert(out.end(), want(r), want(r) + w);
        std::memcpy(row(r), want(r), static_cast<size_t>(w));
    }
};

void write_depth(const StepImage &pic, const StepDepth &depth, std::vector<uint8_t> *out) {
    for (int32_t d : depth.table) {
        const size_t at = out->size();
        out->resize(at + 4);
        le_store_i32(out->data() + at, d);
    }
    // Row offsets count from here: the table of two bytes per row comes first, so with 200 rows
    // the first offset is 400.
    const size_t base = out->size();
    out->resize(base + 2 * static_cast<size_t>(pic.height));
    for (int r = 0; r < pic.height; ++r) {
        le_store_u16(out->data() + base + 2 * r, static_cast<uint16_t>(out->size() - base));
        const uint8_t *lv = depth.levels.data() + static_cast<size_t>(r) * pic.width;
        std::vector<uint8_t> pairs;
        for (int c = 0; c < pic.width;) {
            // A length is one byte, so 300 equal pixels become runs of 255 and 45.
            int n = 1;
            while (c + n < pic.width && n < 255 && lv[c + n] == lv[c]) ++n;
            pairs.push_back(static_cast<uint8_t>(n));
            pairs.push_back(lv[c]);
            c += n;
        }
        out->push_back(static_cast<uint8_t>(pairs.size() / 2));
        out->insert(out->end(), pairs.begin(), pairs.end());
    }
}

} // namespace

// The previous picture's palette is not looked at: previous and pic must use the same indexes for
// the same colours, as make_step sees to. *out is set only on success.
bool step_encode(const StepImage &pic, const StepImage *previous, StepCoding coding, const StepDepth *depth,
                 std::vector<uint8_t> *out, std::string *error, StepStats *stats) {
    if (stats) *stats = StepStats{};
    // 32764 rounds to itself as a row distance; the next even width, 32766, would round to 32768
    // and pass a signed 16-bit number.
    if (pic.height < 1 || pic.height > 32767 || pic.width < 0 || pic.width > 32764 || (pic.width & 1))
        return fail(error, "a picture is 1..32767 rows of an even width up to 32764");
    const size_t n = static_cast<size_t>(pic.width) * pic.height;
    if (pic.pixels.size() != n) return fail(error, "the pixels do not match the sides");
    if (previous && (previous->width != pic.width || previous->height != pic.height || previous->pixels.size() != n))
        return fail(error, "the previous picture has another size");
    if (depth && (depth->levels.size() != n || depth->table.size() > 256))
        return fail(error, "the depth levels do not match the picture, or more than 256 levels");
    // 40 bytes of fields and 256 palette entries of 4 bytes; the row codes are appended from 1064
    // on.
    std::vector<uint8_t> d(1064, 0);
    le_store_i32(&d[0], 0x50000);
    le_store_u32(&d[4], fourcc("STEP"));
    le_store_i16(&d[32], static_cast<int16_t>(pic.height));
    le_store_i16(&d[34], static_cast<int16_t>(pic.width));
    le_store_i16(&d[38], static_cast<int16_t>(depth ? depth->table.size() : 0));
    for (int i = 0; i < 256; ++i) le_store_u32(&d[40 + 4 * i], pic.palette[i] & 0xFFFFFF);
    // Filled in the order the members are declared. wr appends to d by reference, so d may be
    // moved away only once the rows are done.
    Writer wr{pic, coding, previous != nullptr, pic.width, pic.height, (pic.width + 3) & ~3, {}, d, stats, 0, 0, {}, 0};
    wr.dest.assign(static_cast<size_t>(wr.s) * pic.height, 0);
    if (previous)
        for (int r = 0; r < pic.height; ++r)
            std::memcpy(wr.row(r), previous->pixels.data() + static_cast<size_t>(r) * pic.width, static_cast<size_t>(pic.width));
    // Must go from top to bottom: usable counts rows above as finished and rows below as old.
    for (int r = 0; r < pic.height; ++r) wr.code_row(r);
    if (depth) {
        if (d.size() > INT32_MAX) return fail(error, "the picture is too large");
        // Offset 24 holds the start of the depth data and stays 0 without it; the size has to be
        // taken before write_depth appends.
        le_store_i32(&d[24], static_cast<int32_t>(d.size()));
        write_depth(pic, *depth, &d);
    }
    *out = std::move(d);
    return true;
}
