// hotc: builds a hotspot file from a text description of named polygons.
//
//   hotc [--big-endian] description.txt out.hot
//
// The description has one command a line, blanks before it allowed; blank
// lines and lines starting with '#' are skipped:
//   hotspot            starts a hotspot (enabled, value 0, no name, no text)
//   name <text>        its name: the rest of the line after the one blank
//                      that follows the command, as written (may be empty)
//   text <text>        its second string
//   value <int>        its value
//   enabled <0|1>      whether it answers the mouse
//   point <x> <y>      appends a corner
//   chunk <TAG> <n>    a chunk of any other kind, n zero bytes, written here
//                      (readers must skip it)
// Each hotspot is an 'HSDT' chunk whose length is the total length of the
// five chunks after it: enabled word, value, points, name, text. Files are
// little-endian ("FFID" signature) unless --big-endian ("DIFF"). The file
// is written beside out.hot and renamed over it once complete.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "host/bytes.h"
#include "tool_args.h"
#include "tool_files.h"

namespace {

struct Hotspot {
    bool enabled = true;
    int32_t value = 0;
    std::vector<std::pair<int32_t, int32_t>> points;
    std::string name, text;
};

struct Item {  // a hotspot, or a foreign chunk when tag is set
    Hotspot hotspot;
    std::string tag;
    uint32_t length = 0;
};

bool gBig = false;

void PutWord(std::string &out, uint32_t w) {
    uint8_t b[4];
    if (gBig) be_store_u32(b, w);
    else le_store_u32(b, w);
    out.append(reinterpret_cast<char *>(b), 4);
}

// A tag is written as a word in the file's byte order, so a little-endian
// file holds its characters reversed.
void PutTag(std::string &out, const std::string &tag) {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w = (w << 8) | static_cast<uint8_t>(i < static_cast<int>(tag.size()) ? tag[i] : ' ');
    PutWord(out, w);
}

void PutChunk(std::string &out, const std::string &tag, const std::string &data) {
    PutTag(out, tag);
    PutWord(out, static_cast<uint32_t>(data.size()));
    out += data;
}

std::string Word(uint32_t w) {
    std::string s;
    PutWord(s, w);
    return s;
}

const char kUsage[] =
    "usage: hotc [--big-endian] DESCRIPTION.txt OUT.hot\n"
    "Builds a hotspot file from a text description (see tools/README.md).\n";

// A description longer than this is not a hand-written one.
constexpr uint64_t kMaxDescription = 64u << 20;

std::string gDescription;

int Fail(int line, const std::string &what) {
    return tool_fail("hotc", gDescription + ":" + std::to_string(line), what);
}

// The rest of a stream's line is blank.
bool AtEnd(std::istringstream &words) {
    std::string more;
    return !(words >> more);
}

int Run(int argc, char **argv) {
    ToolArgs args("hotc", kUsage);
    gBig = false;  // each run of a batch starts little-endian
    args.flag("--big-endian", &gBig);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    if (args.operands().size() != 2) return args.wrong("needs a description and an output file");
    gDescription = args.operands()[0];
    const std::string outPath = args.operands()[1];
    std::string text, why;
    if (!tool_read_text(gDescription, kMaxDescription, &text, &why)) return tool_fail("hotc", gDescription, why);
    std::istringstream in(text);
    std::vector<Item> items;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        size_t cmdEnd = line.find_first_of(" \t", start);
        std::string cmd = line.substr(start, cmdEnd == std::string::npos ? std::string::npos : cmdEnd - start);
        // The text after the command and its one separating blank, as written.
        std::string rest = cmdEnd == std::string::npos ? "" : line.substr(cmdEnd + 1);
        std::istringstream words(rest);
        if (cmd == "hotspot") {
            if (!AtEnd(words)) return Fail(lineNo, "hotspot takes nothing after it");
            items.emplace_back();
            continue;
        }
        if (cmd == "chunk") {
            Item item;
            std::string length;
            long long n = -1;
            words >> item.tag >> length;
            if (item.tag.size() != 4 || !tool_parse_int(length, 0, 0xFFFFFF, &n) || !AtEnd(words))
                return Fail(lineNo, "chunk needs a 4-letter tag and a length from 0 to 16777215");
            item.length = static_cast<uint32_t>(n);
            items.push_back(item);
            continue;
        }
        if (cmd != "name" && cmd != "text" && cmd != "value" && cmd != "enabled" && cmd != "point")
            return Fail(lineNo, "unknown command '" + cmd + "'");
        if (items.empty() || !items.back().tag.empty()) return Fail(lineNo, "no hotspot started");
        Hotspot &h = items.back().hotspot;
        std::string a, b;
        long long x = 0, y = 0;
        if (cmd == "name") {
            h.name = rest;
        } else if (cmd == "text") {
            h.text = rest;
        } else if (cmd == "value") {
            if (!(words >> a) || !tool_parse_int(a, INT32_MIN, INT32_MAX, &x) || !AtEnd(words))
                return Fail(lineNo, "value needs one whole number");
            h.value = static_cast<int32_t>(x);
        } else if (cmd == "enabled") {
            if (!(words >> a) || (a != "0" && a != "1") || !AtEnd(words)) return Fail(lineNo, "enabled takes 0 or 1");
            h.enabled = a == "1";
        } else {
            if (!(words >> a >> b) || !tool_parse_int(a, INT32_MIN, INT32_MAX, &x) ||
                !tool_parse_int(b, INT32_MIN, INT32_MAX, &y) || !AtEnd(words))
                return Fail(lineNo, "point needs x and y, whole numbers");
            h.points.emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y));
        }
    }
    std::string chunks;
    for (const Item &item : items) {
        if (!item.tag.empty()) {
            PutChunk(chunks, item.tag, std::string(item.length, '\0'));
            continue;
        }
        const Hotspot &h = item.hotspot;
        std::string body;
        // The enabled word is read as stored: write it little-endian, 1 or 0.
        uint8_t en[4];
        le_store_u32(en, h.enabled ? 1u : 0u);
        PutChunk(body, "ENAB", std::string(reinterpret_cast<char *>(en), 4));
        PutChunk(body, "VALU", Word(static_cast<uint32_t>(h.value)));
        std::string pts;
        for (auto [x, y] : h.points) pts += Word(static_cast<uint32_t>(x)) + Word(static_cast<uint32_t>(y));
        PutChunk(body, "PNTS", pts);
        PutChunk(body, "NAME", h.name);
        PutChunk(body, "TEXT", h.text);
        PutTag(chunks, "HSDT");
        PutWord(chunks, static_cast<uint32_t>(body.size()));
        chunks += body;
    }
    std::string file = gBig ? "DIFF" : "FFID";
    file += Word(static_cast<uint32_t>(chunks.size()));
    file += chunks;
    if (!tool_write_file(outPath, {gDescription}, file.data(), file.size(), &why))
        return tool_fail("hotc", outPath, why);
    return 0;
}

}  // namespace

int main(int argc, char **argv) { return tool_run_batched("hotc", Run, argc, argv); }
