// Cel pictures: the run-coded row decoders, the 'CEL ' chunk in both byte
// orders, the load-time checks of outside cel data, and celc's output.
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <sys/wait.h>

#include "CCelData.h"
#include "SRLEDecoder.h"
#include "SResourceManager.h"
#include "host/bytes.h"
#include "host/surface.h"
#include "qor_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Fills a destination before decoding; the test rows leave this colour out, so a byte that still
// holds it was not written.
constexpr uint8_t kUntouched = 0xEE;

// ---- row decoding -------------------------------------------------------------

enum Kind { kTransparent, kOpaque, kScaledTransparent, kScaledOpaque };

struct RowResult {
    int32_t code;
    // Stays -1 for the transparent kinds, which report no end position.
    int32_t stop;
    Bytes dest;
};

// Runs one decoder over a row into a fresh destination of width bytes. A negative clipRight turns
// clipping off, so a clip at x 0 can still be asked for. scale and accumulator reach only the
// scaled kinds.
RowResult Decode(Kind kind, const Bytes &row, int32_t width, int32_t offset = 0, int32_t clipRight = -1,
                 int32_t scale = 100, int32_t accumulator = 0) {
    RowResult r{0, -1, Bytes(static_cast<size_t>(width), kUntouched)};
    SRLEDecoder d;
    d.m_pDest = r.dest.data();
    d.m_nRowOffset = offset;
    d.m_bClipRight = clipRight >= 0;
    d.m_nClipRight = clipRight;
    switch (kind) {
    case kTransparent: r.code = d.DrawTransparent(row.data()); break;
    case kOpaque: r.code = d.DrawOpaque(row.data(), &r.stop); break;
    case kScaledTransparent: r.code = d.DrawScaledTransparent(row.data(), scale, accumulator); break;
    case kScaledOpaque: r.code = d.DrawScaledOpaque(row.data(), scale, accumulator, &r.stop); break;
    }
    return r;
}

constexpr uint8_t E = kUntouched;

struct RowCase {
    const char *what;
    Kind kind;
    Bytes row;
    int32_t offset;
    int32_t scale;
    int32_t accumulator;
    Bytes expect;  // the first pixels of a 12-byte destination
    int32_t code;
    int32_t stop;  // -1: not reported
};

