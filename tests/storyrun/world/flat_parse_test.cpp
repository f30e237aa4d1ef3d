// The stage file's readers: fields at their places, names compared A-Z
// folded and clamped to their field, counts bounded by the data, buttons
// hit from the topmost down.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "record_bytes.h"
#include "world/flat_parse.h"

namespace {

// Builds a counted name, a length byte and then the characters with no terminating zero, the form
// the find functions take.
std::vector<uint8_t> pstr(const char *s) {
    std::vector<uint8_t> v(1 + std::strlen(s));
    v[0] = static_cast<uint8_t>(std::strlen(s));
    std::memcpy(v.data() + 1, s, std::strlen(s));
    return v;
}

// A stage "Manor" of three flats: Hall (full), Night (overlay), Door (full).
RecordBytes manor() {
    // 84 fixed bytes, then 50 per flat. A name at 34 in its entry has 16 bytes left: a count byte
    // and at most 15 characters.
    RecordBytes b(84 + 50 * 3);
    b.i16(24, 4).i16(26, 4).i16(28, 120).i16(30, 160).i16(48, 640).i16(50, 480).i32(52, 7).name(64, "Manor").i32(80, 3);
    const char *names[] = {"Hall", "Night", "Door"};
    for (int i = 0; i < 3; i++) {
        const size_t e = 84 + 50 * i;
        b.i32(e + 4, i == 1 ? 0 : 1).i32(e + 10, 100 + i).i32(e + 14, 200 + i).i32(e + 18, 300 + i).name(e + 34, names[i]);
    }
    return b;
}

TEST(FlatParse, StageHeaderAndEntries) {
    RecordBytes b = manor();
    FlatStageInfo s;
    flat_parse_stage(b.d.data(), b.size(), &s);
    EXPECT_EQ(s.tile_rows, 4);
    EXPECT_EQ(s.tile_cols, 4);
    EXPECT_EQ(s.tile_height, 120);
    EXPECT_EQ(s.tile_width, 160);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    EXPECT_EQ(s.script, 7);
    EXPECT_EQ(record_text(s.name), "Manor");
    EXPECT_EQ(s.flat_count, 3);
    for (int32_t i = 0; i < 3; i++) {
        FlatEntryInfo e;
        flat_parse_entry(b.d.data(), b.size(), i, &e);
        EXPECT_EQ(e.flags & FLAT_FULL, i == 1 ? 0 : 1) << i;
        EXPECT_EQ(e.script, 100 + i);
        EXPECT_EQ(e.image, 200 + i);
        EXPECT_EQ(e.buttons, 300 + i);
    }
    // An index outside the list must still clear the entry. The 0x5A filling makes untouched
    // fields show, and INT32_MAX would overflow a 32-bit 84 + 50 * i.
    for (int32_t i : {-1, 3, INT32_MAX}) {
        FlatEntryInfo e;
        std::memset(&e, 0x5A, sizeof e);
        flat_parse_entry(b.d.data(), b.size(), i, &e);
        EXPECT_EQ(e.script, 0) << i;
        EXPECT_EQ(e.name[0], 0) << i;
    }
}

// The count kept is the smaller of the declared one and the entries that fit: 5 declared in 234
// bytes gives (234 - 84) / 50 = 3. A negative count becomes 0.
TEST(FlatParse, CountsNeverNameMoreThanTheDataHolds) {
    struct Case {
        int32_t declared, expected;
    };
    for (Case c : {Case{3, 3}, Case{2, 2}, Case{5, 3}, Case{INT32_MAX, 3}, Case{0, 0}, Case{-1, 0}, Case{INT32_MIN, 0}}) {
        RecordBytes b = manor();
        b.i32(80, c.declared);
        FlatStageInfo s;
        flat_parse_stage(b.d.data(), b.size(), &s);
        EXPECT_EQ(s.flat_count, c.expected) << c.declared;
    }
    // Data shorter than the fixed part: nothing is read.
    RecordBytes b = manor();
    FlatStageInfo s;
    // With 60 bytes, the fields that fit are still read: the width at 48 comes through as 640,
    // while the name at 64 and the count at 80 lie past the end and come back as 0.
    flat_parse_stage(b.d.data(), 60, &s);
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.name[0], 0);
    EXPECT_EQ(s.flat_count, 0);
    // The header declares four records but none follow it, so both counts come back as 0.
    RecordBytes list(32);
    list.i32(28, 4);
    EXPECT_EQ(flat_parse_button_count(list.d.data(), list.size()), 0);
    EXPECT_EQ(flat_parse_tile_count(list.d.data(), list.size()), 0);
}

