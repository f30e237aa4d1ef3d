#pragma once
// The manifest of sumquest's placeholder pack: one asset a line.
//
//   folder NAME            a search-path folder (a pod in the "pods" layout)
//   area CODE              a two-letter area: a loose folder in both layouts
//   picture NAME [in F] [frames N] [size WxH] [hotspots HOT] [at X,Y] [clear X,Y,WxH]...
//                          a cel animation pod NAME.pod, cels "0".."N"; with
//                          "at", its cels' origin puts the picture's top
//                          left at X,Y when it is shown at 0,0; each "clear"
//                          rectangle is left transparent
//   sample NAME [in F] [seconds S]    an AIFF tone NAME.aif (played)
//   track NAME in AREA [seconds S]    a Smacker sound track NAME.smk (streamed)
//   movie NAME [in F] [frames N]      a Smacker movie NAME.smk
//   hotspots NAME [in F]   a hotspot file NAME.hot; the lines after it up to
//                          "end" are hotc's text (hotspot/name/value/point)
//   table NAME [in F]      a text table; the lines after it up to "end" are
//                          its rows of quoted cells, the first the header
//   column TABLE COLUMN KIND    each cell of that column names an asset of KIND
//                          (a column name with blanks in double quotes)
//   uses HOTFILE NAME      the game looks up hotspot NAME in HOTFILE
//                          (a hotspots or a stroke line)
//   stroke, crayon, marks, trail, crayonline, drawing
//                          a digit stroke's path and what is drawn along
//                          it (see pack_strokes.h)
// '#' starts a comment. A line "include FILE" reads another manifest.
#include <map>
#include <string>
#include <vector>

struct PackAsset {
    std::string kind;    // picture, sample, track, movie, hotspots, table, or a stroke kind
    std::string name;
    std::string folder;  // "" for the root
    int frames = 1;
    int width = 640, height = 480;
    int atX = 0, atY = 0;  // picture: where it lands when shown at 0,0
    double seconds = 0;
    std::string hotspots;            // picture: the hotspot file drawn on it
    struct Rect {
        int x, y, w, h;
    };
    std::vector<Rect> clear;         // picture: transparent rectangles
    std::vector<std::string> lines;  // hotspots/table: the body (stroke: its hotspots)
    // stroke: its path, stroke number, band width and count (0: by length);
    // crayon: where it rests; crayon, crayonline: colour; marks: the
    // crayon and the kind of frames marked.
    std::vector<std::pair<int, int>> path;
    int stroke = 0, bandWidth = 30, segments = 0;
    int restX = 0, restY = 0;
    std::string colour, of, markKind;
    std::string where;               // file:line, for messages
    std::string source;              // its manifest line and body, as written
};

struct PackManifest {
    std::vector<std::string> folders;  // in the order declared
    std::vector<std::string> areas;
    std::vector<PackAsset> assets;
    struct Column {
        std::string table, column, kind, where;
    };
    std::vector<Column> columns;
    struct Use {
        std::string file, name, where;
    };
    std::vector<Use> uses;
};

// Reads the manifests; false with the reason.
bool ReadManifest(const std::string &path, PackManifest &out, std::string &why);
// Refuses a pack that could not start; false with every reason in why.
bool CheckManifest(const PackManifest &m, std::string &why);
// The quoted cells of a table line.
std::vector<std::string> SplitCells(const std::string &line);
// A hotspot body's hotspots: name and corner points.
struct PackHotspot {
    std::string name;
    int value = 0;
    std::vector<std::pair<int, int>> points;
};
std::vector<PackHotspot> ParseHotspots(const std::vector<std::string> &lines);
// A hotspot file: a hotspots or a stroke line.
bool IsHotspotFile(const PackAsset &a);
