// The 'SPHR' writer: tile tree, tile pictures, palettes and the resource.
#include "sphr_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/star.h"
#include "step_writer.h"

namespace {

// Builds the panorama resource and its tile records in memory, then places them in a star.
// sphr_from_picture resamples the picture into a colour and a depth grid per level and passes
// sphr_assemble a callback that cuts one 256 x 256 tile for a node. sphr_assemble_nodes writes
// each node's angles, record numbers and children into the panorama and encodes its two pictures.
// sphr_write_star must get the same id as the assembly, because the panorama already holds the
// record numbers.
constexpr int kSide = 256;

void store_f64(uint8_t *p, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    le_store_u32(p, static_cast<uint32_t>(bits));
    le_store_u32(p + 4, static_cast<uint32_t>(bits >> 32));
}

// Appends the node and then its subtrees, depth first, so a parent has a lower index than its
// children, as sphr_assemble_nodes requires. Level 1 is 2 x 1 tiles and each further level doubles
// both counts: levels = 2 gives 1 + 2 + 8 = 11 nodes.
int add_node(int levels, int level, int column, int row, int parent, std::vector<SphrTileNode> *out) {
    const int index = static_cast<int>(out->size());
    out->push_back(SphrTileNode{level, column, row, parent, {-1, -1, -1, -1}});
    if (level >= levels) return index;
    for (int q = 0; q < 4; ++q) {
        // The root's lower quadrants lie below the sphere's texels.
        if (level == 0 && q >= 2) continue;
        // Bit 0 of q selects the right half and bit 1 the lower: quadrant 3 of column 1, row 0 is
        // column 3, row 1.
        const int c = level == 0 ? q : 2 * column + (q & 1);
        const int r = level == 0 ? 0 : 2 * row + (q >> 1);
        // The recursion may reallocate the vector, so the parent is looked up again by index
        // afterwards, not held by reference.
        const int child = add_node(levels, level + 1, c, r, index, out);
        (*out)[static_cast<size_t>(index)].children[q] = child;
    }
    return index;
}

// Distinct colours that will share one palette entry.
struct Box {
    std::vector<std::pair<uint32_t, uint32_t>> colors;   // colour, count
};

int channel(uint32_t c, int k) { return static_cast<int>(c >> (16 - 8 * k) & 0xFF); }

// The channel of the widest range and that range.
std::pair<int, int> widest(const Box &b) {
    int best = 0, range = -1;
    for (int k = 0; k < 3; ++k) {
        int lo = 255, hi = 0;
        for (auto &c : b.colors) {
            lo = std::min(lo, channel(c.first, k));
            hi = std::max(hi, channel(c.first, k));
        }
        if (hi - lo > range) {
            range = hi - lo;
            best = k;
        }
    }
    return {best, range};
}

// Encodes a tile's two pictures. Colours may be approximated, but depths are kept exactly: their
// sorted distinct values become the palette, and more than 256 of them is a failure. Depths 5, 9,
// 5 give the table 5, 9 and the indexes 0, 1, 0.
bool tile_bytes(const SphrTile &t, std::vector<uint8_t> *color, std::vector<uint8_t> *depth, std::string *why) {
    if (t.colors.size() != kSide * kSide || t.depths.size() != kSide * kSide)
        return *why = "a tile is not 256 x 256", false;
    StepImage c;
    c.width = c.height = kSide;
    sphr_reduce_colors(t.colors, c.palette, &c.pixels);
    StepImage d;
    d.width = d.height = kSide;
    std::vector<int32_t> values(t.depths);
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    if (values.size() > 256) return *why = "a tile holds more than 256 depths", false;
    for (size_t i = 0; i < values.size(); ++i) d.palette[i] = static_cast<uint32_t>(values[i]);
    // Unused entries stay above the last depth, so the table keeps rising.
    for (size_t i = values.size(); i < 256; ++i) d.palette[i] = 0x7FFFFFFF;
    d.pixels.resize(kSide * kSide);
    for (size_t i = 0; i < t.depths.size(); ++i)
        d.pixels[i] = static_cast<uint8_t>(std::lower_bound(values.begin(), values.end(), t.depths[i]) - values.begin());
    std::string error;
    if (!step_encode(c, nullptr, StepCoding::delta, nullptr, color, &error) ||
        !step_encode(d, nullptr, StepCoding::delta, nullptr, depth, &error))
        return *why = error, false;
    return true;
}

// Averages a 2 x 2 block per channel, halves rounded up: 10, 10, 11, 11 sum to 42, and 44 / 4 =
// 11. p is the block's top-left texel, stride the width of its grid.
uint32_t average(const uint32_t *p, size_t stride) {
    const uint32_t q[4] = {p[0], p[1], p[stride], p[stride + 1]};
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        int sum = 0;
        for (uint32_t c : q) sum += channel(c, k);
        out |= static_cast<uint32_t>((sum + 2) / 4) << (16 - 8 * k);
    }
    return out;
}

} // namespace