TEST(FlatParse, FlatsFoundByNameFoldingAToZLengthsFirst) {
    RecordBytes b = manor();
    // The count byte says 200 but the field has room for 15 characters, so the reader clamps it to
    // 15. Flat 2 is then found by those 15 letters in either case, and a name of 16 does not
    // match.
    b.name(84 + 50 * 2 + 34, "ABCDEFGHIJKLMNO", 200);  // a corrupt count
    struct Case {
        const char *name;
        int32_t expected;
    };
    for (Case c : {Case{"hall", 0}, Case{"NIGHT", 1}, Case{"Hal", -1}, Case{"Halls", -1}, Case{"", -1},
                   Case{"abcdefghijklmno", 2}, Case{"ABCDEFGHIJKLMNOP", -1}}) {
        std::vector<uint8_t> n = pstr(c.name);
        EXPECT_EQ(flat_parse_find_flat(b.d.data(), b.size(), n.data()), c.expected) << c.name;
    }
    FlatEntryInfo e;
    flat_parse_entry(b.d.data(), b.size(), 2, &e);
    EXPECT_EQ(e.name[0], 15);
    EXPECT_EQ(record_text(e.name), "ABCDEFGHIJKLMNO");
}

// Buttons 0 and 1 overlap; 1 lies above 0.
RecordBytes buttons() {
    RecordBytes b(32 + 40 * 3);
    b.i32(28, 3);
    const Rect rects[] = {{0, 0, 100, 100}, {50, 50, 150, 150}, {200, 200, 210, 210}};
    const char *names[] = {"Door", "Knob", "Bell"};
    for (int i = 0; i < 3; i++) b.rect(32 + 40 * i + 12, rects[i]).i32(32 + 40 * i + 20, 40 + i).name(32 + 40 * i + 24, names[i]);
    return b;
}

TEST(FlatParse, ButtonsAndTheTopmostAtAPoint) {
    RecordBytes b = buttons();
    ASSERT_EQ(flat_parse_button_count(b.d.data(), b.size()), 3);
    FlatButtonInfo k;
    flat_parse_button(b.d.data(), b.size(), 1, &k);
    EXPECT_EQ(k.rect.top, 50);
    EXPECT_EQ(k.rect.right, 150);
    EXPECT_EQ(k.script, 41);
    EXPECT_EQ(record_text(k.name), "Knob");
    struct Case {
        int16_t v, h;
        int32_t expected;
    };
    // Top and left edges belong to a button, bottom and right edges do not: 149,149 hits button 1
    // and 150,60 misses it. At 60,60 both 0 and 1 match and the later one wins; 99,49 is one
    // column left of button 1, so it falls to 0.
    for (Case c : {Case{60, 60, 1}, Case{10, 10, 0}, Case{99, 49, 0}, Case{149, 149, 1}, Case{150, 60, -1},
                   Case{205, 205, 2}, Case{100, 10, -1}, Case{-1, 10, -1}, Case{300, 300, -1}}) {
        EXPECT_EQ(flat_parse_button_at(b.d.data(), b.size(), Point{c.v, c.h}), c.expected) << c.v << "," << c.h;
    }
    std::vector<uint8_t> bell = pstr("BELL"), none = pstr("Gong");
    EXPECT_EQ(flat_parse_find_button(b.d.data(), b.size(), bell.data()), 2);
    EXPECT_EQ(flat_parse_find_button(b.d.data(), b.size(), none.data()), -1);
    // A list with no buttons hits nothing.
    RecordBytes empty(32);
    EXPECT_EQ(flat_parse_button_at(empty.d.data(), empty.size(), Point{0, 0}), -1);
}

