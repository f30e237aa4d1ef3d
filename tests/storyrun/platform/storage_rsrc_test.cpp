// The stage and set record checks: a table of records, each sound or broken
// in exactly one way, and the answer its check must give in either mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rsrc.h"

namespace {

using Check = int16_t (*)(MemHandle, int16_t);

// A record of size bytes: the header {version, tag}, then zeros.
struct Rec {
    // The whole record as the check will see it; its size is the handle's size, so one byte more
    // or less here is one byte more or less there.
    std::vector<uint8_t> d;
    // Reserves at least 8 bytes so that both header stores fit, and only then cuts to the size
    // asked for. Rec(fourcc("NODE"), 7) therefore ends up with 7 bytes, the last byte of its tag
    // gone, without a store past the end.
    Rec(FourCharCode tag, size_t size, int32_t version = RSRC_VERSION) : d(size < 8 ? 8 : size) {
        le_store_i32(d.data(), version);
        le_store_u32(d.data() + 4, tag);
        d.resize(size);
    }
    // The comma operator does the store and then yields the record, so patches chain. Nothing
    // checks the offset: at plus the width of the value must lie inside d, so patch before
    // cutting. The reference may belong to a temporary, and the rows and builders copy it before
    // that temporary dies.
    Rec &i32(size_t at, int32_t v) { return le_store_i32(d.data() + at, v), *this; }
    Rec &i16(size_t at, int16_t v) { return le_store_i16(d.data() + at, v), *this; }
    // Adds zero bytes at the end and leaves the stored count alone, so the record becomes longer
    // than its count calls for.
    Rec &grow(size_t n) { return d.resize(d.size() + n), *this; }
    // Drops bytes from the end while the stored count stays, which makes the last entry
    // incomplete. n must not exceed the size, or the unsigned subtraction wraps to a huge length.
    Rec &cut(size_t n) { return d.resize(d.size() - n), *this; }
};

// Sound records of each kind with n entries, sized exactly.
Rec stag(int32_t flats, int16_t rows = 1, int16_t cols = 1, int16_t tile_h = 0, int16_t tile_w = 0) {
    // 84 fixed bytes and 50 for each flat, so stag(2) has 184 bytes. The count must not be
    // negative here, because the cast to size_t would ask for an enormous vector; rows that need a
    // negative count patch it in afterwards.
    Rec r(fourcc("STAG"), 84 + 50 * static_cast<size_t>(flats));
    return r.i16(24, rows).i16(26, cols).i16(28, tile_h).i16(30, tile_w).i16(48, 640).i16(50, 480).i32(80, flats);
}
// Builds a record of a fixed part of first bytes and n entries of entry bytes, with n stored at
// count_at. flat(3) gives 32 + 3 x 40 = 152 bytes with 3 at offset 28. As in stag, n must be 0 or
// more.
Rec listed(FourCharCode tag, size_t first, size_t entry, size_t count_at, int32_t n) {
    return Rec(tag, first + entry * static_cast<size_t>(n)).i32(count_at, n);
}
Rec flat(int32_t n) { return listed(fourcc("FLAT"), 32, 40, 28, n); }
Rec tile(int32_t n) { return listed(fourcc("TILE"), 32, 28, 28, n); }
Rec mark(int32_t n) { return listed(fourcc("MARK"), 32, 66, 24, n); }
// The count at 32 lies inside the 52-byte fixed part and not at its end, so entries start at 52
// and not right behind the count.
Rec driv(int32_t n) { return listed(fourcc("DRIV"), 52, 16, 32, n); }
Rec scen(int32_t n) { return listed(fourcc("SCEN"), 76, 56, 72, n); }
Rec blis(int32_t n) { return listed(fourcc("BLIS"), 32, 36, 24, n); }
Rec bli3(int32_t n) { return listed(fourcc("BLI3"), 32, 80, 24, n); }
Rec cmov(int32_t n) { return listed(fourcc("CMOV"), 36, 112, 28, n); }
// A record without a count: 310 bytes is exactly the least its check accepts, as the row that cuts
// one byte shows.
Rec maze() { return Rec(fourcc("MAZE"), 310).i16(136, 640).i16(138, 480); }
// Three counts share one run of 64-byte entries, so mapr(2, 1, 3) has 28 + 6 x 64 = 412 bytes. The
// row with three counts of 0x40000000 sums to 0xC0000000, and 64 times that is 0 in 32 bits, so
// the check must reckon wider or it would find 28 bytes enough.
Rec mapr(int32_t scenes, int32_t nodes, int32_t roads) {
    Rec r(fourcc("MAPR"), 28 + 64 * static_cast<size_t>(scenes + nodes + roads));
    return r.i32(16, scenes).i32(20, nodes).i32(24, roads);
}

// Slide-movie records: a header of n frames with a 100 x 60 frame Rect, and
// the lists of the other kinds.
Rec mhed(int32_t frames) {
    // The Rect is four 16-bit values from 108: top, left, bottom, right. Top and left stay 0, so
    // bottom 60 and right 100 give the size. Patching 108 to 61 makes the height 60 - 61 = -1,
    // which is refused, while a Rect of all zeros is accepted.
    Rec r(fourcc("MHED"), 124 + 46 * static_cast<size_t>(frames));
    return r.i16(112, 60).i16(114, 100).i32(120, frames);
}
Rec mfrm(int32_t n) { return listed(fourcc("MFRM"), 94, 68, 90, n); }
Rec msnd(int32_t n) { return listed(fourcc("MSND"), 32, 48, 28, n); }
Rec mtrg(int32_t n) { return listed(fourcc("MTRG"), 28, 32, 24, n); }
// Only themes add bytes. The order count at 28 refers to room inside the 550 fixed bytes, so its
// limit, 258 accepted and 259 refused, does not depend on the record's length.
Rec mthm(int32_t themes, int16_t order) { return listed(fourcc("MTHM"), 550, 34, 546, themes).i16(28, order); }

// One case: the record, the check to run on it and the one answer that must come back in both
// modes.
struct Row {
    std::string what;
    Check check;
    Rec rec;
    int16_t expected;
};

// Counts whose entries, reckoned in 32 bits, would wrap round to a few
// bytes: entry x count = 2^32 + small.
constexpr int32_t WRAP_50 = 85899346;    // x 50 = 2^32 + 4
// Reckoned in 32 bits, a flat record with this count would need only 32 + 24 = 56 bytes, and the
// row's 72-byte record would pass. The other constants work the same way, each against a record
// long enough for the wrapped size.
constexpr int32_t WRAP_40 = 107374183;   // x 40 = 2^32 + 24
constexpr int32_t WRAP_16 = 268435457;   // x 16 = 2^32 + 16
constexpr int32_t WRAP_112 = 38347923;   // x 112 = 2^32 + 80

// Many limits are held from both sides: driv(2) passes and driv(1) fails, a full record passes and
// the same one cut by a byte fails. A limit moved in a check therefore upsets one row of such a
// pair. When a record layout changes, the builder above and the patched offsets here must change
// together.
std::vector<Row> rows() {
    // A wrong tag and an unsound body share one code; only the version has a code of its own.
    const int16_t OK = 0, BAD = ERR_BAD_FILE_TYPE;
    return {
        // Stage header.
        {"stag one flat untiled", rsrc_check_stag, stag(1), OK},
        {"stag untiled rows and columns 0", rsrc_check_stag, stag(3, 0, 0), OK},
        {"stag tiled 4x4", rsrc_check_stag, stag(2, 4, 4, 120, 160), OK},
        {"stag with bytes to spare", rsrc_check_stag, stag(2).grow(7), OK},
        {"stag without a flat", rsrc_check_stag, stag(0), BAD},
        {"stag flat count below 0", rsrc_check_stag, stag(1).i32(80, -1), BAD},
        {"stag one byte short of its flats", rsrc_check_stag, stag(2).cut(1), BAD},
        {"stag shorter than its fixed part", rsrc_check_stag, Rec(fourcc("STAG"), 83), BAD},
        {"stag flat count wrapping 32 bits", rsrc_check_stag, stag(1).grow(4).i32(80, WRAP_50), BAD},
        {"stag width 0", rsrc_check_stag, stag(1).i16(48, 0), BAD},
        {"stag height below 0", rsrc_check_stag, stag(1).i16(50, -480), BAD},
        {"stag tiled rows, tile height 0", rsrc_check_stag, stag(1, 2, 1, 0, 160), BAD},
        {"stag tiled columns, tile width 0", rsrc_check_stag, stag(1, 1, 2, 120, 0), BAD},
        {"stag tile rows below 0", rsrc_check_stag, stag(1, -1, 1), BAD},
        {"stag tile columns below 0", rsrc_check_stag, stag(1, 1, -3), BAD},
        // Button list.
        {"flat no buttons", rsrc_check_flat, flat(0), OK},
        {"flat three buttons", rsrc_check_flat, flat(3), OK},
        {"flat one byte short", rsrc_check_flat, flat(3).cut(1), BAD},
        {"flat count below 0", rsrc_check_flat, flat(0).i32(28, -1), BAD},
        {"flat count wrapping 32 bits", rsrc_check_flat, flat(1).i32(28, WRAP_40), BAD},
        {"flat shorter than its fixed part", rsrc_check_flat, Rec(fourcc("FLAT"), 31), BAD},
        // Tile list.
        {"tile 16 entries", rsrc_check_tile, tile(16), OK},
        {"tile one byte short", rsrc_check_tile, tile(16).cut(1), BAD},
        {"tile count below 0", rsrc_check_tile, tile(0).i32(28, INT32_MIN), BAD},
        // Set header.
        {"maze", rsrc_check_maze, maze(), OK},
        {"maze without the default view name", rsrc_check_maze, maze().cut(1), BAD},
        {"maze width 0", rsrc_check_maze, maze().i16(136, 0), BAD},
        {"maze height below 0", rsrc_check_maze, maze().i16(138, -1), BAD},
        // Directory.
        {"mapr 2 scenes 1 node 3 roads", rsrc_check_mapr, mapr(2, 1, 3), OK},
        {"mapr empty", rsrc_check_mapr, mapr(0, 0, 0), OK},
        {"mapr one byte short of all entries", rsrc_check_mapr, mapr(2, 1, 3).cut(1), BAD},
        {"mapr scene count below 0", rsrc_check_mapr, mapr(1, 1, 1).i32(16, -1), BAD},
        {"mapr node count below 0", rsrc_check_mapr, mapr(1, 1, 1).i32(20, -1), BAD},
        {"mapr road count below 0", rsrc_check_mapr, mapr(1, 1, 1).i32(24, -1), BAD},
        {"mapr a negative count offsetting the others", rsrc_check_mapr, mapr(2, 0, 0).i32(20, 1).i32(24, -1), BAD},
        {"mapr counts summing past 32 bits", rsrc_check_mapr,
         mapr(0, 0, 0).i32(16, 0x40000000).i32(20, 0x40000000).i32(24, 0x40000000), BAD},
        {"mapr shorter than its fixed part", rsrc_check_mapr, Rec(fourcc("MAPR"), 27), BAD},
        // Star list.
        {"mark 4 stars", rsrc_check_mark, mark(4), OK},
        {"mark one byte short", rsrc_check_mark, mark(4).cut(1), BAD},
        {"mark count below 0", rsrc_check_mark, mark(0).i32(24, -2), BAD},
        // Walk path.
        {"driv 2 points", rsrc_check_driv, driv(2), OK},
        {"driv 5 points", rsrc_check_driv, driv(5), OK},
        {"driv 1 point", rsrc_check_driv, driv(1), BAD},
        {"driv no point", rsrc_check_driv, driv(0), BAD},
        {"driv one byte short", rsrc_check_driv, driv(5).cut(1), BAD},
        {"driv count below 0", rsrc_check_driv, driv(2).i32(32, -5), BAD},
        {"driv count wrapping 32 bits", rsrc_check_driv, driv(2).i32(32, WRAP_16), BAD},
        // Still scene.
        {"scen 4 views", rsrc_check_scen, scen(4), OK},
        {"scen one byte short", rsrc_check_scen, scen(4).cut(1), BAD},
        {"scen count below 0", rsrc_check_scen, scen(0).i32(72, -1), BAD},
        {"scen shorter than its fixed part", rsrc_check_scen, Rec(fourcc("SCEN"), 75), BAD},
        // Panorama node.
        {"node", rsrc_check_node, Rec(fourcc("NODE"), 52), OK},
        {"node 51 bytes", rsrc_check_node, Rec(fourcc("NODE"), 51), BAD},
        // Painting list.
        {"blis 3 paintings", rsrc_check_blis, blis(3), OK},
        {"blis one byte short", rsrc_check_blis, blis(3).cut(1), BAD},
        {"blis count below 0", rsrc_check_blis, blis(0).i32(24, -1), BAD},
        // Quad list.
        {"bli3 2 quads", rsrc_check_bli3, bli3(2), OK},
        {"bli3 one byte short", rsrc_check_bli3, bli3(2).cut(1), BAD},
        {"bli3 count below 0", rsrc_check_bli3, bli3(0).i32(24, -1), BAD},
        // Road movie.
        {"cmov 1 frame", rsrc_check_cmov, cmov(1), OK},
        {"cmov 8 frames", rsrc_check_cmov, cmov(8), OK},
        {"cmov without a frame", rsrc_check_cmov, cmov(0), BAD},
        {"cmov one byte short", rsrc_check_cmov, cmov(8).cut(1), BAD},
        {"cmov count below 0", rsrc_check_cmov, cmov(1).i32(28, -1), BAD},
        {"cmov count wrapping 32 bits", rsrc_check_cmov, cmov(1).i32(28, WRAP_112), BAD},
        // The header comes first: a wrong tag is 111 whatever the rest, a
        // wrong version 112 even on a record that is also unsound, so that
        // an old stage or set file reads as old rather than corrupt.
        {"stag old version", rsrc_check_stag, Rec(fourcc("STAG"), 84 + 50, 0x40000), ERR_BAD_VERSION},
        {"stag old version and no flat", rsrc_check_stag, Rec(fourcc("STAG"), 20, 0x40000), ERR_BAD_VERSION},
        {"maze old version and short", rsrc_check_maze, Rec(fourcc("MAZE"), 40, 0x40000), ERR_BAD_VERSION},
        {"a sound button list asked for as a stage", rsrc_check_stag, flat(2), BAD},
        {"a sound stage asked for as a set", rsrc_check_maze, stag(1).grow(400), BAD},
        // Slide-movie records.
        {"mhed one frame", rsrc_check_mhed, mhed(1), OK},
        {"mhed three frames and spare bytes", rsrc_check_mhed, mhed(3).grow(5), OK},
        {"mhed without a frame", rsrc_check_mhed, mhed(0), BAD},
        {"mhed frame count below 0", rsrc_check_mhed, mhed(1).i32(120, -1), BAD},
        {"mhed one byte short of its frames", rsrc_check_mhed, mhed(2).cut(1), BAD},
        {"mhed shorter than its fixed part", rsrc_check_mhed, Rec(fourcc("MHED"), 123), BAD},
        {"mhed frame count wrapping 32 bits", rsrc_check_mhed, mhed(1).i32(120, 93368855), BAD},
        {"mhed frame Rect of negative height", rsrc_check_mhed, mhed(1).i16(108, 61), BAD},
        {"mhed frame Rect of negative width", rsrc_check_mhed, mhed(1).i16(110, 101), BAD},
        {"mhed empty frame Rect", rsrc_check_mhed, mhed(1).i16(112, 0).i16(114, 0), OK},
        {"mhed old version", rsrc_check_mhed, Rec(fourcc("MHED"), 40, 0x40000), ERR_BAD_VERSION},
        {"mfrm no hotspots", rsrc_check_mfrm, mfrm(0), OK},
        {"mfrm two hotspots", rsrc_check_mfrm, mfrm(2), OK},
        {"mfrm one byte short", rsrc_check_mfrm, mfrm(2).cut(1), BAD},
        {"mfrm count below 0", rsrc_check_mfrm, mfrm(0).i32(90, -2), BAD},
        {"mfrm shorter than its fixed part", rsrc_check_mfrm, Rec(fourcc("MFRM"), 93), BAD},
        {"msnd three cues", rsrc_check_msnd, msnd(3), OK},
        {"msnd one byte short", rsrc_check_msnd, msnd(3).cut(1), BAD},
        {"msnd count below 0", rsrc_check_msnd, msnd(0).i32(28, INT32_MIN), BAD},
        {"mtrg two triggers", rsrc_check_mtrg, mtrg(2), OK},
        {"mtrg one byte short", rsrc_check_mtrg, mtrg(2).cut(1), BAD},
        {"mtrg count below 0", rsrc_check_mtrg, mtrg(0).i32(24, -1), BAD},
        {"mthm no themes, no order", rsrc_check_mthm, mthm(0, 0), OK},
        {"mthm 48 themes, order 258", rsrc_check_mthm, mthm(48, 258), OK},
        {"mthm order of 259", rsrc_check_mthm, mthm(2, 259), BAD},
        {"mthm order below 0", rsrc_check_mthm, mthm(2, -1), BAD},
        {"mthm one byte short of its themes", rsrc_check_mthm, mthm(2, 2).cut(1), BAD},
        {"mthm shorter than its fixed part", rsrc_check_mthm, Rec(fourcc("MTHM"), 549), BAD},
        {"mthm theme count below 0", rsrc_check_mthm, mthm(0, 0).i32(546, -1), BAD},
        {"a sound frame asked for as a header", rsrc_check_mhed, mfrm(40), BAD},
        {"header only", rsrc_check_cmov, Rec(fourcc("CMOV"), 8), BAD},
        {"not even a header", rsrc_check_node, Rec(fourcc("NODE"), 7), BAD},
    };
}

class RsrcChecks : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, since the tests below allocate handles from
    // these zones.
    static void SetUpTestSuite() { mem_init_zones(); }
};

