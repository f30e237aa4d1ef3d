#pragma once
// Strokes: one polyline per written stroke of a digit feeds everything that
// shows or follows it, so that all of them agree:
//
//   stroke NAME [in F] number S [width W] [segments K] path X,Y X,Y ...
//       the hotspot file NAME.hot: "numberS.0", a cap just before the path's
//       start; "numberS.1".."numberS.K" the path cut into K bands in path
//       order (K from the path's length, about one a 30 pixels, when not
//       given; a sharp corner always ends a band); "number", a box round
//       the whole stroke, last, so that the bands are found first
//   crayon NAME [in F] frames N rest X,Y colour C      (body up to "end")
//       a cel animation of a crayon tip (the cel's origin puts the tip on
//       the point) moving through its legs; before, between and after them
//       it stays where it is:
//         from STROKE DX            it starts at the stroke's end, not at rest
//         stroke STROKE DX A B C D  frames A..B to the start, B..C along the
//                                   path (equal frames per band), C..D still
//         rest A B                  frames A..B back to the rest point
//   marks NAME [in F] of CRAYON kind stops|runs|late
//       as many frames as the crayon; a frame is marked by a dot, unmarked
//       frames are empty. stops: the frames where the crayon reaches the
//       end of a band; runs: every frame but those; late: the frames of the
//       second half of each path
//   trail NAME [in F] at X,Y colour C                  (body up to "end")
//   crayonline NAME [in F] at X,Y colour C             (body up to "end")
//       a movie placed at X,Y, colour 0 round the drawing (transparent when
//       played off-screen), as many frames as its last leg needs:
//         stroke STROKE DX A B      frames A..B draw the path from its start
//       a trail grows evenly over A..B and keeps pace with a crayon leg that
//       spans as many frames; a crayon line reaches the end of band k at
//       frame A + k (B - A + 1) / K (16.16, to nearest), the end at B. The
//       tip of a path being drawn is a 3 x 3 dot of its own colour.
//   drawing NAME [in F] frames N                        (body up to "end")
//       a cel animation; a body line "FRAME STYLE STROKE DX [STROKE DX]..."
//       draws those paths on the frame, STYLE "dotted" or a colour, and
//       "FRAME box X Y W H COLOUR" a filled box with a dark edge instead
//
// DX shifts a path to the right (negative: left). Colours: red, blue,
// green (the crayons' and lines'); boxes also yellow, grey, white.
#include <string>
#include <vector>

#include "pack_manifest.h"

struct PackPoint {
    double x = 0, y = 0;
};

class StrokePath {
public:
    explicit StrokePath(const PackAsset &stroke);
    // At least two points apart.
    bool Valid() const { return length_ > 0; }
    int Segments() const { return static_cast<int>(cuts_.size()) - 1; }
    double Length() const { return length_; }
    // The point at u = 0..Segments() (band k runs from u = k - 1 to k).
    PackPoint At(double u) const;
    // The hotspot file's text for hotc.
    std::vector<std::string> HotspotLines() const;

private:
    PackPoint AtArc(double arc) const;
    // The unit normal (left of the direction) at arc length s, taking the
    // edge after (after = true) or before a vertex that s falls on.
    PackPoint NormalAt(double s, bool after) const;
    std::vector<PackPoint> Band(int k) const;

    int stroke_ = 0;
    double width_ = 30;
    std::vector<PackPoint> points_;
    std::vector<double> arcs_;   // arc length at each point
    std::vector<bool> corner_;   // a sharp turn at each point
    std::vector<double> cuts_;   // arc length at u = 0..K
    double length_ = 0;
};

// The kinds this file adds, and whether a line of that kind has a body.
bool IsStrokeKind(const std::string &kind);
bool StrokeKindHasBody(const std::string &kind);
// Problems of the stroke kinds' lines (references, frames, places).
void CheckStrokeAssets(const PackManifest &m, std::vector<std::string> &problems);
// Writes a crayon, marks, drawing, trail or crayonline asset into dest.
bool BuildStrokeAsset(const PackAsset &a, const PackManifest &m, const std::string &dest, std::string &why);
