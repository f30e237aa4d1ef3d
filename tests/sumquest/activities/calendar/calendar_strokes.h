#pragma once
// The calendar's digit hotspot files as the pack holds them: a file
// "ygchst<digit><stroke>.hot" has "number<stroke>.0" (the stroke's start),
// "number<stroke>.1".. (the path's segments in path order) and "number" (the
// outline, last). A probe point lies inside its hotspot and off its
// neighbours' shared edges, so moving the mouse from probe to probe in file
// order traces the stroke as a child would.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "SHotspots.h"
#include "SOSFile.h"

struct DigitHotspot {
    std::string name;
    std::vector<std::pair<int32_t, int32_t>> points;
};

// The pack's Calendar folder (folders layout).
inline std::string CalendarPackFolder() {
    const char *pack = std::getenv("SUMQUEST_PACK");
    return std::string(pack ? pack : ".") + "/folders/Calendar/";
}

// The file's hotspots in file order, shifted right by dx (as the game's
// MoveAll (dx, 0) shifts them); empty when the file is missing.
inline std::vector<DigitHotspot> ReadDigitHotspots(const std::string &file, int32_t dx) {
    std::vector<DigitHotspot> out;
    SOSFile f;
    if (!f.OpenQuietly(SString((CalendarPackFolder() + file + ".hot").c_str()), kVFileRead)) return out;
    SHotspotSet set;
    SHotspotFileReader(set.records, f, set.polygons);
    for (SHotspotRecord *r = set.records; r; r = r->next) {
        DigitHotspot h{r->name.c_str(), {}};
        for (SPolyPoint *p = r->polygon ? r->polygon->mPoints : nullptr; p; p = p->next)
            h.points.emplace_back(p->x + dx, p->y);
        out.push_back(h);
    }
    return out;
}

// A point inside the hotspot: halfway along its path. A segment is its
// path's left side forwards and its right side backwards, so corner j faces
// corner n - 1 - j across the path and their middle is a path point; the
// start and the outline (four corners) take their middle.
inline std::pair<int32_t, int32_t> ProbeOf(const DigitHotspot &h) {
    const size_t n = h.points.size();
    if (n == 0) return {0, 0};
    if (n % 2) {
        int64_t x = 0, y = 0;
        for (const auto &p : h.points) x += p.first, y += p.second;
        return {int32_t(x / int64_t(n)), int32_t(y / int64_t(n))};
    }
    std::vector<std::pair<double, double>> path;
    for (size_t j = 0; j < n / 2; ++j)
        path.push_back({(h.points[j].first + h.points[n - 1 - j].first) / 2.0,
                        (h.points[j].second + h.points[n - 1 - j].second) / 2.0});
    double length = 0;
    for (size_t j = 1; j < path.size(); ++j)
        length += std::hypot(path[j].first - path[j - 1].first, path[j].second - path[j - 1].second);
    double left = length / 2;
    for (size_t j = 1; j < path.size(); ++j) {
        double step = std::hypot(path[j].first - path[j - 1].first, path[j].second - path[j - 1].second);
        if (step >= left && step > 0) {
            double t = left / step;
            return {int32_t(std::lround(path[j - 1].first + (path[j].first - path[j - 1].first) * t)),
                    int32_t(std::lround(path[j - 1].second + (path[j].second - path[j - 1].second) * t))};
        }
        left -= step;
    }
    return {int32_t(std::lround(path.back().first)), int32_t(std::lround(path.back().second))};
}
