/*
 * Reads a line-based manifest of assets into a PackManifest and then cross-checks what it
 * declares. ReadManifest hands the file to ReadOne, which calls itself for each include and
 * appends to the same manifest, stopping at the first bad line. CheckManifest runs on the finished
 * manifest, since assets, tables and hotspots may be named before the line that declares them; it
 * gathers its problems instead of stopping at one. SplitCells and ParseHotspots decode the body
 * lines that ReadOne stored as text, so the parser and the checks read quoted cells in the same
 * way.
 */
#include "pack_manifest.h"
#include "pack_strokes.h"

#include <cstdio>
#include "tool_files.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Strips blanks, tabs and the '\r' that getline leaves on lines ending in CRLF. An all-blank
// string must return early, because substr from npos would throw.
std::string Trim(const std::string &s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The kinds that declare an asset. ReadOne has already dealt with include, folder, area, column
// and uses when it asks, so whatever fails here is an unknown line.
bool IsKind(const std::string &k) {
    return k == "picture" || k == "sample" || k == "track" || k == "movie" || k == "hotspots" || k == "table" ||
           IsStrokeKind(k);
}

// "X,Y" into two ints.
bool ParsePoint(const std::string &value, int &x, int &y) {
    // Both numbers must use up their whole part: "12,34" has its comma at 2, and each stoi must
    // consume exactly 2 characters, while "12x,34" is refused. An empty or non-numeric part makes
    // stoi throw instead of returning false, so callers need a try block.
    size_t comma = value.find(',');
    if (comma == std::string::npos) return false;
    size_t used = 0;
    x = std::stoi(value.substr(0, comma), &used);
    if (used != comma) return false;
    y = std::stoi(value.substr(comma + 1), &used);
    return used == value.size() - comma - 1;
}

// Parses one file line by line, in one of two states: while body is set, lines belong to the last
// asset; otherwise each line is a declaration of its own. On failure, what was read so far stays
// in out.
bool ReadOne(const std::string &path, PackManifest &out, std::string &why, int depth) {
    // Also ends a file that includes itself, directly or in a ring: the top file has depth 0, so
    // the ninth nested include fails.
    if (depth > 8) return why = path + ": includes nest too deep", false;
    // A manifest is a hand-written text; anything larger is not one.
    std::string text;
    if (!tool_read_text(path, 16u << 20, &text, &why)) return why = path + ": " + why, false;
    std::istringstream in(text);
    // Includes are relative to the file that holds them, not to the working directory: in
    // "art/main.txt", include "sub/a.txt" opens "art/sub/a.txt".
    std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    std::string raw;
    int number = 0;
    // Points at the last element of out.assets while its body is read. Body lines end in continue,
    // so no asset is added and no include is followed until "end" clears it; keep it so, or the
    // pointer could dangle.
    PackAsset *body = nullptr;
    while (std::getline(in, raw)) {
        ++number;
        std::string where = path + ":" + std::to_string(number);
        if (body) {
            // Body lines keep their trailing blanks: a hotspot may be named " ".
            std::string kept = raw;
            if (!kept.empty() && kept.back() == '\r') kept.pop_back();
            size_t lead = kept.find_first_not_of(" \t");
            kept = lead == std::string::npos ? "" : kept.substr(lead);
            // The source text takes every body line, the blank ones and "end" too, while lines
            // gets only the content.
            body->source += "\n" + kept;
            // "end" must stand alone on its line, as comments are not cut off here. Blank and
            // comment-only lines are dropped just for the stroke kinds with a body; in a table a
            // blank line remains and counts as a row with no cells.
            if (Trim(raw) == "end") body = nullptr;
            else if (!(StrokeKindHasBody(body->kind) && Trim(raw.substr(0, raw.find('#'))).empty()))
                body->lines.push_back(kept);
            continue;
        }
        // A '#' starts a comment wherever it stands, even between quotes, so no declaration line
        // can hold one in a name.
        std::string line = Trim(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "include") {
            std::string file;
            words >> file;
            if (!ReadOne(file[0] == '/' ? file : dir + "/" + file, out, why, depth + 1)) return false;
            continue;
        }
        if (kind == "folder" || kind == "area") {
            std::string name;
            if (!(words >> name)) return why = where + ": " + kind + " needs a name", false;
            (kind == "folder" ? out.folders : out.areas).push_back(name);
            continue;
        }
        if (kind == "column") {
            PackManifest::Column c;
            // A column name with blanks is quoted: column TABLE "normal vo" KIND.
            std::vector<std::string> quoted = SplitCells(line);
            if (!quoted.empty()) {
                // The kind is read after the last quote, since splitting at blanks would break the
                // quoted name. For column voices "normal vo" sample, words gives voices, the first
                // quoted cell gives normal vo and the tail gives sample.
                std::string rest = line.substr(line.rfind('"') + 1);
                std::istringstream tail(rest);
                if (!(words >> c.table) || !(tail >> c.kind))
                    return why = where + ": column TABLE COLUMN KIND", false;
                c.column = quoted[0];
            } else if (!(words >> c.table >> c.column >> c.kind)) {
                return why = where + ": column TABLE COLUMN KIND", false;
            }
            c.where = where;
            out.columns.push_back(c);
            continue;
        }
        if (kind == "uses") {
            PackManifest::Use u;
            if (!(words >> u.file >> u.name)) return why = where + ": uses HOTFILE NAME", false;
            // The rest of the line is the hotspot's name, its words joined by single blanks
            // however they were spaced.
            std::string rest;
            while (words >> rest) u.name += " " + rest;
            u.where = where;
            out.uses.push_back(u);
            continue;
        }
        if (!IsKind(kind)) return why = where + ": unknown line \"" + kind + "\"", false;
        PackAsset a;
        a.kind = kind;
        a.where = where;
        a.source = line;
        if (!(words >> a.name)) return why = where + ": " + kind + " needs a name", false;
        std::string key;
        while (words >> key) {
            // Takes all remaining words as points, so any other option must come before path on
            // the line.
            if (key == "path") {
                // The rest of the line: the stroke's points.
                for (std::string point; words >> point;) {
                    int x = 0, y = 0;
                    bool ok = false;
                    try {
                        ok = ParsePoint(point, x, y);
                    } catch (const std::exception &) {
                    }
                    if (!ok) return why = where + ": bad path point \"" + point + "\" (X,Y)", false;
                    a.path.emplace_back(x, y);
                }
                break;
            }
            std::string value;
            if (!(words >> value)) return why = where + ": \"" + key + "\" needs a value", false;
            try {
                if (key == "in") a.folder = value;
                else if (key == "frames") a.frames = std::stoi(value);
                else if (key == "seconds") a.seconds = std::stod(value);
                else if (key == "hotspots") a.hotspots = value;
                else if (key == "clear") {
                    PackAsset::Rect r;
                    char tail = 0;
                    // The %c catches trailing text: "10,20,30x40" fills exactly four fields, while
                    // "10,20,30x40z" fills five and is refused.
                    if (std::sscanf(value.c_str(), "%d,%d,%dx%d%c", &r.x, &r.y, &r.w, &r.h, &tail) != 4 || r.w < 1 ||
                        r.h < 1)
                        throw std::invalid_argument(value);
                    a.clear.push_back(r);
                }
                else if (key == "size") {
                    size_t x = value.find('x');
                    // Throwing leads to the same "bad value" message that a failed stoi or stod
                    // gets from the handler below.
                    if (x == std::string::npos) throw std::invalid_argument(value);
                    a.width = std::stoi(value.substr(0, x));
                    a.height = std::stoi(value.substr(x + 1));
                } else if (key == "at") {
                    if (!ParsePoint(value, a.atX, a.atY)) throw std::invalid_argument(value);
                } else if (key == "rest" && a.kind == "crayon") {
                    // Options tied to a kind test it in the condition, so on another kind they
                    // fall through to "unknown option".
                    if (!ParsePoint(value, a.restX, a.restY)) throw std::invalid_argument(value);
                } else if (key == "number" && a.kind == "stroke") {
                    a.stroke = std::stoi(value);
                } else if (key == "width" && a.kind == "stroke") {
                    a.bandWidth = std::stoi(value);
                } else if (key == "segments" && a.kind == "stroke") {
                    a.segments = std::stoi(value);
                } else if (key == "colour") {
                    a.colour = value;
                } else if (key == "of" && a.kind == "marks") {
                    a.of = value;
                } else if (key == "kind" && a.kind == "marks") {
                    a.markKind = value;
                } else
                    return why = where + ": unknown option \"" + key + "\"", false;
            } catch (const std::exception &) {
                return why = where + ": bad value \"" + value + "\" for " + key, false;
            }
        }
        // A stroke's hotspot lines are computed from its options, so this waits until all are
        // read. ParseHotspots can then treat a stroke like a written hotspots asset.
        if (kind == "stroke") a.lines = StrokePath(a).HotspotLines();
        out.assets.push_back(a);
        if (kind == "hotspots" || kind == "table" || StrokeKindHasBody(kind)) body = &out.assets.back();
    }
    // A body must close in the file that opened it; it cannot run on into the including file.
    if (body) return why = path + ": " + body->kind + " " + body->name + " has no \"end\"", false;
    return true;
}

}  // namespace

