// Damaged and truncated movies: open refuses what it cannot trust, frames
// with bad data report it, and nothing reads or writes out of bounds.
#include <functional>
#include <gtest/gtest.h>

#include "host/bytes.h"
#include "smk_fixtures.h"

using namespace smktest;

namespace {

// A small movie with a palette chunk and one DPCM track in frame 0.
struct Layout {
    std::vector<uint8_t> file;
    size_t trees = 0;   // offset of the trees
    size_t chunk0 = 0;  // offset of frame 0's chunk
    size_t audio0 = 0;  // offset of frame 0's audio chunk
};

Layout make_valid() {
    Movie m;
    m.width = 16;
    m.height = 8;
    for (int f = 0; f < 3; ++f)
        m.frames.push_back({block_zoo(16, 8, f), ramp_palette(f)});
    m.tracks.push_back(tone(8000, 16, 1, true, 600, 3));
    Layout l;
    l.file = encode(m);
    uint32_t phys = 3;
    l.trees = 104 + 5 * phys;
    l.chunk0 = l.trees + le_load_u32(l.file.data() + 52);
    l.audio0 = l.chunk0 + size_t(l.file[l.chunk0]) * 4;
    return l;
}

struct DamageCase {
    const char *name;
    std::function<void(Layout &)> damage;
    bool opens;          // open still succeeds
    bool frame0_damaged; // decoding frame 0 reports damage
};

const DamageCase kCases[] = {
    {"intact", [](Layout &) {}, true, false},
    {"shorter_than_header", [](Layout &l) { l.file.resize(60); }, false, false},
    {"bad_signature", [](Layout &l) { l.file[3] = 'X'; }, false, false},
    {"zero_frames", [](Layout &l) { le_store_u32(l.file.data() + 12, 0); }, false, false},
    {"zero_width", [](Layout &l) { le_store_u32(l.file.data() + 4, 0); }, false, false},
    {"width_above_4096", [](Layout &l) { le_store_u32(l.file.data() + 4, 4097); }, false, false},
    {"height_above_4096", [](Layout &l) { le_store_u32(l.file.data() + 8, 4097); }, false, false},
    {"huge_frame_count", [](Layout &l) { le_store_u32(l.file.data() + 12, 0x7FFFFFFF); }, false, false},
    {"trees_beyond_end", [](Layout &l) { le_store_u32(l.file.data() + 52, 0xFFFFFF00); }, false, false},
    {"frame_size_beyond_end", [](Layout &l) { le_store_u32(l.file.data() + 104, 0x7FFFFFF0); }, false, false},
    {"truncated_in_last_frame", [](Layout &l) { l.file.resize(l.file.size() - 3); }, false, false},
    {"trees_too_deep", [](Layout &l) { std::fill(l.file.begin() + long(l.trees), l.file.begin() + long(l.chunk0), 0xFF); },
     false, false},
    {"palette_longer_than_chunk", [](Layout &l) { l.file[l.chunk0] = 0xFF; }, true, true},
    {"audio_longer_than_chunk", [](Layout &l) { le_store_u32(l.file.data() + l.audio0, 0x100000); }, true, true},
    {"audio_length_below_4", [](Layout &l) { le_store_u32(l.file.data() + l.audio0, 2); }, true, true},
    {"audio_unpacked_huge", [](Layout &l) { le_store_u32(l.file.data() + l.audio0 + 4, 0x7FFFFFFF); }, true, true},
    {"audio_wrong_format_bits", [](Layout &l) { l.file[l.audio0 + 8] ^= 0x04; }, true, true},
    {"video_bits_cut_short", [](Layout &l) {
         // Frame 0 claims only its palette and audio: the video runs out at once.
         uint32_t v = le_load_u32(l.file.data() + 104);
         uint32_t len = uint32_t(l.audio0 - l.chunk0) + le_load_u32(l.file.data() + l.audio0);
         len = (len + 3) & ~3u;
         // Move the rest of the file down so the other frames stay in place.
         size_t old_end = l.chunk0 + (v & ~3u), new_end = l.chunk0 + len;
         if (new_end < old_end)
             l.file.erase(l.file.begin() + long(new_end), l.file.begin() + long(old_end));
         le_store_u32(l.file.data() + 104, len | (v & 3));
     }, true, true},
};

class SmackerDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(SmackerDamage, RefusedOrReported) {
    const DamageCase &c = GetParam();
    Layout l = make_valid();
    c.damage(l);
    SmackMovie *m = smack_open_memory(l.file.data(), l.file.size(), SMACK_TRACKS);
    ASSERT_EQ(m != nullptr, c.opens) << smack_last_error();
    if (!m) {
        EXPECT_STRNE(smack_last_error(), "");
        return;
    }
    std::vector<uint8_t> buf(size_t(m->width) * m->height, 0);
    smack_to_buffer(m, 0, 0, m->width, m->height, buf.data(), 0);
    EXPECT_EQ(smack_do_frame(m) != 0, c.frame0_damaged);
    // The rest of the movie still plays.
    for (int i = 0; i < 5; ++i) {
        smack_next_frame(m);
        smack_do_frame(m);
        while (smack_to_buffer_rect(m, 0)) {
        }
    }
    smack_goto(m, 2);
    smack_do_frame(m);
    smack_close(m);
}

INSTANTIATE_TEST_SUITE_P(Cases, SmackerDamage, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SmackerDamage, EveryTruncationIsRefusedOrPlays) {
    Layout l = make_valid();
    for (size_t n = 0; n < l.file.size(); n += 7) {
        SmackMovie *m = smack_open_memory(l.file.data(), n, SMACK_TRACKS);
        ASSERT_EQ(m, nullptr) << "a movie cut to " << n << " of " << l.file.size() << " bytes opened";
    }
}

}  // namespace
