// Set files as the runtime reads them.
#include "set_writer.h"

#include "sphr_writer.h"

#include <climits>
#include <cmath>
#include <map>

#include "host/bytes.h"

namespace {

// One full turn is 2^24 units, so the default field of view of 0x400000 comes out as pi / 2, about
// 1.5708 radians.
constexpr double kTurnToRadians = 2 * 3.14159265358979323846 / 16777216.0;

using Res = std::vector<uint8_t>;
using Resources = std::vector<Res>;

// The size counts the 8 header bytes, so it must be at least 8. Everything after them starts as
// zero, and the builders rely on that: a field they leave alone reads as 0. The tag's array type
// admits only four-character literals.
Res record(size_t size, const char (&tag)[5]) {
    Res d(size, 0);
    le_store_u32(d.data(), 0x50000);
    le_store_u32(d.data() + 4, fourcc(tag));
    return d;
}

// The field writers check no bounds, so the record must already be sized for its last field.
void i32(Res &d, size_t at, int32_t v) { le_store_i32(d.data() + at, v); }
void i16(Res &d, size_t at, int16_t v) { le_store_i16(d.data() + at, v); }
// Written as two little-endian halves, low half first. The bits are taken with a byte copy because
// reading a double through an integer pointer would be undefined.
void f64(Res &d, size_t at, double v) {
    uint64_t bits;
    static_assert(sizeof bits == sizeof v);
    __builtin_memcpy(&bits, &v, sizeof v);
    le_store_u32(d.data() + at, static_cast<uint32_t>(bits));
    le_store_u32(d.data() + at + 4, static_cast<uint32_t>(bits >> 32));
}

// A name field is 16 bytes: a length byte and up to 15 characters. The length byte takes the full
// size while the copy stops at 15, so a name must pass check_name or the two disagree.
void name(Res &d, size_t at, const std::string &s) {
    d[at] = static_cast<uint8_t>(s.size());
    for (size_t i = 0; i < s.size() && i < 15; i++) d[at + 1 + i] = static_cast<uint8_t>(s[i]);
}

bool check_name(const std::string &s, const char *what, std::string *error) {
    if (s.size() <= 15) return true;
    *error = std::string(what) + " \"" + s + "\" is longer than 15 characters";
    return false;
}

// The returned index is the resource's number in the file. Growing the vector may move its
// elements, so a reference into *out must be fetched again after each call.
int32_t add(Resources *out, Res r) {
    out->push_back(std::move(r));
    return static_cast<int32_t>(out->size() - 1);
}

// A painting list and its scripts; 0 when there are no paintings.
int32_t add_paintings(Resources *out, const std::vector<SetPaintingSpec> &paintings, std::string *error) {
    // 0 can stand for "no list" because resource 0 is the 'MAZE' header.
    if (paintings.empty()) return 0;
    // The list is added before its scripts to fix its own number first: a list at 10 with two
    // paintings has its scripts at 11 and 12.
    const int32_t id = add(out, record(32 + 36 * paintings.size(), "BLIS"));
    i32((*out)[id], 24, static_cast<int32_t>(paintings.size()));
    for (size_t i = 0; i < paintings.size(); i++) {
        const SetPaintingSpec &p = paintings[i];
        // Failure is -1, since 0 already means that there are no paintings.
        if (!check_name(p.name, "the painting", error)) return -1;
        const int32_t script = add(out, p.script);
        // Fetched only after the script is added, because that add may have moved the list.
        Res &l = (*out)[id];
        const size_t e = 32 + 36 * i;
        i16(l, e + 8, p.top);
        i16(l, e + 10, p.left);
        i16(l, e + 12, p.bottom);
        i16(l, e + 14, p.right);
        i32(l, e + 16, script);
        name(l, e + 20, p.name);
    }
    return id;
}

// A 'CMOV' of those frames; pictures are added as resources of their own
// (a picture shared by several frames once, by content).
int32_t add_movie(Resources *out, const std::vector<SetFrameSpec> &frames, std::map<std::string, int32_t> *pictures) {
    // Pictures are added before the movie record, so no reference to the movie has to survive an
    // add. The ids stay parallel to the frames.
    std::vector<int32_t> ids;
    for (const SetFrameSpec &f : frames) {
        int32_t pid = 0;
        if (!f.picture.empty()) {
            // Keyed by the bytes as a string: gcc 12 warns wrongly
            // (-Wstringop-overread) on a map keyed by a byte vector.
            const std::string key(f.picture.begin(), f.picture.end());
            auto it = pictures->find(key);
            // The add runs only when the content is new. The map belongs to the caller and serves
            // all movies of the set, so a picture is also shared between movies.
            if (it == pictures->end()) it = pictures->emplace(key, add(out, f.picture)).first;
            pid = it->second;
        }
        ids.push_back(pid);
    }
    const int32_t id = add(out, record(36 + 112 * frames.size(), "CMOV"));
    Res &m = (*out)[id];
    i32(m, 28, static_cast<int32_t>(frames.size()));
    for (size_t i = 0; i < frames.size(); i++) {
        const SetFrameSpec &f = frames[i];
        const size_t e = 36 + 112 * i;
        // Each angle is stored twice, in radians here and in its original units below. A heading
        // of 4194304 gives 1.5708 at 32 and 4194304 at 76.
        f64(m, e + 32, f.heading * kTurnToRadians);
        f64(m, e + 40, f.pitch * kTurnToRadians);
        f64(m, e + 48, f.roll * kTurnToRadians);
        f64(m, e + 56, f.fov * kTurnToRadians);
        i32(m, e + 64, f.x);
        i32(m, e + 68, f.y);
        i32(m, e + 72, f.z);
        i32(m, e + 76, f.heading);
        i32(m, e + 80, f.pitch);
        i32(m, e + 84, f.roll);
        i32(m, e + 88, f.fov);
        // 0 when the frame has no picture.
        i32(m, e + 96, ids[i]);
        i32(m, e + 108, f.view);
    }
    return id;
}

// The frames that turn through a still scene's views: one at each view,
// in order (right) or in the opposite order (left).
std::vector<SetFrameSpec> turn_frames(const SetStillSpec &s, bool right) {
    std::vector<SetFrameSpec> frames;
    const size_t n = s.views.size();
    for (size_t k = 0; k < n; k++) {
        // Both directions start at view 0. With four views, right gives 0, 1, 2, 3 and left gives
        // 0, 3, 2, 1; the remainder turns the first index, 4, into 0.
        const size_t i = right ? k : (n - k) % n;
        SetFrameSpec f;
        f.x = s.x, f.y = s.y, f.z = s.z;
        // Pitch, roll and field of view keep the frame's defaults, so a turn is level.
        f.heading = s.views[i].heading;
        f.picture = s.views[i].picture;
        f.view = static_cast<int32_t>(i);
        frames.push_back(f);
    }
    return frames;
}

}  // namespace