// Appends to out without clearing it, so pass an empty manifest for a fresh read.
bool ReadManifest(const std::string &path, PackManifest &out, std::string &why) { return ReadOne(path, out, why, 0); }

// Returns the texts between pairs of quotes and ignores what lies outside them. The line "a" "" "b
// c" gives three cells, the second empty; a last quote without a partner is dropped, and there is
// no escape for a quote inside a cell.
std::vector<std::string> SplitCells(const std::string &line) {
    std::vector<std::string> cells;
    size_t i = 0;
    while ((i = line.find('"', i)) != std::string::npos) {
        size_t j = line.find('"', i + 1);
        if (j == std::string::npos) break;
        cells.push_back(line.substr(i + 1, j - i - 1));
        i = j + 1;
    }
    return cells;
}

// Each "hotspot" line starts a new entry and the lines after it fill that entry; lines before the
// first are skipped, as are unknown commands.
std::vector<PackHotspot> ParseHotspots(const std::vector<std::string> &lines) {
    std::vector<PackHotspot> out;
    for (const std::string &line : lines) {
        std::istringstream words(line);
        std::string cmd;
        words >> cmd;
        if (cmd == "hotspot") out.emplace_back();
        if (out.empty()) continue;
        // Cuts off "name" and one blank and keeps the rest exactly, so "name" followed by two
        // blanks gives the name " ". This relies on the line having no leading blanks, which
        // ReadOne removes.
        if (cmd == "name") out.back().name = line.size() > 5 ? line.substr(5) : "";
        else if (cmd == "value") words >> out.back().value;
        else if (cmd == "point") {
            int x = 0, y = 0;
            words >> x >> y;
            out.back().points.emplace_back(x, y);
        }
    }
    return out;
}

