// hotc: builds a hotspot file from a text description of named polygons.
//
//   hotc [--big-endian] description.txt out.hot
//
// The description has one command a line; blank lines and lines starting
// with '#' are skipped:
//   hotspot            starts a hotspot (enabled, value 0, no name, no text)
//   name <text>        its name (the rest of the line; may be empty)
//   text <text>        its second string
//   value <int>        its value
//   enabled <0|1>      whether it answers the mouse
//   point <x> <y>      appends a corner
//   chunk <TAG> <n>    a chunk of any other kind, n zero bytes, written here
//                      (readers must skip it)
// Each hotspot is an 'HSDT' chunk whose length is the total length of the
// five chunks after it: enabled word, value, points, name, text. Files are
// little-endian ("FFID" signature) unless --big-endian ("DIFF").
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/bytes.h"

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

int Fail(int line, const char *what) {
    std::fprintf(stderr, "hotc: line %d: %s\n", line, what);
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--big-endian") == 0) {
        gBig = true;
        ++arg;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: hotc [--big-endian] description.txt out.hot\n");
        return 2;
    }
    std::ifstream in(argv[arg]);
    if (!in) {
        std::fprintf(stderr, "hotc: cannot read %s\n", argv[arg]);
        return 1;
    }
    std::vector<Item> items;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string cmd;
        words >> cmd;
        std::string rest = line.size() > cmd.size() ? line.substr(cmd.size() + 1) : "";
        if (cmd == "hotspot") {
            items.emplace_back();
            continue;
        }
        if (cmd == "chunk") {
            Item item;
            long long n = -1;
            words >> item.tag >> n;
            if (item.tag.size() != 4 || n < 0 || n > 0xFFFFFF) return Fail(lineNo, "chunk needs a 4-letter tag and a length");
            item.length = static_cast<uint32_t>(n);
            items.push_back(item);
            continue;
        }
        if (items.empty() || !items.back().tag.empty()) return Fail(lineNo, "no hotspot started");
        Hotspot &h = items.back().hotspot;
        if (cmd == "name") {
            h.name = rest;
        } else if (cmd == "text") {
            h.text = rest;
        } else if (cmd == "value") {
            if (!(words >> h.value)) return Fail(lineNo, "value needs a number");
        } else if (cmd == "enabled") {
            int e;
            if (!(words >> e)) return Fail(lineNo, "enabled needs 0 or 1");
            h.enabled = e != 0;
        } else if (cmd == "point") {
            int32_t x, y;
            if (!(words >> x >> y)) return Fail(lineNo, "point needs x and y");
            h.points.emplace_back(x, y);
        } else {
            return Fail(lineNo, "unknown command");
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
    std::ofstream out(argv[arg + 1], std::ios::binary);
    out << file;
    if (!out.flush()) {
        std::fprintf(stderr, "hotc: cannot write %s\n", argv[arg + 1]);
        return 1;
    }
    return 0;
}