// Builds the resources in one pass. The header, script, directory and stars take numbers 0 to 3,
// and the quad list takes 4 if there is one. The directory is filled last, once the numbers it
// holds are known. On false, *out may hold a partial set and must not be used.
bool title_build_set_file(const SetFileSpec &spec, std::vector<std::vector<uint8_t>> *out, std::string *error) {
    out->clear();
    for (const auto &[s, what] : {std::pair{&spec.name, "the set name"}, std::pair{&spec.scene, "the scene"},
                                  std::pair{&spec.view, "the view"}})
        if (!check_name(*s, what, error)) return false;
    // The default opening scene below takes the first still or the first node, so one of them must
    // exist.
    if (spec.stills.empty() && spec.nodes.empty()) {
        *error = "a set needs a still scene or a node";
        return false;
    }
    // Without a view, both turn movies of the scene would have no frames.
    for (const SetStillSpec &s : spec.stills)
        if (s.views.empty()) {
            *error = "the still scene \"" + s.name + "\" has no view";
            return false;
        }
    // Each still, node and road adds exactly one entry to dir below. A new kind of entry must be
    // counted here too, or the directory is too short for the final loop.
    const size_t entries = spec.stills.size() + spec.nodes.size() + spec.roads.size();
    // The header must be added first: it is fetched as element 0, and other records use 0 for
    // "none".
    add(out, record(310, "MAZE"));
    const int32_t script = add(out, spec.script);
    const int32_t directory = add(out, record(28 + 64 * entries, "MAPR"));
    const int32_t stars = add(out, record(32 + 66 * spec.stars.size(), "MARK"));
    const int32_t quads = spec.quads.empty() ? 0 : add(out, record(32 + 80 * spec.quads.size(), "BLI3"));
    {
        // This reference lives only in this block, which adds no resources. The name fields fit
        // exactly: 116 + 16 reaches the picture's place at 132, and 294 + 16 is the record's end
        // at 310.
        Res &h = (*out)[0];
        i32(h, 8, quads);
        i32(h, 96, stars);
        i32(h, 100, script);
        i32(h, 104, directory);
        name(h, 116, spec.name);
        i16(h, 132, spec.left);
        i16(h, 134, spec.top);
        i16(h, 136, spec.width);
        i16(h, 138, spec.height);
        i32(h, 254, spec.depth_steps);
        i32(h, 262, spec.eye_advance);
        i32(h, 266, spec.far_distance);
        i32(h, 270, spec.further);
        // With no scene named, the set opens at the first still scene, or at the first node if
        // there are no stills.
        name(h, 278, spec.scene.empty() ? (spec.stills.empty() ? spec.nodes[0].name : spec.stills[0].name) : spec.scene);
        name(h, 294, spec.view);
    }
    // Stars and their walk paths.
    i32((*out)[stars], 24, static_cast<int32_t>(spec.stars.size()));
    for (size_t i = 0; i < spec.stars.size(); i++) {
        const SetStarSpec &s = spec.stars[i];
        if (!check_name(s.name, "the star", error) || !check_name(s.end, "the star", error)) return false;
        int32_t path = 0;
        if (!s.path.empty()) {
            if (s.path.size() < 2) {
                *error = "the path of star \"" + s.name + "\" has fewer than 2 points";
                return false;
            }
            path = add(out, record(52 + 16 * s.path.size(), "DRIV"));
            Res &p = (*out)[path];
            int64_t total = 0;
            for (size_t k = 0; k < s.path.size(); k++) {
                const auto &pt = s.path[k];
                // Each point stores the distance from the point before it, cut to a whole number,
                // and the first stores 0. From (0, 0, 0) to (3, 4, 0) the second point gets 5.
                int32_t length = 0;
                if (k) {
                    const auto &q = s.path[k - 1];
                    // Converted to double before subtracting, since the difference of two 32-bit
                    // coordinates can overflow 32 bits.
                    const double dx = double(pt[0]) - q[0], dy = double(pt[1]) - q[1], dz = double(pt[2]) - q[2];
                    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                    // Capped because converting a double beyond the integer's range is undefined.
                    length = d >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(d);
                }
                total += length;
                for (int c = 0; c < 3; c++) i32(p, 52 + 16 * k + 4 * c, pt[c]);
                i32(p, 52 + 16 * k + 12, length);
            }
            // The sum is kept in 64 bits, since several long legs can pass the 32-bit limit
            // together.
            i32(p, 24, total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total));
            i32(p, 32, static_cast<int32_t>(s.path.size()));
        }
        // Fetched here because adding the path may have moved the star list.
        Res &m = (*out)[stars];
        const size_t e = 32 + 66 * i;
        // The conditional yields a temporary array, which this reference keeps alive to the end of
        // the loop body.
        const auto &last = s.path.empty() ? std::array<int32_t, 3>{s.x, s.y, s.z} : s.path.back();
        // A star with a path stands at the path's first point, and its own x, y and z are not
        // used.
        const int32_t at[3] = {s.path.empty() ? s.x : s.path[0][0], s.path.empty() ? s.y : s.path[0][1],
                               s.path.empty() ? s.z : s.path[0][2]};
        for (int c = 0; c < 3; c++) i32(m, e + 6 + 4 * c, at[c]);
        name(m, e + 18, s.name);
        i32(m, e + 34, path);
        // The far end's position and name are written only with a path; otherwise they stay zero.
        for (int c = 0; c < 3; c++) i32(m, e + 38 + 4 * c, path ? last[c] : 0);
        if (path) name(m, e + 50, s.end);
    }
    // Quads.
    if (quads) i32((*out)[quads], 24, static_cast<int32_t>(spec.quads.size()));
    // With no quads the loop does not run, so the 0 in quads is never used as an index into the
    // header.
    for (size_t i = 0; i < spec.quads.size(); i++) {
        const SetQuadSpec &q = spec.quads[i];
        if (!check_name(q.name, "the quad", error)) return false;
        const int32_t qs = add(out, q.script);
        Res &l = (*out)[quads];
        const size_t e = 32 + 80 * i;
        i32(l, e + 8, qs);
        name(l, e + 28, q.name);
        i32(l, e + 44, q.x);
        i32(l, e + 48, q.y);
        i32(l, e + 52, q.z);
        // These turns are already in radians, unlike the angles of frames.
        f64(l, e + 56, q.turn_y);
        f64(l, e + 64, q.turn_x);
        i32(l, e + 72, q.width);
        i32(l, e + 76, q.height);
    }
    // Scenes and nodes first (their ids name road destinations), then the
    // roads, then each view's road ahead.
    std::map<std::string, int32_t> pictures;
    // scene_ids holds stills and nodes together, so a road can name either. If a name or a node
    // number repeats, the later entry replaces the earlier one.
    std::map<std::string, int32_t> scene_ids, node_by_number;
    // The meaning of first and second depends on kind. A still (1) has its right and left turn
    // movies, a node (2) its 'SPHR' and the number of tiles, and a road (0) its forward and back
    // movies.
    struct Entry {
        int16_t kind;
        int32_t x, y, z, id, first, second, script;
        std::string name;
    };
    std::vector<Entry> dir;
    // Kept for later because the roads have no movies yet when the views are written.
    std::vector<std::pair<int32_t, std::vector<std::string>>> aheads;   // 'SCEN' id, view roads
    for (const SetStillSpec &s : spec.stills) {
        if (!check_name(s.name, "the scene", error)) return false;
        const int32_t scen = add(out, record(76 + 56 * s.views.size(), "SCEN"));
        scene_ids[s.name] = scen;
        const int32_t sscript = add(out, s.script);
        i32((*out)[scen], 72, static_cast<int32_t>(s.views.size()));
        std::vector<std::string> ahead;
        for (size_t v = 0; v < s.views.size(); v++) {
            const SetViewSpec &view = s.views[v];
            if (!check_name(view.name, "the view", error)) return false;
            const int32_t list = add_paintings(out, view.paintings, error);
            if (list < 0) return false;
            // Fetched after add_paintings, which may have moved the scene's record. The view's
            // picture is not stored here; it reaches the file through the turn movies.
            Res &r = (*out)[scen];
            const size_t e = 76 + 56 * v;
            i32(r, e + 16, view.heading);
            i32(r, e + 36, list);
            name(r, e + 40, view.name);
            ahead.push_back(view.ahead);
        }
        aheads.emplace_back(scen, ahead);
        const int32_t right = add_movie(out, turn_frames(s, true), &pictures);
        // The left movie shows the same pictures as the right one, so the shared map adds none of
        // them again.
        const int32_t left = add_movie(out, turn_frames(s, false), &pictures);
        dir.push_back({1, s.x, s.y, s.z, scen, right, left, sscript, s.name});
    }
    for (const SetNodeSpec &n : spec.nodes) {
        if (!check_name(n.name, "the node", error)) return false;
        const int32_t node = add(out, record(52, "NODE"));
        scene_ids[n.name] = node;
        node_by_number[std::to_string(n.number)] = node;
        const int32_t nscript = add(out, n.script);
        const int32_t list = add_paintings(out, n.paintings, error);
        if (list < 0) return false;
        i32((*out)[node], 20, list);
        i32((*out)[node], 48, n.number);
        // The panorama and, right after it, its tiles; without one 'SPHR' 0
        // and no tiles.
        int32_t sphr = 0, tiles = 0;
        if (!n.panorama.empty()) {
            SphrPicture picture;
            picture.width = n.panorama_width;
            picture.height = n.panorama_width / 2;
            picture.colors = n.panorama;
            picture.constant_depth = n.panorama_depth;
            // A negative level count means that it is worked out from the width.
            const int levels = n.panorama_levels >= 0 ? n.panorama_levels : sphr_levels_for_width(picture.width);
            SphrResources res;
            // The panorama's number is needed before it is added, so it is taken from the current
            // size. Nothing may be added between here and the panorama's own add.
            sphr = static_cast<int32_t>(out->size());
            if (!sphr_from_picture(picture, levels, false, sphr, &res, error)) {
                *error = "the panorama of \"" + n.name + "\": " + *error;
                return false;
            }
            // The panorama goes first and its tiles follow without a gap, so a start and a count
            // locate them: with the panorama at 20 and three tiles, the tiles are 21 to 23.
            add(out, res.panorama);
            for (auto &t : res.tiles) add(out, t);
            tiles = static_cast<int32_t>(res.tiles.size());
        }
        dir.push_back({2, n.x, n.y, n.z, node, sphr, tiles, nscript, n.name});
    }
    std::map<std::string, int32_t> road_movies;
    for (const SetRoadSpec &r : spec.roads) {
        if (!check_name(r.name, "the road", error)) return false;
        if (r.forward.empty() || r.back.empty()) {
            *error = "the road \"" + r.name + "\" needs frames both ways";
            return false;
        }
        const int32_t road = add(out, record(16, "ROAD"));
        const int32_t forward = add_movie(out, r.forward, &pictures);
        const int32_t back = add_movie(out, r.back, &pictures);
        // Each movie names where it arrives: a still scene's 'SCEN' at 32, a
        // node's 'NODE' at 20.
        auto destination = [&](int32_t movie, const std::string &to, int32_t number) {
            const std::string key = to.empty() ? std::to_string(number) : to;
            int32_t id = 0;
            if (to.empty()) {
                auto it = node_by_number.find(key);
                id = it == node_by_number.end() ? 0 : it->second;
            } else {
                auto it = scene_ids.find(key);
                id = it == scene_ids.end() ? -1 : it->second;
            }
            if (id < 0) return false;
            // The tag is read back from the record because the maps do not tell stills from nodes.
            // For id 0 it is the header's tag, so the node branch stores the 0.
            const bool still = le_load_u32((*out)[id].data() + 4) == fourcc("SCEN");
            i32((*out)[movie], still ? 32 : 20, id);
            return true;
        };
        // The back movie runs the other way, so it falls back to the node at the road's start.
        if (!destination(forward, r.forward_to, r.to) || !destination(back, r.back_to, r.from)) {
            *error = "the road \"" + r.name + "\" leads to a scene the set does not have";
            return false;
        }
        road_movies[r.name] = forward;
        // A road has no position: its end numbers take the places of y and z, and x and the script
        // are 0.
        dir.push_back({0, 0, r.from, r.to, road, forward, back, 0, r.name});
    }
    for (const auto &[scen, roads] : aheads)
        for (size_t v = 0; v < roads.size(); v++) {
            // A view without a road ahead keeps the 0 from the record's creation.
            if (roads[v].empty()) continue;
            auto it = road_movies.find(roads[v]);
            if (it == road_movies.end()) {
                *error = "a view leads ahead on the road \"" + roads[v] + "\" the set does not have";
                return false;
            }
            // For the third view, v = 2, the field is at 76 + 112 + 4 = 192.
            i32((*out)[scen], 76 + 56 * v + 4, it->second);
        }
    // Nothing is added from here on, so this reference stays valid through the loop.
    Res &d = (*out)[directory];
    i32(d, 16, static_cast<int32_t>(spec.stills.size()));
    i32(d, 20, static_cast<int32_t>(spec.nodes.size()));
    i32(d, 24, static_cast<int32_t>(spec.roads.size()));
    // The entries lie in the order they were gathered: stills, nodes, then roads. The three counts
    // above mark where each group ends, so the order of the loops that fill dir matters.
    for (size_t i = 0; i < dir.size(); i++) {
        const Entry &e = dir[i];
        const size_t at = 28 + 64 * i;
        i16(d, at + 18, e.kind);
        i32(d, at + 20, e.x);
        i32(d, at + 24, e.y);
        i32(d, at + 28, e.z);
        i32(d, at + 32, e.id);
        i32(d, at + 36, e.first);
        i32(d, at + 40, e.second);
        i32(d, at + 44, e.script);
        name(d, at + 48, e.name);
    }
    return true;
}
