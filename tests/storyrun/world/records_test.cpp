// The record images of actors, props, casts and shops against their offset
// tables, and back.
#include <gtest/gtest.h>

#include <cstring>

#include "host/bytes.h"
#include "world/obj_record.h"

namespace {

// Every field set to a value that tells it apart.
ObjectRecord sample() {
    ObjectRecord r;
    // Zeroing the whole struct gives the unused tail of each name field known bytes, and a field
    // added later but not set here reads as 0.
    std::memset(&r, 0, sizeof r);
    r.visible = -2;
    r.file = nullptr;
    r.member_id = 0x11111111;
    r.script = 0x12121212;
    r.is3d = 1;
    r.istrue3d = 1;
    r.position = Point{-3, 4};
    r.placement = PlacementBlock{0x100, 0x200, 0x300, -5, -6, -7};
    // The turn has no row in k_fields because the prop image has no place for it; the actor test
    // checks it separately at offset 50.
    r.turn = 16;
    r.frame = 2;
    r.frame_count = 9;
    r.frame_time = -1;
    r.anim_flags = 0xF;
    r.start = 777;
    r.speed = 4;
    r.order = -1;
    r.scale = 1000;
    r.world_size = 321;
    r.identity = 0x01020304;
    r.last_sprite = 55;
    r.last_rect = Rect{1, 2, 3, 4};
    r.last_position = Point{5, 6};
    r.last_height = -7;
    r.last_width = 8;
    r.last_ink = 9;
    r.last_zclip = 10;
    r.last_placement = PlacementBlock{11, 12, 13, 14, 15, 16};
    r.last_scale = 17;
    r.value = 18;
    r.zclip = 19;
    r.locked = 1;
    r.snap = 1;
    r.ink = 8;
    r.flip = 3;
    r.transform = ColorTransform{1, 2, 3, -4, -5, -6};
    r.node = 42;
    r.light_group = 2;
    r.isfacer = 1;
    // The first byte is the count, so 6 bytes are copied for five letters and the terminator is
    // left out. The literal is split because a hex escape would otherwise take the A as another
    // digit.
    std::memcpy(r.name, "\x05" "Alice", 6);
    std::memcpy(r.set_name, "\x03" "Set", 4);
    std::memcpy(r.star_name, "\x04" "Star", 5);
    std::memcpy(r.anim_name, "\x04" "walk", 5);
    std::memcpy(r.owner, "\x04" "None", 5);
    return r;
}

struct Field {
    int actor_offset;   // the prop's is 4 less from the frame on
    int size;
    int64_t value;
};

// The offset table of the actor record, with the sample's values.
const Field k_fields[] = {
    {0, 2, -2}, {2, 4, 0}, {6, 4, 0}, {10, 4, 0x11111111}, {14, 4, 0x12121212}, {18, 2, 1}, {20, 2, 1},
    {22, 2, -3}, {24, 2, 4}, {26, 4, 0x100}, {30, 4, 0x200}, {34, 4, 0x300}, {38, 4, -5}, {42, 4, -6},
    {46, 4, -7}, {54, 2, 2}, {56, 2, 9}, {58, 2, -1}, {60, 4, 0xF}, {64, 4, 777}, {68, 4, 4}, {72, 4, -1},
    {76, 4, 1000}, {80, 4, 321}, {84, 4, 0x01020304}, {88, 4, 55}, {92, 2, 1}, {94, 2, 2}, {96, 2, 3},
    {98, 2, 4}, {100, 2, 5}, {102, 2, 6}, {104, 2, -7}, {106, 2, 8}, {108, 2, 9}, {110, 4, 10}, {114, 4, 11},
    {118, 4, 12}, {122, 4, 13}, {126, 4, 14}, {130, 4, 15}, {134, 4, 16}, {138, 4, 17}, {142, 4, 18},
    {146, 4, 19}, {150, 2, 1}, {152, 2, 1}, {154, 2, 8}, {156, 2, 3}, {158, 2, 1}, {160, 2, 2}, {162, 2, 3},
    {164, 2, -4}, {166, 2, -5}, {168, 2, -6}, {170, 4, 42}, {174, 2, 2}, {176, 2, 1},
};

// Both widths are sign-extended, so two bytes holding -3 compare equal to the table's -3. Any size
// other than 2 is read as four bytes.
int64_t load(const uint8_t *p, int size) { return size == 2 ? le_load_i16(p) : le_load_i32(p); }

TEST(WorldRecords, ActorImageMatchesItsOffsetTable) {
    ObjectRecord r = sample();
    uint8_t image[ACTO_RECORD_SIZE];
    // A field the writer skips keeps the fill and fails its row: the file at offset 2, expected as
    // 0, would read as -1431655766.
    std::memset(image, 0xAA, sizeof image);
    acto_record_to_bytes(&r, image);
    for (const Field &f : k_fields) EXPECT_EQ(load(image + f.actor_offset, f.size), f.value) << "offset " << f.actor_offset;
    EXPECT_EQ(le_load_i32(image + 50), 16);  // the turning step
    // The five names lie 16 bytes apart from 178 on. Only the count and the letters are compared,
    // not the rest of each field.
    EXPECT_EQ(std::memcmp(image + 178, "\x05" "Alice", 6), 0);
    EXPECT_EQ(std::memcmp(image + 194, "\x03" "Set", 4), 0);
    EXPECT_EQ(std::memcmp(image + 210, "\x04" "Star", 5), 0);
    EXPECT_EQ(std::memcmp(image + 226, "\x04" "walk", 5), 0);
    EXPECT_EQ(std::memcmp(image + 242, "\x04" "None", 5), 0);
    // The round trip compares images rather than structs, so padding cannot matter. The second
    // buffer is not filled first, so the comparison relies on the writer setting every byte of the
    // record.
    ObjectRecord back;
    acto_record_from_bytes(image, &back);
    uint8_t again[ACTO_RECORD_SIZE];
    acto_record_to_bytes(&back, again);
    EXPECT_EQ(std::memcmp(image, again, sizeof image), 0);
    EXPECT_EQ(back.turn, 16);
    EXPECT_EQ(back.identity, r.identity);
}

TEST(WorldRecords, PropImageLeavesOutTheTurnAndShiftsTheRest) {
    ObjectRecord r = sample();
    uint8_t image[PROP_RECORD_SIZE];
    std::memset(image, 0xAA, sizeof image);
    prop_record_to_bytes(&r, image);
    for (const Field &f : k_fields) {
        // Without the four turn bytes at 50, the frame moves from 54 to 50 and the last row from
        // 176 to 172, while rows up to 46 keep their offsets.
        const int at = f.actor_offset >= 54 ? f.actor_offset - 4 : f.actor_offset;
        EXPECT_EQ(load(image + at, f.size), f.value) << "prop offset " << at;
    }
    // The names shift by the same 4 bytes: 178 becomes 174, 226 becomes 222 and 242 becomes 238.
    EXPECT_EQ(std::memcmp(image + 174, "\x05" "Alice", 6), 0);
    EXPECT_EQ(std::memcmp(image + 222, "\x04" "walk", 5), 0);
    EXPECT_EQ(std::memcmp(image + 238, "\x04" "None", 5), 0);
    ObjectRecord back;
    prop_record_from_bytes(image, &back);
    // The image holds no turn and the struct started uninitialised, so this 0 has to be set by the
    // reader.
    EXPECT_EQ(back.turn, 0);
    EXPECT_EQ(back.frame, 2);
    EXPECT_EQ(back.node, 42);
}

TEST(WorldRecords, ContainerImageIs28BytesWithItsFieldsInOrder) {
    // The empty braces zero the name. The 28 bytes are three 4-byte values followed by a 16-byte
    // name at 12.
    ContainerRecord c{nullptr, 0x0A0B0C0D, {}};
    std::memcpy(c.name, "\x04" "Cast", 5);
    uint8_t image[CONTAINER_RECORD_SIZE];
    std::memset(image, 0xAA, sizeof image);
    container_record_to_bytes(&c, image);
    EXPECT_EQ(le_load_u32(image), 0u);      // no file
    EXPECT_EQ(le_load_u32(image + 4), 0u);  // the header handle is got again on reading
    EXPECT_EQ(le_load_i32(image + 8), 0x0A0B0C0D);
    EXPECT_EQ(std::memcmp(image + 12, "\x04" "Cast", 5), 0);
    ContainerRecord back;
    container_record_from_bytes(image, &back);
    EXPECT_EQ(back.script, c.script);
    EXPECT_EQ(std::memcmp(back.name, c.name, 5), 0);
}

// A restored name field longer than 15 characters is read as 15.
TEST(WorldRecords, OverlongNameInAnImageIsCutTo15) {
    uint8_t image[ACTO_RECORD_SIZE] = {};
    // This is the count byte of the actor's name. The 16-byte field has room for the count and 15
    // characters, so keeping 200 would send later users of the name past its end.
    image[178] = 200;
    ObjectRecord r;
    acto_record_from_bytes(image, &r);
    EXPECT_EQ(r.name[0], 15);
}

}  // namespace
