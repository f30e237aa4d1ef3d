// Stage manifests: what they build (flats, overlays coded against the flat
// before, tiles in place, buttons) and the lines they refuse with their
// place.
#include <gtest/gtest.h>

#include "host/bytes.h"
#include "panorama/step.h"
#include "platform/mem.h"
#include "stage_manifest.h"

namespace {

// Pictures are named "W_H_COLOUR[_DOT]": W x H of one colour, with a white
// pixel at (1, 1) when the name ends in "_dot".
StageManifestLoaders fake_loaders() {
    StageManifestLoaders l;
    l.script = [](const std::string &path, std::vector<uint8_t> *out, std::string *) {
        out->assign(path.begin(), path.end());  // the path stands for the compiled script
        return true;
    };
    l.picture = [](const std::string &path, int *w, int *h, std::vector<uint32_t> *rgb, std::string *error) {
        // The directory has to go first, because the name must begin with the width for the scan
        // below.
        const std::string name = path.substr(path.rfind('/') + 1);
        unsigned colour = 0;
        // All three parts are needed. "missing.png" has none of them, so it fails here without a
        // test of its own. The hexadecimal colour ends at the first character that is not a digit
        // of it, the "." or the "_" of "_dot".
        if (std::sscanf(name.c_str(), "%d_%d_%x", w, h, &colour) != 3) {
            *error = path + ": cannot read";
            return false;
        }
        rgb->assign(size_t(*w) * size_t(*h), colour);
        // Pixels are stored row by row, so w + 1 is the second pixel of the second row. A picture
        // with a dot must be at least 2 x 2.
        if (name.find("_dot") != std::string::npos) (*rgb)[size_t(*w) + 1] = 0xFFFFFF;
        return true;
    };
    return l;
}

// Gives the empty string for a manifest that parses and the message for one that does not.
std::string build(const std::string &text, StageFileSpec *spec) {
    std::string error;
    return stage_manifest_parse("dir/m.txt", text, fake_loaders(), spec, &error) ? "" : error;
}

// Decodes a picture resource over `into` (a bitmap w x h) and gives the
// colour of pixel (x, y).
uint32_t decoded(const std::vector<uint8_t> &picture, std::vector<uint8_t> &into, int w, int h, int x, int y) {
    // The decoder takes its picture as a memory handle, so the bytes are copied into one, which is
    // released again before returning.
    MemHandle m = mem_new_handle(static_cast<int32_t>(picture.size()));
    std::memcpy(mem_lock_handle(m), picture.data(), picture.size());
    mem_unlock_handle(m);
    EXPECT_EQ(step_check_resource(m, 1), 0);
    // Rows are rounded up to a multiple of 4 bytes: 8 stays 8, 6 would become 8. `into` must hold
    // that many bytes for each of the h rows.
    Bitmap8 b{static_cast<int16_t>(h), static_cast<int16_t>((w + 3) & ~3), into.data()};
    uint32_t palette[256];
    step_decode(m, palette, &b);
    mem_dispose_handle(m);
    // The bitmap holds palette indexes. The colour comes from the palette of the picture decoded
    // last, also for a pixel left over from an earlier one.
    return palette[into[size_t(y) * size_t(b.stride) + size_t(x)]];
}

}  // namespace

