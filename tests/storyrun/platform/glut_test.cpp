/*
 * Tests the color transform nodes and the conversion of 256-entry palettes through them. A node
 * holds a gain and an offset per channel and hangs under a parent; applying a node composes its
 * chain, maps the palette and writes pixels in the chosen format. Stamps tell users when a table
 * built from a chain must be rebuilt. Most tests share a fixture that starts the module and frees
 * their nodes, while the pool tests start and stop it themselves because they check that very life
 * cycle.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fatal_expect.h"
#include "platform/glut.h"

namespace {

class GlutTest : public ::testing::Test {
protected:
    void SetUp() override { glut_init(); }
    // Nodes go before the shutdown, which stops fatally while one is still in use. They are freed
    // in the order they were made, so a group may go before its child.
    void TearDown() override {
        for (ColorTransformNode n : made)
            glut_free_node(n);
        glut_shutdown();
    }
    // Registers the node for TearDown. A node made here must not be freed by the test as well; one
    // made with glut_new_node directly must be.
    ColorTransformNode make(int32_t parent, ColorTransform t) {
        ColorTransformNode n = glut_new_node(parent, &t);
        made.push_back(n);
        return n;
    }
    std::vector<ColorTransformNode> made;
};

// The fixed seed gives the same palette on each run. The top byte is random too, so the tests also
// see what happens to alpha.
std::vector<uint32_t> random_palette(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> p(256);
    for (auto &e : p)
        e = rng();
    return p;
}

TEST_F(GlutTest, IdentityChainConvertsUnchanged) {
    auto pal = random_palette(1);
    ColorTransformNode group = make(0, GLUT_IDENTITY);
    ColorTransformNode object = make(group, GLUT_IDENTITY);
    uint32_t out[256];
    glut_apply(pal.data(), object, GLUT_FORMAT_32, out);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[i], pal[i]) << i;
    EXPECT_FALSE(glut_needs_update(object));
}

// A gain g acts as the exponent g / (256 - g) on the value scaled to 0..1: 0 gives exponent 0 and
// so white, 128 gives 1 and so no change. At 256 the divisor would be zero and the exponent is
// 1024 instead: 255 * (254/255)^1024 is about 4.6, hence the 5, and lower values round to 0.
TEST_F(GlutTest, CurveEdges) {
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(glut_curve(0, v), 255) << v;
        EXPECT_EQ(glut_curve(128, v), v) << v;
    }
    EXPECT_EQ(glut_curve(256, 255), 255);
    EXPECT_EQ(glut_curve(256, 254), 5);
    for (int v = 0; v < 254; ++v)
        EXPECT_EQ(glut_curve(256, v), 0) << v;
    // Below 128 values rise, above they fall.
    EXPECT_GT(glut_curve(64, 100), 100);
    EXPECT_LT(glut_curve(192, 100), 100);
}

TEST_F(GlutTest, GainZeroTurnsEveryChannelWhite) {
    auto pal = random_palette(2);
    ColorTransformNode n = make(-1, {0, 0, 0, 0, 0, 0});
    uint32_t out[256];
    glut_apply(pal.data(), n, GLUT_FORMAT_32, out);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(out[i], (pal[i] & 0xFF000000u) | 0xFFFFFFu) << i;
}

// Gains are held to 0..256 and offsets to -255..255. Composing adds the offsets and clamps the
// sum, so 200 + 100 ends at 255 and not at 300.
TEST_F(GlutTest, ClampAndCompose) {
    ColorTransform t = {-5, 300, 128, -300, 256, 255};
    glut_clamp_transform(&t);
    EXPECT_EQ(t.gain_red, 0);
    EXPECT_EQ(t.gain_green, 256);
    EXPECT_EQ(t.offset_red, -255);
    EXPECT_EQ(t.offset_green, 255);
    EXPECT_EQ(t.offset_blue, 255);

    struct Case { int16_t a, b, sum; } cases[] = {{200, 100, 255}, {-200, -100, -255}, {30, -50, -20}};
    for (auto c : cases) {
        ColorTransform a = {128, 128, 128, c.a, 0, 0}, b = {128, 128, 128, c.b, 0, 0}, out;
        glut_compose(&a, &b, &out);
        EXPECT_EQ(out.offset_red, c.sum);
        EXPECT_EQ(out.gain_red, 128);
    }
    // Exponents multiply: gain 64 has exponent 1/3, gain 192 exponent 3; their
    // product falls just short of 1 in doubles and the gain is truncated.
    ColorTransform a = {64, 192, 256, 0, 0, 0}, b = {192, 192, 256, 0, 0, 0}, out;
    // The composed exponent e turns back into a gain as 256 * e / (e + 1).
    glut_compose(&a, &b, &out);
    EXPECT_EQ(out.gain_red, 127);
    EXPECT_EQ(out.gain_green, 230); // exponent 9: 256 * 9/10
    EXPECT_EQ(out.gain_blue, 255);  // exponent 1024^2, truncated below 256
}

TEST_F(GlutTest, CompositionWithParentAndStamps) {
    ColorTransformNode group = make(0, GLUT_IDENTITY);
    ColorTransformNode object = make(group, {128, 128, 128, 10, 0, 0});
    uint32_t pal[256] = {};
    pal[1] = 0x80102030;
    uint32_t out[256];
    // With all gains at 128 only the offsets act: red 0x10 + 10 is 0x1A, and alpha 0x80 stays.
    glut_apply(pal, object, GLUT_FORMAT_32, out);
    EXPECT_EQ(out[1], 0x801A2030u);
    EXPECT_FALSE(glut_needs_update(object));

    // Changing the parent's transform reaches the child.
    ColorTransform brighter = {128, 128, 128, 5, 6, 7};
    EXPECT_EQ(glut_set_transform(group, &brighter), 1);
    EXPECT_EQ(glut_set_transform(group, &brighter), 0);
    EXPECT_TRUE(glut_needs_update(object));
    glut_apply(pal, object, GLUT_FORMAT_32, out);
    // Red gets both offsets, 0x10 + 10 + 5 = 0x1F; green and blue get only the group's 6 and 7.
    EXPECT_EQ(out[1], 0x801F2637u);
    ColorTransform composed = glut_composed(object);
    EXPECT_EQ(composed.offset_red, 15);

    // Re-parenting to the root drops the group's offsets.
    EXPECT_EQ(glut_set_parent(object, 0), 1);
    EXPECT_EQ(glut_set_parent(object, 0), 0);
    glut_apply(pal, object, GLUT_FORMAT_32, out);
    EXPECT_EQ(out[1], 0x801A2030u);

    // Marking dirty asks users to rebuild without recomposing.
    glut_mark_dirty(object);
    EXPECT_TRUE(glut_needs_update(object));
    // The stamp is read after the marking, so the check below shows that applying clears the
    // pending update without moving the stamp.
    uint32_t stamp = glut_chain_stamp(object);
    glut_apply(pal, object, GLUT_FORMAT_32, out);
    EXPECT_EQ(glut_chain_stamp(object), stamp);
    EXPECT_FALSE(glut_needs_update(object));
}

TEST_F(GlutTest, SettingTheSameTransformKeepsStamps) {
    ColorTransformNode n = make(0, {100, 100, 100, 1, 2, 3});
    uint32_t before = glut_chain_stamp(n);
    ColorTransform same = {100, 100, 100, 1, 2, 3};
    // The values are compared, not the addresses: an equal transform in another struct counts as
    // no change, which spares users a needless rebuild.
    EXPECT_EQ(glut_set_transform(n, &same), 0);
    EXPECT_EQ(glut_chain_stamp(n), before);
}

TEST_F(GlutTest, PixelFormats) {
    uint32_t pal[256] = {};
    pal[0] = 0x00FFFFFF;
    pal[1] = 0x00808080;
    pal[2] = 0x80000000;
    pal[3] = 0x7F000000;
    pal[4] = 0xFF0F1F2F;
    uint16_t out[256];
    glut_palette_to_pixels(pal, GLUT_FORMAT_RGB565, out);
    EXPECT_EQ(out[0], 0xFFFF);
    // Each channel gets half a step added before its low bits are dropped: 128 becomes (128 + 4)
    // >> 3 = 16 in five bits and (128 + 2) >> 2 = 32 in six.
    EXPECT_EQ(out[1], (16 << 11) | (32 << 5) | 16);
    glut_palette_to_pixels(pal, GLUT_FORMAT_ARGB1555, out);
    EXPECT_EQ(out[0], 0x7FFF);
    // The single alpha bit is set from 128 upwards, so 0x80 gives 1 and 0x7F gives 0.
    EXPECT_EQ(out[2], 0x8000);
    EXPECT_EQ(out[3], 0x0000);
    glut_palette_to_pixels(pal, GLUT_FORMAT_ARGB4444, out);
    EXPECT_EQ(out[4], 0xF123);
    EXPECT_EQ(out[0], 0x0FFF);
    // Fills truncate; tables round: (132, 130, 4) becomes 17/33/1 in 565.
    pal[5] = 0x00848204;
    glut_palette_to_pixels(pal, GLUT_FORMAT_RGB565, out);
    EXPECT_EQ(out[5], (17 << 11) | (33 << 5) | 1);
    EXPECT_FATAL_WITH(glut_palette_to_pixels(pal, 5, out), "");
    EXPECT_FATAL_WITH(glut_palette_to_pixels(pal, 0, out), "");
}

TEST_F(GlutTest, RandomPalettesThroughEveryFormat) {
    for (uint32_t seed = 10; seed < 14; ++seed) {
        auto pal = random_palette(seed);
        uint16_t t16[256];
        for (int32_t format : {GLUT_FORMAT_ARGB4444, GLUT_FORMAT_ARGB1555, GLUT_FORMAT_RGB565}) {
            glut_palette_to_pixels(pal.data(), format, t16);
            for (int i = 0; i < 256; ++i) {
                uint32_t a = pal[i] >> 24, r = (pal[i] >> 16) & 255, g = (pal[i] >> 8) & 255, b = pal[i] & 255;
                // A second, independent form of the rounding to compare with. The cap is needed at
                // the top: 255 in five bits gives (255 + 4) >> 3 = 32, one more than fits.
                auto f = [](uint32_t v, int bits) {
                    uint32_t max = (1u << bits) - 1, x = (v + (128u >> bits)) >> (8 - bits);
                    return x > max ? max : x;
                };
                uint32_t want = format == GLUT_FORMAT_ARGB4444
                                    ? f(a, 4) << 12 | f(r, 4) << 8 | f(g, 4) << 4 | f(b, 4)
                                : format == GLUT_FORMAT_ARGB1555 ? (a >= 128) << 15 | f(r, 5) << 10 | f(g, 5) << 5 | f(b, 5)
                                                                 : f(r, 5) << 11 | f(g, 6) << 5 | f(b, 5);
                ASSERT_EQ(t16[i], want) << format << " " << i;
            }
        }
    }
}

TEST_F(GlutTest, FreedNodesAreReusedLast) {
    // Made without the fixture's helper because it is freed here, and TearDown would free it a
    // second time.
    ColorTransformNode a = glut_new_node(0, &GLUT_IDENTITY);
    glut_free_node(a);
    ColorTransformNode b = make(0, GLUT_IDENTITY);
    EXPECT_NE(a, b);
}

TEST(GlutPool, ExhaustionAndShutdownAreFatal) {
    glut_init();
    std::vector<ColorTransformNode> nodes;
    // The loop starts at 1 because start-up itself holds one slot: one node fewer than the pool
    // size already leaves nothing free.
    for (int i = 1; i < GLUT_POOL_SIZE; ++i)
        nodes.push_back(glut_new_node(0, &GLUT_IDENTITY));
    EXPECT_EQ(glut_free_count(), 0);
    EXPECT_FATAL_WITH(glut_new_node(0, &GLUT_IDENTITY), "");
    ColorTransformNode leaked = nodes.back();
    nodes.pop_back();
    for (auto n : nodes)
        glut_free_node(n);
    // One node is still in use, so the shutdown stops, but it has already given back the slot held
    // since start-up. That is why freeing the last node brings the count to the full pool size.
    EXPECT_FATAL_WITH(glut_shutdown(), "");
    glut_free_node(leaked);
    EXPECT_EQ(glut_free_count(), GLUT_POOL_SIZE);
    // Nothing is in use any more; this stop comes from a shutdown with no start-up left to match
    // it.
    EXPECT_FATAL_WITH(glut_shutdown(), "");
}

// Only the shutdown that matches the first start-up ends the module; until then nodes can still be
// made.
TEST(GlutPool, ReferenceCountedStartUp) {
    glut_init();
    glut_init();
    glut_shutdown();
    ColorTransformNode n = glut_new_node(0, &GLUT_IDENTITY); // still started
    glut_free_node(n);
    glut_shutdown();
    EXPECT_EQ(glut_free_count(), GLUT_POOL_SIZE);
}

} // namespace
