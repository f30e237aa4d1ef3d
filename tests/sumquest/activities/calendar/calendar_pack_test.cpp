// The calendar's part of the placeholder pack against the game's tables:
// every frame a digit record names lies inside its animation and movies,
// the digit hotspot files hold a start, the path segments in order and the
// outline, and the crayon, the trail, the crayon line and the stop marks
// all follow the segments a child traces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "activities/calendar/CalendarData.h"
#include "activities/calendar/CrayonTrail.h"
#include "SOSFile.h"
#include "SPod.h"
#include "host/bytes.h"
#include "calendar_strokes.h"
#include "host/smacker.h"

namespace {

struct Point {
    double x, y;
};
struct Polygon {
    std::string name;
    std::vector<Point> points;
};

// The hotspots of a digit file, in file order, shifted right by dx.
std::vector<Polygon> ReadHotspots(const std::string &name, int32_t dx) {
    std::vector<Polygon> out;
    for (const DigitHotspot &h : ReadDigitHotspots(name, dx)) {
        Polygon p{h.name, {}};
        for (const auto &q : h.points) p.points.push_back({double(q.first), double(q.second)});
        out.push_back(p);
    }
    return out;
}

double SegmentDistance(Point p, Point a, Point b) {
    double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0;
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// Inside the polygon (even-odd) or within `slack` pixels of its edge.
bool Near(const Polygon &poly, Point p, double slack) {
    bool inside = false;
    const size_t n = poly.points.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        Point a = poly.points[i], b = poly.points[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
        if (SegmentDistance(p, a, b) <= slack) return true;
    }
    return inside;
}

// The cels of an animation pod: where each frame's picture lies (empty
// frames have no size).
struct Cel {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
std::vector<Cel> ReadCels(const std::string &name) {
    std::vector<Cel> out;
    SOSFile file;
    if (!file.OpenQuietly(SString((CalendarPackFolder() + name + ".pod").c_str()), kVFileRead)) return out;
    SPod pod(&file, kPodOpenRead, kPodLayoutPod2);
    for (int32_t i = 0; i < pod.GetCount(); ++i) {
        SPodFile entry(&pod);
        Cel cel;
        uint8_t info[44];
        if (entry.Open(SString(std::to_string(i).c_str()), kVFileRead) && entry.Read(info, 44) == 44) {
            cel.left = -static_cast<int32_t>(le_load_u32(info + 28));
            cel.top = -static_cast<int32_t>(le_load_u32(info + 32));
            cel.width = static_cast<int32_t>(le_load_u32(info + 36));
            cel.height = static_cast<int32_t>(le_load_u32(info + 40));
            entry.Close();
        }
        out.push_back(cel);
    }
    file.Close();
    return out;
}
// The crayon's tip: the middle of its cel.
Point Tip(const Cel &c) { return {c.left + c.width / 2.0, c.top + c.height / 2.0}; }

// Decodes every frame of a movie, handing each (1-based) to `look` with its
// pixels; answers the frame count (0 when it cannot be opened).
template <class F>
uint32_t EachFrame(const std::string &name, F look) {
    smack_set_audio_sink(nullptr);
    SmackMovie *m = smack_open((CalendarPackFolder() + name + ".smk").c_str(), 0, 0);
    if (!m) return 0;
    uint32_t frames = m->frames;
    for (uint32_t f = 0; f < frames; ++f) {
        if (smack_do_frame(m) != 0) break;
        look(f + 1, smack_frame_pixels(m), int(m->width), int(m->height));
        smack_next_frame(m);
    }
    smack_close(m);
    return frames;
}

// The middle of the pixels of one colour, or none.
bool Find(const uint8_t *px, int w, int h, uint8_t colour, Point &at) {
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px[size_t(y) * w + x] == colour) sx += x, sy += y, ++n;
    if (n == 0) return false;
    at = {sx / n, sy / n};
    return true;
}
// The tips the pack draws on a path being drawn (entries of its colour cube).
const uint8_t kTrailTip = 10 + 36 * 5 + 6 * 5, kLineTip = 10 + 6 * 5 + 5;

const char *const kDigitFiles[] = {"ygchst00", "ygchst10", "ygchst20", "ygchst30", "ygchst40", "ygchst41",
                                   "ygchst50", "ygchst51", "ygchst60", "ygchst70", "ygchst80", "ygchst90"};

// One digit of one number: its records, digit file names and shift.
struct Digit {
    int32_t n;
    bool tens;
    const DigitClipRecord *crayon, *trail, *line;
    const char *const *marks;
    int32_t shift, level;
    std::string File(int32_t stroke) const {
        int32_t digit = tens ? n / 10 : n % 10;
        return "ygchst" + std::to_string(digit) + std::to_string(stroke);
    }
    std::string Label() const { return std::string(tens ? "tens of " : "ones of ") + std::to_string(n); }
};

std::vector<Digit> AllDigits() {
    std::vector<Digit> out;
    for (int32_t n = 1; n <= kCalendarNumbers; ++n) {
        const int32_t level = (n - 1) / 10;
        out.push_back({n, false, &kOnesStrokeAnims[n - 1], &kOnesTrailMovies[n - 1], &kOnesLineMovies[n - 1],
                       kOnesMarkAnims[n - 1], kOnesHotspotOffsets[n - 1], level});
        if (n > 9) {
            const int32_t row = TensRowOf(n);
            out.push_back({n, true, &kTensStrokeAnims[row], &kTensTrailMovies[row], &kTensLineMovies[row],
                           kTensMarkAnims[row], kTensHotspotOffsets[n - 1], level});
        }
    }
    return out;
}

// The segments of stroke b of a digit (its file's polygons minus the start
// and the outline), in path order.
std::vector<Polygon> Segments(const Digit &d, int32_t b) {
    std::vector<Polygon> all = ReadHotspots(d.File(b), d.shift), out;
    for (size_t k = 1; k + 1 < all.size(); ++k) out.push_back(all[k]);
    return out;
}

TEST(CalendarPackTest, EveryRecordsFramesLieInsideItsAnimationsAndMovies) {
    std::map<std::string, uint32_t> movieFrames;
    auto frames = [&](const char *movie) {
        auto it = movieFrames.find(movie);
        if (it == movieFrames.end()) it = movieFrames.emplace(movie, EachFrame(movie, [](uint32_t, auto, int, int) {})).first;
        return it->second;
    };
    for (const Digit &d : AllDigits()) {
        SCOPED_TRACE(d.Label());
        const int16_t *w = d.crayon->w;
        std::vector<Cel> cels = ReadCels(d.crayon->name);
        // Cel 0 and one a frame up to the record's last frame at least.
        ASSERT_GE(int32_t(cels.size()), w[9] + 1) << d.crayon->name;
        for (int32_t b = 0; b < 2; ++b) {
            if (!HasStroke(*d.crayon, b)) continue;
            EXPECT_GE(frames(d.trail->name), uint32_t(d.trail->w[3 * b + 3])) << d.trail->name;
            EXPECT_GE(frames(d.line->name), uint32_t(d.line->w[3 * b + 3])) << d.line->name;
        }
        // A mark animation has exactly its crayon animation's frames.
        for (int32_t k = 0; k < kCalendarMarks; ++k) {
            if (!d.marks[k]) continue;
            EXPECT_EQ(ReadCels(d.marks[k]).size(), cels.size()) << d.marks[k];
        }
    }
}

// Each file: "number<s>.0", "number<s>.1".. "number<s>.K", "number"; the
// crayon line of every record using it completes on segment K, not before.
TEST(CalendarPackTest, DigitFilesHoldTheStartTheSegmentsInOrderAndTheOutline) {
    for (const char *file : kDigitFiles) {
        SCOPED_TRACE(file);
        std::vector<Polygon> all = ReadHotspots(file, 0);
        ASSERT_GE(all.size(), 3u);
        const std::string base = std::string("number") + file[7];
        for (size_t k = 0; k + 1 < all.size(); ++k) EXPECT_EQ(all[k].name, base + "." + std::to_string(k));
        EXPECT_EQ(all.back().name, "number");
        for (const Polygon &p : all) EXPECT_GE(p.points.size(), 3u) << p.name;
    }
    for (const Digit &d : AllDigits()) {
        for (int32_t b = 0; b < 2; ++b) {
            if (!HasStroke(*d.crayon, b)) continue;
            SCOPED_TRACE(d.Label() + " stroke " + std::to_string(b));
            const int32_t n = int32_t(ReadHotspots(d.File(b), 0).size()), segments = n - 2;
            const StrokeFigures f = FiguresOf(*d.crayon, *d.trail, *d.line, b, n);
            const int32_t first = d.line->w[3 * b + 1], last = d.line->w[3 * b + 3];
            for (int32_t k = 1; k <= segments; ++k)
                EXPECT_EQ(TrailFrame(k * f.lineStep) + first - 1 >= last, k == segments) << "segment " << k;
        }
    }
}

// Along each stroke: the crayon starts where the start hotspot meets the
// first segment, stays on the segments and ends on the last; its stop marks
// fall once between each two segments; the crayon line stops inside segment
// k after k segments; the trail starts and ends with the crayon.
TEST(CalendarPackTest, CrayonTrailLineAndMarksFollowTheSegments) {
    for (const Digit &d : AllDigits()) {
        const DigitClipRecord &s = *d.crayon;
        std::vector<Cel> cels = ReadCels(s.name);
        ASSERT_GT(int32_t(cels.size()), s.w[9]);
        std::vector<Cel> stops = d.marks[0] ? ReadCels(d.marks[0]) : std::vector<Cel>();
        for (int32_t b = 0; b < 2; ++b) {
            if (!HasStroke(s, b)) continue;
            SCOPED_TRACE(d.Label() + " stroke " + std::to_string(b));
            std::vector<Polygon> all = ReadHotspots(d.File(b), d.shift);
            std::vector<Polygon> segs = Segments(d, b);
            ASSERT_FALSE(segs.empty());
            const int32_t from = s.w[3 * b + 1], done = s.w[3 * b + 2];
            EXPECT_TRUE(Near(all[0], Tip(cels[from]), 2) && Near(segs.front(), Tip(cels[from]), 2));
            EXPECT_TRUE(Near(segs.back(), Tip(cels[done]), 2));
            for (int32_t f = from; f <= done; ++f) {
                bool on = false;
                for (const Polygon &p : segs) on = on || Near(p, Tip(cels[f]), 1);
                EXPECT_TRUE(on) << "frame " << f;
            }
            if (!stops.empty()) {
                int32_t marked = 0;
                for (int32_t f = from + 1; f < done; ++f) marked += stops[f].height > 0 ? 1 : 0;
                const int32_t halts = int32_t(segs.size()) - 1;
                EXPECT_EQ(d.level == 1 ? done - from - 1 - marked : marked, halts) << d.marks[0];
            }

            // The crayon line after k segments.
            const DigitClipRecord &g = *d.line;
            const StrokeFigures fig = FiguresOf(s, *d.trail, g, b, int32_t(all.size()));
            std::map<uint32_t, int32_t> stopAfter;  // movie frame -> segments entered
            for (int32_t k = 1; k <= int32_t(segs.size()); ++k)
                stopAfter[uint32_t(std::min<int32_t>(TrailFrame(fig.lineStart + k * fig.lineStep), g.w[3 * b + 3]))] = k;
            int32_t checked = 0;
            EachFrame(g.name, [&](uint32_t frame, const uint8_t *px, int w, int h) {
                auto it = stopAfter.find(frame);
                if (it == stopAfter.end()) return;
                Point tip;
                ASSERT_TRUE(Find(px, w, h, kLineTip, tip)) << g.name << " frame " << frame;
                tip = {tip.x + g.x, tip.y + g.y};
                EXPECT_TRUE(Near(segs[it->second - 1], tip, 3)) << g.name << " frame " << frame << " segment " << it->second;
                ++checked;
            });
            EXPECT_EQ(checked, int32_t(stopAfter.size()));

            // The trail at the stroke's first and last frames.
            const DigitClipRecord &m = *d.trail;
            std::vector<Point> ends;
            EachFrame(m.name, [&](uint32_t frame, const uint8_t *px, int w, int h) {
                Point tip;
                if ((frame == uint32_t(m.w[3 * b + 1]) || frame == uint32_t(m.w[3 * b + 3])) &&
                    Find(px, w, h, kTrailTip, tip))
                    ends.push_back({tip.x + m.x, tip.y + m.y});
            });
            ASSERT_EQ(ends.size(), 2u) << m.name;
            EXPECT_TRUE(Near(segs.front(), ends[0], 3)) << m.name;
            EXPECT_TRUE(Near(segs.back(), ends[1], 3)) << m.name;
        }
    }
}

// The board: days in rows of ten (a row a level, left to right), the
// headers and the row markers, all inside the scene's "calendar" hotspot.
TEST(CalendarPackTest, TheBoardShowsTheDaysInRowsOfTen) {
    std::vector<Cel> cels = ReadCels("ygca1003");
    ASSERT_EQ(cels.size(), 36u);
    std::vector<Polygon> scene = ReadHotspots("ygcscene", 0);
    ASSERT_EQ(scene.size(), 1u);
    EXPECT_EQ(scene[0].name, "calendar");
    for (int32_t frame = 1; frame <= 35; ++frame) {
        const Cel &c = cels[frame];
        ASSERT_GT(c.width * c.height, 0) << frame;
        EXPECT_TRUE(Near(scene[0], {double(c.left), double(c.top)}, 0) &&
                    Near(scene[0], {double(c.left + c.width - 1), double(c.top + c.height - 1)}, 0))
            << frame;
    }
    for (int32_t day = 1; day < 30; ++day) {
        const Cel &a = cels[day], &b = cels[day + 1];
        if (day % 10) {
            EXPECT_EQ(a.top, b.top) << day;
            EXPECT_GE(b.left, a.left + a.width) << day;
        } else {
            EXPECT_GE(b.top, a.top + a.height) << day;
        }
    }
    // Row marker L stands level with row L.
    for (int32_t level = 0; level < 3; ++level) EXPECT_EQ(cels[33 + level].top, cels[10 * level + 1].top) << level;
}

// A child starts a stroke on the crayon that waits at its start: every point
// of the crayon drawn there lies in the stroke's start hotspot, which the
// game's hit test (the first enabled hotspot holding the point) takes there
// before the first segment.
TEST(CalendarPackTest, TheCrayonWaitingAtAStrokesStartLiesInItsStartHotspot) {
    for (const Digit &d : AllDigits()) {
        const DigitClipRecord &s = *d.crayon;
        std::vector<Cel> cels = ReadCels(s.name);
        ASSERT_GT(int32_t(cels.size()), s.w[9]) << s.name;
        for (int32_t b = 0; b < 2; ++b) {
            if (!HasStroke(s, b)) continue;
            SCOPED_TRACE(d.Label() + " stroke " + std::to_string(b));
            std::vector<DigitHotspot> spots = ReadDigitHotspots(d.File(b), d.shift);
            ASSERT_GE(spots.size(), 3u);
            std::vector<std::unique_ptr<SPolygon>> polygons;
            for (const DigitHotspot &h : spots) {
                polygons.push_back(std::make_unique<SPolygon>());
                for (const auto &p : h.points) polygons.back()->AddPoint(p.first, p.second);
            }
            const Cel &crayon = cels[s.w[3 * b + 1]];
            ASSERT_GT(crayon.width, 4);
            const Point tip = Tip(crayon);
            const double r = std::min(crayon.width, crayon.height) / 2.0 - 1;
            for (double along : {0.0, r / 2, r})
                for (int k = 0; k < 8; ++k) {
                    const int32_t x = int32_t(std::lround(tip.x + along * std::cos(k * std::numbers::pi / 4)));
                    const int32_t y = int32_t(std::lround(tip.y + along * std::sin(k * std::numbers::pi / 4)));
                    std::string hit = "(none)";
                    for (size_t i = 0; i < spots.size() && hit == "(none)"; ++i)
                        if (polygons[i]->Contains(x, y)) hit = spots[i].name;
                    EXPECT_EQ(hit, spots[0].name) << "at " << x << "," << y;
                }
        }
    }
}

// A child moving the crayon from probe to probe in file order enters the
// start, then each segment in turn: the game's hit test takes the first
// enabled hotspot holding the point, and the scene disables each as it is
// entered (the start by the waiting step, the segments by the tracing one).
TEST(CalendarPackTest, MovingThroughTheProbesEntersEachSegmentInTurn) {
    for (const char *file : kDigitFiles) {
        SCOPED_TRACE(file);
        std::vector<DigitHotspot> spots = ReadDigitHotspots(file, 0);
        ASSERT_GE(spots.size(), 3u);
        std::vector<std::unique_ptr<SPolygon>> polygons;
        for (const DigitHotspot &h : spots) {
            polygons.push_back(std::make_unique<SPolygon>());
            for (const auto &p : h.points) polygons.back()->AddPoint(p.first, p.second);
        }
        std::vector<bool> enabled(spots.size(), true);
        auto hit = [&](std::pair<int32_t, int32_t> at) {
            for (size_t k = 0; k < spots.size(); ++k)
                if (enabled[k] && polygons[k]->Contains(at.first, at.second)) return spots[k].name;
            return std::string("(none)");
        };
        for (size_t k = 0; k + 1 < spots.size(); ++k) {
            std::pair<int32_t, int32_t> probe = ProbeOf(spots[k]);
            EXPECT_EQ(hit(probe), spots[k].name) << "at " << probe.first << "," << probe.second;
            EXPECT_TRUE(polygons.back()->Contains(probe.first, probe.second)) << spots[k].name << " lies outside \"number\"";
            enabled[k] = false;
        }
    }
}

}  // namespace