TEST_F(RsrcChecks, EachRecordGetsItsAnswerInEitherMode) {
    for (const Row &row : rows()) {
        const std::vector<uint8_t> &d = row.rec.d;
        // The handle gets exactly the record's length, because a check has no other way to learn
        // how many bytes there are.
        MemHandle h = mem_new_handle(static_cast<int32_t>(d.size()));
        // Stops the test here, since the copy below would otherwise go through a null handle.
        ASSERT_NE(h, nullptr) << row.what;
        std::memcpy(mem_lock_handle(h), d.data(), d.size());
        mem_unlock_handle(h);
        // Both modes run on the same handle, so the first call must leave the contents fit for the
        // second. EXPECT lets the remaining rows run after a wrong answer.
        EXPECT_EQ(row.check(h, 0), row.expected) << row.what << " (mode 0)";
        EXPECT_EQ(row.check(h, 1), row.expected) << row.what << " (mode 1)";
        // A check may neither resize nor dispose of the handle, whatever it answers; the caller
        // still owns it and frees it below.
        EXPECT_EQ(mem_handle_size(h), static_cast<int32_t>(d.size())) << row.what;
        mem_dispose_handle(h);
    }
}

// The header's check for the player's sequential get takes any version as
// it is (the player answers 112 itself) and checks the current one whole.
TEST_F(RsrcChecks, MovieHeaderOfAnyVersion) {
    struct Case {
        const char *what;
        Rec rec;
        // The 40-byte record of the old version expects 0 although the fixed part alone takes 124
        // bytes: its length past the header is not looked at. The wrong tag is still refused.
        int16_t expected;
    } cases[] = {
        {"current and sound", mhed(2), 0},
        {"current without a frame", mhed(0), ERR_BAD_FILE_TYPE},
        {"old version, too short to read", Rec(fourcc("MHED"), 40, 0x40000), 0},
        {"another kind", mfrm(1), ERR_BAD_FILE_TYPE},
        {"not even a header", Rec(fourcc("MHED"), 7), ERR_BAD_FILE_TYPE},
    };
    for (const Case &c : cases) {
        MemHandle h = mem_new_handle(static_cast<int32_t>(c.rec.d.size()));
        std::memcpy(mem_lock_handle(h), c.rec.d.data(), c.rec.d.size());
        mem_unlock_handle(h);
        EXPECT_EQ(rsrc_check_mhed_any_version(h, 1), c.expected) << c.what;
        mem_dispose_handle(h);
    }
}