TEST(RleDecoder, RowsTable) {
    // A row is a list of pairs. A count above 0 and a colour make a run; 0 and a number from 3 up
    // start a literal of that many pixels; 0 with 0, 1 or 2 ends the row, and that number comes
    // back as the code. Here: five of 7, then the literal 1, 0, 2, 3, then end code 0, so nine
    // pixels.
    const Bytes example = {5, 7, 0, 4, 1, 0, 2, 3, 0, 0};
    // Scaling takes scale off the accumulator for each source pixel, then writes the pixel and
    // adds 100 for as long as the value is negative. At 50 from 0 this literal gives: 1 written
    // (-50, back to 50), 2 dropped (0), 3 written, 4 dropped. Starting from 50 would keep 2 and 4
    // instead.
    const Bytes literal4 = {0, 4, 1, 2, 3, 4, 0, 0};
    const RowCase cases[] = {
        {"example opaque", kOpaque, example, 0, 100, 0, {7, 7, 7, 7, 7, 1, 0, 2, 3, E}, 0, 9},
        {"example transparent keeps the seventh", kTransparent, example, 0, 100, 0, {7, 7, 7, 7, 7, 1, E, 2, 3, E}, 0, -1},
        {"transparent run of colour 0", kTransparent, {2, 4, 3, 0, 1, 5, 0, 2}, 0, 100, 0, {4, 4, E, E, E, 5, E}, 2, -1},
        {"opaque run of colour 0", kOpaque, {2, 4, 3, 0, 1, 5, 0, 2}, 0, 100, 0, {4, 4, 0, 0, 0, 5, E}, 2, 6},
        {"end of picture", kOpaque, {3, 6, 0, 1}, 2, 100, 0, {E, E, 6, 6, 6, E}, 1, 5},
        {"row offset -3 run of 5", kTransparent, {5, 9, 0, 0}, -3, 100, 0, {9, 9, E}, 0, -1},
        {"row offset -3 opaque, then more", kOpaque, {5, 9, 2, 4, 0, 0}, -3, 100, 0, {9, 9, 4, 4, E}, 0, 4},
        {"literal crossing x 0", kOpaque, {0, 5, 1, 2, 3, 4, 5, 1, 8, 0, 0}, -2, 100, 0, {3, 4, 5, 8, E}, 0, 4},
        {"transparent literal crossing x 0", kTransparent, {0, 4, 1, 0, 0, 4, 0, 0}, -1, 100, 0, {E, E, 4, E}, 0, -1},
        {"row ends left of x 0", kOpaque, {2, 9, 0, 2}, -5, 100, 0, {E, E, E}, 2, 0},
        {"scale 50 literal", kScaledOpaque, literal4, 0, 50, 0, {1, 3, E}, 0, 2},
        {"scale 150 literal", kScaledOpaque, literal4, 0, 150, 0, {1, 1, 2, 3, 3, 4, E}, 0, 6},
        {"scale 200 run", kScaledTransparent, {2, 5, 1, 0, 1, 6, 0, 0}, 0, 200, 0, {5, 5, 5, 5, E, E, 6, 6, E}, 0, -1},
        {"scale 100 is the row", kScaledOpaque, example, 0, 100, 0, {7, 7, 7, 7, 7, 1, 0, 2, 3, E}, 0, 9},
        {"accumulator carries across runs", kScaledOpaque, {1, 1, 1, 2, 1, 3, 1, 4, 0, 0}, 0, 50, 50, {2, 4, E}, 0, 2},
        {"scaled skip at 200", kScaledOpaque, {0, 3, 1, 2, 3, 0, 0}, -2, 200, 0, {2, 2, 3, 3, E}, 0, 4},
        {"scaled transparent skip", kScaledTransparent, {0, 3, 1, 0, 3, 0, 0}, -1, 200, 0, {1, E, E, 3, 3, E}, 0, -1},
        {"scaled opaque drops a trailing 0 run", kScaledOpaque, {3, 5, 4, 0, 0, 0}, 0, 100, 0, {5, 5, 5, E, E}, 0, 3},
        {"scaled opaque keeps an inner 0 run", kScaledOpaque, {1, 5, 2, 0, 1, 6, 0, 0}, 0, 100, 0, {5, 0, 0, 6, E}, 0, 4},
    };
    // In the scaled cases the offset counts pixels already scaled: at 200 an offset of -2 swallows
    // the doubled 1 and leaves 2, 2, 3, 3.
    for (const RowCase &c : cases) {
        SCOPED_TRACE(c.what);
        RowResult r = Decode(c.kind, c.row, 12, c.offset, -1, c.scale, c.accumulator);
        EXPECT_EQ(Bytes(r.dest.begin(), r.dest.begin() + c.expect.size()), c.expect);
        // A decoder that writes past its row shows here even if the expected pixels are right.
        for (size_t i = c.expect.size(); i < r.dest.size(); ++i) EXPECT_EQ(r.dest[i], kUntouched) << "x " << i;
        EXPECT_EQ(r.code, c.code);
        if (c.stop >= 0) { EXPECT_EQ(r.stop, c.stop); }
    }
}

// Long runs are filled a word at a time from the next 4-byte boundary; every
// start alignment and length around the word threshold fills exactly its run.
TEST(RleDecoder, RunAlignment) {
    // The array's own alignment makes start the distance from a 4-byte boundary; the 8 bytes in
    // front show writes before the run. The furthest run ends at 8 + 3 + 34 = 45, well inside.
    alignas(16) uint8_t buffer[128];
    for (int32_t start = 0; start < 4; ++start) {
        for (int32_t n = 18; n <= 34; ++n) {
            for (bool transparent : {false, true}) {
                std::memset(buffer, kUntouched, sizeof buffer);
                const uint8_t row[] = {static_cast<uint8_t>(n), 0x5A, 0, 0};
                SRLEDecoder d;
                d.m_pDest = buffer + 8 + start;
                int32_t stop = 0;
                int32_t code = transparent ? d.DrawTransparent(row) : d.DrawOpaque(row, &stop);
                EXPECT_EQ(code, 0);
                for (int32_t i = 0; i < 128; ++i) {
                    bool inside = i >= 8 + start && i < 8 + start + n;
                    ASSERT_EQ(buffer[i], inside ? 0x5A : kUntouched) << "start " << start << " n " << n << " at " << i;
                }
                if (!transparent) { EXPECT_EQ(stop, n); }
            }
        }
    }
}

