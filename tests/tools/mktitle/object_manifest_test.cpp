// Cast and shop manifests: what they build, and the lines they refuse with
// their place.
#include <gtest/gtest.h>

#include "host/bytes.h"
#include "object_manifest.h"
#include "object_writer.h"

namespace {

ObjectManifestLoaders fake_loaders() {
    ObjectManifestLoaders l;
    l.script = [](const std::string &path, std::vector<uint8_t> *out, std::string *) {
        out->assign(path.begin(), path.end());  // the path stands for the compiled script
        return true;
    };
    l.sprite = [](const std::string &path, int, int, std::vector<uint8_t> *out, int *h, int *w, std::string *error) {
        if (path.find("missing") != std::string::npos) {
            *error = path + ": cannot read";
            return false;
        }
        *out = title_placeholder_sprite();
        *h = 32;
        *w = 16;
        return true;
    };
    l.sound = [](const std::string &, std::vector<uint8_t> *out, std::string *) {
        out->assign(12, 7);
        return true;
    };
    return l;
}

// Two animations: "wave" has its own views, and "hands" borrows them by name. The two frames lines
// of "wave" add up, so 1 2 followed by 1 gives the cels 1, 2, 1.
const char k_cast[] =
    "# a cast\n"
    "cast Crew crew.sls\n"
    "member Walker walker.sls\n"
    "  size 100\n"
    "  set Garden\n"
    "  star Gate\n"
    "  anim wave\n"
    "    once\n"
    "    time 6\n"
    "    frames 1 2\n"
    "    frames 1\n"
    "    sound hi.wav\n"
    "    view 0 0 0 a.png 31 8\n"
    "    view 1 2 4194304 b.png\n"
    "  anim hands\n"
    "    frames 2\n"
    "    views wave\n";

TEST(MktitleObjects, AManifestBuildsTheFilesResourcesInOrder) {
    ObjectFileSpec spec;
    std::string error;
    ASSERT_TRUE(object_manifest_is_object_file(k_cast));
    ASSERT_TRUE(object_manifest_parse("dir/crew.txt", k_cast, fake_loaders(), &spec, &error)) << error;
    EXPECT_FALSE(spec.shop);
    EXPECT_EQ(spec.name, "Crew");
    // Names inside a manifest are taken relative to the manifest's own directory: crew.sls in
    // dir/crew.txt is asked for as dir/crew.sls.
    EXPECT_EQ(std::string(spec.script.begin(), spec.script.end()), "dir/crew.sls");
    ASSERT_EQ(spec.members.size(), 1u);
    const ObjectMemberSpec &m = spec.members[0];
    EXPECT_EQ(m.world_size, 100);
    EXPECT_EQ(m.set, "Garden");
    EXPECT_EQ(m.star, "Gate");
    ASSERT_EQ(m.anims.size(), 2u);
    EXPECT_TRUE(m.anims[0].play_once);
    EXPECT_EQ(m.anims[0].frame_time, 6);
    EXPECT_EQ(m.anims[0].cels, (std::vector<int16_t>{1, 2, 1}));
    ASSERT_EQ(m.anims[0].views.size(), 2u);
    // 4194304 in the manifest is 0x400000, a quarter of the full turn of 16777216 units.
    EXPECT_EQ(m.anims[0].views[1].heading, 0x400000);
    EXPECT_EQ(m.anims[0].views[1].angle, 2);
    EXPECT_EQ(m.anims[0].views[0].hot_v, 31);
    EXPECT_EQ(m.anims[0].views[0].bottom, 32);
    EXPECT_EQ(m.anims[0].views[0].right, 16);
    // The borrowed views are kept as the index of the animation that owns them; "wave" is
    // animation 0.
    EXPECT_EQ(m.anims[1].shared_views, 0);

    std::vector<std::vector<uint8_t>> res;
    ASSERT_TRUE(title_build_object_file(spec, &res, &error)) << error;
    // 0 header, 1 cast script, 2 'ACTO', 3 its script, 4 "wave", 5 its
    // sound, 6 and 7 sprites, 8 "hands".
    ASSERT_EQ(res.size(), 9u);
    // A resource carries its four-letter tag at byte 4. Links between resources are numbers into
    // res, so the expected values below follow the list above.
    EXPECT_EQ(le_load_u32(res[0].data() + 4), fourcc("CAST"));
    EXPECT_EQ(le_load_i32(res[0].data() + 36), 1);
    EXPECT_EQ(le_load_i32(res[0].data() + 56), 1);
    EXPECT_EQ(le_load_i32(res[0].data() + 60), 2);
    EXPECT_EQ(le_load_u32(res[2].data() + 4), fourcc("ACTO"));
    EXPECT_EQ(le_load_i32(res[2].data() + 0x26), 3);
    EXPECT_EQ(le_load_i32(res[2].data() + 0x5A), 2);
    // The animation records of the 'ACTO' are 32 bytes apart: the first leads to resource 4, the
    // next to resource 8.
    EXPECT_EQ(le_load_i32(res[2].data() + 0x5E), 4);
    EXPECT_EQ(le_load_i32(res[2].data() + 0x5E + 32), 8);
    // A fixed part of 0x236 bytes, then 44 bytes for each of the two views: 566 + 88 = 654.
    EXPECT_EQ(res[4].size(), 0x236u + 2 * 44);
    EXPECT_EQ(le_load_i32(res[4].data() + 0x0C), 5);
    EXPECT_EQ(le_load_i32(res[4].data() + 0x14), 1);
    EXPECT_EQ(le_load_i16(res[4].data() + 0x230), 3);
    // The second view's record begins at 0x236 + 44 and leads to the second sprite, resource 7.
    EXPECT_EQ(le_load_i32(res[4].data() + 0x236 + 44), 7);
    EXPECT_EQ(le_load_i32(res[8].data() + 0x10), 4) << "hands shows wave's views";

    // A patch reads RESOURCE:OFFSET:TYPE=VALUE with a decimal offset: 560 is 0x230, the cel count
    // that was 3 above. 300 does not fit in one byte, so both bytes of the field have to be
    // written.
    ASSERT_TRUE(title_apply_patch("4:560:i16=300", &res, &error)) << error;
    EXPECT_EQ(le_load_i16(res[4].data() + 0x230), 300);
    // The size form cuts the whole resource. It comes last because the header is no longer whole
    // after it.
    ASSERT_TRUE(title_apply_patch("0:0:size=10", &res, &error)) << error;
    EXPECT_EQ(res[0].size(), 10u);
}

// One manifest and the beginning of the message it must be refused with.
struct Refused {
    const char *text;
    const char *says;
};

TEST(MktitleObjects, ManifestFaultsNameTheirLine) {
    // Lines are counted from 1, and comment lines are skipped as entries. A file without any entry
    // has no line to blame, so its message carries the file name alone.
    const Refused cases[] = {
        {"member A\n", "m.txt:1: the first entry is cast or shop"},
        {"shop S\nsize 4\n", "m.txt:2: 'size' comes after a member line"},
        {"shop S\nmember A\nframes 1\n", "m.txt:3: 'frames' comes after an anim line"},
        {"shop S\nmember A\nanim a\nframes 0\n", "m.txt:4: a cel number is 1..32767"},
        {"shop S\nmember A\nanim a\nview 0 0 0 missing.png\n", "m.txt:4: missing.png: cannot read"},
        {"shop S\nmember A\nanim a\nview 0 0 16777216 x.png\n", "m.txt:4: a heading is 0..16777215"},
        {"shop S\nmember A\nanim a\nviews b\n", "m.txt:4: views names another animation"},
        {"shop S\nmember A\nanim a\ntime 40000\n", "m.txt:4: time TICKS"},
        {"shop S\nshop T\n", "m.txt:2: a file holds one cast or shop"},
        {"cast C\nmember A\nwalk\n", "m.txt:3: unknown line 'walk'"},
        {"# nothing\n", "m.txt: the first entry is cast or shop"},
    };
    for (const Refused &c : cases) {
        ObjectFileSpec spec;
        std::string error;
        EXPECT_FALSE(object_manifest_parse("m.txt", c.text, fake_loaders(), &spec, &error)) << c.text;
        // rfind from position 0 can match only at the very start, so a case may give just the
        // first part of a longer message.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    }
    ObjectFileSpec spec;
    std::string error;
    // The parser takes a name of 17 characters; the limit of 15 is the writer's, which is why this
    // parse must succeed before the build fails.
    ASSERT_TRUE(object_manifest_parse("m.txt", "cast C\nmember ThisNameIsTooLong\n", fake_loaders(), &spec, &error));
    std::vector<std::vector<uint8_t>> res;
    EXPECT_FALSE(title_build_object_file(spec, &res, &error));
    EXPECT_NE(error.find("longer than 15"), std::string::npos) << error;
    std::string frames = "cast C\nmember A\nanim a\nframes";
    // 257 cels, one past the limit of 256.
    for (int i = 0; i < 257; i++) frames += " 1";
    EXPECT_FALSE(object_manifest_parse("m.txt", frames + "\n", fake_loaders(), &spec, &error));
    EXPECT_NE(error.find("at most 256 frames"), std::string::npos) << error;
    // Some of these are wrong in form alone: "x" has none of the parts of a patch, and a size
    // cannot be negative.
    for (const char *bad : {"9:0:i8=1", "0:500:i32=1", "0:0:i64=1", "x", "0:0:size=-1"}) {
        EXPECT_FALSE(title_apply_patch(bad, &res, &error)) << bad;
    }
}

}  // namespace
