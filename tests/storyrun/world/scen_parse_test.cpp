// The set file's readers: every field at its place, counts bounded by the
// data (a directory's three counts together), names clamped, and the depth
// scale safe for 0 steps and the one quotient that does not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "record_bytes.h"
#include "world/scen_parse.h"

namespace {

TEST(ScenParse, SetHeader) {
    // The last name starts at 294 and takes 16 bytes, which gives 310. The buffer starts zeroed,
    // so offsets not set below read as 0.
    RecordBytes b(310);
    b.i32(8, 11).i32(96, 12).i32(100, 13).i32(104, 14).name(116, "House");
    b.i16(132, 10).i16(134, 20).i16(136, 620).i16(138, 400);
    // The count 99 is written over a five-letter text. Only the five letters are copied, so the
    // builder itself stays inside the record while the reader meets a count larger than the field.
    b.i32(254, 16).i32(262, -5).i32(266, 4096).i32(270, 160).name(278, "Porch").name(294, "North", 99);
    ScenSetInfo s;
    scen_parse_set(b.d.data(), b.size(), &s);
    EXPECT_EQ(s.quads, 11);
    EXPECT_EQ(s.stars, 12);
    EXPECT_EQ(s.script, 13);
    EXPECT_EQ(s.directory, 14);
    EXPECT_EQ(record_text(s.name), "House");
    EXPECT_EQ(s.left, 10);
    EXPECT_EQ(s.top, 20);
    EXPECT_EQ(s.width, 620);
    EXPECT_EQ(s.height, 400);
    EXPECT_EQ(s.depth_steps, 16);
    EXPECT_EQ(s.camera, -5);
    EXPECT_EQ(s.depth_range, 4096);
    EXPECT_EQ(s.eye_height, 160);
    EXPECT_EQ(record_text(s.default_scene), "Porch");
    EXPECT_EQ(s.default_view[0], 15);  // a corrupt count, clamped
    // Cut short: what is not there reads as nothing.
    scen_parse_set(b.d.data(), 290, &s);
    // The eye height ends at 274 and survives the cut at 290. The default scene's field runs from
    // 278 to 294, so it is dropped whole, although the letters of "Porch" lie before the cut. The
    // struct is reused, so the reader must overwrite the earlier names.
    EXPECT_EQ(s.eye_height, 160);
    EXPECT_EQ(s.default_scene[0], 0);
    EXPECT_EQ(s.default_view[0], 0);
}

// The scale is range divided by steps, truncated toward zero, so -100 over 3 gives -33. Zero steps
// give 0 instead of a division fault. INT32_MIN over -1 would be 2147483648, one more than an
// int32_t holds, and is expected as INT32_MAX.
TEST(ScenParse, DepthScale) {
    struct Case {
        int32_t range, steps, expected;
    };
    for (Case c : {Case{4096, 16, 256}, Case{4096, 0, 0}, Case{0, 0, 0}, Case{100, 3, 33}, Case{-100, 3, -33},
                   Case{INT32_MIN, -1, INT32_MAX}, Case{INT32_MIN, 1, INT32_MIN}, Case{INT32_MAX, 1, INT32_MAX}}) {
        EXPECT_EQ(scen_depth_scale(c.range, c.steps), c.expected) << c.range << " / " << c.steps;
    }
}

// Scenes, nodes and roads share one run of 64-byte entries after a 28-byte header, so each count
// may take only what the earlier ones left. With 2, 5 and 3 declared and 4 entries held, scenes
// take 2, nodes get the remaining 2 and roads get 0.
TEST(ScenParse, DirectoryCountsTogetherBoundedByTheData) {
    struct Case {
        int32_t scenes, nodes, roads;  // declared
        size_t entries;                // held
        ScenDirectoryCounts expected;
    };
    // The row of three INT32_MAX counts also guards the arithmetic, since adding them in 32 bits
    // would overflow before any comparison with the data.
    const Case cases[] = {
        {2, 1, 3, 6, {2, 1, 3}},
        {2, 1, 3, 5, {2, 1, 2}},            // the last road is missing
        {2, 5, 3, 4, {2, 2, 0}},            // nodes cut, no room for roads
        {-1, 1, 1, 2, {0, 1, 1}},           // a negative count names none
        {INT32_MAX, INT32_MAX, INT32_MAX, 3, {3, 0, 0}},
        {0, 0, 0, 0, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        RecordBytes b(28 + 64 * c.entries);
        b.i32(16, c.scenes).i32(20, c.nodes).i32(24, c.roads);
        ScenDirectoryCounts got;
        scen_parse_directory(b.d.data(), b.size(), &got);
        EXPECT_EQ(got.scenes, c.expected.scenes) << c.scenes << "," << c.nodes << "," << c.roads;
        EXPECT_EQ(got.nodes, c.expected.nodes) << c.scenes << "," << c.nodes << "," << c.roads;
        EXPECT_EQ(got.roads, c.expected.roads) << c.scenes << "," << c.nodes << "," << c.roads;
    }
}

// Entries start at 28, 92 and 156. All three kinds use the same layout, with the kind at +18 and
// the name at +48, but the fields between them change meaning with the kind.
TEST(ScenParse, DirectoryEntries) {
    RecordBytes b(28 + 64 * 3);
    b.i32(16, 1).i32(20, 1).i32(24, 1);
    // A still scene, a node, a road from node 7 to node 7.
    b.i16(28 + 18, 1).i32(28 + 20, 100).i32(28 + 24, 200).i32(28 + 28, 300).i32(28 + 32, 5).i32(28 + 36, 6)
        .i32(28 + 40, 7).i32(28 + 44, 8).name(28 + 48, "Porch");
    b.i16(92 + 18, 2).i32(92 + 32, 9).i32(92 + 36, 0).name(92 + 48, "Hub");
    b.i16(156 + 18, 0).i32(156 + 24, 7).i32(156 + 28, 7).i32(156 + 36, 21).i32(156 + 40, 22).name(156 + 48, "Loop");
    ScenEntryInfo e;
    scen_parse_directory_entry(b.d.data(), b.size(), 0, &e);
    EXPECT_EQ(e.kind, SCEN_KIND_STILL);
    EXPECT_EQ(e.x, 100);
    EXPECT_EQ(e.y, 200);
    EXPECT_EQ(e.z, 300);
    EXPECT_EQ(e.id, 5);
    EXPECT_EQ(e.first, 6);
    EXPECT_EQ(e.second, 7);
    EXPECT_EQ(e.script, 8);
    EXPECT_EQ(record_text(e.name), "Porch");
    scen_parse_directory_entry(b.d.data(), b.size(), 1, &e);
    EXPECT_EQ(e.kind, SCEN_KIND_NODE);
    EXPECT_EQ(record_text(e.name), "Hub");
    scen_parse_directory_entry(b.d.data(), b.size(), 2, &e);
    EXPECT_EQ(e.kind, SCEN_KIND_ROAD);
    // For a road, y and z carry the numbers of the nodes at its two ends, not a position.
    EXPECT_EQ(e.y, 7);
    EXPECT_EQ(e.z, 7);
    EXPECT_EQ(e.first, 21);
    EXPECT_EQ(e.second, 22);
    // These are the indexes just outside the three entries. The struct still holds "Loop" from the
    // road, so an empty name shows that the reader clears its output rather than leaving it alone.
    for (int32_t i : {-1, 3}) {
        scen_parse_directory_entry(b.d.data(), b.size(), i, &e);
        EXPECT_EQ(e.id, 0) << i;
        EXPECT_EQ(e.name[0], 0) << i;
    }
}

TEST(ScenParse, StarsAndPaths) {
    // Stars are 66 bytes each after a 32-byte header. Only the second is filled, so a wrong stride
    // or a reader that ignores the index would not find these values.
    RecordBytes m(32 + 66 * 2);
    m.i32(24, 2);
    m.i32(32 + 66 + 6, 1).i32(32 + 66 + 10, 2).i32(32 + 66 + 14, 3).name(32 + 66 + 18, "Gate").i32(32 + 66 + 34, 40)
        .i32(32 + 66 + 38, 4).i32(32 + 66 + 42, 5).i32(32 + 66 + 46, 6).name(32 + 66 + 50, "Well");
    ASSERT_EQ(scen_parse_star_count(m.d.data(), m.size()), 2);
    ScenStarInfo s;
    scen_parse_star(m.d.data(), m.size(), 1, &s);
    EXPECT_EQ(s.x, 1);
    EXPECT_EQ(s.z, 3);
    EXPECT_EQ(record_text(s.name), "Gate");
    EXPECT_EQ(s.path, 40);
    EXPECT_EQ(s.end_x, 4);
    EXPECT_EQ(s.end_z, 6);
    EXPECT_EQ(record_text(s.end_name), "Well");
    RecordBytes p(52 + 16 * 3);
    p.i32(24, 30).i32(32, 3);
    // Point 2 becomes 20, -2, 7 with length 15. The lengths do not match the distances between
    // these points, so the checks below show that the stored length is returned, not one worked
    // out from the coordinates. The stored total of 30 is likewise read from the header.
    for (int i = 0; i < 3; i++) p.i32(52 + 16 * i, 10 * i).i32(52 + 16 * i + 4, -i).i32(52 + 16 * i + 8, 7).i32(52 + 16 * i + 12, i ? 15 : 0);
    ASSERT_EQ(scen_parse_path_count(p.d.data(), p.size()), 3);
    EXPECT_EQ(scen_parse_path_total(p.d.data(), p.size()), 30);
    ScenPathPoint pt;
    scen_parse_path_point(p.d.data(), p.size(), 2, &pt);
    EXPECT_EQ(pt.x, 20);
    EXPECT_EQ(pt.y, -2);
    EXPECT_EQ(pt.z, 7);
    EXPECT_EQ(pt.length, 15);
    p.i32(32, 4);  // one point more than the data holds
    // The 100 bytes less the 52 before the points leave 48, room for three points of 16, so the
    // declared 4 is lowered to 3.
    EXPECT_EQ(scen_parse_path_count(p.d.data(), p.size()), 3);
}

// Each block builds a separate record and mostly reads its last entry, so the header size and the
// entry stride both have to be right.
TEST(ScenParse, ScenesNodesFramesPaintingsQuads) {
    RecordBytes s(76 + 56 * 4);
    s.i32(52, 77).i32(72, 4);
    // The headings are quarter turns of 4194304, so view 3 has 12582912. Its paintings id is 53,
    // different from every other view's.
    for (int i = 0; i < 4; i++) s.i32(76 + 56 * i + 16, i * 4194304).i32(76 + 56 * i + 36, 50 + i);
    // The name field starts at 284 and ends at 300, exactly the end of the record, so a bound that
    // is one byte too strict would lose it.
    s.name(76 + 56 * 3 + 40, "West");
    EXPECT_EQ(scen_parse_scene_companion(s.d.data(), s.size()), 77);
    ASSERT_EQ(scen_parse_view_count(s.d.data(), s.size()), 4);
    ScenViewInfo v;
    scen_parse_view(s.d.data(), s.size(), 3, &v);
    EXPECT_EQ(v.heading, 3 * 4194304);
    EXPECT_EQ(v.paintings, 53);
    EXPECT_EQ(record_text(v.name), "West");

    // The node number at 48 fills the last four bytes, which makes 52 the shortest record that
    // holds every field.
    RecordBytes n(52);
    n.i32(20, 61).i32(48, 7);
    ScenNodeInfo node;
    scen_parse_node(n.d.data(), n.size(), &node);
    EXPECT_EQ(node.paintings, 61);
    EXPECT_EQ(node.number, 7);

    RecordBytes c(36 + 112 * 2);
    c.i32(28, 2);
    const size_t f = 36 + 112;
    // The picture is at +96, not directly after the fov at +88. The four bytes between stay 0, so
    // reading the picture too early would give 0 instead of 8.
    c.i32(f + 64, 1).i32(f + 68, 2).i32(f + 72, 3).i32(f + 76, 4).i32(f + 80, 5).i32(f + 84, 6).i32(f + 88, 7).i32(f + 96, 8);
    ASSERT_EQ(scen_parse_frame_count(c.d.data(), c.size()), 2);
    ScenFrameInfo fr;
    scen_parse_frame(c.d.data(), c.size(), 1, &fr);
    EXPECT_EQ(fr.x, 1);
    EXPECT_EQ(fr.y, 2);
    EXPECT_EQ(fr.z, 3);
    EXPECT_EQ(fr.heading, 4);
    EXPECT_EQ(fr.pitch, 5);
    EXPECT_EQ(fr.roll, 6);
    EXPECT_EQ(fr.fov, 7);
    EXPECT_EQ(fr.picture, 8);

    RecordBytes bl(32 + 36 * 2);
    // The rectangle is stored as top, left, bottom, right in 16 bits each; four different values
    // reveal any swapped pair.
    bl.i32(24, 2).i16(32 + 36 + 8, 10).i16(32 + 36 + 10, 20).i16(32 + 36 + 12, 30).i16(32 + 36 + 14, 40)
        .i32(32 + 36 + 16, 90).name(32 + 36 + 20, "Mirror");
    ASSERT_EQ(scen_parse_painting_count(bl.d.data(), bl.size()), 2);
    ScenPaintingInfo pa;
    scen_parse_painting(bl.d.data(), bl.size(), 1, &pa);
    EXPECT_EQ(pa.rect.top, 10);
    EXPECT_EQ(pa.rect.left, 20);
    EXPECT_EQ(pa.rect.bottom, 30);
    EXPECT_EQ(pa.rect.right, 40);
    EXPECT_EQ(pa.script, 90);
    EXPECT_EQ(record_text(pa.name), "Mirror");

    RecordBytes q(32 + 80);
    // The angles are 8-byte doubles. Both 1.5 and -0.25 have exact binary forms, so they can be
    // compared for equality without a tolerance.
    q.i32(24, 1).i32(32 + 8, 91).name(32 + 28, "Sign").i32(32 + 44, -1).i32(32 + 48, -2).i32(32 + 52, -3)
        .f64(32 + 56, 1.5).f64(32 + 64, -0.25).i32(32 + 72, 64).i32(32 + 76, 48);
    ASSERT_EQ(scen_parse_quad_count(q.d.data(), q.size()), 1);
    ScenQuadInfo qu;
    scen_parse_quad(q.d.data(), q.size(), 0, &qu);
    EXPECT_EQ(qu.script, 91);
    EXPECT_EQ(record_text(qu.name), "Sign");
    EXPECT_EQ(qu.x, -1);
    EXPECT_EQ(qu.z, -3);
    EXPECT_EQ(qu.angle1, 1.5);
    EXPECT_EQ(qu.angle2, -0.25);
    EXPECT_EQ(qu.width, 64);
    EXPECT_EQ(qu.height, 48);
    // Index 1 is one past the only quad. The script was 91 after the previous call, so 0 here
    // means the reader reset it.
    scen_parse_quad(q.d.data(), q.size(), 1, &qu);
    EXPECT_EQ(qu.script, 0);
}

}  // namespace
