/*
 * Builds what the game needs along a digit stroke: hotspot outlines, pods of crayon, mark and
 * drawing cels, and trail or crayon line movies. StrokePath cuts a stroke's polyline into bands
 * and finds places by u, whose whole numbers fall on the cuts, so pictures and hotspots agree on
 * where a band ends. ParseLegs reads a body, PlanCrayon and PlanMovie turn its legs into checked
 * frame plans, and the Build functions paint those on a Canvas for the cel writer or the Smacker
 * encoder. CheckStrokeAssets runs the same planners without writing a file, and BuildStrokeAsset
 * picks the builder by kind.
 */
#include "pack_strokes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>

#include "cel_pod.h"
#include "cel_writer.h"
#include "pack_art.h"
#include "smk_encoder.h"

namespace {

// A corner sharper than this (degrees of turn) always ends a band, so that
// no band folds over itself on the corner's inner side.
constexpr double kCornerTurn = 60;
// The band length aimed at, in pixels, when a stroke gives no band count of its own.
constexpr double kBandLength = 30;
// The crayon's radius: it waits for the child on a stroke's first point.
constexpr int kCrayonRadius = 7;

// Palette entries of the pack's colour cube (entry 10 + 36 r + 6 g + b).
uint8_t Cube(int r, int g, int b) { return static_cast<uint8_t>(10 + 36 * r + 6 * g + b); }
// Drawn colours must not be 0, which a Canvas keeps for undrawn pixels; Cube gives at least 10 for
// components from 0 to 5.
const uint8_t kDark = Cube(0, 0, 1);
const uint8_t kTrail = Cube(2, 2, 2);
const uint8_t kTrailTip = Cube(5, 5, 0);
const uint8_t kLineTip = Cube(0, 5, 5);

// Leaves out as it was when the name is unknown, so a caller's default survives a false result.
bool ColourOf(const std::string &name, uint8_t &out) {
    if (name == "red") out = Cube(5, 0, 0);
    else if (name == "blue") out = Cube(0, 1, 5);
    else if (name == "green") out = Cube(0, 4, 0);
    else if (name == "yellow") out = Cube(5, 5, 1);
    else if (name == "grey") out = Cube(3, 3, 3);
    else if (name == "white") out = Cube(5, 5, 5);
    else return false;
    return true;
}

double Dist(PackPoint a, PackPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
PackPoint Lerp(PackPoint a, PackPoint b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// The frame of a 16.16 position and the 16.16 step covering `frames` in
// `segments` equal steps, as the game advances a crayon line.
int32_t FrameOf(int64_t x) { return static_cast<int32_t>(x >= 0 ? (x + 0x8000) >> 16 : (x - 0x8000) >> 16); }
// Adding half the divisor rounds to the nearest step instead of down. 30 frames in 3 segments give
// 655360, which is 10 frames in 16.16. segments must not be 0.
int64_t StepOf(int64_t frames, int64_t segments) { return ((frames << 16) + segments / 2) / segments; }

// A legs body line, split into words.
std::vector<std::string> Words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// True only if the whole word is a number. std::stoi stops quietly at the first foreign character,
// so "12x" would pass as 12 without the check of used; out may have been written even when the
// result is false.
bool ToInt(const std::string &s, int &out) {
    try {
        size_t used = 0;
        out = std::stoi(s, &used);
        return used == s.size();
    } catch (const std::exception &) {
        // std::stoi throws both for a word with no digits and for a number too large for an int;
        // either counts as a malformed line.
        return false;
    }
}

// A leg of a crayon, trail or crayon line, or a path of a drawing frame.
struct Leg {
    std::string kind;  // from, stroke, rest
    std::string file;
    // Moves the stroke sideways, in pixels; y is not shifted.
    int shift = 0;
    // Frame numbers. A crayon's stroke leg travels to the path's start over a..b, follows the path
    // over b..c and waits at its end over c..d. A rest leg travels over a..b, and a trail or
    // crayon line draws over a..b.
    int a = 0, b = 0, c = 0, d = 0;
    std::string where;
};

// The first stroke of that name, or null. The pointer goes into m.assets, so it holds only while
// that vector is left unchanged.
const PackAsset *FindStroke(const PackManifest &m, const std::string &name) {
    for (const PackAsset &a : m.assets)
        if (a.kind == "stroke" && a.name == name) return &a;
    return nullptr;
}

// Parses the body of a crayon (from/stroke/rest), trail or crayon line
// (stroke with two frames); false with the problem.
bool ParseLegs(const PackAsset &a, std::vector<Leg> &legs, std::string &why) {
    // Selects the grammar: "from", "rest" and four-frame strokes belong to crayons, two-frame
    // strokes to trails and crayon lines.
    const bool crayon = a.kind == "crayon";
    for (size_t i = 0; i < a.lines.size(); ++i) {
        std::vector<std::string> w = Words(a.lines[i]);
        // Blank and '#' lines are skipped but still counted in the body line number of messages.
        // Words never yields an empty word, so w[0][0] exists.
        if (w.empty() || w[0][0] == '#') continue;
        std::string where = a.where + " body line " + std::to_string(i + 1);
        Leg leg;
        leg.kind = w[0];
        leg.where = where;
        bool ok = false;
        if (crayon && w[0] == "from" && w.size() == 3) {
            leg.file = w[1];
            // "from" sets where the crayon begins, so it is accepted only while no leg has been
            // stored yet.
            ok = ToInt(w[2], leg.shift) && legs.empty();
        } else if (crayon && w[0] == "stroke" && w.size() == 7) {
            leg.file = w[1];
            ok = ToInt(w[2], leg.shift) && ToInt(w[3], leg.a) && ToInt(w[4], leg.b) && ToInt(w[5], leg.c) &&
                 ToInt(w[6], leg.d);
        } else if (crayon && w[0] == "rest" && w.size() == 3) {
            ok = ToInt(w[1], leg.a) && ToInt(w[2], leg.b);
        } else if (!crayon && w[0] == "stroke" && w.size() == 5) {
            leg.file = w[1];
            ok = ToInt(w[2], leg.shift) && ToInt(w[3], leg.a) && ToInt(w[4], leg.b);
        }
        // ok is still false here for an unknown word, a wrong word count or a bad number, so one
        // message covers them all.
        if (!ok)
            return why = where + ": expected " +
                         (crayon ? "\"from STROKE DX\" (first), \"stroke STROKE DX A B C D\" or \"rest A B\""
                                 : "\"stroke STROKE DX A B\""),
                   false;
        legs.push_back(leg);
    }
    if (legs.empty()) return why = a.where + ": " + a.kind + " " + a.name + " has no legs", false;
    return true;
}

// The crayon's place on every frame 0..N and which frames end a band or
// lie in a path's second half.
struct CrayonPlan {
    // Indexed by frame number, with frames + 1 entries; the frames shown are 1..N and entry 0 is a
    // copy of entry 1.
    std::vector<PackPoint> at;
    // stop marks the frames where the crayon reaches an inner cut of a path; late marks the second
    // half of the frames spent following a path.
    std::vector<bool> stop, late;
};

bool PlanCrayon(const PackAsset &a, const PackManifest &m, CrayonPlan &plan, std::string &why) {
    std::vector<Leg> legs;
    if (!ParseLegs(a, legs, why)) return false;
    const int n = a.frames;
    plan.at.assign(n + 1, {});
    plan.stop.assign(n + 1, false);
    plan.late.assign(n + 1, false);
    const PackPoint rest = {double(a.restX), double(a.restY)};
    PackPoint cur = rest;
    int next = 1;  // the first frame not yet placed
    // Leaves the crayon standing at cur through frame upTo, and never writes past frame n.
    auto hold = [&](int upTo) {
        for (; next <= upTo && next <= n; ++next) plan.at[next] = cur;
    };
    // Slides in a straight line from cur at frame from to target at frame to: over 10..14, frame
    // 12 is halfway. A move of a single frame lands on target at once, which also avoids dividing
    // by zero.
    auto move = [&](int from, int to, PackPoint target) {
        for (int f = from; f <= to; ++f) plan.at[f] = to == from ? target : Lerp(cur, target, double(f - from) / (to - from));
        cur = target;
        next = to + 1;
    };
    for (const Leg &leg : legs) {
        if (leg.kind == "from") {
            const PackAsset *s = FindStroke(m, leg.file);
            if (!s) return why = leg.where + ": no stroke " + leg.file, false;
            StrokePath path(*s);
            // The crayon begins where another stroke ended. This takes no frames; it only changes
            // what the next hold or move starts from.
            cur = path.At(path.Segments());
            cur.x += leg.shift;
            continue;
        }
        // A leg may begin on the last frame of the one before: after a leg ending at 40, next is
        // 41 and a may be 40. An earlier start would overwrite places already planned.
        bool ordered = leg.a >= next - 1 && leg.a >= 1 && leg.a <= leg.b && leg.b <= n;
        // b must be strictly before c because the travel along the path divides by c - b; c may
        // equal d, for no wait at the end.
        if (leg.kind == "stroke") ordered = ordered && leg.b < leg.c && leg.c <= leg.d && leg.d <= n;
        if (!ordered)
            return why = leg.where + ": frames out of order or past frame " + std::to_string(n) +
                         " (each leg after the one before)",
                   false;
        hold(leg.a - 1);
        if (leg.kind == "rest") {
            move(leg.a, leg.b, rest);
            continue;
        }
        const PackAsset *s = FindStroke(m, leg.file);
        if (!s) return why = leg.where + ": no stroke " + leg.file, false;
        StrokePath path(*s);
        if (!path.Valid()) return why = leg.where + ": stroke " + leg.file + " has no length", false;
        const int k = path.Segments();
        auto shifted = [&](double u) {
            PackPoint p = path.At(u);
            p.x += leg.shift;
            return p;
        };
        move(leg.a, leg.b, shifted(0));
        // Each band gets the same share of the frames, whatever its length. With b = 20, c = 50
        // and 5 bands, u is 1 at frame 26, and late begins at frame 35.
        for (int f = leg.b; f <= leg.c; ++f) {
            plan.at[f] = shifted(double(f - leg.b) * k / (leg.c - leg.b));
            plan.late[f] = 2 * (f - leg.b) >= leg.c - leg.b;
        }
        // Marks the inner cuts only; the path's own end is no stop. In the same example the stops
        // are frames 26, 32, 38 and 44, rounded to the nearest frame when the division is uneven.
        for (int j = 1; j < k; ++j) plan.stop[leg.b + static_cast<int>(std::lround(double(j) * (leg.c - leg.b) / k))] = true;
        cur = shifted(k);
        for (int f = leg.c; f <= leg.d; ++f) plan.at[f] = cur;
        next = leg.d + 1;
    }
    hold(n);
    plan.at[0] = plan.at[1];
    return true;
}

// An 8-bit picture being drawn.
struct Canvas {
    // Pixel 0 means undrawn: CelOf crops by it, so whatever is to be seen needs another index.
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Canvas(int width, int height) : w(width), h(height), px(size_t(width) * height, 0) {}
    // Clips to the canvas, so shapes may hang over its edges without harm.
    void Put(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
    }
    void Disc(PackPoint p, double r, uint8_t c) {
        for (int y = int(std::floor(p.y - r)); y <= int(std::ceil(p.y + r)); ++y)
            for (int x = int(std::floor(p.x - r)); x <= int(std::ceil(p.x + r)); ++x)
                if ((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y) <= r * r) Put(x, y, c);
    }
    // Covers 2 * half + 1 pixels each way around the rounded point; half = 1 gives 3 x 3.
    void Square(PackPoint p, int half, uint8_t c) {
        int cx = int(std::lround(p.x)), cy = int(std::lround(p.y));
        for (int y = cy - half; y <= cy + half; ++y)
            for (int x = cx - half; x <= cx + half; ++x) Put(x, y, c);
    }
};

// Stamps discs along the path from u0 to u1 (every half pixel), shifted
// by (dx, dy).
void DrawAlong(Canvas &cv, const StrokePath &path, double u0, double u1, double dx, double dy, double r, uint8_t c,
               double dotEvery = 0) {
    if (u1 < u0) return;
    // The average pixels in a band, used to turn a span of u into a number of stamps: one band of
    // 30 pixels takes 60 steps. Bands of unequal length get slightly denser or sparser stamps.
    const double perU = path.Length() / path.Segments();
    int steps = std::max(1, int(std::ceil((u1 - u0) * perU * 2)));
    // Far enough back that the first dot is drawn at u0; later dots wait until dotEvery pixels
    // have passed since the last one.
    double lastDot = -1e9;
    for (int i = 0; i <= steps; ++i) {
        double u = u0 + (u1 - u0) * i / steps;
        if (dotEvery > 0) {
            if ((u - u0) * perU - lastDot < dotEvery) continue;
            lastDot = (u - u0) * perU;
        }
        PackPoint p = path.At(u);
        cv.Disc({p.x + dx, p.y + dy}, r, c);
    }
}

// A cel with a palette and no picture. The builders put it first, as cel 0, which makes cel f the
// picture of frame f; the cels from CelOf carry no palette.
std::vector<uint8_t> PaletteCel() {
    static const std::vector<uint8_t> palette = PackPalette();
    CelPicture empty;
    return BuildCelChunk(empty, &palette, 10, 245, false);
}

// A cel of the canvas's drawn part, placed where the canvas's top left
// (ox, oy) lands when the animation is shown at 0,0; an empty canvas gives
// an empty cel.
std::vector<uint8_t> CelOf(const Canvas &cv, int ox, int oy) {
    // Starts as an inside-out box that any drawn pixel corrects; right stays -1 when nothing was
    // drawn.
    int left = cv.w, top = cv.h, right = -1, bottom = -1;
    for (int y = 0; y < cv.h; ++y)
        for (int x = 0; x < cv.w; ++x)
            if (cv.px[size_t(y) * cv.w + x]) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    CelPicture pic;
    if (right >= 0) {
        pic.width = right - left + 1;
        pic.height = bottom - top + 1;
        // The origin is the negated place of the cropped corner. A canvas at ox = 100 whose first
        // drawn column is 3 gets originX -103, so cropping does not move the picture.
        pic.originX = -(ox + left);
        pic.originY = -(oy + top);
        pic.pixels.resize(size_t(pic.width) * pic.height);
        for (int y = 0; y < pic.height; ++y)
            for (int x = 0; x < pic.width; ++x)
                pic.pixels[size_t(y) * pic.width + x] = cv.px[size_t(y + top) * cv.w + x + left];
    }
    return BuildCelChunk(pic, nullptr, 10, 245, false);
}

// The crayon: a round tip in its colour, ringed, with a dark centre on the
// point itself.
std::vector<uint8_t> CrayonCel(PackPoint p, uint8_t colour) {
    const int r = kCrayonRadius;
    int px = int(std::lround(p.x)), py = int(std::lround(p.y));
    // 15 x 15 pixels with the centre at 7,7, just enough for the disc. Placing the canvas at px -
    // r then puts the centre on the crayon's rounded point.
    Canvas cv(2 * r + 1, 2 * r + 1);
    cv.Disc({double(r), double(r)}, r, kDark);
    // The smaller disc leaves a dark ring about 1.5 pixels wide from the one below it.
    cv.Disc({double(r), double(r)}, r - 1.5, colour);
    cv.Square({double(r), double(r)}, 1, kDark);
    return CelOf(cv, px - r, py - r);
}

bool BuildCrayon(const PackAsset &a, const PackManifest &m, const std::string &out, std::string &why) {
    CrayonPlan plan;
    if (!PlanCrayon(a, m, plan, why)) return false;
    uint8_t colour = 0;
    ColourOf(a.colour, colour);
    std::vector<std::vector<uint8_t>> cels = {PaletteCel()};
    for (int f = 1; f <= a.frames; ++f) cels.push_back(CrayonCel(plan.at[f], colour));
    return WriteCelPod(out, {}, cels, &why);
}

// Makes one cel for each frame of the named crayon, using the crayon's frame count and the same
// plan, so that mark cel f lies exactly under crayon cel f. Frames without a mark get an empty
// cel, which keeps the numbering in step.
bool BuildMarks(const PackAsset &a, const PackManifest &m, const std::string &out, std::string &why) {
    const PackAsset *crayon = nullptr;
    for (const PackAsset &c : m.assets)
        if (c.kind == "crayon" && c.name == a.of) crayon = &c;
    if (!crayon) return why = a.where + ": no crayon " + a.of, false;
    CrayonPlan plan;
    if (!PlanCrayon(*crayon, m, plan, why)) return false;
    std::vector<std::vector<uint8_t>> cels = {PaletteCel()};
    for (int f = 1; f <= crayon->frames; ++f) {
        // "runs" is the opposite of "stops", so it also marks frames in which the crayon rests or
        // travels between strokes.
        bool marked = a.markKind == "stops" ? plan.stop[f] : a.markKind == "runs" ? !plan.stop[f] : plan.late[f];
        Canvas cv(3, 3);
        if (marked) cv.Square({1, 1}, 1, kDark);
        PackPoint p = plan.at[f];
        cels.push_back(CelOf(cv, int(std::lround(p.x)) - 1, int(std::lround(p.y)) - 1));
    }
    return WriteCelPod(out, {}, cels, &why);
}

bool BuildDrawing(const PackAsset &a, const PackManifest &m, const std::string &out, std::string &why) {
    // One line for each frame: a later line for the same frame replaces the earlier one, which is
    // why a line can list several strokes.
    std::map<int, std::vector<std::string>> byFrame;
    for (size_t i = 0; i < a.lines.size(); ++i) {
        std::vector<std::string> w = Words(a.lines[i]);
        if (w.empty() || w[0][0] == '#') continue;
        int frame = 0, box[4];
        bool isBox = w.size() == 7 && w[1] == "box" && ToInt(w[2], box[0]) && ToInt(w[3], box[1]) &&
                     ToInt(w[4], box[2]) && ToInt(w[5], box[3]) && box[2] > 0 && box[3] > 0;
        // A stroke line has an even number of words, its frame and style and then pairs of stroke
        // and shift. A line of seven words can therefore pass only as a box whose four numbers are
        // valid.
        if ((!isBox && (w.size() < 4 || w.size() % 2)) || !ToInt(w[0], frame) || frame < 1 || frame > a.frames)
            return why = a.where + " body line " + std::to_string(i + 1) +
                         ": expected \"FRAME STYLE STROKE DX [STROKE DX]...\" or \"FRAME box X Y W H COLOUR\" "
                         "with FRAME 1.." + std::to_string(a.frames),
                   false;
        byFrame[frame] = w;
    }
    std::vector<std::vector<uint8_t>> cels = {PaletteCel()};
    for (int f = 1; f <= a.frames; ++f) {
        // A full screen canvas at 0,0 lets paths use screen coordinates directly; CelOf then cuts
        // it down to the drawn part. A frame with no line gives an empty cel.
        Canvas cv(640, 480);
        auto it = byFrame.find(f);
        if (it != byFrame.end()) {
            const std::vector<std::string> &w = it->second;
            uint8_t colour = kDark;
            if (w[1] == "box") {
                // A filled box with a dark edge.
                int x = std::stoi(w[2]), y = std::stoi(w[3]), bw = std::stoi(w[4]), bh = std::stoi(w[5]);
                if (!ColourOf(w[6], colour)) return why = a.where + ": no colour " + w[6], false;
                for (int py = y; py < y + bh; ++py)
                    for (int px = x; px < x + bw; ++px)
                        cv.Put(px, py, px == x || py == y || px == x + bw - 1 || py == y + bh - 1 ? kDark : colour);
                cels.push_back(CelOf(cv, 0, 0));
                continue;
            }
            bool dotted = w[1] == "dotted";
            if (!dotted && !ColourOf(w[1], colour)) return why = a.where + ": no style " + w[1], false;
            for (size_t k = 2; k + 1 < w.size(); k += 2) {
                const PackAsset *s = FindStroke(m, w[k]);
                int dx = 0;
                if (!s || !ToInt(w[k + 1], dx)) return why = a.where + ": no stroke " + w[k], false;
                StrokePath path(*s);
                // Dots of radius 1.5 about 7 pixels apart in the dark colour; otherwise a solid
                // line of radius 4 in the style's colour.
                if (dotted) DrawAlong(cv, path, 0, path.Segments(), dx, 0, 1.5, colour, 7);
                else DrawAlong(cv, path, 0, path.Segments(), dx, 0, 4, colour);
            }
        }
        cels.push_back(CelOf(cv, 0, 0));
    }
    return WriteCelPod(out, {}, cels, &why);
}

// A movie's legs with their paths, its frame count and its frame size.
struct MoviePlan {
    // legs and paths run in parallel: paths[i] is the stroke of legs[i], without the leg's shift.
    std::vector<Leg> legs;
    std::vector<StrokePath> paths;
    int frames = 0, width = 0, height = 0;
};

constexpr double kTrailRadius = 2, kLineRadius = 4;

// Finds the frame count from the latest last frame and the size from the reach of the paths. Legs
// may overlap in time, unlike a crayon's.
bool PlanMovie(const PackAsset &a, const PackManifest &m, MoviePlan &plan, std::string &why) {
    if (!ParseLegs(a, plan.legs, why)) return false;
    // The drawn radius and two pixels to spare, kept free around the path on all sides.
    const double r = (a.kind == "trail" ? kTrailRadius : kLineRadius) + 2;
    double right = 0, bottom = 0;
    for (const Leg &leg : plan.legs) {
        const PackAsset *s = FindStroke(m, leg.file);
        if (!s) return why = leg.where + ": no stroke " + leg.file, false;
        // The last frame must be after the first, as DrawnAt divides by their difference.
        if (leg.a < 1 || leg.b <= leg.a) return why = leg.where + ": frames must run forwards from 1", false;
        plan.paths.emplace_back(*s);
        // This reference lasts only until the next emplace_back, which may move the vector's
        // contents.
        const StrokePath &path = plan.paths.back();
        if (!path.Valid()) return why = leg.where + ": stroke " + leg.file + " has no length", false;
        plan.frames = std::max(plan.frames, leg.b);
        // Measures the path at 201 places, relative to the movie's top left corner, which lies at
        // atX, atY on the screen.
        for (int i = 0; i <= 200; ++i) {
            PackPoint p = path.At(double(i) * path.Segments() / 200);
            double x = p.x + leg.shift - a.atX, y = p.y - a.atY;
            if (x - r < 0 || y - r < 0)
                return why = leg.where + ": " + leg.file + " shifted by " + std::to_string(leg.shift) +
                             " reaches left of or above the movie's place " + std::to_string(a.atX) + "," +
                             std::to_string(a.atY),
                       false;
            right = std::max(right, x + r);
            bottom = std::max(bottom, y + r);
        }
    }
    // Smacker stores whole 4 x 4 blocks.
    plan.width = (int(std::ceil(right)) + 4) / 4 * 4;
    plan.height = (int(std::ceil(bottom)) + 4) / 4 * 4;
    if (plan.width + a.atX > 640 || plan.height + a.atY > 480)
        return why = a.where + ": " + a.name + " would reach past the 640 x 480 screen", false;
    return true;
}

// How far along (u) leg's path frame t has drawn; -1 before it starts.
double DrawnAt(const std::string &kind, const Leg &leg, int segments, int t) {
    if (t < leg.a) return -1;
    if (t >= leg.b) return segments;
    // A trail moves evenly from its first frame to its last, without regard to stops.
    if (kind == "trail") return double(t - leg.a) * segments / (leg.b - leg.a);
    // The crayon line stops at frame(A + k step) after k bands.
    const int64_t step = StepOf(leg.b - leg.a + 1, segments);
    int prev = leg.a;
    for (int k = 1; k <= segments; ++k) {
        // The last band is tied to b, so that rounding in the step cannot make the line finish
        // early or late.
        int at = k == segments ? leg.b : std::min(leg.b, FrameOf((int64_t(leg.a) << 16) + k * step));
        // Whole bands done plus the share of the current one: in that example frame 25 gives 1 + 5
        // / 10 = 1.5.
        if (t < at) return (k - 1) + double(t - prev) / std::max(1, at - prev);
        prev = at;
    }
    return segments;
}

bool BuildMovie(const PackAsset &a, const PackManifest &m, const std::string &out, std::string &why) {
    MoviePlan plan;
    if (!PlanMovie(a, m, plan, why)) return false;
    const bool trail = a.kind == "trail";
    uint8_t colour = kTrail;
    if (!trail) ColourOf(a.colour, colour);
    const double radius = trail ? kTrailRadius : kLineRadius;
    const uint8_t tipColour = trail ? kTrailTip : kLineTip;
    std::array<uint8_t, 768> palette{};
    std::vector<uint8_t> rgb = PackPalette();
    // Cuts eight-bit components down to the six bits of a Smacker palette: 255 becomes 63.
    for (size_t i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(rgb[i] >> 2);
    // Keeps everything drawn so far and is carried from frame to frame; done holds the u each leg
    // has reached, -1 before it starts.
    Canvas drawn(plan.width, plan.height);
    std::vector<double> done(plan.legs.size(), -1);
    std::vector<smkenc::Frame> frames;
    for (int t = 1; t <= plan.frames; ++t) {
        for (size_t i = 0; i < plan.legs.size(); ++i) {
            const Leg &leg = plan.legs[i];
            const StrokePath &path = plan.paths[i];
            double u = DrawnAt(a.kind, leg, path.Segments(), t);
            if (u < 0) continue;
            // Adds only the part since the last frame. A leg that has finished just stamps its end
            // point again, which changes nothing of its own line.
            DrawAlong(drawn, path, std::max(0.0, done[i]), u, leg.shift - a.atX, -a.atY, radius, colour);
            done[i] = u;
        }
        // The tip goes on a copy; drawn on the lasting canvas it would leave a track of tip colour
        // along the line.
        Canvas frame = drawn;
        for (size_t i = 0; i < plan.legs.size(); ++i) {
            const Leg &leg = plan.legs[i];
            // The tip shows only while its leg is being drawn, both end frames included. done[i]
            // is at least 0 there, since DrawnAt gives -1 only before a.
            if (t < leg.a || t > leg.b) continue;
            PackPoint p = plan.paths[i].At(done[i]);
            frame.Square({p.x + leg.shift - a.atX, p.y - a.atY}, 1, tipColour);
        }
        smkenc::Frame f;
        f.pixels = frame.px;
        f.palette = palette;
        frames.push_back(std::move(f));
    }
    smkenc::Options options;
    options.rate_field = 67;  // 15 frames a second: a trail keeps pace with a crayon at 12
    std::string error;
    std::vector<uint8_t> bytes = smkenc::encode(plan.width, plan.height, frames, {}, options, &error);
    // The encoder reports failure by returning no bytes.
    if (bytes.empty()) return why = a.where + ": " + a.name + ": " + error, false;
    return WriteBytes(out, bytes, why);
}

}  // namespace

// Drops points that repeat the one before, so that every edge has a length NormalAt can divide by,
// then measures the path, finds its sharp corners and lays the cuts.
StrokePath::StrokePath(const PackAsset &stroke) : stroke_(stroke.stroke), width_(stroke.bandWidth) {
    for (const auto &p : stroke.path)
        if (points_.empty() || Dist(points_.back(), {double(p.first), double(p.second)}) > 0)
            points_.push_back({double(p.first), double(p.second)});
    arcs_.assign(points_.size(), 0);
    corner_.assign(points_.size(), false);
    // arcs_[i] is the distance along the path from its first point to point i.
    for (size_t i = 1; i < points_.size(); ++i) arcs_[i] = arcs_[i - 1] + Dist(points_[i - 1], points_[i]);
    length_ = points_.size() > 1 ? arcs_.back() : 0;
    if (length_ <= 0) {
        // A path with no length gets a single empty band, which keeps At usable for it.
        cuts_ = {0, 0};
        return;
    }
    // Runs between sharp corners; each gets bands in proportion to its
    // length, at least one.
    std::vector<double> ends = {0};
    for (size_t i = 1; i + 1 < points_.size(); ++i) {
        PackPoint u = {points_[i].x - points_[i - 1].x, points_[i].y - points_[i - 1].y};
        PackPoint v = {points_[i + 1].x - points_[i].x, points_[i + 1].y - points_[i].y};
        // The angle between the edges before and after the point: 0 straight on, 90 for a right
        // angle, 180 for a turn back. The sign, left or right, does not matter here.
        double turn = std::abs(std::atan2(u.x * v.y - u.y * v.x, u.x * v.x + u.y * v.y)) * 180 / M_PI;
        if (turn > kCornerTurn) {
            corner_[i] = true;
            ends.push_back(arcs_[i]);
        }
    }
    ends.push_back(length_);
    const int runs = static_cast<int>(ends.size()) - 1;
    // A path of 200 pixels gets 7 bands by default, and a short one still gets 3.
    int total = stroke.segments > 0 ? stroke.segments : std::max(3, int(std::lround(length_ / kBandLength)));
    // A sharp corner must end a band, so even a count given in the manifest is raised to one band
    // for each run.
    total = std::max(total, runs);
    // Runs of 100 and 50 pixels sharing 5 bands start at 1 and 1, then go to 2 and 1, 3 and 1, and
    // 3 and 2. On a tie the earlier run wins.
    std::vector<int> count(runs, 1);
    for (int left = total - runs; left > 0; --left) {
        // The next band goes to the run whose bands are longest.
        int best = 0;
        for (int r = 1; r < runs; ++r)
            if ((ends[r + 1] - ends[r]) / count[r] > (ends[best + 1] - ends[best]) / count[best]) best = r;
        ++count[best];
    }
    cuts_ = {0};
    for (int r = 0; r < runs; ++r)
        for (int j = 1; j <= count[r]; ++j) cuts_.push_back(ends[r] + (ends[r + 1] - ends[r]) * j / count[r]);
    // Sets the last cut to the exact length, free of rounding from the sums above.
    cuts_.back() = length_;
}

// The point s pixels along the path; values outside it give an end point. On a vertex the search
// stops at the edge that ends there, which gives the same point as the next edge would.
PackPoint StrokePath::AtArc(double s) const {
    if (points_.empty()) return {};
    s = std::clamp(s, 0.0, length_);
    size_t i = 1;
    while (i + 1 < points_.size() && arcs_[i] < s) ++i;
    if (points_.size() < 2) return points_[0];
    double span = arcs_[i] - arcs_[i - 1];
    return Lerp(points_[i - 1], points_[i], span > 0 ? (s - arcs_[i - 1]) / span : 0);
}

// Turns u into a distance: with cuts at 0, 30 and 60, u = 1.5 gives 45. u is clamped to the path.
PackPoint StrokePath::At(double u) const {
    const int k = Segments();
    u = std::clamp(u, 0.0, double(k));
    // u = K has no band of its own, so it is taken as the end of the last one.
    int band = std::min(k - 1, int(std::floor(u)));
    return AtArc(cuts_[band] + (cuts_[band + 1] - cuts_[band]) * (u - band));
}

// The sideways direction at distance s; it needs at least two points. For a path going right it
// points up the screen. after matters only at a sharp corner, where it chooses the outgoing edge
// instead of the incoming one.
PackPoint StrokePath::NormalAt(double s, bool after) const {
    auto edgeNormal = [&](size_t i) {  // edge i .. i + 1
        double dx = points_[i + 1].x - points_[i].x, dy = points_[i + 1].y - points_[i].y, l = std::hypot(dx, dy);
        return PackPoint{dy / l, -dx / l};
    };
    const size_t last = points_.size() - 1;
    for (size_t i = 0; i <= last; ++i) {
        // s usually comes from arcs_ or cuts_, so a vertex is recognised within a tiny tolerance
        // rather than by equality.
        if (std::abs(arcs_[i] - s) > 1e-9) continue;
        if (i == 0) return edgeNormal(0);
        if (i == last) return edgeNormal(last - 1);
        PackPoint a = edgeNormal(i - 1), b = edgeNormal(i);
        if (corner_[i]) return after ? b : a;
        // The bisector, lengthened so that the band keeps its width.
        PackPoint n = {a.x + b.x, a.y + b.y};
        // The sum of two unit normals has length 2 cos(half the turn). Dividing by that cosine
        // lengthens the normal: a turn of 60 degrees gives about 1.155. The floor of 0.5 limits
        // the length to 2.
        double l = std::hypot(n.x, n.y), cosHalf = l / 2;
        double scale = 1 / (l * std::max(cosHalf, 0.5));
        return {n.x * scale, n.y * scale};
    }
    size_t i = 0;
    while (i + 1 < last && arcs_[i + 1] < s) ++i;
    return edgeNormal(i);
}

// Band k (1..K): the path from cut k - 1 to cut k, widened to both sides.
std::vector<PackPoint> StrokePath::Band(int k) const {
    const double from = cuts_[k - 1], to = cuts_[k], h = width_ / 2;
    std::vector<double> at = {from};
    // Keeps the bends strictly inside the band; the tolerance stops a vertex that is also a cut
    // from being added twice.
    for (size_t i = 0; i < points_.size(); ++i)
        if (arcs_[i] > from + 1e-9 && arcs_[i] < to - 1e-9) at.push_back(arcs_[i]);
    at.push_back(to);
    std::vector<PackPoint> left, right;
    for (size_t j = 0; j < at.size(); ++j) {
        // Only the band's first place looks at the outgoing edge. Band ends at a sharp corner are
        // thus square to their own run, while at other cuts two neighbours get the same normal and
        // meet along one line.
        PackPoint p = AtArc(at[j]), n = NormalAt(at[j], j == 0);
        left.push_back({p.x + n.x * h, p.y + n.y * h});
        right.push_back({p.x - n.x * h, p.y - n.y * h});
    }
    // One side forwards and the other backwards, so the points go round the outline in order.
    std::vector<PackPoint> out = left;
    out.insert(out.end(), right.rbegin(), right.rend());
    return out;
}

// Hotspot text for the stroke: for stroke number 3, "number3.0" is the start, "number3.1" onwards
// are the bands, and "number" is a box around them all. A path without length gives no lines.
std::vector<std::string> StrokePath::HotspotLines() const {
    std::vector<std::string> lines;
    if (!Valid()) return lines;
    const std::string base = "number" + std::to_string(stroke_);
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    auto add = [&](const std::string &name, const std::vector<PackPoint> &poly) {
        lines.push_back("hotspot");
        lines.push_back("name " + name);
        for (const PackPoint &p : poly) {
            long x = std::lround(p.x), y = std::lround(p.y);
            lines.push_back("point " + std::to_string(x) + " " + std::to_string(y));
            // The extremes use the rounded points, the ones actually written, and are gathered for
            // the box at the end.
            minX = std::min(minX, double(x)), maxX = std::max(maxX, double(x));
            minY = std::min(minY, double(y)), maxY = std::max(maxY, double(y));
        }
    };
    // The start: a cap from a band's width before the path to just past the
    // crayon that waits on the path's first point, so that the child finds
    // it on the crayon drawn there. It overlaps the start of band 1, which
    // the hit test reaches only once the scene has disabled the entered
    // start; leaving the cap the crayon enters band 1.
    const double h = width_ / 2, past = kCrayonRadius + 1;
    // d is the direction of travel. For a path going right from 100,200 with width 30, the cap
    // runs from x 70 to 108 and y 185 to 215.
    PackPoint p0 = points_[0], n = NormalAt(0, true), d = {-n.y, n.x};
    add(base + ".0", {{p0.x + n.x * h + d.x * past, p0.y + n.y * h + d.y * past},
                      {p0.x + n.x * h - d.x * width_, p0.y + n.y * h - d.y * width_},
                      {p0.x - n.x * h - d.x * width_, p0.y - n.y * h - d.y * width_},
                      {p0.x - n.x * h + d.x * past, p0.y - n.y * h + d.y * past}});
    for (int k = 1; k <= Segments(); ++k) add(base + "." + std::to_string(k), Band(k));
    const double margin = 4;
    // Must come after the cap and the bands, since its corners are made from the extremes that add
    // has collected.
    add("number", {{minX - margin, minY - margin},
                   {maxX + margin, minY - margin},
                   {maxX + margin, maxY + margin},
                   {minX - margin, maxY + margin}});
    return lines;
}

bool IsStrokeKind(const std::string &kind) {
    return kind == "stroke" || kind == "crayon" || kind == "marks" || kind == "trail" || kind == "crayonline" ||
           kind == "drawing";
}

// A stroke and its marks are complete on one manifest line; the other four stroke kinds carry legs
// or frames in lines below it.
bool StrokeKindHasBody(const std::string &kind) {
    return kind == "crayon" || kind == "trail" || kind == "crayonline" || kind == "drawing";
}

// Collects problems instead of stopping at the first, adding to what the list already holds. A
// planner stops at its first error, so one asset may still have more to report after a correction.
void CheckStrokeAssets(const PackManifest &m, std::vector<std::string> &problems) {
    std::string why;
    for (const PackAsset &a : m.assets) {
        uint8_t colour = 0;
        if (a.kind == "stroke") {
            if (!StrokePath(a).Valid()) problems.push_back(a.where + ": stroke " + a.name + " needs two points apart");
            if (a.stroke < 0 || a.stroke > 9) problems.push_back(a.where + ": stroke " + a.name + ": number 0..9");
            if (a.bandWidth < 8 || a.bandWidth > 100) problems.push_back(a.where + ": stroke " + a.name + ": width 8..100");
        } else if (a.kind == "crayon") {
            CrayonPlan plan;
            // The frame count is tested first because PlanCrayon reads frame 1 and must not run
            // without it.
            if (a.frames < 1) problems.push_back(a.where + ": crayon " + a.name + " needs at least one frame");
            else if (!PlanCrayon(a, m, plan, why)) problems.push_back(why);
            if (!ColourOf(a.colour, colour)) problems.push_back(a.where + ": crayon " + a.name + ": colour red, blue or green");
        } else if (a.kind == "marks") {
            bool found = false;
            for (const PackAsset &c : m.assets) found = found || (c.kind == "crayon" && c.name == a.of);
            if (!found) problems.push_back(a.where + ": marks " + a.name + " of \"" + a.of + "\", which is no crayon");
            if (a.markKind != "stops" && a.markKind != "runs" && a.markKind != "late")
                problems.push_back(a.where + ": marks " + a.name + ": kind stops, runs or late");
        } else if (a.kind == "trail" || a.kind == "crayonline") {
            MoviePlan plan;
            if (!PlanMovie(a, m, plan, why)) problems.push_back(why);
            if (a.kind == "crayonline" && !ColourOf(a.colour, colour))
                problems.push_back(a.where + ": crayonline " + a.name + ": colour red, blue or green");
        } else if (a.kind == "drawing" && a.frames < 1) {
            problems.push_back(a.where + ": drawing " + a.name + " needs at least one frame");
        }
    }
}

// Crayons, marks and drawings become pods, trails and crayon lines Smacker files, each named after
// its asset in dest. A plain stroke is refused as unknown here: it has no file of this sort, only
// its hotspot lines.
bool BuildStrokeAsset(const PackAsset &a, const PackManifest &m, const std::string &dest, std::string &why) {
    if (a.kind == "crayon") return BuildCrayon(a, m, dest + "/" + a.name + ".pod", why);
    if (a.kind == "marks") return BuildMarks(a, m, dest + "/" + a.name + ".pod", why);
    if (a.kind == "drawing") return BuildDrawing(a, m, dest + "/" + a.name + ".pod", why);
    if (a.kind == "trail" || a.kind == "crayonline") return BuildMovie(a, m, dest + "/" + a.name + ".smk", why);
    return why = a.where + ": unknown kind " + a.kind, false;
}
