// The depth mask: loading, z-buffer fills, depth ranges and point queries.
// The rows have passed the picture check; the walks still stay inside the
// bytes loaded.
#include <algorithm>
#include <climits>
#include <cstring>

#include "host/bytes.h"
#include "platform/err.h"
#include "view/high.h"
#include "view/sprite_scaler.h"

namespace {

// Keeps the depth of a picture as run-length rows in one memory handle and turns each run's level
// into a depth. Loading copies the rows and sets the level count with either a scale or a table;
// the z-buffer fill, the range scan and the point query then walk those rows through row_pairs and
// level_depth. All share g_mask. A fill with depth needs the rows locked beforehand, while the two
// queries lock them for the call if no frame lock is held.
struct DepthMask {
    int32_t levels[256];
    int32_t scale;
    int16_t level_count;
    int32_t capacity;     // 0 after a reset: the point query answers 0
    MemHandle rows;
    uint8_t *locked;
    int32_t stored;       // bytes of row data loaded last
    int32_t height, width;
    bool from_table;      // level depths from the table (else level x scale)
};
DepthMask g_mask;

int32_t level_depth(int32_t level) {
    // Levels past the last take the last one's depth, and with no levels the index ends at 0. With
    // 5 levels and a scale of 300, level 9 becomes 4 and gives 1200.
    const int32_t count = std::max<int32_t>(g_mask.level_count, 0);
    level = std::min(level, count - 1);
    if (level < 0) level = 0;
    if (g_mask.from_table) return g_mask.levels[level];
    const int64_t d = static_cast<int64_t>(level) * g_mask.scale;
    return static_cast<int32_t>(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX));
}

// The pairs of row r: their address and count, or none when the row lies
// outside the bytes loaded.
const uint8_t *row_pairs(const uint8_t *data, int32_t r, int32_t *pairs) {
    *pairs = 0;
    // The data opens with a 16-bit offset per row, so row r needs its two bytes at 2r loaded.
    // Callers pass r from 0 up.
    if (2 * (r + 1) > g_mask.stored) return nullptr;
    const int32_t offset = le_load_u16(data + 2 * r);
    if (offset >= g_mask.stored) return nullptr;
    const int32_t n = data[offset];
    // A row is a count byte and then n pairs of length and level. With 100 bytes stored, an offset
    // of 90 and n = 5, the row would end at 101, so it yields no pairs.
    if (offset + 1 + 2 * n > g_mask.stored) return nullptr;
    *pairs = n;
    return data + offset + 1;
}

// Reads the rows: locked during a frame's fills, else for the call.
struct Rows {
    const uint8_t *data;
    bool own;
    // Unlocks just what it locked itself, so a query made during a frame leaves the frame's lock
    // in place.
    Rows() : own(!g_mask.locked) {
        data = g_mask.locked ? g_mask.locked : static_cast<const uint8_t *>(mem_lock_handle(g_mask.rows));
    }
    ~Rows() {
        if (own) mem_unlock_handle(g_mask.rows);
    }
};

} // namespace

void high_init(void) {
    std::memset(g_mask.levels, 0, sizeof g_mask.levels);
    g_mask.scale = 0;
    g_mask.level_count = 0;
    g_mask.capacity = 0;
    g_mask.locked = nullptr;
    g_mask.stored = 0;
    g_mask.height = g_mask.width = 0;
    g_mask.from_table = false;
    if (!g_mask.rows) g_mask.rows = mem_new_handle(0);
}

void high_shutdown(void) {
    sprite_free_code_buffer();
    if (g_mask.rows) {
        if (g_mask.locked) mem_unlock_handle(g_mask.rows);
        mem_dispose_handle(g_mask.rows);
    }
    g_mask.rows = nullptr;
    g_mask.locked = nullptr;
}

void high_reset_depth_mask(void) { g_mask.capacity = 0; }

void high_load_depth_mask(const void *block, int32_t count, int32_t scale, int16_t scaled_levels, int16_t table_levels,
                          int32_t height, int32_t width) {
    if (!g_mask.rows) high_init();
    const uint8_t *p = static_cast<const uint8_t *>(block);
    g_mask.level_count = scaled_levels;
    g_mask.scale = scale;
    g_mask.from_table = false;
    g_mask.height = std::max(height, 0);
    g_mask.width = std::max(width, 0);
    if (count <= 0 || !block) {   // no depth at all
        g_mask.level_count = 0;
        g_mask.capacity = 0;
        g_mask.stored = 0;
        return;
    }
    if (table_levels != 0) {
        // The table sits in front of the rows, 4 bytes a level: 16 levels take 64 bytes off both
        // the address and the count.
        const int32_t l = std::clamp<int32_t>(table_levels, 0, 256);
        g_mask.scale = 0;
        g_mask.level_count = static_cast<int16_t>(l);
        g_mask.from_table = true;
        if (4 * l > count) {   // too short for its own table: no depth
            g_mask.level_count = 0;
            g_mask.stored = 0;
            return;
        }
        for (int32_t i = 0; i < l; ++i) g_mask.levels[i] = le_load_i32(p + 4 * i);
        p += 4 * l;
        count -= 4 * l;
    }
    // The handle is resized just when the rows outgrow it, so a mask that fits can be loaded while
    // a frame holds the lock.
    if (count > g_mask.capacity) {
        if (g_mask.locked) ERR_FATAL(ERR_LOGIC, 0);   // the rows would move under a frame's fills
        g_mask.capacity = count;
        mem_resize_handle(g_mask.rows, count);
    }
    Rows rows;
    std::memcpy(const_cast<uint8_t *>(rows.data), p, static_cast<size_t>(count));
    g_mask.stored = count;
}

