// The typed areas of the 'RUNT' record: every field lands on its stored
// bytes (golden images written from the stored layout, offset by offset)
// and reads back from them, and nothing outside an area changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runt.h"
#include "runt_areas.h"

namespace {

// One stored field: its offset inside the 612-byte record, its width in
// bytes (2, 4, or a byte run) and its value.
struct Field {
    int offset;
    int width;
    // Held in 64 bits so that one table can list both negative values such as -2 and unsigned ones
    // such as 0xA1B2C3D4; a 32-bit signed member would make the latter a narrowing error inside
    // the braces.
    int64_t value;
};

// Each test takes this image twice: before the put, as the base that the expected bytes are
// patched into, and after it, as the result. Comparing all 612 bytes is what makes a stray write
// outside an area visible.
std::vector<uint8_t> stored() {
    std::vector<uint8_t> out(612);
    runt_state_to_bytes(&runt_state, out.data());
    return out;
}

// A width other than 2 is stored as 4 bytes. The casts keep the low bits, so a negative value ends
// up in two's complement with the low byte first: -2 in two bytes is FE FF.
void put(std::vector<uint8_t> &b, const Field &f) {
    if (f.width == 2)
        le_store_i16(&b[f.offset], static_cast<int16_t>(f.value));
    else
        le_store_u32(&b[f.offset], static_cast<uint32_t>(f.value));
}

// A name field: count byte and text, the rest zero.
void put_name(std::vector<uint8_t> &b, int offset, int size, const char *text) {
    // Clearing comes first because the image still holds the filler here. "Hall" in 16 bytes
    // becomes the count 4, the four letters and eleven zeros. The text must be shorter than size,
    // as nothing here checks it.
    std::memset(&b[offset], 0, static_cast<size_t>(size));
    b[offset] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(&b[offset + 1], text, std::strlen(text));
}

// Gives a record's name field the layout put_name gives the image. The zero tail matters because
// the tests compare whole records with memcmp. The text needs at least one byte less than size,
// for the count.
void set_name(uint8_t *field, size_t size, const char *text) {
    std::memset(field, 0, size);
    field[0] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(field + 1, text, std::strlen(text));
}

class RuntAreas : public ::testing::Test {
protected:
    // runt_state is one global shared by all the tests, so it is refilled before each test of this
    // fixture and no values are left over from the one before.
    void SetUp() override {
        // A record whose every byte is known, so that a write outside an
        // area shows.
        std::memset(&runt_state, 0x5A, sizeof runt_state);
    }
};

TEST_F(RuntAreas, StageRecordOnItsBytes) {
    StageRecord s{};
    s.open = 1, s.visible = -2, s.param1 = 3, s.param2 = 4;
    // The id has four different bytes and its top bit set, so a wrong byte order or a cut to 16
    // bits would show. The other fields mostly differ from their neighbours, which exposes two
    // swapped fields.
    s.file_id = 0xA1B2C3D4u, s.current = -5, s.shown = 6, s.header_id = 7, s.script = 8;
    s.origin_v = -9, s.origin_h = 10, s.tile_rows = 11, s.tile_cols = 12, s.tile_height = 13, s.tile_width = 14;
    s.height = 480, s.width = 640;
    set_name(s.name, sizeof s.name, "Hall");
    // Must be taken before runt_put_stage; taken after it, the expected image would already
    // contain whatever that call wrote.
    std::vector<uint8_t> want = stored();
    // The fields follow each other without a gap from 132 up to 176, where the 16-byte name
    // begins; the area checked here ends at 192.
    const Field fields[] = {{132, 2, 1},  {134, 2, -2}, {136, 2, 3},  {138, 2, 4},  {140, 4, 0xA1B2C3D4},
                            {144, 4, -5}, {148, 4, 6},  {152, 4, 7},  {156, 4, 8},  {160, 2, -9},
                            {162, 2, 10}, {164, 2, 11}, {166, 2, 12}, {168, 2, 13}, {170, 2, 14},
                            {172, 2, 480}, {174, 2, 640}};
    for (const Field &f : fields) put(want, f);
    put_name(want, 176, 16, "Hall");
    runt_put_stage(&s);
    EXPECT_EQ(stored(), want);

    StageRecord back{};
    runt_get_stage(&back);
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

TEST_F(RuntAreas, SetRecordAndPanoramaSettingsOnTheirBytes) {
    SetRecord s{};
    s.open = 1, s.visible = 0;
    s.param[0] = 1, s.param[1] = 2, s.param[2] = 3, s.param[3] = -4;
    s.depth_steps = 16, s.reserved = 0, s.file_id = 21, s.header_id = 22, s.script = 23, s.depth_scale = 1000;
    s.width = 320, s.height = 200, s.left = 5, s.top = -6;
    set_name(s.name, sizeof s.name, "Forest");
    set_name(s.scene, sizeof s.scene, "Glade");
    set_name(s.view, sizeof s.view, "node");
    s.stars_id = 31, s.stars_handle_id = 32, s.directory_id = 33;
    // 0xFFFFFFFE checks that an id with its top bit set keeps all 32 bits; it is stored as FE FF
    // FF FF.
    s.still_count = 4, s.node_count = 5, s.road_count = 6, s.directory_handle_id = 0xFFFFFFFEu;
    PanoramaSettings p{12, 6, 2, 77};
    std::vector<uint8_t> want = stored();
    const Field fields[] = {{208, 2, 1},  {210, 2, 0},    {212, 2, 1},  {214, 2, 2},   {216, 2, 3},
                            {218, 2, -4}, {220, 2, 16},   {222, 2, 0},  {224, 4, 21},  {228, 4, 22},
                            {232, 4, 23}, {236, 4, 1000}, {240, 2, 320}, {242, 2, 200}, {244, 2, 5},
                            {246, 2, -6}, {296, 4, 31},   {300, 4, 32}, {304, 4, 33},  {308, 4, 4},
                            {312, 4, 5},  {316, 4, 6},    {320, 4, 0xFFFFFFFE},
                            {340, 4, 12}, {344, 4, 6},    {348, 4, 2},  {352, 4, 77}};
    for (const Field &f : fields) put(want, f);
    put_name(want, 248, 16, "Forest");
    put_name(want, 264, 16, "Glade");
    put_name(want, 280, 16, "node");
    runt_put_set(&s);
    // Both puts run before the one comparison, so neither may disturb the other's range. The set
    // fields end at 324 and the panorama fields start at 340; the 16 bytes between them have to
    // keep their old content.
    runt_put_panorama(&p);
    EXPECT_EQ(stored(), want);

    SetRecord back{};
    runt_get_set(&back);
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
    PanoramaSettings pb{};
    runt_get_panorama(&pb);
    EXPECT_EQ(std::memcmp(&pb, &p, sizeof p), 0);
}

TEST_F(RuntAreas, PuppetRecordOnItsBytesWithTheStartValues) {
    PuppetRecord s{};
    s.open = 1, s.visible = 1, s.file_id = 41, s.bevel_id = 42;
    s.bevel_handle_id = 43, s.talk_handle_id = 44, s.plyr_handle_id = 45, s.phed_handle_id = 46;
    s.page_handle_id = 47, s.base_handle_id = 48;
    set_name(s.name, sizeof s.name, "Owl");
    s.answer_colour = 0xFFFFFF, s.frame_colour = 0xFF0000;
    set_name(s.font, sizeof s.font, "Arial");
    s.font_size = 8, s.subtitles = 0, s.idle_off = 1, s.pace = 2, s.margin = 8, s.skip = 1;
    set_name(s.base_pose, sizeof s.base_pose, "rest");
    std::vector<uint8_t> want = stored();
    const Field fields[] = {{356, 2, 1},  {358, 2, 1},  {360, 4, 41}, {364, 4, 42}, {368, 4, 43},
                            {372, 4, 44}, {376, 4, 45}, {380, 4, 46}, {384, 4, 47}, {388, 4, 48},
                            {480, 2, 8},  {482, 2, 0},  {484, 2, 1},  {486, 2, 2},  {488, 2, 8},
                            {490, 2, 1}};
    for (const Field &f : fields) put(want, f);
    put_name(want, 392, 16, "Owl");
    // The colours as the title stores them: white, then red.
    const uint8_t colours[8] = {255, 255, 255, 0, 0, 0, 255, 0};
    // Given as literal bytes to spell out the order: 0xFF0000 has its low byte first, so it
    // becomes 0, 0, 255, 0. The two colours fill 408 to 415, between the name and the font.
    std::memcpy(&want[408], colours, 8);
    put_name(want, 416, 64, "Arial");
    put_name(want, 492, 32, "rest");
    runt_put_puppet(&s);
    EXPECT_EQ(stored(), want);

    PuppetRecord back{};
    runt_get_puppet(&back);
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

TEST_F(RuntAreas, CameraOnItsBytes) {
    StageCamera c{};
    c.eye_advance = 1, c.far_distance = 200000, c.eye_height = -3, c.further = 4;
    c.centre_v = 240, c.centre_h = 320;
    // Each placement block is six 4-byte numbers in declaration order, 24 bytes in all: the eye
    // takes 560 to 583 and the camera 584 to 607. The fov after them ends exactly at 612, the end
    // of the record.
    c.eye = PlacementBlock{0x400000, 2, 3, -4, 5, 6};
    c.camera = PlacementBlock{7, 8, 9, 10, -11, 12};
    c.fov = 0x400000;
    std::vector<uint8_t> want = stored();
    const Field fields[] = {{540, 4, 1},  {544, 4, 200000}, {548, 4, -3}, {552, 4, 4},  {556, 2, 240},
                            {558, 2, 320}, {560, 4, 0x400000}, {564, 4, 2}, {568, 4, 3}, {572, 4, -4},
                            {576, 4, 5},  {580, 4, 6},      {584, 4, 7},  {588, 4, 8},  {592, 4, 9},
                            {596, 4, 10}, {600, 4, -11},    {604, 4, 12}, {608, 4, 0x400000}};
    for (const Field &f : fields) put(want, f);
    runt_put_camera(&c);
    EXPECT_EQ(stored(), want);

    StageCamera back{};
    runt_get_camera(&back);
    EXPECT_EQ(std::memcmp(&back, &c, sizeof c), 0);
}

// Bytes written by a saved game read into the records and back unchanged.
TEST_F(RuntAreas, StoredBytesRoundTripThroughTheRecords) {
    // The multipliers are odd, so no value repeats within 256 consecutive bytes and a field read
    // from the wrong place gives other bytes. The panorama area gets no pattern and keeps the fill
    // from SetUp.
    for (size_t i = 0; i < sizeof runt_state.stage; i++) runt_state.stage[i] = static_cast<uint8_t>(i * 7 + 1);
    for (size_t i = 0; i < sizeof runt_state.set; i++) runt_state.set[i] = static_cast<uint8_t>(i * 13 + 2);
    for (size_t i = 0; i < sizeof runt_state.puppet; i++) runt_state.puppet[i] = static_cast<uint8_t>(i * 5 + 3);
    for (size_t i = 0; i < sizeof runt_state.camera; i++) runt_state.camera[i] = static_cast<uint8_t>(i * 11 + 4);
    const std::vector<uint8_t> before = stored();
    // Left uninitialised, so each getter has to fill every field that its put writes back; a
    // forgotten one would bring in leftover memory.
    StageRecord st;
    SetRecord se;
    PuppetRecord pu;
    StageCamera ca;
    PanoramaSettings pa;
    runt_get_stage(&st);
    runt_get_set(&se);
    runt_get_puppet(&pu);
    runt_get_camera(&ca);
    runt_get_panorama(&pa);
    // Without this clearing, a put that wrote nothing would still pass, because the original bytes
    // would be in place. Every byte of the five areas now has to come back out of a record.
    std::memset(&runt_state.stage, 0, sizeof runt_state.stage);
    std::memset(&runt_state.set, 0, sizeof runt_state.set);
    std::memset(&runt_state.puppet, 0, sizeof runt_state.puppet);
    std::memset(&runt_state.camera, 0, sizeof runt_state.camera);
    std::memset(&runt_state.panorama, 0, sizeof runt_state.panorama);
    runt_put_stage(&st);
    runt_put_set(&se);
    runt_put_puppet(&pu);
    runt_put_camera(&ca);
    runt_put_panorama(&pa);
    EXPECT_EQ(stored(), before);
}

// The second half pins 2147483647 plus one to -2147483648. Signed overflow is undefined in C++, so
// this result depends on how runt_add_frame does its addition.
TEST_F(RuntAreas, FrameCounterAddsOneAndWraps) {
    runt_state.frame_counter = 41;
    runt_add_frame();
    // EXPECT_EQ takes its arguments by reference, and a reference cannot be bound to a packed
    // field.
    const int32_t after = runt_state.frame_counter;  // a packed field: read by value
    EXPECT_EQ(after, 42);
    runt_state.frame_counter = INT32_MAX;
    runt_add_frame();
    const int32_t wrapped = runt_state.frame_counter;
    EXPECT_EQ(wrapped, INT32_MIN);
}

}  // namespace

namespace {

// Reading the stored bytes back gives the record that wrote them, field by
// field: every byte of the 612 is read into its field and written again.
TEST(RuntStateBytes, EveryStoredByteReadsBackIntoItsField) {
    std::vector<uint8_t> in(612);
    for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<uint8_t>(i * 7 + 3);
    RuntState s;
    // Gives any byte that the reader might skip a known value of 0 instead of leftover stack
    // content.
    std::memset(&s, 0, sizeof s);
    runt_state_from_bytes(in.data(), &s);
    std::vector<uint8_t> out(612);
    runt_state_to_bytes(&s, out.data());
    // This alone shows only that reader and writer agree with each other; if both were shifted
    // alike it would still pass. The single fields below tie them to fixed offsets: depth comes
    // from in[24] = 0xAB and in[25] = 0xB2, hence 0xB2AB, or -19797 as a signed number.
    EXPECT_EQ(out, in);
    // A few fields at their offsets, read little-endian.
    // (copied out first: the record is packed)
    const int16_t depth = s.depth, offset_blue = s.puppet_light.offset_blue;
    const uint32_t boot = s.boot_file_id;
    const int32_t framerate = s.framerate, tracks = s.tracks.count, set_node = s.set_node;
    EXPECT_EQ(depth, le_load_i16(&in[24]));
    EXPECT_EQ(boot, le_load_u32(&in[42]));
    EXPECT_EQ(framerate, le_load_i32(&in[70]));
    EXPECT_EQ(tracks, le_load_i32(&in[128]));
    EXPECT_EQ(set_node, le_load_i32(&in[336]));
    EXPECT_EQ(offset_blue, le_load_i16(&in[534]));
    // The camera area starts at 540, so its byte 71 is the last of the record; in[611] is 184.
    EXPECT_EQ(s.camera[71], in[611]);
}

}  // namespace