struct ClipCase {
    const char *what;
    Kind kind;
    int32_t offset;
    int32_t lastWritten;  // the highest x written
    int32_t stop;
};

// A row running past the clip end: unscaled decoders draw the end pixel,
// scaled ones stop before it; both answer 99.
TEST(RleDecoder, RightClip) {
    // From x 610 the row would reach x 643, past the clip end at 639.
    const Bytes row = {0, 4, 1, 2, 3, 4, 30, 6, 0, 0};  // 34 pixels
    const ClipCase cases[] = {
        {"unscaled opaque", kOpaque, 610, 639, 640},
        {"unscaled transparent", kTransparent, 610, 639, -1},
        {"scaled opaque", kScaledOpaque, 610, 638, 639},
        {"scaled transparent", kScaledTransparent, 610, 638, -1},
        {"literal across the end", kOpaque, 637, 639, 640},
        {"skip straight past the end", kOpaque, -2, 639, 640},
    };
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A narrow clip for the skip case, so the crossing run reaches past it.
        int32_t clip = c.offset < 0 ? 0 : 639;
        // In the skip case the clip end is x 0: offset -2 drops pixels 1 and 2, pixel 3 is drawn
        // at x 0, and the stop is 1. The table's 639 and 640 are not compared for it.
        int32_t last = c.offset < 0 ? 0 : c.lastWritten;
        RowResult r = Decode(c.kind, row, 700, c.offset, clip, 100, 0);
        EXPECT_EQ(r.code, SRLEDecoder::kStoppedAtClip);
        EXPECT_NE(r.dest[last], kUntouched);
        for (int32_t x = last + 1; x < 700; ++x) ASSERT_EQ(r.dest[x], kUntouched) << "x " << x;
        if (c.stop >= 0) { EXPECT_EQ(r.stop, c.offset < 0 ? 1 : c.stop); }
    }
    // A row that ends exactly at the clip end gives its own end code.
    RowResult fits = Decode(kOpaque, {10, 3, 0, 2}, 700, 630, 639);
    // Ten pixels from 630 fill x 630 to 639; with nothing left over, code 2 comes back and not the
    // clip's.
    EXPECT_EQ(fits.code, 2);
    EXPECT_EQ(fits.dest[639], 3);
}

// For ordinary values the length is (count * scale - r) / 100 rounded up: 7 pixels at 33 from
// accumulator 50 make 181 / 100, so 2. For 5 at 100 from 99, 401 / 100 gives 5.
TEST(RleDecoder, ScaledLength) {
    struct {
        int32_t count, scale, r, expect;
    } cases[] = {{10, 50, 0, 5}, {10, 100, 0, 10}, {3, 200, 0, 6}, {4, 150, 0, 6}, {0, 100, 0, 0},
                 {7, 33, 50, 2}, {5, 100, 99, 5}, {2, 250, 0, 5}};
    for (auto &c : cases)
        EXPECT_EQ(SRLEDecoder::ScaledLength(c.count, c.scale, c.r), c.expect)
            << c.count << ", " << c.scale << ", " << c.r;
    // The stepping itself, one source pixel at a time, as the scaled
    // decoders step, for every small case.
    auto stepped = [](int32_t count, int32_t scale, int32_t r) {
        // The plain loop takes a negative scale and an accumulator outside 0 to 99 as they come.
        // One pixel at scale 0 from -101 still counts twice, going to -1 and then 99, while a
        // count of 0 gives nothing whatever r is.
        int64_t sum = 0, a = r;
        for (int32_t i = 0; i < count; ++i) {
            a -= scale;
            while (a < 0) {
                ++sum;
                a += 100;
            }
        }
        return sum;
    };
    for (int32_t count = 0; count <= 40; ++count)
        for (int32_t scale : {-50, -1, 0, 1, 37, 50, 99, 100, 101, 150, 250, 1000})
            for (int32_t r : {-250, -101, -100, -1, 0, 1, 50, 99, 100, 250})
                ASSERT_EQ(SRLEDecoder::ScaledLength(count, scale, r), stepped(count, scale, r))
                    << count << ", " << scale << ", " << r;
    // A width word near 2^31 is counted at once, and held at the int32 end.
    EXPECT_EQ(SRLEDecoder::ScaledLength(INT32_MAX, 50, 0), 1073741824);
    // Half of INT32_MAX above is 1073741823.5 and rounds up. Three times it is 6442450941, too
    // large for the result type, so the answer is held at the top.
    EXPECT_EQ(SRLEDecoder::ScaledLength(INT32_MAX, 300, 0), INT32_MAX);
    // It matches what the scaled decoder writes for a row of that many pixels.
    for (int32_t scale : {25, 50, 75, 100, 133, 150, 200, 317}) {
        for (int32_t acc : {0, 37, 99}) {
            // The longest row here, 40 pixels at 317, makes 127 and fits the 200 bytes. Its colour
            // is not 0, as the scaled opaque decoder leaves a trailing run of 0 out of stop.
            RowResult r = Decode(kScaledOpaque, {40, 1, 0, 0}, 200, 0, -1, scale, acc);
            EXPECT_EQ(r.stop, SRLEDecoder::ScaledLength(40, scale, acc)) << scale << " " << acc;
        }
    }
}