std::vector<SphrTileNode> sphr_tile_nodes(int levels) {
    std::vector<SphrTileNode> nodes;
    add_node(levels, 0, 0, 0, -1, &nodes);
    return nodes;
}

// Up to 256 distinct colours are kept exactly, in ascending order, with unused entries 0. Beyond
// that a median cut splits the box of widest channel range until there are 256, and each box's
// weighted mean becomes an entry. The top byte of a colour is ignored.
void sphr_reduce_colors(const std::vector<uint32_t> &colors, uint32_t palette[256], std::vector<uint8_t> *indexes) {
    std::map<uint32_t, uint32_t> counts;
    for (uint32_t c : colors) ++counts[c & 0xFFFFFF];
    std::fill(palette, palette + 256, 0u);
    std::map<uint32_t, uint8_t> index_of;
    if (counts.size() <= 256) {
        int i = 0;
        for (auto &c : counts) {
            palette[i] = c.first;
            index_of[c.first] = static_cast<uint8_t>(i++);
        }
    } else {
        std::vector<Box> boxes(1);
        for (auto &c : counts) boxes[0].colors.push_back(c);
        while (boxes.size() < 256) {
            size_t pick = boxes.size();
            int range = 0;
            for (size_t i = 0; i < boxes.size(); ++i) {
                if (boxes[i].colors.size() < 2) continue;
                const int r = widest(boxes[i]).second;
                if (pick == boxes.size() || r > range) {
                    pick = i;
                    range = r;
                }
            }
            if (pick == boxes.size()) break;
            Box &b = boxes[pick];
            const int k = widest(b).first;
            std::stable_sort(b.colors.begin(), b.colors.end(), [k](auto &x, auto &y) {
                return channel(x.first, k) != channel(y.first, k) ? channel(x.first, k) < channel(y.first, k)
                                                                  : x.first < y.first;
            });
            // Cuts where the running pixel count reaches half. The loop stops before the last
            // colour, so both parts keep at least one: counts 5, 2, 1 are cut after the first,
            // counts 1, 1, 6 after the second.
            uint64_t total = 0, half = 0;
            for (auto &c : b.colors) total += c.second;
            size_t cut = 1;
            for (size_t i = 0; i + 1 < b.colors.size(); ++i) {
                half += b.colors[i].second;
                cut = i + 1;
                if (2 * half >= total) break;
            }
            Box upper;
            upper.colors.assign(b.colors.begin() + static_cast<ptrdiff_t>(cut), b.colors.end());
            b.colors.resize(cut);
            // This may move the boxes in memory, so b must not be used after it.
            boxes.push_back(std::move(upper));
        }
        for (size_t i = 0; i < boxes.size(); ++i) {
            uint64_t sum[3] = {}, n = 0;
            for (auto &c : boxes[i].colors) {
                for (int k = 0; k < 3; ++k) sum[k] += static_cast<uint64_t>(channel(c.first, k)) * c.second;
                n += c.second;
            }
            uint32_t p = 0;
            // Rounds to nearest: value 10 three times and 20 once give (50 + 2) / 4 = 13.
            for (int k = 0; k < 3; ++k) p |= static_cast<uint32_t>((sum[k] + n / 2) / n) << (16 - 8 * k);
            palette[i] = p;
            for (auto &c : boxes[i].colors) index_of[c.first] = static_cast<uint8_t>(i);
        }
    }
    indexes->resize(colors.size());
    // Needs the same mask as the counting above, or a colour would miss the map and silently get
    // index 0.
    for (size_t i = 0; i < colors.size(); ++i) (*indexes)[i] = index_of[colors[i] & 0xFFFFFF];
}

bool sphr_assemble(int levels, int32_t first_id, const std::function<SphrTile(const SphrTileNode &)> &tile_of,
                   SphrResources *out, std::string *why) {
    if (levels < 0 || levels > 7) return *why = "the levels must be 0 to 7", false;
    return sphr_assemble_nodes(sphr_tile_nodes(levels), first_id, tile_of, out, why);
}

