// Set manifests: what they build (header, directory, views, turning and
// road movies with their pictures, stars and paths, paintings, quads), and
// the lines they refuse with their place.
#include <gtest/gtest.h>

#include <cmath>

#include "host/bytes.h"
#include "set_manifest.h"
#include "set_writer.h"

namespace {

SetManifestLoaders fake_loaders() {
    SetManifestLoaders l;
    l.script = [](const std::string &path, std::vector<uint8_t> *out, std::string *) {
        out->assign(path.begin(), path.end());
        return true;
    };
    // A 4 x 2 picture of two colours; "odd" is 3 wide, "many" has 300
    // colours, "missing" cannot be read.
    l.picture = [](const std::string &path, int *w, int *h, std::vector<uint32_t> *rgb, std::string *error) {
        // The comma assigns the message first and then yields false as the result of the loader.
        if (path.find("missing") != std::string::npos) return *error = path + ": cannot read", false;
        const bool many = path.find("many") != std::string::npos;
        *w = path.find("odd") != std::string::npos ? 3 : many ? 300 : 4;
        *h = 2;
        rgb->resize(size_t(*w) * 2);
        // In a "many" picture each pixel's colour is its own index, so the 300 x 2 pixels run well
        // past the 256 colours a palette can hold. Otherwise two colours alternate.
        for (size_t i = 0; i < rgb->size(); i++) (*rgb)[i] = many ? uint32_t(i) : (i % 2 ? 0xFF0000 : 0x00FF00);
        return true;
    };
    return l;
}

// The entries are tied together on purpose: the east view leads ahead on the road Lane, Lane
// starts at 4, which is the number of the node Pond, and it leads to Hall. The east view and the
// road's forward frame share b.png.
const char k_set[] =
    "# a set\n"
    "set Garden garden.sls\n"
    "  place 8 9 32 24\n"
    "  depth 16 160000\n"
    "  camera 11 40\n"
    "  opens Hall east\n"
    "still Hall hall.sls\n"
    "  at 1 2 3\n"
    "  view north 0 a.png d.png\n"
    "    painting Map 2 3 12 13 map.sls\n"
    "  view east 4194304 b.png\n"
    "    ahead Lane\n"
    "  view south 8388608\n"
    "node Pond pond.sls\n"
    "  at 10 20 30\n"
    "  number 4\n"
    "road Lane 4 9\n"
    "  to Hall\n"
    "  frame 5 6 7 4194304 8 9 4194304 b.png\n"
    "  backframe 7 6 5 0 0 0 4194304\n"
    "star Gate 10 20 30\n"
    "star Door Stair\n"
    "  point 0 0 0\n"
    "  point 3 4 0\n"
    "quad Sign 100 200 30 0.5 -0.25 40 20 sign.sls\n";

uint32_t tag(const std::vector<uint8_t> &r) { return le_load_u32(r.data() + 4); }
// Reads a 32-bit field. Many of these fields are the numbers of other resources, and the test uses
// them to index res.
int32_t at(const std::vector<uint8_t> &r, size_t o) { return le_load_i32(r.data() + o); }
// The byte at `o` is the length and the characters follow it.
std::string name(const std::vector<uint8_t> &r, size_t o) {
    return std::string(reinterpret_cast<const char *>(r.data() + o + 1), r[o]);
}
// Puts a double together from two 32-bit halves, the low one first. The bits are copied with
// memcpy, because reading an integer through a double pointer is not allowed.
double f64(const std::vector<uint8_t> &r, size_t o) {
    const uint64_t bits = uint64_t{le_load_u32(r.data() + o)} | uint64_t{le_load_u32(r.data() + o + 4)} << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Starts at the header in res[0] and follows the stored resource numbers from there, so it checks
// the links and does not depend on the order in which the resources are written.
TEST(MktitleSets, AManifestBuildsTheSetAsTheRuntimeReadsIt) {
    SetFileSpec spec;
    std::string error;
    ASSERT_TRUE(set_manifest_is_set_file(k_set));
    ASSERT_TRUE(set_manifest_parse("dir/g.txt", k_set, fake_loaders(), &spec, &error)) << error;
    std::vector<std::vector<uint8_t>> res;
    ASSERT_TRUE(title_build_set_file(spec, &res, &error)) << error;
    const auto &h = res[0];
    EXPECT_EQ(tag(h), fourcc("MAZE"));
    EXPECT_EQ(h.size(), 310u);
    EXPECT_EQ(name(h, 116), "Garden");
    EXPECT_EQ(le_load_i16(h.data() + 132), 8);
    EXPECT_EQ(le_load_i16(h.data() + 138), 24);
    // The depth and camera pairs are interleaved in the header: 16 and 160000 of the depth line
    // are at 254 and 266, 11 and 40 of the camera line at 262 and 270.
    EXPECT_EQ(at(h, 254), 16);
    EXPECT_EQ(at(h, 262), 11);
    EXPECT_EQ(at(h, 266), 160000);
    EXPECT_EQ(at(h, 270), 40);
    EXPECT_EQ(name(h, 278), "Hall");
    EXPECT_EQ(name(h, 294), "east");
    EXPECT_EQ(std::string(res[at(h, 100)].begin(), res[at(h, 100)].end()), "dir/garden.sls");
    // The directory: the still scene, the node, the road.
    const auto &d = res[at(h, 104)];
    ASSERT_EQ(tag(d), fourcc("MAPR"));
    EXPECT_EQ(at(d, 16), 1);
    EXPECT_EQ(at(d, 20), 1);
    EXPECT_EQ(at(d, 24), 1);
    // Directory records are 64 bytes long after a head of 28, with the still scenes first, then
    // the nodes, then the roads. With one of each they begin at 28, 92 and 156.
    const size_t still = 28, node = 28 + 64, road = 28 + 128;
    // The field at 18 tells the kinds apart: 1 for a still scene, 2 for a node, 0 for a road.
    EXPECT_EQ(le_load_i16(d.data() + still + 18), 1);
    EXPECT_EQ(le_load_i16(d.data() + node + 18), 2);
    EXPECT_EQ(le_load_i16(d.data() + road + 18), 0);
    EXPECT_EQ(at(d, still + 28), 3);
    EXPECT_EQ(at(d, node + 36), 0) << "no panorama";
    EXPECT_EQ(at(d, road + 24), 4);
    EXPECT_EQ(at(d, road + 28), 9);
    EXPECT_EQ(name(d, road + 48), "Lane");
    const auto &scen = res[at(d, still + 32)];
    ASSERT_EQ(tag(scen), fourcc("SCEN"));
    EXPECT_EQ(at(scen, 72), 3);
    // View records begin at 76 and are 56 bytes long, so 76 + 56 is the second view, east.
    EXPECT_EQ(at(scen, 76 + 56 + 16), 4194304);
    EXPECT_EQ(name(scen, 76 + 56 + 40), "east");
    EXPECT_EQ(at(scen, 76 + 56 + 4), at(d, road + 36)) << "the view's road ahead is the road's forward movie";
    // A view leads to its paintings at offset 36 of its record. Only the north view has one, so
    // the same field of the east view is 0 below.
    const auto &paintings = res[at(scen, 76 + 36)];
    ASSERT_EQ(tag(paintings), fourcc("BLIS"));
    EXPECT_EQ(at(paintings, 24), 1);
    EXPECT_EQ(le_load_i16(paintings.data() + 32 + 8 + 2), 3);
    EXPECT_EQ(name(paintings, 32 + 20), "Map");
    EXPECT_EQ(at(scen, 76 + 56 + 36), 0) << "a view without paintings";
    // Both turning movies pass every view, each frame at its view.
    for (size_t which : {still + 36, still + 40}) {
        const auto &turn = res[at(d, which)];
        ASSERT_EQ(tag(turn), fourcc("CMOV"));
        ASSERT_EQ(at(turn, 28), 3);
        std::vector<int32_t> views;
        for (int f = 0; f < 3; f++) {
            views.push_back(at(turn, 36 + 112 * f + 108));
            EXPECT_EQ(at(turn, 36 + 112 * f + 64), 1);
        }
        // Sorted because only the set of views matters here: each one exactly once, in whatever
        // order the movie passes them.
        std::sort(views.begin(), views.end());
        EXPECT_EQ(views, (std::vector<int32_t>{0, 1, 2}));
    }
    const auto &right = res[at(d, still + 36)];
    // A frame's picture number is at 96, with 0 for none. Frame 0 is the north view; frame 2 is
    // the south view, which was given no picture.
    const int32_t picture = at(right, 36 + 96);
    ASSERT_NE(picture, 0);
    EXPECT_EQ(tag(res[picture]), fourcc("STEP"));
    EXPECT_EQ(at(right, 36 + 2 * 112 + 96), 0) << "a view without a picture";
    // The road's movies: frames in turn units and radians, destinations.
    const auto &out = res[at(d, road + 36)], &back = res[at(d, road + 40)];
    // Both ends are found through the directory: "to Hall" gives the still scene's resource, and
    // the start number 4 gives the node that carries "number 4".
    EXPECT_EQ(at(out, 32), at(d, still + 32)) << "it arrives at the hall";
    EXPECT_EQ(at(back, 20), at(d, node + 32)) << "it comes back to the node of its start";
    EXPECT_EQ(at(out, 36 + 64), 5);
    EXPECT_EQ(at(out, 36 + 76), 4194304);
    EXPECT_EQ(at(out, 36 + 80), 8);
    // The heading is stored twice, in turn units at 76 and in radians here: 4194304 / 16777216 of
    // a full turn is a quarter, or pi / 2.
    EXPECT_NEAR(f64(out, 36 + 32), M_PI / 2, 1e-12);
    EXPECT_EQ(at(out, 36 + 96), at(right, 36 + 112 + 96)) << "the east view's picture, stored once";
    // The loader gives a.png and b.png the same pixels, so it is the depth picture d.png that sets
    // the north view's picture apart.
    EXPECT_NE(at(out, 36 + 96), picture) << "a picture with its depth is another picture";
    // A road's frame stands at no view of a scene, which is written as -1.
    EXPECT_EQ(at(out, 36 + 108), -1);
    EXPECT_EQ(tag(res[at(d, road + 32)]), fourcc("ROAD"));
    // Stars, the path and the quad.
    const auto &stars = res[at(h, 96)];
    // Two star records of 66 bytes begin at 32. Gate has a fixed place and so 0 for its path;
    // Door, at 32 + 66, leads to its path.
    EXPECT_EQ(at(stars, 24), 2);
    EXPECT_EQ(at(stars, 32 + 6 + 4), 20);
    EXPECT_EQ(at(stars, 32 + 34), 0);
    const auto &path = res[at(stars, 32 + 66 + 34)];
    ASSERT_EQ(tag(path), fourcc("DRIV"));
    EXPECT_EQ(at(path, 32), 2);
    // The path from (0, 0, 0) to (3, 4, 0) is 5 long, by 3 * 3 + 4 * 4 = 25. The second point, 16
    // bytes after the first, carries the same 5 as its distance from the start.
    EXPECT_EQ(at(path, 24), 5);
    EXPECT_EQ(at(path, 52 + 16 + 12), 5);
    EXPECT_EQ(name(stars, 32 + 66 + 50), "Stair");
    EXPECT_EQ(at(stars, 32 + 66 + 38), 3) << "the other end's position";
    const auto &quads = res[at(h, 8)];
    ASSERT_EQ(tag(quads), fourcc("BLI3"));
    EXPECT_EQ(name(quads, 32 + 28), "Sign");
    EXPECT_EQ(at(quads, 32 + 48), 200);
    EXPECT_EQ(f64(quads, 32 + 64), -0.25);
    EXPECT_EQ(at(quads, 32 + 76), 20);
}

// One manifest and the beginning of the message it must be refused with.
struct Refused {
    const char *text;
    const char *says;
};

// Pond has a panorama with one level and a depth of 5000. Bare follows without one, to show that
// its fields stay 0 and do not pick up Pond's.
TEST(MktitleSets, ANodesPanoramaFollowsItsNodeWithItsTiles) {
    SetFileSpec spec;
    std::string error;
    ASSERT_TRUE(set_manifest_parse("m.txt", "set S\nnode Pond\n  panorama a.png 1 5000\nnode Bare\n", fake_loaders(),
                                   &spec, &error))
        << error;
    std::vector<std::vector<uint8_t>> res;
    ASSERT_TRUE(title_build_set_file(spec, &res, &error)) << error;
    const auto &d = res[at(res[0], 104)];
    const size_t pond = 28, bare = 28 + 64;
    const int32_t sphr = at(d, pond + 36), tiles = at(d, pond + 40);
    ASSERT_GT(sphr, 0);
    ASSERT_EQ(tag(res[static_cast<size_t>(sphr)]), fourcc("SPHR"));
    // One level below the root: the root and its two children.
    EXPECT_EQ(at(res[static_cast<size_t>(sphr)], 36), 3);
    // Three records with a colour tile and a depth tile each make 6, and they are stored directly
    // after the 'SPHR'.
    EXPECT_EQ(tiles, 6);
    for (int32_t i = 1; i <= tiles; ++i) EXPECT_EQ(tag(res[static_cast<size_t>(sphr + i)]), fourcc("STEP")) << i;
    // The records name the tiles after the panorama: colour, then depth.
    EXPECT_EQ(at(res[static_cast<size_t>(sphr)], 40 + 32), sphr + 1);
    // Tile records begin at 40 and are 56 bytes long. The third one's depth tile is therefore the
    // last of the six.
    EXPECT_EQ(at(res[static_cast<size_t>(sphr)], 40 + 56 * 2 + 36), sphr + 6);
    // The depth tile's palette holds the depth given.
    EXPECT_EQ(at(res[static_cast<size_t>(sphr + 2)], 40), 5000);
    EXPECT_EQ(at(d, bare + 36), 0) << "no panorama";
    EXPECT_EQ(at(d, bare + 40), 0);
}

TEST(MktitleSets, ManifestFaultsNameTheirLine) {
    // The loader's plain pictures are 4 x 2, so they pass the two-to-one rule for panoramas that
    // the 3 x 2 "odd" fails. Messages without a line number are about something that is wrong with
    // an entry as a whole, such as a path with a single point.
    const Refused cases[] = {
        {"still A\n", "m.txt:1: the first line is 'set NAME [SCRIPT]'"},
        {"set S\nview v 0\n", "m.txt:2: 'view' belongs to a still scene"},
        {"set S\nstill A\nview v x\n", "m.txt:3: view NAME HEADING"},
        {"set S\nstill A\nview v 0 missing.png\n", "m.txt:3: missing.png: cannot read"},
        {"set S\nstill A\nview v 0 odd.png\n", "m.txt:3: odd.png: a picture's width must be even"},
        {"set S\nstill A\nview v 0 many.png\n", "m.txt:3: many.png: more than 256 colours"},
        {"set S\nstill A\nview v 0 a.png odd.png\n", "m.txt:3: odd.png: not the size of a.png"},
        {"set S\nplace 0 0 0 10\n", "m.txt:2: place LEFT TOP WIDTH HEIGHT"},
        {"set S\nnumber 3\n", "m.txt:2: number N"},
        {"set S\nframe 1 2 3 4 5 6 7\n", "m.txt:2: 'frame' belongs to a road"},
        {"set S\nroad R 1\n", "m.txt:2: road NAME FROM TO"},
        {"set S\nstar A 1 2\n", "m.txt:2: star NAME X Y Z"},
        {"set S\nstar A 1 2 3\npoint 1 1 1\n", "m.txt:3: 'point' belongs to a star with a path"},
        {"set S\nstar A B\npoint 1 1 1\n", "m.txt: the path of star 'A' needs at least 2 points"},
        {"set S\nquad Q 1 2 3 x 0 4 5\n", "m.txt:2: quad NAME"},
        {"set S\nset T\n", "m.txt:2: a file holds one set"},
        {"set S\nwalk\n", "m.txt:2: unknown line 'walk'"},
        {"# nothing\n", "m.txt: the first line is 'set NAME [SCRIPT]'"},
        {"set S\nstill A\npanorama a.png\n", "m.txt:3: panorama PNG [LEVELS [DEPTH]], of a node"},
        {"set S\nnode N\npanorama odd.png\n", "m.txt:3: odd.png: a panorama is twice as wide as it is high"},
        {"set S\nnode N\npanorama a.png 8\n", "m.txt:3: panorama PNG [LEVELS 0..7 [DEPTH >= 0]]"},
        {"set S\nnode N\npanorama missing.png\n", "m.txt:3: missing.png: cannot read"},
        // A panorama is drawn in 16 strips of at least two rows.
        {"set S\nplace 8 8 32 24\nnode N\npanorama a.png\n",
         "m.txt: node 'N' has a panorama, which needs a place at least 2 x 32 pixels (this set's is 32 x 24)"},
        {"set S\nplace 8 8 1 480\nnode N\npanorama a.png\n", "m.txt: node 'N' has a panorama"},
    };
    for (const Refused &c : cases) {
        SetFileSpec spec;
        std::string error;
        EXPECT_FALSE(set_manifest_parse("m.txt", c.text, fake_loaders(), &spec, &error)) << c.text;
        // Matches at the start only, so a case may stop before the end of a long message.
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    }
    // What the writer refuses.
    const Refused writer[] = {
        {"set S\n", "a set needs a still scene or a node"},
        {"set S\nstill A\n", "the still scene \"A\" has no view"},
        {"set S\nnode ThisNameIsTooLong\n", "the node \"ThisNameIsTooLong\" is longer than 15 characters"},
        {"set S\nnode N\nroad R 1 2\nframe 0 0 0 0 0 0 0\n", "the road \"R\" needs frames both ways"},
        {"set S\nnode N\nroad R 1 2\nto Attic\nframe 0 0 0 0 0 0 0\nbackframe 0 0 0 0 0 0 0\n",
         "the road \"R\" leads to a scene the set does not have"},
        {"set S\nstill A\nview v 0\nahead Nowhere\n", "a view leads ahead on the road \"Nowhere\""},
    };
    for (const Refused &c : writer) {
        SetFileSpec spec;
        std::string error;
        ASSERT_TRUE(set_manifest_parse("m.txt", c.text, fake_loaders(), &spec, &error)) << error;
        std::vector<std::vector<uint8_t>> res;
        EXPECT_FALSE(title_build_set_file(spec, &res, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    }
}

}  // namespace