// ---- cel chunks ---------------------------------------------------------------

struct SubChunk {
    // Four characters, blank-padded as in "PAL "; Chunk adds the header with this code and the
    // length.
    std::string code;
    Bytes payload;
};

void Word(Bytes &out, uint32_t v, bool big) {
    uint8_t b[4];
    big ? be_store_u32(b, v) : le_store_u32(b, v);
    out.insert(out.end(), b, b + 4);
}

// fourcc takes an array of four characters and the closing zero, so the string has to hold at
// least four characters for the cast to stay inside it.
uint32_t Code(const std::string &c) { return fourcc(reinterpret_cast<const char(&)[5]>(*c.c_str())); }

Bytes Words(std::initializer_list<int32_t> words, bool big) {
    Bytes out;
    for (int32_t w : words) Word(out, static_cast<uint32_t>(w), big);
    return out;
}

// Rows laid end to end in DATA with a big-endian offset table.
struct CelSpec {
    // With originFlag 0, right and bottom are the width and height themselves, so the sample's 2,
    // 1, 6, 3 is 6 x 3. With 1 the size is right - left by bottom - top: 1, 1, 7, 3 is 6 x 2.
    int32_t originFlag = 0, left = 0, top = 0, right = 0, bottom = 0;
    std::vector<Bytes> rows;
    Bytes palette;  // {index, r, g, b} entries
};

// Puts the sub-chunks one after another behind the 'CEL ' header, without padding. Lengths count
// their own 8 header bytes. The total is known only at the end, so a 0 holds its place at byte 4
// until then.
Bytes Chunk(const std::vector<SubChunk> &subs, bool big) {
    Bytes out;
    Word(out, Code("CEL "), big);
    Word(out, 0, big);
    for (const SubChunk &s : subs) {
        Word(out, Code(s.code), big);
        Word(out, static_cast<uint32_t>(8 + s.payload.size()), big);
        out.insert(out.end(), s.payload.begin(), s.payload.end());
    }
    uint8_t len[4];
    big ? be_store_u32(len, static_cast<uint32_t>(out.size())) : le_store_u32(len, static_cast<uint32_t>(out.size()));
    std::memcpy(&out[4], len, 4);
    return out;
}

// Builds INFO, LINZ, DATA and, if there are colours, PAL, in that order; the bad-cel cases pick
// sub-chunks and byte positions by it.
std::vector<SubChunk> Subs(const CelSpec &s, bool big) {
    Bytes data, linz = Words({static_cast<int32_t>(s.rows.size())}, big);
    for (const Bytes &row : s.rows) {
        // The row offsets are big-endian even in a little-endian cel, unlike the row count before
        // them. For the sample's rows of 4, 9 and 4 bytes they are 0, 4 and 13.
        Word(linz, static_cast<uint32_t>(data.size()), true);
        data.insert(data.end(), row.begin(), row.end());
    }
    std::vector<SubChunk> subs = {{"INFO", Words({0, s.originFlag, 0, s.left, s.top, s.right, s.bottom}, big)},
                                  {"LINZ", linz},
                                  {"DATA", data}};
    if (!s.palette.empty()) {
        Bytes pal = Words({static_cast<int32_t>(s.palette.size() / 4)}, big);
        pal.insert(pal.end(), s.palette.begin(), s.palette.end());
        subs.push_back({"PAL ", pal});
    }
    return subs;
}

Bytes Cel(const CelSpec &s, bool big = false) { return Chunk(Subs(s, big), big); }

