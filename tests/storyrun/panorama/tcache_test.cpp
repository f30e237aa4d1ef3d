// The texture cache: the pool made within a budget, clients finding and
// claiming textures by key, eviction of the least recently used; device
// textures' palettes and memory kinds.
#include "panorama/tcache.h"
#include "true3d_fixture.h"

namespace {

TEST_F(True3D, ThePoolIsMadeWithinTheBudgetByTheWeights) {
    open_port(HOST_PIXEL_RGB565, 16, 16);
    // Budgets are in bytes. A class 0 texture takes 16384, so 819200 buys 50 when the weights give
    // that class everything. Unweighted, the last budget of 98304 pays for one texture of 65536
    // and leaves 32768 for one more.
    struct Case { uint32_t budget; bool weighted; int32_t counts[5]; };
    const Case cases[] = {
        {819200, true, {50, 0, 0, 0, 0}},
        {16384, true, {1, 0, 0, 0, 0}},
        {2u << 30, true, {256, 0, 0, 0, 0}},                        // at most 256 entries
        {(16384 + 3 * 32768 + 65536) * 2, false, {2, 2, 2, 2, 2}},  // every fifth pass one of each
        {65536 + 32768, false, {0, 0, 0, 1, 1}},                    // the 64 KB class first
    };
    const double weights[5] = {1, 0, 0, 0, 0};
    for (const Case &c : cases) {
        TextureCache cache;
        tcache_create(&cache, &port, c.budget, c.weighted ? weights : nullptr);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(cache.count_by_class[k], c.counts[k]) << c.budget << " class " << k;
        for (const CachedTexture &e : cache.entries) EXPECT_EQ(e.texture.format, e.texture_class);
        tcache_destroy(&cache);
    }
}

TEST_F(True3D, CreationStopsAtAFailedTextureAndNoTextureAtAllStops) {
    open_port(HOST_PIXEL_XRGB8888, 16, 16);
    const double weights[5] = {1, 0, 0, 0, 0};
    // Seven creations succeed and the next one fails. The budget would pay for 50, but the cache
    // is still usable with the seven it got.
    host_d3d_fail_texture_creation_after(7);
    TextureCache cache;
    tcache_create(&cache, &port, 819200, weights);
    EXPECT_EQ(cache.count_by_class[0], 7);
    tcache_destroy(&cache);
    // Now the very first creation fails, and a cache without a single texture is a fatal stop.
    host_d3d_fail_texture_creation_after(0);
    const std::string none = unwrapped(fatal_text_of([&] { tcache_create(&cache, &port, 819200, weights); }));
    EXPECT_NE(none.find("Source line:\t77"), std::string::npos) << none;
    // Ends the forced failures, so that the next stop comes from the budget: 16383 is one byte
    // less than the smallest texture needs. Both stops report the same source line.
    host_d3d_fail_texture_creation_after(-1);
    const std::string small = unwrapped(fatal_text_of([&] { tcache_create(&cache, &port, 16383, weights); }));
    EXPECT_NE(small.find("Source line:\t77"), std::string::npos) << small;
}

TEST_F(True3D, ClientsFindClaimAndEvictTheLeastRecentlyUsed) {
    open_port(HOST_PIXEL_XRGB8888, 16, 16);
    const double weights[5] = {1, 0, 0, 0, 0};
    TextureCache cache;
    // Pays for exactly three textures, so a fourth key can only be served by taking one away from
    // another key.
    tcache_create(&cache, &port, 3 * 16384, weights);
    TextureCacheClient client;
    tcache_create_client(&client, &cache, 4);
    const int32_t k1 = 1, k2 = 2, k3 = 3, k4 = 4;
    EXPECT_EQ(tcache_lookup(&client, &k1), nullptr);
    DeviceTexture *t1 = tcache_insert(&client, &k1, 0);
    DeviceTexture *t2 = tcache_insert(&client, &k2, 0);
    DeviceTexture *t3 = tcache_insert(&client, &k3, 0);
    ASSERT_NE(t1, nullptr);
    EXPECT_NE(t1, t2);
    EXPECT_EQ(tcache_lookup(&client, &k1), t1);
    EXPECT_EQ(tcache_lookup(&client, &k1), t1);   // twice in a frame: the same, in use once
    EXPECT_EQ(tcache_insert(&client, &k4, 0), nullptr);   // all three in use this frame
    EXPECT_EQ(tcache_insert(&client, &k4, 1), nullptr);   // a class without textures
    // Ends the use of the textures but keeps their keys: k2 is still found below, and a texture
    // changes hands only when an insert needs it.
    tcache_release_all(&client);
    // The slots used earlier in the frame are the more recent: k3, used
    // last, is the oldest and goes first.
    EXPECT_EQ(tcache_insert(&client, &k4, 0), t3);
    EXPECT_EQ(tcache_lookup(&client, &k3), nullptr);
    EXPECT_EQ(tcache_lookup(&client, &k4), t3);
    EXPECT_EQ(tcache_lookup(&client, &k2), t2);
    tcache_release_all(&client);
    // Releasing ends the use within a frame but not the client's claims, and destroying a cache
    // with claimed textures is a fatal stop. The client must be freed first, which brings each
    // entry's claimed count to 0.
    const std::string claimed = unwrapped(fatal_text_of([&] { tcache_destroy(&cache); }));
    EXPECT_NE(claimed.find("Source line:\t91"), std::string::npos) << claimed;
    tcache_free_client(&client);
    for (const CachedTexture &e : cache.entries) EXPECT_EQ(e.claimed, 0);
    tcache_destroy(&cache);
}

TEST(TextureCacheHash, RotatesAndXorsEachByteIntoOneOf739Buckets) {
    const uint8_t key[3] = {0x80, 0x01, 0xFF};
    uint32_t h = 0;
    // Rotates left by one bit, then xors the byte in. The key gives 0x80, then 0x101, then 0x202 ^
    // 0xFF = 0x2FD, which is 765 and so lands in bucket 765 - 739 = 26.
    for (uint8_t b : key) h = ((h << 1) | (h >> 31)) ^ b;
    EXPECT_EQ(tcache_hash(key, 3), static_cast<int32_t>(h % 739));
    EXPECT_EQ(h, ((0x80u << 1 ^ 1) << 1) ^ 0xFF);
    const uint8_t big[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The bucket is returned as a signed number, so the lower bound is tested as well as the
    // upper.
    EXPECT_GE(tcache_hash(big, 12), 0);
    EXPECT_LT(tcache_hash(big, 12), 739);
}

TEST_F(True3D, APaletteLoadKeepsSlotZeroWhiteAndOnlyPalettisedTexturesGetPixels) {
    open_port(HOST_PIXEL_XRGB8888, 16, 16);
    DeviceTexture t{}, direct{};
    ASSERT_EQ(tex3d_create(&t, &port, 128, TEXFMT_PAL8), 0);
    ASSERT_EQ(tex3d_create(&direct, &port, 128, TEXFMT_ARGB4444), 0);
    // Creation alone already makes slot 0 white, before a palette is loaded; slot 1 starts at 0.
    EXPECT_EQ(t.palette[0], 0xFFFFFFu);
    EXPECT_EQ(t.palette[1], 0u);
    uint32_t entries[256];
    for (int i = 0; i < 256; ++i) entries[i] = static_cast<uint32_t>(i) * 0x010101u;
    tex3d_set_palette(&t, entries, 0, 256);
    EXPECT_EQ(t.palette[0], 0xFFFFFFu);   // black asked for, white kept
    EXPECT_EQ(t.palette[9], 0x090909u);
    const uint32_t red = 0xFF0000;
    // The last two arguments are the first slot and the number of entries, so this load changes
    // slot 1 alone.
    tex3d_set_palette(&t, &red, 1, 1);
    EXPECT_EQ(t.palette[0], 0xFFFFFFu);
    EXPECT_EQ(t.palette[1], 0xFF0000u);
    tex3d_set_palette(&direct, entries, 0, 256);   // a copy only
    EXPECT_EQ(direct.palette[200], 0xC8C8C8u);
    EXPECT_EQ(direct.system_memory, 1);
    tex3d_free(&t);
    tex3d_free(&direct);
}

TEST_F(True3D, TheMemoryKindOfThePortDecidesWhereTexturesLive) {
    // Expected results for each kind of memory. The last column is the created texture's
    // system_memory field. It is 1 for the video kind too, yet the view below stops for that kind,
    // so the field does not tell whether a view can be opened.
    struct Case { uint32_t kind; int32_t video, local, system; };
    const Case cases[] = {
        {PDRA_TEXTURE_SYSTEM_MEMORY, 0, 0, 1},
        {PDRA_TEXTURE_VIDEO_MEMORY, 1, 1, 1},
        {PDRA_TEXTURE_AGP_MEMORY, 1, 0, 0},
    };
    for (const Case &c : cases) {
        // The kind has to be set before the port is opened, and close_all at the end of each pass
        // makes way for the next kind.
        pdra_set_test_texture_memory(c.kind);
        open_port(HOST_PIXEL_RGB555, 16, 16);
        int32_t video = -1, local = -1;
        tex3d_query_memory(&port, &video, &local);
        EXPECT_EQ(video, c.video) << c.kind;
        EXPECT_EQ(local, c.local) << c.kind;
        DeviceTexture t{};
        ASSERT_EQ(tex3d_create(&t, &port, 128, TEXFMT_PAL8), 0);
        EXPECT_EQ(t.system_memory, c.system) << c.kind;
        tex3d_free(&t);
        if (c.kind != PDRA_TEXTURE_SYSTEM_MEMORY) {
            // The 3D view insists on system memory.
            TextureCache cache;
            const double weights[5] = {1, 0, 0, 0, 0};
            tcache_create(&cache, &port, 16384, weights);
            const Rect r{0, 0, 16, 16};
            const std::string text = unwrapped(fatal_text_of([&] { spri3d_open_view(view, &port, &r, &cache); }));
            EXPECT_NE(text.find("Source line:\t36"), std::string::npos) << text;
            // The view goes before the cache it was given.
            spri3d_close_view(view);
            tcache_destroy(&cache);
        }
        close_all();
    }
    // The query goes by this field of the port, and a value outside the three kinds is a fatal
    // stop rather than a default.
    port.texture_memory = 0x1234;
    int32_t video = 0, local = 0;
    const std::string other = unwrapped(fatal_text_of([&] { tex3d_query_memory(&port, &video, &local); }));
    EXPECT_NE(other.find("Source line:\t81"), std::string::npos) << other;
}

TEST_F(True3D, ALostTextureIsRestoredWhenLocked) {
    open_port(HOST_PIXEL_XRGB8888, 16, 16);
    DeviceTexture t{};
    ASSERT_EQ(tex3d_create(&t, &port, 128, TEXFMT_PAL8), 0);
    host_d3d_lose_texture(port.device3d->renderer, t.handle);
    uint8_t *texels = nullptr;
    int32_t pitch = 0, format = -1;
    tex3d_lock(&t, &texels, &pitch, &format);
    EXPECT_NE(texels, nullptr);
    // A palettised texel is one byte, so a row of 128 texels has a pitch of 128.
    EXPECT_EQ(pitch, 128);
    EXPECT_EQ(format, TEXFMT_PAL8);
    // Loses the texture a second time, now while it is locked. Unlocking has to leave it restored
    // as well.
    host_d3d_lose_texture(port.device3d->renderer, t.handle);
    tex3d_unlock(&t);
    EXPECT_EQ(host_d3d_texture_is_lost(port.device3d->renderer, t.handle), 0);
    tex3d_free(&t);
}

} // namespace
