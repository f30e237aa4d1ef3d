#pragma once
// Presses on a hotspot as a child would. The place comes from the pack's own
// hotspot file (folders layout): a point well inside the named polygon,
// moved as the game moves it (a hotspot attached to an animation goes where
// the animation stands, a set moved whole by its offset) and shown in the
// window at the pan of the moment. The mouse is moved there and pressed
// through the host's input, so the game's own hit test decides what was
// hit: a hotspot that is disabled, or not where the picture shows it, takes
// no press.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "AsbApp.h"
#include "SHotspots.h"
#include "SOSFile.h"
#include "host/input.h"

struct PackHotspot {
    std::string name;
    int32_t enabled = 1;
    std::vector<std::pair<int32_t, int32_t>> points;
};

// The path of the pack's hotspot file `file` (no extension), found in any
// folder of the folders layout; empty when there is none.
inline std::string PackHotFile(const std::string &file) {
    const char *pack = std::getenv("SUMQUEST_PACK");
    std::filesystem::path root = std::filesystem::path(pack ? pack : ".") / "folders";
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename() == file + ".hot") return it->path().string();
    return std::string();
}

// The file's hotspots in file order; empty when the file is missing.
inline std::vector<PackHotspot> ReadPackHotspots(const std::string &file) {
    std::vector<PackHotspot> out;
    std::string path = PackHotFile(file);
    SOSFile f;
    if (path.empty() || !f.OpenQuietly(SString(path.c_str()), kVFileRead)) return out;
    SHotspotSet set;
    SHotspotFileReader(set.records, f, set.polygons);
    for (SHotspotRecord *r = set.records; r; r = r->next) {
        PackHotspot h{r->name.c_str(), r->enabled, {}};
        for (SPolyPoint *p = r->polygon ? r->polygon->mPoints : nullptr; p; p = p->next) h.points.emplace_back(p->x, p->y);
        out.push_back(h);
    }
    return out;
}

// The hotspot of that name in the file (name empty when there is none).
inline PackHotspot PackHotspotNamed(const std::string &file, const std::string &name) {
    for (const PackHotspot &h : ReadPackHotspots(file))
        if (h.name == name) return h;
    return PackHotspot{};
}

// A point well inside the polygon: on the row through its middle (or the
// nearest row that crosses it), the middle of the widest run inside.
inline std::pair<int32_t, int32_t> InsidePoint(const PackHotspot &h) {
    if (h.points.empty()) return {-1, -1};
    int32_t top = h.points[0].second, bottom = top;
    for (const auto &p : h.points) top = std::min(top, p.second), bottom = std::max(bottom, p.second);
    const int32_t middle = (top + bottom) / 2;
    for (int32_t step = 0; step <= bottom - top; ++step) {
        for (int32_t y : {middle + step, middle - step}) {
            // Crossings of the row y + 0.5 by the edges (even-odd).
            std::vector<double> xs;
            const double ry = y + 0.5;
            for (size_t i = 0; i < h.points.size(); ++i) {
                auto a = h.points[i], b = h.points[(i + 1) % h.points.size()];
                if ((a.second <= ry) == (b.second <= ry)) continue;
                xs.push_back(a.first + (ry - a.second) * (b.first - a.first) / double(b.second - a.second));
            }
            std::sort(xs.begin(), xs.end());
            double best = 0, at = 0;
            for (size_t i = 0; i + 1 < xs.size(); i += 2)
                if (xs[i + 1] - xs[i] > best) best = xs[i + 1] - xs[i], at = (xs[i] + xs[i + 1]) / 2;
            if (best >= 2) return {static_cast<int32_t>(at), y};
        }
    }
    return {-1, -1};
}

// Posts one mouse event of the left button at (x, y) in the game's window.
inline void PostHostMouse(host_event_type type, int32_t x, int32_t y) {
    host_event ev{};
    ev.type = type;
    ev.window = gApp->mFrame->GetWindow();
    ev.button = HOST_BUTTON_LEFT;
    ev.clicks = 1;
    ev.x = x;
    ev.y = y;
    host_post_event(&ev);
}

// The window point of the named hotspot of the file, its polygon moved by
// (dx, dy) in the scene, at the present pan; {-1, -1} when the file has no
// such hotspot or the point lies outside the 640 x 480 window (a child
// cannot press what is not in view: the view must be panned first).
inline std::pair<int32_t, int32_t> HotspotWindowPoint(const std::string &file, const std::string &name, int32_t dx = 0,
                                                      int32_t dy = 0) {
    std::pair<int32_t, int32_t> p = InsidePoint(PackHotspotNamed(file, name));
    if (p.first < 0) return p;
    SHotspotManager *hotspots = GetAppHotspotManager();
    const int32_t pan = hotspots ? hotspots->GetPanOffset() : 0;
    const int32_t x = p.first + dx + pan, y = p.second + dy;
    if (x < 0 || x >= 640 || y < 0 || y >= 480) return {-1, -1};
    return {x, y};
}

// Moves the mouse inside the named hotspot and presses and lets go there;
// false when the file has no such hotspot or it is out of view (nothing is
// posted).
inline bool ClickHotspot(const std::string &file, const std::string &name, int32_t dx = 0, int32_t dy = 0) {
    std::pair<int32_t, int32_t> p = HotspotWindowPoint(file, name, dx, dy);
    if (p.first < 0) return false;
    PostHostMouse(HOST_EVENT_MOUSE_MOVE, p.first, p.second);
    PostHostMouse(HOST_EVENT_MOUSE_DOWN, p.first, p.second);
    PostHostMouse(HOST_EVENT_MOUSE_UP, p.first, p.second);
    return true;
}

// ClickHotspot on the first of the files (in the order the scene loads
// them) that has a hotspot of that name; false when none has.
inline bool ClickHotspotIn(std::initializer_list<const char *> files, const std::string &name, int32_t dx = 0,
                           int32_t dy = 0) {
    for (const char *file : files)
        if (!PackHotspotNamed(file, name).name.empty()) return ClickHotspot(file, name, dx, dy);
    return false;
}