// The caller owns the handle; in the fixture Keep collects it for TearDown.
PMemHandle *Handle(const Bytes &bytes) {
    PMemHandle *h = PMemory::AllocHandle(static_cast<int32_t>(bytes.size()), 0);
    if (!bytes.empty()) std::memcpy(PMemory::Lock(h), bytes.data(), bytes.size());
    PMemory::Unlock(h);
    return h;
}

// Every row of the cel decoded opaque into width bytes.
std::vector<Bytes> Picture(CCelData &cel) {
    std::vector<Bytes> out;
    // The rows lie in the handle's memory, so it stays locked until the last one is decoded.
    cel.Lock();
    for (int32_t y = 0;; ++y) {
        const uint8_t *row = cel.GetRow(y);
        if (!row) break;
        // Pixels after the end of a row stay 0. The line is exactly as wide as the cel and no clip
        // is set here, so this leans on the load check that refuses wider rows.
        Bytes line(static_cast<size_t>(cel.GetWidth()), 0);
        SRLEDecoder d;
        d.m_pDest = line.data();
        int32_t stop;
        d.DrawOpaque(row, &stop);
        out.push_back(line);
    }
    cel.Unlock();
    return out;
}

CelSpec Sample() {
    CelSpec s;
    s.left = 2;
    s.top = 1;
    s.right = 6;
    s.bottom = 3;
    // Row 0 is full; row 1 makes five pixels, 12, 0, 13, 14, 14, and row 2 one, so both end short
    // of the width of 6. The last ends with the end-of-picture code 1.
    s.rows = {{6, 11, 0, 0}, {0, 3, 12, 0, 13, 2, 14, 0, 0}, {1, 15, 0, 1}};
    s.palette = {10, 1, 2, 3, 11, 4, 5, 6};
    return s;
}

class CelTest : public QorHostTest {
protected:
    // Cels made as locals of a test body are gone by the time TearDown runs, so none is left using
    // a handle when it is freed.
    std::vector<PMemHandle *> handles;
    PMemHandle *Keep(const Bytes &b) {
        handles.push_back(Handle(b));
        return handles.back();
    }
    void TearDown() override {
        for (PMemHandle *h : handles) PMemory::FreeHandle(h);
        QorHostTest::TearDown();
    }
};

TEST_F(CelTest, BothByteOrdersGiveThePicture) {
    const std::vector<Bytes> expect = {{11, 11, 11, 11, 11, 11}, {12, 0, 13, 14, 14, 0}, {15, 0, 0, 0, 0, 0}};
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        CCelData cel(Keep(Cel(Sample(), big)), "walker", "1");
        EXPECT_EQ(cel.IsSwapped(), big);
        EXPECT_EQ(cel.GetWidth(), 6);
        EXPECT_EQ(cel.GetHeight(), 3);
        SRect r;
        cel.GetRect(r);
        EXPECT_EQ(std::vector<int32_t>({r.left, r.top, r.right, r.bottom}), std::vector<int32_t>({2, 1, 6, 3}));
        EXPECT_TRUE(cel.HasImage());
        EXPECT_EQ(Picture(cel), expect);
        ASSERT_EQ(cel.GetPaletteCount(), 2);
        cel.Lock();
        // Palette entries are single bytes and so look the same in both byte orders.
        EXPECT_EQ(Bytes(cel.GetPalette(), cel.GetPalette() + 8), Sample().palette);
        // Rows outside 0 to 2 give null, which is also how Picture finds the end.
        EXPECT_EQ(cel.GetRow(3), nullptr);
        EXPECT_EQ(cel.GetRow(-1), nullptr);
        cel.Unlock();
        EXPECT_EQ(cel.GetLockCount(), 0);
    }
}