TEST(FlatParse, TilesInRowOrder) {
    RecordBytes b(32 + 28 * 4);
    b.i32(28, 4);
    for (int i = 0; i < 4; i++) {
        const int16_t top = static_cast<int16_t>(120 * (i / 2)), left = static_cast<int16_t>(160 * (i % 2));
        b.i32(32 + 28 * i + 12, 900 + i).rect(32 + 28 * i + 16, Rect{top, left, static_cast<int16_t>(top + 120), static_cast<int16_t>(left + 160)});
    }
    ASSERT_EQ(flat_parse_tile_count(b.d.data(), b.size()), 4);
    FlatTileInfo t;
    flat_parse_tile(b.d.data(), b.size(), 3, &t);
    EXPECT_EQ(t.picture, 903);
    EXPECT_EQ(t.rect.top, 120);
    EXPECT_EQ(t.rect.left, 160);
    EXPECT_EQ(t.rect.bottom, 240);
    EXPECT_EQ(t.rect.right, 320);
    // t still holds tile 3, so a picture of 0 shows that an index past the end overwrites it.
    flat_parse_tile(b.d.data(), b.size(), 4, &t);
    EXPECT_EQ(t.picture, 0);
}

}  // namespace

// The surfaces' reservation, over stages and ports.
#include "world/flat_surface.h"

namespace {

// The tile records cover what a port can meet in its worst position: in each direction the port
// size over the tile size, rounded up, plus one, but no more than the stage has. A 300 x 200 port
// over 160 x 120 tiles needs 3 by 3, so 9 records. A 640 x 480 port would come to 5 by 5 and is
// held to 4 by 4, so 16. Untiled stages need none.
TEST(FlatSurface, ReservationAndTileRecords) {
    struct Case {
        const char *what;
        int16_t rows, cols, tile_h, tile_w, width, height, port_w, port_h;
        int32_t tiles;
        int16_t result;
        int64_t bytes;
    };
    // Added once to each reservation, whatever the number of tiles. A tile of 120 x 160 takes
    // 19,200 bytes, so nine need 172,800 + 409,600 = 582,400.
    const int64_t ROOM = 409600;
    const Case cases[] = {
        {"untiled 640x480", 1, 1, 0, 0, 640, 480, 640, 480, 0, 0, 640 * 480 + ROOM},
        {"untiled rows padded to 4", 0, 0, 0, 0, 641, 10, 640, 480, 0, 0, 644 * 10 + ROOM},
        {"tiled 4x4 over its whole port", 4, 4, 120, 160, 640, 480, 640, 480, 16, 0, 16 * 19200 + ROOM},
        {"tiled 4x4 over a smaller port", 4, 4, 120, 160, 640, 480, 300, 200, 9, 0, 9 * 19200 + ROOM},
        {"tiled one row", 1, 3, 480, 160, 480, 480, 320, 480, 3, 0, 3 * 160 * 480 + ROOM},
        {"tiled 8x8, port of 2x2 tiles exactly", 8, 8, 100, 100, 800, 800, 200, 200, 9, 0, 9 * 100 * 100 + ROOM},
        {"untiled largest", 1, 1, 0, 0, 32764, 32767, 640, 480, 0, 0, int64_t{32764} * 32767 + ROOM},
        // Two huge tiles: 2 x 1,073,709,056 + room is above 2^31 - 1, and
        // reckoned in 32 bits would wrap to a small positive total.
        {"tiled sum above 2^31 - 1", 1, 2, 32767, 32767, 32767, 32767, 32767, 32767, 2, 41, 0},
    };
    for (const Case &c : cases) {
        FlatStageInfo s{};
        s.tile_rows = c.rows, s.tile_cols = c.cols, s.tile_height = c.tile_h, s.tile_width = c.tile_w;
        s.width = c.width, s.height = c.height;
        EXPECT_EQ(flat_tile_record_count(&s, c.port_w, c.port_h), c.tiles) << c.what;
        // The -1 shows whether a total was stored: on a refusal the caller's value must be left as
        // it was.
        int32_t bytes = -1;
        EXPECT_EQ(flat_surface_reservation(&s, c.port_w, c.port_h, &bytes), c.result) << c.what;
        if (c.result == 0) EXPECT_EQ(bytes, c.bytes) << c.what;
        else EXPECT_EQ(bytes, -1) << c.what;
    }
}

}  // namespace