TEST(StageManifest, BuildsFlatsOverlaysTilesAndButtons) {
    EXPECT_TRUE(stage_manifest_is_stage_file("# a stage\n\nstagefile S\n"));
    // "stage" alone is not enough; the first entry has to be the word "stagefile".
    EXPECT_FALSE(stage_manifest_is_stage_file("stage 640 480\n"));
    StageFileSpec s;
    ASSERT_EQ(build("stagefile House house.sls\nsize 8 4\n"
                    "flat Hall hall.sls\n  picture 8_4_102030.png\n  button Door 1 2 3 4 door.sls\n"
                    "flat Lamp\n  overlay\n  picture 8_4_102030_dot.png\n",
                    &s),
              "");
    EXPECT_EQ(s.name, "House");
    EXPECT_EQ(std::string(s.script.begin(), s.script.end()), "dir/house.sls");
    ASSERT_EQ(s.flats.size(), 2u);
    EXPECT_TRUE(s.flats[0].full);
    EXPECT_FALSE(s.flats[1].full);
    ASSERT_EQ(s.flats[0].buttons.size(), 1u);
    const StageButtonSpec &b = s.flats[0].buttons[0];
    EXPECT_EQ(b.name, "Door");
    // Packs the four one-digit edges into one number, so 1234 checks top, left, bottom and right
    // in a single comparison.
    EXPECT_EQ(b.top * 1000 + b.left * 100 + b.bottom * 10 + b.right, 1234);
    EXPECT_EQ(std::string(b.script.begin(), b.script.end()), "dir/door.sls");
    // The overlay decoded over the hall shows the hall with its dot.
    mem_init_zones();
    // The calls below share this surface, and their order matters: the hall has to be on it before
    // the overlay is decoded over it.
    std::vector<uint8_t> surface(8 * 4, 0);
    EXPECT_EQ(decoded(s.flats[0].picture, surface, 8, 4, 1, 1), 0x102030u);
    EXPECT_EQ(decoded(s.flats[1].picture, surface, 8, 4, 1, 1), 0xFFFFFFu);
    // A pixel the overlay does not alter must still show the hall's colour when looked up in the
    // overlay's palette.
    EXPECT_EQ(decoded(s.flats[1].picture, surface, 8, 4, 0, 0), 0x102030u);
    // Tiles take their places row by row.
    StageFileSpec t;
    // Two rows of two tiles, each 2 high and 4 wide, fill the 8 x 4 stage.
    std::string tiled = "stagefile T\nsize 8 4\ntiles 2 2 2 4\nflat F\n";
    for (int k = 0; k < 4; k++) tiled += "  tile 4_2_" + std::to_string(k) + ".png\n";
    ASSERT_EQ(build(tiled, &t), "");
    ASSERT_EQ(t.flats[0].tiles.size(), 4u);
    const StageTileSpec &last = t.flats[0].tiles[3];
    // The fourth tile is in the second row and second column: top 2, left 4, bottom 4, right 8,
    // packed as 2448.
    EXPECT_EQ(last.top * 1000 + last.left * 100 + last.bottom * 10 + last.right, 2000 + 400 + 40 + 8);
}

TEST(StageManifest, RefusesWhatTheRuntimeCouldNotShowWithTheLine) {
    struct Case {
        const char *text;
        const char *error;
    };
    // Numbers are chosen so that the rule meant is the one that fails: the 7 wide picture matches
    // its stage's size and is refused for its odd width alone, and the long flat name has 16
    // characters, one too many. Having no flat at all shows only at the end of the text, so that
    // message has no line.
    const Case cases[] = {
        {"size 8 4\n", "dir/m.txt:1: the first entry is stagefile"},
        {"stagefile S\nflat F\n", "dir/m.txt:2: size comes before the first flat"},
        {"stagefile S\nsize 8 4\nflat F\n  picture 6_4_0.png\n", "dir/m.txt:4: 6_4_0.png: 6 x 4, not the stage's size"},
        {"stagefile S\nsize 7 4\nflat F\n  picture 7_4_0.png\n", "dir/m.txt:4: 7_4_0.png: a picture's width must be even"},
        {"stagefile S\nsize 8 4\nflat F\n  overlay\n  picture 8_4_0.png\n",
         "dir/m.txt:5: an overlay needs a flat with a picture before it"},
        {"stagefile S\nsize 8 4\nflat F\n  picture missing.png\n", "dir/m.txt:4: dir/missing.png: cannot read"},
        {"stagefile S\nsize 8 4\ntiles 2 2 2 4\nflat F\n  picture 8_4_0.png\n",
         "dir/m.txt:5: a tiled stage's flats take tile lines"},
        {"stagefile S\nsize 8 4\ntiles 2 2 2 4\nflat F\n  tile 4_3_0.png\n", "dir/m.txt:5: 4_3_0.png: not the tile size 4 x 2"},
        {"stagefile S\nsize 8 4\nflat F\n  button B 1 2 3\n", "dir/m.txt:4: button NAME TOP LEFT BOTTOM RIGHT [SCRIPT]"},
        {"stagefile S\nsize 8 4\nflat ABCDEFGHIJKLMNOP\n", "dir/m.txt:3: a flat's name is at most 15 characters"},
        {"stagefile S\nsize 0 4\n", "dir/m.txt:2: size WIDTH HEIGHT, each 1..32767"},
        {"stagefile S\nsize 8 4\nflat F\n  paint x\n", "dir/m.txt:4: unknown line 'paint'"},
        {"stagefile S\nsize 8 4\n", "dir/m.txt: a stage has at least one flat"},
    };
    for (const Case &c : cases) {
        StageFileSpec s;
        // The whole message is compared, the place included.
        EXPECT_EQ(build(c.text, &s), c.error) << c.text;
    }
}