TEST_F(RsrcChecks, NoHandleIsTheWrongKind) {
    // Every check must test for null before it reads the header, the one that accepts any version
    // included.
    for (Check c : {rsrc_check_stag, rsrc_check_flat, rsrc_check_tile, rsrc_check_maze, rsrc_check_mapr,
                    rsrc_check_mark, rsrc_check_driv, rsrc_check_scen, rsrc_check_node, rsrc_check_blis,
                    rsrc_check_bli3, rsrc_check_cmov, rsrc_check_mhed, rsrc_check_mfrm, rsrc_check_msnd,
                    rsrc_check_mtrg, rsrc_check_mthm, rsrc_check_mhed_any_version})
        EXPECT_EQ(c(nullptr, 0), ERR_BAD_FILE_TYPE);
}

TEST(RsrcName, CountIsClampedToTheField) {
    struct Case {
        uint8_t count;
        uint8_t expected;
    };
    // 15 and 16 sit on either side of the limit, and 255 would come out as -1 if the count were
    // read as signed.
    for (Case c : {Case{0, 0}, Case{5, 5}, Case{15, 15}, Case{16, 15}, Case{255, 15}}) {
        uint8_t field[16];
        field[0] = c.count;
        // Fifteen different letters, 'a' to 'o', so a copy that is shifted by a byte shows up.
        for (int i = 1; i < 16; ++i) field[i] = static_cast<uint8_t>('a' + i - 1);
        PString out[16];
        // The filler matches none of the letters, so a byte that was not written is noticed.
        std::memset(out, 0xEE, sizeof out);
        rsrc_read_name(field, out);
        EXPECT_EQ(out[0], c.expected) << int(c.count);
        // All 15 characters are compared whatever the count, so even a name of count 0 must have
        // its whole field copied.
        EXPECT_EQ(std::memcmp(out + 1, field + 1, 15), 0) << int(c.count);
    }
}

}  // namespace