TEST_F(CelTest, OriginFlagAndMissingSubChunks) {
    CelSpec s = Sample();
    s.originFlag = 1;
    s.left = 1;
    s.right = 7;
    CCelData absolute(Keep(Cel(s)), "walker", "2");
    EXPECT_EQ(absolute.GetWidth(), 6);
    EXPECT_EQ(absolute.GetHeight(), 2);  // bottom - top, and as many rows
    EXPECT_EQ(Picture(absolute).size(), 2u);
    // Placed lower on the screen, the same rows still make the picture.
    s.top = 401;
    // 403 - 401 is still 2, and rows are counted from the picture's top, not the screen's.
    s.bottom = 403;
    CCelData low(Keep(Cel(s)), "walker", "2");
    EXPECT_EQ(Picture(low), Picture(absolute));

    // Without INFO: no rows, no image; the origin flag defaults to -1.
    CCelData bare(Keep(Chunk({{"BLTM", Words({5, 6}, false)}, {"XTRA", {1, 2, 3}}}, false)), "walker", "3");
    EXPECT_EQ(bare.GetOriginFlag(), -1);
    EXPECT_FALSE(bare.HasImage());
    EXPECT_EQ(bare.GetPaletteCount(), 0);
    bare.Lock();
    EXPECT_EQ(bare.GetRow(0), nullptr);
    EXPECT_EQ(bare.GetPalette(), nullptr);
    bare.Unlock();

    // A first word that is not 'CEL ' is parsed unswapped all the same.
    Bytes odd = Cel(Sample());
    odd[0] = 'X';
    CCelData tolerated(Keep(odd), "walker", "4");
    EXPECT_FALSE(tolerated.IsSwapped());
    EXPECT_EQ(tolerated.GetWidth(), 6);
}

struct BadCel {
    const char *what;
    Bytes bytes;
    const char *reason;
};

