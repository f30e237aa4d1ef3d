#pragma once
// Panoramas in star files for the renderer's tests: the pattern panorama,
// whose palette colours name the node and the 16 x 16-texel block of each
// texel, and the renderer started with a tile cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "host/bytes.h"
#include "panorama/sphr.h"
#include "platform/glut.h"
#include "sphr_writer.h"
#include "storage_cache.h"

// The pattern colour of node k's block (b = 16 x block row + block column).
inline uint32_t pano_pattern_color(int node, int block) {
    return static_cast<uint32_t>(node + 1) << 8 | static_cast<uint32_t>(block);
}

// Tiles whose texel (x, y) holds the colour of its node and block, and
// depth 1000 x (node + 1) + block row.
inline SphrTile pano_pattern_tile(const std::vector<SphrTileNode> &nodes, const SphrTileNode &node) {
    int k = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].level == node.level && nodes[i].column == node.column && nodes[i].row == node.row)
            k = static_cast<int>(i);
    SphrTile t;
    t.colors.resize(256 * 256);
    t.depths.resize(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            t.colors[static_cast<size_t>(y) * 256 + x] = pano_pattern_color(k, (y / 16) * 16 + x / 16);
            t.depths[static_cast<size_t>(y) * 256 + x] = 1000 * (k + 1) + y / 16;
        }
    return t;
}

class PanoTest : public CacheTest {
  protected:
    VirtualFile *file = nullptr;
    std::vector<SphrTileNode> nodes;
    int32_t panorama_id = 3;
    int32_t tile_count = 0;
    ColorTransformNode view_node = -1;

    void SetUp() override {
        CacheTest::SetUp();
        sphr_startup();
        view_node = glut_new_node(-1, &GLUT_IDENTITY);
    }
    void TearDown() override {
        if (sphr_slot_count()) sphr_free_tile_cache();
        if (view_node >= 0) glut_free_node(view_node);
        sphr_shutdown();
        CacheTest::TearDown();
    }

    // Writes a star file holding resources at their ids (an empty one is
    // left out) and opens it.
    VirtualFile *write_star(const std::string &name, const std::vector<std::pair<int32_t, std::vector<uint8_t>>> &records,
                            int32_t capacity) {
        EXPECT_EQ(star_create(path(name), capacity, fourcc("SET "), 0), 0);
        StarFile s{};
        EXPECT_EQ(star_open(path(name), &s), 0);
        auto sorted = records;
        std::sort(sorted.begin(), sorted.end(), [](auto &a, auto &b) { return a.first < b.first; });
        std::vector<int32_t> empty;
        for (auto &r : sorted) {
            EXPECT_EQ(sphr_put_record(&s, r.first, r.second.data(), static_cast<int32_t>(r.second.size()), &empty), 0);
            if (r.second.empty()) empty.push_back(r.first);
        }
        for (int32_t n : empty) EXPECT_EQ(star_delete_record(&s, n), 0);
        EXPECT_EQ(star_close(&s), 0);
        return open(name);
    }

    // The pattern panorama of that many levels at panorama_id (coded once
    // per program run).
    VirtualFile *pattern_file(const std::string &name, int levels) {
        static std::map<std::pair<int, int32_t>, SphrResources> made;
        nodes = sphr_tile_nodes(levels);
        auto key = std::make_pair(levels, panorama_id);
        if (!made.count(key)) {
            SphrResources res;
            std::string why;
            EXPECT_TRUE(sphr_assemble(
                levels, panorama_id, [&](const SphrTileNode &n) { return pano_pattern_tile(nodes, n); }, &res, &why))
                << why;
            made[key] = std::move(res);
        }
        return store(name, made[key]);
    }

    VirtualFile *store(const std::string &name, const SphrResources &res) {
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> records{{panorama_id, res.panorama}};
        for (size_t i = 0; i < res.tiles.size(); ++i)
            records.push_back({panorama_id + 1 + static_cast<int32_t>(i), res.tiles[i]});
        tile_count = static_cast<int32_t>(res.tiles.size());
        return write_star(name, records, panorama_id + 1 + tile_count);
    }

    MemHandle get_panorama(VirtualFile *f) {
        MemHandle h = nullptr;
        EXPECT_EQ(virt_get_resource(f, panorama_id, &h, sphr_check_resource), 0);
        return h;
    }

    // Every tile of the file into the resource cache.
    void warm(VirtualFile *f) { ASSERT_EQ(sphr_preload(f, panorama_id), 0); }

    void open_view(PanoramaView *v, VirtualFile *f, Rect r, Point centre) {
        MemHandle h = get_panorama(f);
        sphr_open_view(v, f, h, &r, centre, view_node, 0, 200000);
        EXPECT_EQ(virt_release_resource(f, panorama_id), 0);
    }
};

// A camera as the stage view gives it: angles in degrees here.
inline PanoramaCamera pano_camera(double heading, double pitch, double fov, int32_t limit, int32_t quality) {
    return PanoramaCamera{heading * M_PI / 180, pitch * M_PI / 180, fov * M_PI / 180, 1.0, limit, quality};
}