bool IsHotspotFile(const PackAsset &a) { return a.kind == "hotspots" || a.kind == "stroke"; }

bool CheckManifest(const PackManifest &m, std::string &why) {
    std::vector<std::string> problems;
    std::set<std::string> folders(m.folders.begin(), m.folders.end());
    std::set<std::string> areas(m.areas.begin(), m.areas.end());
    // Filled completely by the first loop, so the later ones can resolve names in any order of
    // declaration. Of two assets with one name, the later is kept here.
    std::map<std::string, const PackAsset *> byName;
    for (const PackAsset &a : m.assets) {
        // An asset without a folder passes here, but a track does not get past its own check
        // below, which demands a declared area.
        if (!a.folder.empty() && !folders.count(a.folder) && !areas.count(a.folder))
            problems.push_back(a.where + ": " + a.name + " lies in \"" + a.folder +
                               "\", which no folder or area line declares (an unresolved search path)");
        if (byName.count(a.name)) problems.push_back(a.where + ": " + a.name + " is declared twice");
        byName[a.name] = &a;
        if (a.kind == "picture" && a.frames < 1)
            problems.push_back(a.where + ": picture " + a.name + " needs at least one frame");
        if (a.kind == "picture" && (a.width < 1 || a.height < 1 || a.width > 4096 || a.height > 4096))
            problems.push_back(a.where + ": picture " + a.name + " has a size outside 1..4096");
        if ((a.kind == "sample" || a.kind == "track") && a.name.find('.') != std::string::npos)
            problems.push_back(a.where + ": " + a.name + ": a played or streamed name has no extension (.aif and "
                                                         ".smk are added)");
        if (a.kind == "track" && !areas.count(a.folder))
            problems.push_back(a.where + ": track " + a.name +
                               " must lie in an area folder (tracks are opened by path, never from a pod)");
        if (a.kind == "movie" && a.frames < 1)
            problems.push_back(a.where + ": movie " + a.name + " needs at least one frame");
        if (a.kind == "table") {
            if (a.lines.empty()) problems.push_back(a.where + ": table " + a.name + " has no header row");
            // The header row sets the number of cells for the rest. Row numbers in messages count
            // from the header as 0, so the first data row is 1.
            size_t columns = a.lines.empty() ? 0 : SplitCells(a.lines[0]).size();
            for (size_t r = 1; r < a.lines.size(); ++r)
                if (SplitCells(a.lines[r]).size() != columns)
                    problems.push_back(a.where + ": table " + a.name + " row " + std::to_string(r) + " has " +
                                       std::to_string(SplitCells(a.lines[r]).size()) + " cells, the header " +
                                       std::to_string(columns));
        }
    }
    for (const PackAsset &a : m.assets)
        if (a.kind == "picture" && !a.hotspots.empty() &&
            (!byName.count(a.hotspots) || !IsHotspotFile(*byName[a.hotspots])))
            problems.push_back(a.where + ": picture " + a.name + " draws hotspots \"" + a.hotspots +
                               "\", which is no hotspots line");
    for (const auto &c : m.columns) {
        auto t = byName.find(c.table);
        if (t == byName.end() || t->second->kind != "table") {
            problems.push_back(c.where + ": no table \"" + c.table + "\"");
            continue;
        }
        const PackAsset &table = *t->second;
        std::vector<std::string> header = table.lines.empty() ? std::vector<std::string>() : SplitCells(table.lines[0]);
        auto col = std::find(header.begin(), header.end(), c.column);
        if (col == header.end()) {
            problems.push_back(c.where + ": table " + c.table + " has no column \"" + c.column + "\"");
            continue;
        }
        size_t index = static_cast<size_t>(col - header.begin());
        for (size_t r = 1; r < table.lines.size(); ++r) {
            std::vector<std::string> cells = SplitCells(table.lines[r]);
            // A row too short to reach this column was already reported by the cell count check
            // above.
            if (index >= cells.size()) continue;
            // Every data row must name an asset of the column's kind; an empty cell is reported
            // too, as no asset has an empty name.
            auto named = byName.find(cells[index]);
            if (named == byName.end() || named->second->kind != c.kind)
                problems.push_back(c.where + ": table " + c.table + " row " + std::to_string(r) + " column " +
                                   c.column + " names \"" + cells[index] + "\", no " + c.kind);
        }
    }
    for (const auto &u : m.uses) {
        auto h = byName.find(u.file);
        if (h == byName.end() || !IsHotspotFile(*h->second)) {
            problems.push_back(u.where + ": no hotspots \"" + u.file + "\"");
            continue;
        }
        bool found = false;
        // Names must match exactly, including blanks and case.
        for (const PackHotspot &spot : ParseHotspots(h->second->lines)) found = found || spot.name == u.name;
        if (!found) problems.push_back(u.where + ": hotspot \"" + u.name + "\" is missing from " + u.file);
    }
    CheckStrokeAssets(m, problems);
    // Clears any older text, so why is empty when the check succeeds and otherwise holds one
    // problem per line.
    why.clear();
    for (const std::string &p : problems) why += p + "\n";
    return problems.empty();
}