// Fills the panorama with a 40-byte header and 56 bytes per node, 208 bytes for 3 nodes, and tiles
// with colour then depth for each node. A parent must come before its children and list them. On
// failure out holds only a partial result.
bool sphr_assemble_nodes(const std::vector<SphrTileNode> &nodes, int32_t first_id,
                         const std::function<SphrTile(const SphrTileNode &)> &tile_of, SphrResources *out,
                         std::string *why) {
    const int32_t n = static_cast<int32_t>(nodes.size());
    out->panorama.assign(40 + 56 * static_cast<size_t>(n), 0);
    uint8_t *d = out->panorama.data();
    le_store_i32(d, 0x50000);
    le_store_u32(d + 4, 0x53504852);
    le_store_i32(d + 24, 1);
    le_store_i32(d + 32, 0);
    le_store_i32(d + 36, n);
    std::vector<double> lon(static_cast<size_t>(n)), pol(static_cast<size_t>(n)), half(static_cast<size_t>(n));
    out->tiles.clear();
    for (int32_t k = 0; k < n; ++k) {
        const SphrTileNode &node = nodes[static_cast<size_t>(k)];
        const size_t i = static_cast<size_t>(k);
        if (node.parent < 0) {
            // The root's square spans 0 to 2 pi on both axes. Its quadrant 1 then gets lon 3 pi /
            // 2, pol pi / 2 and half pi / 2.
            lon[i] = M_PI;
            pol[i] = M_PI;
            half[i] = M_PI;
        } else {
            const size_t p = static_cast<size_t>(node.parent);
            int q = 0;
            for (int j = 0; j < 4; ++j)
                if (nodes[p].children[j] == k) q = j;
            half[i] = half[p] / 2;
            lon[i] = lon[p] + (q & 1 ? half[i] : -half[i]);
            pol[i] = pol[p] + (q & 2 ? half[i] : -half[i]);
        }
        uint8_t *r = d + 40 + 56 * i;
        store_f64(r + 8, lon[i]);
        store_f64(r + 16, pol[i]);
        store_f64(r + 24, half[i]);
        // These numbers must match where sphr_write_star puts the tiles: with first_id 10, node 1
        // names records 13 and 14, which are tiles[2] and tiles[3].
        le_store_i32(r + 32, first_id + 1 + 2 * k);
        le_store_i32(r + 36, first_id + 2 + 2 * k);
        for (int j = 0; j < 4; ++j) le_store_i32(r + 40 + 4 * j, node.children[j]);
        std::vector<uint8_t> color, depth;
        if (!tile_bytes(tile_of(node), &color, &depth, why)) return false;
        out->tiles.push_back(std::move(color));
        out->tiles.push_back(std::move(depth));
    }
    return true;
}

// Picks the deepest level, at most 7, whose 2^(d + 8) columns fit in the width: 2048 gives 3, and
// so does 3000. Anything below 512 gives 0.
int sphr_levels_for_width(int width) {
    int d = 0;
    while (d < 7 && (1 << (d + 9)) <= width) ++d;
    return d;
}

