// Walk paths: the path of a star between its two names (as stored or
// reversed), the path to a star trimmed to start at the walker, and the
// path through a road's camera positions. Each is a new handle laid out as
// a 'DRIV' resource, owned by the caller (the walks). Lengths are reckoned
// in 64 bits and saturate at the int32 range.
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "platform/err.h"
#include "runt_areas.h"
#include "world/scen.h"
#include "world/scen_internal.h"

namespace {

// The same layout as the DRIV_ offsets in scen_parse.cpp. Paths written here are read back through
// scen_parse_path_point and its companions, so the two sets must change together. Three points
// take 52 + 16 * 3 = 100 bytes.
enum : int32_t { PATH_TOTAL = 24, PATH_COUNT = 32, PATH_POINTS = 52, PATH_POINT = 16 };

// A point while a path is being edited; length belongs to the segment that ends here, so the first
// point of a rebuilt path has 0.
struct Pt {
    int32_t x, y, z, length;
};

int32_t saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// The Euclidean length truncated, saturated.
int32_t distance(int64_t dx, int64_t dy, int64_t dz) {
    // Two int32 coordinates can differ by almost 2^32, and the squares of such differences no
    // longer fit in 64 bits once added, so the sum is taken in floating point. (3, 4, 0) gives 5
    // and (1, 1, 1) gives 1.
    const long double d = std::sqrt(static_cast<long double>(dx) * dx + static_cast<long double>(dy) * dy +
                                    static_cast<long double>(dz) * dz);
    // Compared before the cast, because converting a value too large for int32 is undefined.
    return d >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

// The points are copied out and the lock ends with this function, so callers can go on to resize
// the same handle in write_points.
std::vector<Pt> read_points(MemHandle h) {
    ScenLocked d(h);
    const int32_t n = scen_parse_path_count(d.p, d.size);
    std::vector<Pt> pts(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++) {
        ScenPathPoint p;
        scen_parse_path_point(d.p, d.size, i, &p);
        pts[static_cast<size_t>(i)] = Pt{p.x, p.y, p.z, p.length};
    }
    return pts;
}

int32_t total_of(const std::vector<Pt> &pts) {
    int64_t t = 0;
    for (const Pt &p : pts) t += p.length;
    return saturate(t);
}

// Writes the points (and total) into the handle, sized to fit.
void write_points(MemHandle h, const std::vector<Pt> &pts, int32_t total) {
    const int32_t n = static_cast<int32_t>(pts.size());
    // Resized before it is locked, so that the pointer belongs to the final size. The path may
    // grow from a bare 52 bytes or shrink after a trim.
    mem_resize_handle(h, PATH_POINTS + PATH_POINT * n);
    uint8_t *d = static_cast<uint8_t *>(mem_lock_handle(h));
    // Clears the fixed part only, since each point is written in full below. Bytes of the fixed
    // part not set here end up 0, even when the handle held a path before.
    std::memset(d, 0, PATH_POINTS);
    le_store_i32(d, RSRC_VERSION);
    le_store_u32(d + 4, fourcc("DRIV"));
    le_store_i32(d + PATH_TOTAL, total);
    le_store_i32(d + PATH_COUNT, n);
    for (int32_t i = 0; i < n; i++) {
        uint8_t *e = d + PATH_POINTS + PATH_POINT * i;
        const Pt &p = pts[static_cast<size_t>(i)];
        le_store_i32(e, p.x);
        le_store_i32(e + 4, p.y);
        le_store_i32(e + 8, p.z);
        le_store_i32(e + 12, p.length);
    }
    mem_unlock_handle(h);
}

void relength(std::vector<Pt> *pts) {
    for (size_t i = 0; i < pts->size(); i++) {
        Pt &p = (*pts)[i];
        if (i == 0) {
            p.length = 0;
            continue;
        }
        const Pt &q = (*pts)[i - 1];
        // Widened before subtracting, because the difference of two int32 values may not fit in 32
        // bits.
        p.length = distance(int64_t{p.x} - q.x, int64_t{p.y} - q.y, int64_t{p.z} - q.z);
    }
}

// A copy of the star path resource as a new handle.
MemHandle copy_path(ResourceId id) {
    // The caller gets a handle of its own, so reversing or trimming it leaves the set's resource
    // as it was. The resource is released once its points and stored total have been taken.
    MemHandle src = scen_get(id, rsrc_check_driv);
    std::vector<Pt> pts;
    int32_t total = 0;
    {
        ScenLocked d(src);
        total = scen_parse_path_total(d.p, d.size);
    }
    pts = read_points(src);
    scen_release(id);
    MemHandle out = mem_new_handle(PATH_POINTS);
    write_points(out, pts, total);
    return out;
}

// The matcher returns 1 for a path to be walked as stored, -1 for one to be reversed and 0 for no
// match. The first match in list order wins, and stars without a path are passed over. The outputs
// are set only on success.
template <typename Match>
bool find_star_path(Match match, ResourceId *path, bool *reversed) {
    ScenHeld *held = scen_held();
    if (!scen_is_open() || !held->stars) return false;
    ScenLocked d(held->stars);
    const int32_t n = scen_parse_star_count(d.p, d.size);
    for (int32_t i = 0; i < n; i++) {
        ScenStarInfo s;
        scen_parse_star(d.p, d.size, i, &s);
        if (!s.path) continue;
        int m = match(s);
        if (!m) continue;
        *path = s.path;
        *reversed = m < 0;
        return true;
    }
    return false;
}

}  // namespace

int32_t scen_path_count(MemHandle path) { return static_cast<int32_t>(read_points(path).size()); }

void scen_path_point(MemHandle path, int32_t i, int32_t out[4]) {
    // Each call copies the whole path to read one point, so going through a long path this way
    // costs a full copy per point.
    const std::vector<Pt> pts = read_points(path);
    std::memset(out, 0, 4 * sizeof out[0]);
    if (i < 0 || i >= static_cast<int32_t>(pts.size())) return;
    const Pt &p = pts[static_cast<size_t>(i)];
    out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = p.length;
}

int32_t scen_path_total(MemHandle path) {
    ScenLocked d(path);
    return scen_parse_path_total(d.p, d.size);
}

void scen_reverse_path(MemHandle path) {
    std::vector<Pt> pts = read_points(path);
    const size_t n = pts.size();
    std::vector<Pt> out(n);
    // Point k of the new order is point n-1-k; the segment that ended at
    // old point j+1 now ends at old point j.
    for (size_t k = 0; k < n; k++) {
        out[k] = pts[n - 1 - k];
        // Lengths 0, 5, 7 become 0, 7, 5: the new point 1 takes the 7 of old point 2, and the new
        // point 2 the 5 of old point 1.
        out[k].length = k == 0 ? 0 : pts[n - k].length;
    }
    // The segments are the same ones, so the stored total is carried over; it is read before
    // write_points overwrites it.
    write_points(path, out, scen_path_total(path));
}

void scen_trim_path(MemHandle path, int32_t x, int32_t y, int32_t z) {
    std::vector<Pt> pts = read_points(path);
    if (pts.empty()) return;
    size_t best = 0;
    int32_t best_d = INT32_MAX;
    for (size_t i = 0; i < pts.size(); i++) {
        const int32_t d = distance(int64_t{pts[i].x} - x, int64_t{pts[i].y} - y, int64_t{pts[i].z} - z);
        // The first point is taken whatever its distance, even a saturated one. On a tie the
        // earlier point stays.
        if (i == 0 || d < best_d) best = i, best_d = d;
    }
    // If the last point is nearest, the one before it is kept too, so a segment remains to walk.
    // With points at x 0, 10, 20 and the walker at 19, best goes from 2 to 1 and the path becomes
    // 19, 20 with a total of 1.
    if (best == pts.size() - 1 && best > 0) best--;
    pts.erase(pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(best));
    // The walker's place replaces the nearest point rather than being put in front of it.
    pts[0].x = x, pts[0].y = y, pts[0].z = z;
    relength(&pts);
    write_points(path, pts, total_of(pts));
}

int16_t scen_find_star_path(const PString *from, const PString *to, MemHandle *out) {
    ResourceId id = 0;
    bool reversed = false;
    // Paths are stored from name to end_name. The forward direction is tested first, so it wins if
    // both names are the same.
    if (!find_star_path(
            [&](const ScenStarInfo &s) {
                if (scen_same_name(s.end_name, to) && scen_same_name(s.name, from)) return 1;
                if (scen_same_name(s.name, to) && scen_same_name(s.end_name, from)) return -1;
                return 0;
            },
            &id, &reversed))
        return 0;
    *out = copy_path(id);
    if (reversed) scen_reverse_path(*out);
    return 1;
}

int16_t scen_find_path_to_star(const PString *to, int32_t x, int32_t y, int32_t z, MemHandle *out) {
    ResourceId id = 0;
    bool reversed = false;
    if (!find_star_path(
            [&](const ScenStarInfo &s) {
                if (scen_same_name(s.end_name, to)) return 1;
                if (scen_same_name(s.name, to)) return -1;
                return 0;
            },
            &id, &reversed))
        return 0;
    *out = copy_path(id);
    if (reversed) scen_reverse_path(*out);
    // Trimming drops points from the front and keeps the last one, so the path must already end at
    // the wanted star; hence the reversal comes first.
    scen_trim_path(*out, x, y, z);
    return 1;
}

void scen_road_path(ResourceId road, MemHandle *out) {
    const int32_t eye = scen_header_info().eye_height;
    std::vector<Pt> pts = scen_read(road, rsrc_check_cmov, [eye](const uint8_t *p, int32_t size) {
        std::vector<Pt> v;
        const int32_t n = scen_parse_frame_count(p, size);
        for (int32_t i = 0; i < n; i++) {
            ScenFrameInfo f;
            scen_parse_frame(p, size, i, &f);
            // Frames hold camera positions, so the eye height is taken off z: 1000 with an eye
            // height of 160 gives 840. The lengths stay 0 until relength fills them in.
            v.push_back(Pt{f.x, f.y, saturate(int64_t{f.z} - eye), 0});
        }
        return v;
    });
    // A single point has no segment to walk along, so a road with fewer than two frames is a fatal
    // stop.
    if (pts.size() < 2) scen_fatal(ERR_LOGIC, __LINE__);
    relength(&pts);
    *out = mem_new_handle(PATH_POINTS);
    write_points(*out, pts, total_of(pts));
}