// Bad cel data stops the program once, at load, in an assertion box naming
// the animation and the cel; nothing bad ever reaches a row decoder.
TEST_F(CelTest, BadCelsStopAtLoadWithTheAnimationName) {
    // Takes the bytes by value, so good stays as it is, and overwrites in place without adjusting
    // any length around them.
    auto mutate = [](Bytes b, size_t at, Bytes with) {
        std::copy(with.begin(), with.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    const Bytes good = Cel(Sample());
    // Offsets in the little-endian sample: INFO at 8, LINZ at 44 (count at 52,
    // table at 56), DATA at 68 (payload at 76).
    ASSERT_EQ(le_load_u32(&good[44]), Code("LINZ"));
    // If the builders change their layout, these checks stop the test before the fixed positions
    // below hit the wrong bytes.
    ASSERT_EQ(le_load_u32(&good[68]), Code("DATA"));
    CelSpec wide = Sample();
    // 3 + 5 pixels in a cel 6 wide.
    wide.rows[1] = {0, 3, 12, 0, 13, 5, 14, 0, 0};
    CelSpec noEnd = Sample();
    noEnd.rows[2] = {1, 15, 2, 15};  // the last row runs off DATA
    CelSpec shortLinz = Sample();
    // Asks for four rows where the table lists three.
    shortLinz.bottom = 4;
    CelSpec shortAbsolute = Sample();  // three rows, four lines high
    shortAbsolute.originFlag = 1;
    shortAbsolute.top = 400;
    shortAbsolute.bottom = 404;
    std::vector<SubChunk> shortInfo = Subs(Sample(), false);
    // INFO needs seven words, 28 bytes. Chunk writes the lengths afterwards, so they agree with
    // the cut and nothing but the missing words can be at fault.
    shortInfo[0].payload.resize(20);
    std::vector<SubChunk> noData = Subs(Sample(), false);
    noData.erase(noData.begin() + 2);
    // Fixed positions: 4 is the chunk's length, 48 LINZ's, 72 DATA's, 60 the second row offset.
    // PAL comes last with its count and two 4-byte colours, so the count starts 12 bytes from the
    // end. An offset of 99 lies beyond the sample's 17 bytes of DATA.
    const BadCel cases[] = {
        {"sub-chunk length below 8", mutate(good, 48, Words({4}, false)), "below 8"},
        {"sub-chunk length past its chunk", mutate(good, 72, Words({400}, false)), "past its chunk"},
        {"chunk length past its source", mutate(good, 4, Words({5000}, false)), "past the end"},
        {"short INFO", Chunk(shortInfo, false), "short INFO"},
        {"LINZ offset outside DATA", mutate(good, 60, {0, 0, 0, 99}), "outside DATA"},
        {"row without an end code", Cel(noEnd), "end code"},
        {"row wider than the cel", Cel(wide), "wider"},
        {"LINZ shorter than the rows", Cel(shortLinz), "LINZ shorter"},
        {"LINZ shorter than an absolute rectangle", Cel(shortAbsolute), "LINZ shorter"},
        {"rows without DATA", Chunk(noData, false), "without DATA"},
        {"PAL count past its sub-chunk", mutate(Cel(Sample()), good.size() - 12, Words({50}, false)), "PAL count"},
        {"header only", Bytes(good.begin(), good.begin() + 6), "shorter than its header"},
    };
    for (const BadCel &c : cases) {
        SCOPED_TRACE(c.what);
        std::string title, text;
        EXPECT_FATAL_STOP(CCelData cel(Keep(c.bytes), "walker", "7"), title, text);
        EXPECT_EQ(title, "Assertion");
        EXPECT_NE(text.find("celBlock: walker cel 7"), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

TEST_F(CelTest, MissingEmptyOrFolderSourcesStopAtLoad) {
    QorTempDir dir;
    // The length is given because the bytes contain zeros, which would end a C string early.
    dir.write("walker/0", std::string(reinterpret_cast<const char *>(Cel(Sample()).data()), Cel(Sample()).size()));
    dir.write("walker/1", "");
    dir.mkdir("walker/2");
    SResourceManager manager;
    manager.AddSearchPath(SString((dir / "walker").c_str()));
    CCelData *cel = CCelData::Load(manager, SString("walker"), SString("0"));
    ASSERT_NE(cel, nullptr);
    EXPECT_EQ(cel->GetWidth(), 6);
    // The handle came from the manager and goes back to it; the cel is deleted afterwards, as it
    // is asked for the handle.
    manager.ReleaseAsset(cel->GetHandle());
    delete cel;
    // The empty file has its own reason, while a folder counts as missing, just like a name that
    // does not exist.
    const struct {
        const char *name, *reason;
    } cases[] = {{"1", "empty cel source"}, {"2", "missing cel source"}, {"3", "missing cel source"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string title, text;
        EXPECT_FATAL_STOP(CCelData::Load(manager, SString("walker"), SString(c.name)), title, text);
        EXPECT_NE(text.find(std::string("celBlock: walker cel ") + c.name), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
}

// celc's output read back: cels from PNG frames, in a pod and alone, in both
// byte orders, with the palette mapping and alpha 0 as colour 0.
TEST_F(CelTest, CelcRoundTrip) {
    const char *celc = std::getenv("CELC");
    // No fallback to the search path here: without CELC in the environment the test fails at once.
    ASSERT_NE(celc, nullptr);
    QorTempDir dir;
    // A palette-indexed frame whose entry i is the colour (i, 0, 0).
    const int32_t w = 40;
    std::vector<Bytes> expect(3, Bytes(w, 0));
    Bytes indexes;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The rows give celc different work: one long run, neighbours that differ, and a
            // stretch of 0 before a short run. In row 1, x 39 gives 273 % 256 = 17.
            uint8_t index = static_cast<uint8_t>(y == 0 ? 20 : y == 1 ? (x * 7) % 256 : (x < 30 ? 0 : 33));
            expect[y][x] = index;
            indexes.push_back(index);
        }
    Bytes colormap(3 * 256, 0);
    for (int i = 0; i < 256; ++i) colormap[3 * i] = static_cast<uint8_t>(i);
    png_image indexed;
    std::memset(&indexed, 0, sizeof indexed);
    indexed.version = PNG_IMAGE_VERSION;
    indexed.width = w;
    indexed.height = 3;
    indexed.format = PNG_FORMAT_RGB_COLORMAP;
    indexed.colormap_entries = 256;
    ASSERT_TRUE(png_image_write_to_file(&indexed, (dir / "f1.png").c_str(), 0, indexes.data(), 0, colormap.data()));

    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big" : "little");
        std::string cmd = std::string(celc) + (big ? " --big-endian " : " ") + (dir / "one.cel") + " " + (dir / "f1.png");
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string bytes = dir.read("one.cel");
        CCelData cel(Keep(Bytes(bytes.begin(), bytes.end())), "one", "0");
        EXPECT_EQ(cel.IsSwapped(), big);
        // Without a palette the PNG's own indexes go through unchanged, 0 included.
        EXPECT_EQ(Picture(cel), expect);
    }

    // A palette maps colours to 10..245 only; cel 0 carries it.
    std::string pal(768, '\0');
    for (int i = 0; i < 256; ++i) pal[i * 3] = static_cast<char>(i), pal[i * 3 + 1] = 0, pal[i * 3 + 2] = 0;
    dir.write("game.pal", pal);
    std::string cmd = std::string(celc) + " --palette " + (dir / "game.pal") + " " + (dir / "walk.pod") + " " +
                      (dir / "f1.png") + " " + (dir / "f1.png");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    SResourceManager manager;
    manager.AddSearchPath(SString(dir.path().c_str()));
    manager.AddSearchPath(SString("walk"));
    // Two frames make three entries: cel 0 is the base with the palette and no image, and the
    // frames follow as 1 and 2.
    EXPECT_EQ(manager.GetPodEntryCount(SString("walk")), 3);
    CCelData *base = CCelData::Load(manager, SString("walk"), SString("0"));
    EXPECT_FALSE(base->HasImage());
    // Indexes 10 to 245 make 236 entries.
    EXPECT_EQ(base->GetPaletteCount(), 236);
    CCelData *second = CCelData::Load(manager, SString("walk"), SString("2"));
    EXPECT_EQ(second->GetPaletteCount(), 0);
    std::vector<Bytes> mapped = expect;
    // The palette's entry i is red i, so the nearest colour allowed is the index clamped: 0
    // becomes 10 and 252 becomes 245. The 0s here are opaque black and so do not turn into colour
    // 0.
    for (auto &row : mapped)
        for (auto &p : row) p = static_cast<uint8_t>(p < 10 ? 10 : p > 245 ? 245 : p);
    EXPECT_EQ(Picture(*second), mapped);
    for (CCelData *c : {base, second}) {
        manager.ReleaseAsset(c->GetHandle());
        delete c;
    }
}

// Alpha 0 becomes colour 0 whatever its colour; --frame-palettes puts the
// palette into every cel.
TEST_F(CelTest, CelcAlphaAndFramePalettes) {
    const char *celc = std::getenv("CELC");
    ASSERT_NE(celc, nullptr);
    QorTempDir dir;
    // One row of RGBA: opaque red 50, transparent red 50, opaque red 200.
    uint8_t rgba[] = {50, 0, 0, 255, 50, 0, 0, 0, 200, 0, 0, 255};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, (dir / "a.png").c_str(), 0, rgba, 0, nullptr));
    std::string pal(768, '\0');
    for (int i = 0; i < 256; ++i) pal[i * 3] = static_cast<char>(i);
    dir.write("game.pal", pal);
    std::string cmd = std::string(celc) + " --frame-palettes --big-endian --palette " + (dir / "game.pal") + " " +
                      (dir / "a.pod") + " " + (dir / "a.png");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    SResourceManager manager;
    manager.AddSearchPath(SString(dir.path().c_str()));
    manager.AddSearchPath(SString("a"));
    // Cel 1 is the frame itself; cel 0 is the base.
    CCelData *frame = CCelData::Load(manager, SString("a"), SString("1"));
    EXPECT_TRUE(frame->IsSwapped());
    EXPECT_EQ(frame->GetPaletteCount(), 236);
    EXPECT_EQ(Picture(*frame), std::vector<Bytes>({{50, 0, 200}}));
    frame->Lock();
    // The first entry is for index 10, coloured 10, 0, 0.
    EXPECT_EQ(Bytes(frame->GetPalette(), frame->GetPalette() + 4), Bytes({10, 10, 0, 0}));
    frame->Unlock();
    manager.ReleaseAsset(frame->GetHandle());
    delete frame;
    // A frame that is not a PNG is refused with a message.
    dir.write("bad.png", "not a png");
    std::string bad = std::string(celc) + " " + (dir / "b.cel") + " " + (dir / "bad.png") + " 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
    // Without --palette a picture that is not palette-indexed has no colour
    // indexes: refused, naming the first opaque pixel (the second is
    // transparent and needs none), and no cel is written.
    std::string rgb = std::string(celc) + " " + (dir / "rgb.cel") + " " + (dir / "a.png") + " 2>" + (dir / "err.txt");
    // system returns a wait status; the exit code has to be taken out of it.
    EXPECT_EQ(WEXITSTATUS(std::system(rgb.c_str())), 1);
    // The 32 in the colour is hexadecimal for the first pixel's red of 50.
    EXPECT_NE(dir.read("err.txt").find("a.png: pixel (0, 0) is #320000 and has no colour index"), std::string::npos)
        << dir.read("err.txt");
    EXPECT_FALSE(std::filesystem::exists(dir / "rgb.cel"));
}

}  // namespace