void high_lock_depth_mask(void) {
    if (g_mask.locked || !g_mask.rows) ERR_FATAL(ERR_LOGIC, 0);
    g_mask.locked = static_cast<uint8_t *>(mem_lock_handle(g_mask.rows));
}

void high_unlock_depth_mask(void) {
    if (!g_mask.locked) ERR_FATAL(ERR_LOGIC, 0);
    mem_unlock_handle(g_mask.rows);
    g_mask.locked = nullptr;
}

void high_fill_zbuffer(uint16_t *buffer, int32_t pitch, const Rect *r, int32_t near_depth, int32_t far_depth) {
    const int32_t left = r->left, right = r->right;
    if (r->bottom <= r->top || right <= left) return;
    if (g_mask.level_count <= 0) {
        for (int32_t y = r->top; y < r->bottom; ++y) std::fill(buffer + y * pitch + left, buffer + y * pitch + right, 0xFFFF);
        return;
    }
    if (!g_mask.locked) ERR_FATAL(ERR_LOGIC, 0);
    uint16_t z[256];
    // Every possible level byte gets an entry, so a run can index z directly. Depths map linearly:
    // with near 100 and far 300, a depth of 200 gives q = 0.5 and z = 32767.
    for (int32_t level = 0; level < 256; ++level) {
        const int32_t d = level_depth(level);
        if (far_depth == near_depth) {
            z[level] = d <= near_depth ? 0 : 0xFFFF;
            continue;
        }
        const double q = (static_cast<double>(d) - near_depth) / (static_cast<double>(far_depth) - near_depth);
        z[level] = q <= 0 ? 0 : q >= 1 ? 0xFFFF : static_cast<uint16_t>(q * 65535);
    }
    const uint8_t *data = g_mask.locked;
    // The picture's part of the Rect; left <= lo <= hi <= right holds even when the Rect lies
    // wholly outside the picture.
    const int32_t lo = std::min(std::max(left, 0), right);
    const int32_t hi = std::max(std::min(right, g_mask.width), lo);
    for (int32_t y = r->top; y < r->bottom; ++y) {
        uint16_t *out = buffer + static_cast<ptrdiff_t>(y) * pitch;
        std::fill(out + left, out + lo, 0xFFFF);   // left of the picture
        int32_t x = lo, pairs = 0;
        const uint8_t *run = y >= 0 && y < g_mask.height ? row_pairs(data, y, &pairs) : nullptr;
        for (int32_t i = 0, at = 0; i < pairs && at < hi; ++i, run += 2) {
            // The run starts at column at, and x is how far the row is filled. For a Rect from 2
            // to 12, a width of 10 and runs of 4 and 6, columns 2-3 and 4-9 get depths and the
            // last fill takes 10-11.
            const int32_t from = std::max(at, x), to = std::min(at + run[0], hi);
            if (to > from) {
                std::fill(out + from, out + to, z[run[1]]);
                x = to;
            }
            at += run[0];
        }
        std::fill(out + x, out + right, 0xFFFF);   // past the runs or the picture
    }
}

void high_depth_range(const Rect *r, int32_t *nearest, int32_t *farthest) {
    if (g_mask.level_count <= 0) {
        *nearest = INT32_MIN;
        *farthest = INT32_MAX;
        return;
    }
    *nearest = INT32_MAX;
    *farthest = INT32_MIN;
    Rows rows;
    const int32_t top = std::max<int32_t>(r->top, 0), bottom = std::min<int32_t>(r->bottom, g_mask.height);
    const int32_t right = std::min<int32_t>(r->right, g_mask.width);
    for (int32_t y = top; y < bottom; ++y) {
        int32_t pairs = 0;
        const uint8_t *run = row_pairs(rows.data, y, &pairs);
        int32_t x = 0;
        for (int32_t i = 0; i < pairs && x < right; ++i, run += 2) {
            x += run[0];
            // A run counts once its end passes the left edge. If no run is met, nearest stays
            // INT32_MAX and farthest INT32_MIN.
            if (x > r->left) {
                const int32_t d = level_depth(run[1]);
                *nearest = std::min(*nearest, d);
                *farthest = std::max(*farthest, d);
                if (x >= r->right) break;
            }
        }
    }
}

int32_t high_depth_at(Point p) {
    if (g_mask.capacity == 0) return 0;
    if (p.v < 0 || p.h < 0 || p.v >= g_mask.height || p.h >= g_mask.width) ERR_FATAL(ERR_LOGIC, 0);
    Rows rows;
    int32_t pairs = 0;
    const uint8_t *run = row_pairs(rows.data, p.v, &pairs);
    int32_t h = p.h;
    for (int32_t i = 0; i < pairs; ++i, run += 2) {
        // With runs of 4 and 6, point 5 passes the first, leaves h = 1 and falls in the second.
        if (h < run[0]) {
            if (g_mask.level_count <= 0) return INT32_MAX;
            return level_depth(run[1]);
        }
        h -= run[0];
    }
    ERR_FATAL(ERR_LOGIC, 0);   // the point lies beyond the row's runs
}