bool sphr_from_picture(const SphrPicture &picture, int levels, bool nearest, int32_t first_id, SphrResources *out,
                       std::string *why) {
    if (picture.width < 2 || picture.height * 2 != picture.width)
        return *why = "the picture is not twice as wide as it is high", false;
    if (picture.colors.size() != static_cast<size_t>(picture.width) * picture.height ||
        (!picture.depths.empty() && picture.depths.size() != picture.colors.size()))
        return *why = "the picture's pixels do not match its size", false;
    if (levels < 0 || levels > 7) return *why = "the levels must be 0 to 7", false;
    // Level pyramids, finest first: colours and depths at 2^(l+8) x 2^(l+7).
    std::vector<std::vector<uint32_t>> colors(static_cast<size_t>(levels) + 1);
    std::vector<std::vector<int32_t>> depths(static_cast<size_t>(levels) + 1);
    // levels = 7 makes a 32768 x 16384 grid, so the finest colours and depths take 2 GiB each.
    const int fw = 1 << (levels + 8), fh = fw / 2;
    auto &fc = colors[static_cast<size_t>(levels)];
    auto &fd = depths[static_cast<size_t>(levels)];
    fc.resize(static_cast<size_t>(fw) * fh);
    fd.resize(fc.size());
    for (int y = 0; y < fh; ++y) {
        // Takes the source row at the scaled position, rounded down, without blending; the product
        // is 64-bit so that it cannot overflow. Columns work alike: column 511 of 512 reads column
        // 998 of a picture 1000 wide.
        const int sy = static_cast<int>(static_cast<int64_t>(y) * picture.height / fh);
        for (int x = 0; x < fw; ++x) {
            const int sx = static_cast<int>(static_cast<int64_t>(x) * picture.width / fw);
            const size_t s = static_cast<size_t>(sy) * picture.width + sx, t = static_cast<size_t>(y) * fw + x;
            fc[t] = picture.colors[s] & 0xFFFFFF;
            fd[t] = picture.depths.empty() ? picture.constant_depth : picture.depths[s];
        }
    }
    // Each level is made from the next finer one, so the loop must run downwards.
    for (int l = levels - 1; l >= 0; --l) {
        const int w = 1 << (l + 8), h = w / 2;
        const auto &fine_c = colors[static_cast<size_t>(l) + 1];
        const auto &fine_d = depths[static_cast<size_t>(l) + 1];
        auto &c = colors[static_cast<size_t>(l)];
        auto &dd = depths[static_cast<size_t>(l)];
        c.resize(static_cast<size_t>(w) * h);
        dd.resize(c.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t s = static_cast<size_t>(2 * y) * (2 * w) + 2 * x, t = static_cast<size_t>(y) * w + x;
                c[t] = nearest ? fine_c[s] : average(&fine_c[s], static_cast<size_t>(2 * w));
                // Depths are picked, not averaged, whatever nearest says: a blend could make
                // distances found nowhere in the picture and add to the 256 a tile may hold.
                dd[t] = fine_d[s];
            }
    }
    auto tile_of = [&](const SphrTileNode &node) {
        SphrTile t;
        t.colors.assign(kSide * kSide, 0);
        // Only the root tile keeps this filling, in rows 128 to 255, as its grid is 128 high. With
        // a depth map the filling counts towards the root's 256 distinct depths.
        t.depths.assign(kSide * kSide, picture.depths.empty() ? picture.constant_depth : 0x7FFFFFFF);
        const int w = 1 << (node.level + 8), h = w / 2;
        const auto &c = colors[static_cast<size_t>(node.level)];
        const auto &dd = depths[static_cast<size_t>(node.level)];
        for (int y = 0; y < kSide; ++y) {
            const int gy = node.row * kSide + y;
            if (gy >= h) break;
            for (int x = 0; x < kSide; ++x) {
                const int gx = node.column * kSide + x;
                const size_t s = static_cast<size_t>(gy) * w + gx, t2 = static_cast<size_t>(y) * kSide + x;
                t.colors[t2] = c[s];
                t.depths[t2] = dd[s];
            }
        }
        return t;
    };
    return sphr_assemble(levels, first_id, tile_of, out, why);
}

// Overwrites an existing record, or appends empty ones until number comes next and notes them in
// placeholders for the caller to delete. With a count of 0 and number 3, records 0 to 2 become
// placeholders. The loop relies on each add raising header.count.
ResultCode sphr_put_record(StarFile *star, int32_t number, const void *data, int32_t length,
                           std::vector<int32_t> *placeholders) {
    if (number < star->header.count) return star_write_record_bytes(star, number, data, length);
    while (star->header.count < number) {
        int32_t n = -1;
        if (ResultCode r = star_add_record_bytes(star, &n, nullptr, 0)) return r;
        placeholders->push_back(n);
    }
    int32_t n = -1;
    if (ResultCode r = star_add_record_bytes(star, &n, data, length)) return r;
    return n == number ? 0 : ERR_LOGIC;
}

ResultCode sphr_write_star(StarFile *star, int32_t id, const SphrResources &resources) {
    std::vector<int32_t> placeholders;
    if (ResultCode r = sphr_put_record(star, id, resources.panorama.data(),
                                       static_cast<int32_t>(resources.panorama.size()), &placeholders))
        return r;
    for (size_t i = 0; i < resources.tiles.size(); ++i)
        if (ResultCode r = sphr_put_record(star, id + 1 + static_cast<int32_t>(i), resources.tiles[i].data(),
                                           static_cast<int32_t>(resources.tiles[i].size()), &placeholders))
            return r;
    // Deletion waits until every record is in place, so that it cannot disturb the count and
    // numbering the appends rely on. An earlier failure returns with the placeholders still in the
    // star.
    for (int32_t p : placeholders)
        if (ResultCode r = star_delete_record(star, p)) return r;
    return 0;
}
