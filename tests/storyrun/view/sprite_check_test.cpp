// The sprite check refuses, as the wrong kind (111), every resource a
// reader could run off: short data, negative sides, rows past the end or
// coding the wrong number of pixels.
#include <gtest/gtest.h>

#include <functional>

#include "host/bytes.h"
#include "platform/err.h"
#include "sprite_writer.h"
#include "storage_cache.h"
#include "view/sprite.h"

namespace {

// 3 rows of 5: a fill, a literal with a clear run, a row of the colour above.
std::vector<uint8_t> good_sprite() {
    SpritePicture p;
    p.width = 5;
    p.height = 3;
    p.index = {4, 4, 4, 4, 4, 1, 2, 3, 0, 0, 1, 2, 3, 0, 0};
    p.opaque = {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0};
    std::vector<uint8_t> d;
    std::string why;
    EXPECT_TRUE(sprite_encode(p, &d, &why)) << why;
    return d;
}

// Replaces the rows with the given bytes.
std::vector<uint8_t> with_rows(int16_t h, int16_t w, std::vector<uint8_t> rows) {
    std::vector<uint8_t> d = good_sprite();
    // Cutting at SPRI_OFF_ROWS keeps the encoder's header, so kind and version stay valid and only
    // the sides and rows vary. Nothing here compares h or w with the rows given, which lets
    // callers make them disagree.
    d.resize(SPRI_OFF_ROWS);
    le_store_i16(&d[SPRI_OFF_HEIGHT], h);
    le_store_i16(&d[SPRI_OFF_WIDTH], w);
    d.insert(d.end(), rows.begin(), rows.end());
    return d;
}

class SpriteCheck : public ::testing::Test {
  protected:
    void SetUp() override { mem_init_zones(); }
    int16_t check(const std::vector<uint8_t> &d) {
        MemHandle h = handle_of(d);
        const int16_t r = sprite_check_resource(h, 0);
        // EXPECT rather than ASSERT, so a failure still reaches the dispose and the return.
        EXPECT_EQ(mem_handle_lock_count(h), 0) << "the check unlocks what it locked";
        mem_dispose_handle(h);
        return r;
    }
};

TEST_F(SpriteCheck, AcceptsWellFormedSprites) {
    EXPECT_EQ(check(good_sprite()), 0);
    EXPECT_EQ(check(with_rows(0, 0, {})), 0) << "no rows";
    // Each row still carries its two-byte count, here 0, even when it has no pixels.
    EXPECT_EQ(check(with_rows(2, 0, {0, 0, 0, 0})), 0) << "zero width";
    // The count 4 covers three codes and the index byte 9. The runs add up to 0 + 3 + 0 = 3, the
    // width.
    EXPECT_EQ(check(with_rows(1, 3, {4, 0, spri_code(2, 0), 9, spri_code(1, 3), spri_code(0, 0)})), 0)
        << "empty runs, a zero fill keeping its index byte";
    EXPECT_EQ(check(with_rows(1, 2, {3, 0, spri_code(3, 2), 1, 2, 0xAA})), 0) << "rows may end after the data";
}

TEST_F(SpriteCheck, KindThenVersionThenShape) {
    std::vector<uint8_t> d = good_sprite();
    // Bytes 0 to 3 hold the version and bytes 4 to 7 the kind.
    le_store_u32(&d[4], fourcc("STEP"));
    EXPECT_EQ(check(d), ERR_BAD_FILE_TYPE);
    le_store_i32(&d[0], 0x40000);
    EXPECT_EQ(check(d), ERR_BAD_FILE_TYPE) << "wrong kind and wrong version: the kind decides";
    d = good_sprite();
    le_store_i32(&d[0], 0x40000);
    EXPECT_EQ(check(d), ERR_BAD_VERSION);
    // 100 bytes end inside the header but still hold both fields, so the old version is reported
    // before the length.
    d.resize(100);
    EXPECT_EQ(check(d), ERR_BAD_VERSION) << "a short resource of the right kind and an old version is old";
    // Six bytes cut the kind field in half, so the kind can't match and the old version no longer
    // matters.
    d.resize(6);
    EXPECT_EQ(check(d), ERR_BAD_FILE_TYPE);
}

TEST_F(SpriteCheck, RefusesMalformedSprites) {
    struct Case {
        const char *what;
        std::function<std::vector<uint8_t>()> make;
    };
    // A row is a little-endian 16-bit count of the bytes after it, then codes: op 0 copies the row
    // above, 1 is clear, 2 fills with the next byte, 3 is followed by literal indexes. A row must
    // stay within its own count, not just the data: in the "inside the data" case the fill would
    // take the next row's count byte as its index.
    const Case cases[] = {
        {"header only, 1059 bytes", [] { auto d = with_rows(0, 0, {}); d.pop_back(); return d; }},
        {"negative height", [] { return with_rows(-1, 0, {}); }},
        {"negative width", [] { return with_rows(0, -3, {}); }},
        {"row count missing", [] { return with_rows(1, 0, {}); }},
        {"row count cut in half", [] { return with_rows(1, 0, {0}); }},
        {"negative byte count", [] { return with_rows(1, 1, {0xFF, 0xFF, spri_code(1, 1)}); }},
        {"byte count past the end", [] { return with_rows(1, 1, {2, 0, spri_code(1, 1)}); }},
        {"fill index past the row", [] { return with_rows(1, 1, {1, 0, spri_code(2, 1)}); }},
        {"fill index past the row, inside the data",
         [] { return with_rows(2, 1, {1, 0, spri_code(2, 1), 1, 0, spri_code(1, 1)}); }},
        {"literal data past the row", [] { return with_rows(1, 3, {3, 0, spri_code(3, 3), 1, 2}); }},
        {"counts short of the width", [] { return with_rows(1, 3, {1, 0, spri_code(1, 2)}); }},
        {"counts past the width", [] { return with_rows(1, 3, {2, 0, spri_code(1, 2), spri_code(0, 2)}); }},
        {"second row short", [] { return with_rows(2, 1, {1, 0, spri_code(1, 1), 0, 0}); }},
        {"fewer rows than the height", [] { return with_rows(3, 1, {1, 0, spri_code(1, 1), 1, 0, spri_code(1, 1)}); }},
        {"the encoder's sprite cut short", [] { auto d = good_sprite(); d.pop_back(); return d; }},
    };
    for (const Case &c : cases) EXPECT_EQ(check(c.make()), ERR_BAD_FILE_TYPE) << c.what;
}

// Every cut of a well-formed sprite is refused, never read past.
TEST_F(SpriteCheck, EveryTruncationIsRefused) {
    const std::vector<uint8_t> d = good_sprite();
    // Starts at 8, where version and kind are whole, and stops before the full size, which is
    // accepted. This relies on the encoder leaving no bytes after the last row, since a cut that
    // removed only such bytes would pass.
    for (size_t n = 8; n < d.size(); ++n)
        EXPECT_EQ(check(std::vector<uint8_t>(d.begin(), d.begin() + n)), ERR_BAD_FILE_TYPE) << n;
}

} // namespace
