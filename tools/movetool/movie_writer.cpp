// The slide-movie description and its records.
#include "movie_writer.h"

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "host/bytes.h"
#include "host/charset.h"
#include "sound_encode.h"
#include "step_writer.h"

namespace {

// Turns the text of a slide movie into a list of binary records, where a record's id is its place
// in the list. Parser reads the text line by line into Sections, checking words, ranges and
// picture sizes as it goes. layout then makes two passes: the first works out the header id of
// each section, the second builds the records and checks what depends on the whole description,
// such as links between sections and delta pictures. Both passes must count records alike, because
// references are written before the records they point to join the list.
constexpr int32_t kVersion = 0x50000;
// In the MTHM record the play order runs from byte 30 up to the theme count at byte 546. That is
// 516 bytes, or 258 two-byte numbers; a longer order would overwrite the count.
constexpr int kMaxOrder = 258;
constexpr int kRing = 48;
// Bounds the memory of a generated picture: 4096 x 4096 pixels of four bytes are 64 MiB. Pictures
// from files are bounded by the section's rect instead.
constexpr int kMaxSide = 4096;

struct Picture {
    // Set as the last step of Parser::picture, so true means the size checks passed. The id pass
    // and the record pass in layout both test it.
    bool given = false;
    bool delta = false;
    std::string what;                 // for messages
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;     // 0x00RRGGBB
};

// The flags are 1 for tracked and 2 for cursor. The action codes are those of Parser::action, and
// a rect is kept as top, left, bottom, right throughout.
struct Hotspot {
    int16_t action = 1;
    uint8_t flags = 0;
    int16_t rect[4] = {};
    std::string cue, file, target;
};

struct Frame {
    std::string name;
    int line = 0;
    // A built-in frame gets no MFRM record, only its entry in the section's header, so its time,
    // action and hotspots are not written.
    bool builtin = false;
    Picture picture;
    // Tells an explicit 'change none' from no change line at all. Both leave change at zero, but
    // without the line a frame with a picture changes the section's whole rect.
    bool change_given = false;
    int16_t change[4] = {};
    int32_t time = 0, flags = 0, lead = 0;
    // ahead_first and ahead_last are frame indexes within the section, counted from 0, and both
    // ends belong to the range.
    int16_t transition = 17, block = 0, ahead_first = 0, ahead_last = 0;
    int16_t action = 1;
    std::string cue, file, target;
    std::vector<Hotspot> hotspots;
};

struct Sound {
    std::string name;
    std::vector<uint8_t> data;   // 'SOUN'
};

struct Cue {
    Sound sound;
    int16_t pan = 128;
    // Bits set by the cue line: 1 on-demand, 2 loop, 8 effect.
    uint8_t flags = 0;
    std::string jump;
};

struct Theme {
    Sound sound;
    int32_t frame = 0;
};

struct Trigger {
    int32_t time = 0;
    std::string target;
};

// name and next link sections inside the description and are not written to the records, so they
// stay as UTF-8 of any length. The action names are written, so they obey the 15-character limit.
struct Section {
    std::string name;
    int line = 0;
    int32_t flags = 0, min_time = 0, lead_rate = 0;
    int16_t h = 0, v = 0;
    bool rect_given = false;
    int16_t rect[4] = {};
    std::string action[2], next;
    std::vector<Frame> frames;
    std::vector<Cue> cues;
    bool ring = false;
    int32_t loop_back = 0;
    std::vector<int16_t> order;
    std::vector<Theme> themes;
    std::vector<Trigger> triggers;
};

// Works on one line at a time: words_ holds its words and at_ the next unread one. The small
// readers each consume words and return false once fail() has filled error, so calls can be
// chained with && and stop at the first problem.
class Parser {
public:
    Parser(const std::string &path, const MovieLoaders &load) : path_(path), load_(load) {
        const size_t slash = path.rfind('/');
        // Keeps the slash, so a relative name can simply be appended: 'demo/talk.txt' gives
        // 'demo/', and a path without a slash gives an empty folder.
        folder_ = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    }

    bool parse(const std::string &text, std::vector<Section> *out);
    std::string error;

private:
    std::string path_, folder_;
    // Held by reference, so the caller's MovieLoaders must outlive the parser.
    const MovieLoaders &load_;
    int line_ = 0;
    std::vector<std::string> words_;
    size_t at_ = 0;

    bool fail(const std::string &why) {
        error = path_ + ":" + std::to_string(line_) + ": " + why;
        return false;
    }
    bool more() const { return at_ < words_.size(); }
    bool word(std::string *out, const char *what) {
        if (!more()) return fail(std::string("missing ") + what);
        *out = words_[at_++];
        return true;
    }
    // Reads a decimal number and accepts it only within min..max, both included. The range is what
    // makes the narrowing cast in num() lossless, so callers must pass limits that fit the target
    // type.
    bool number(long long min, long long max, long long *out, const char *what) {
        std::string w;
        if (!word(&w, what)) return false;
        char *end = nullptr;
        // strtoll reports overflow through errno and does not clear it on success, so an old value
        // would make a good number fail.
        errno = 0;
        const long long v = std::strtoll(w.c_str(), &end, 10);
        if (w.empty() || *end || errno || v < min || v > max)
            return fail(std::string(what) + " must be a whole number in " + std::to_string(min) + ".." +
                        std::to_string(max) + ": " + w);
        *out = v;
        return true;
    }
    template <typename T>
    bool num(T *out, long long min, long long max, const char *what) {
        long long v = 0;
        if (!number(min, max, &v, what)) return false;
        *out = static_cast<T>(v);
        return true;
    }
    // Ends a line's parsing by refusing leftover words. sound() and action() do not call it,
    // because options or other checks may follow them.
    bool end() { return more() ? fail("unexpected '" + words_[at_] + "'") : true; }
    // A name of at most 15 characters once in Mac OS Roman.
    bool name(std::string *out, const char *what) {
        std::string w;
        if (!word(&w, what)) return false;
        return roman(w, out, what);
    }
    bool roman(const std::string &utf8, std::string *out, const char *what) {
        char buf[256];
        size_t n = 0;
        if (!host_from_utf8(HOST_CHARSET_MAC_ROMAN, utf8.data(), utf8.size(), buf, sizeof buf, &n))
            return fail(std::string(what) + " has a character with no Mac OS Roman form: " + utf8);
        // The limit counts Mac OS Roman bytes, not UTF-8 bytes, so an accented letter that takes
        // two bytes in the text counts as one. With the length byte, 15 characters fill the
        // 16-byte name fields of the records.
        if (n > 15) return fail(std::string(what) + " is longer than 15 characters: " + utf8);
        out->assign(buf, n);
        return true;
    }
    bool rect(int16_t r[4]) {
        for (int i = 0; i < 4; i++)
            if (!num(&r[i], -32768, 32767, "a Rect's top, left, bottom and right")) return false;
        return true;
    }
    bool colour(uint32_t *out) {
        std::string w;
        if (!word(&w, "a colour RRGGBB")) return false;
        char *end = nullptr;
        const unsigned long v = std::strtoul(w.c_str(), &end, 16);
        if (w.size() != 6 || *end) return fail("a colour is six hex digits RRGGBB: " + w);
        *out = static_cast<uint32_t>(v);
        return true;
    }
    bool flags(const std::vector<std::pair<const char *, int32_t>> &names, int32_t *out);
    bool picture(const Section &s, Frame *f);
    bool sound(Sound *out);
    bool action(int16_t *action, std::string *file, std::string *target);
    bool section_line(const std::string &key, Section *s);
    bool frame_line(const std::string &key, Section *s, Frame *f);
};

// Adds bits to *out without clearing it, so several flags lines in one section or frame combine
// and repeating a flag changes nothing.
bool Parser::flags(const std::vector<std::pair<const char *, int32_t>> &names, int32_t *out) {
    while (more()) {
        const std::string w = words_[at_++];
        bool found = false;
        for (const auto &n : names)
            if (w == n.first) *out |= n.second, found = true;
        if (!found) return fail("unknown flag '" + w + "'");
    }
    return true;
}

// Reads either a generated picture or a file name, then an optional 'delta'. The rect used is the
// one known at this line, so the section's rect must stand above its pictures.
bool Parser::picture(const Section &s, Frame *f) {
    Picture &p = f->picture;
    std::string kind;
    if (!word(&kind, "a picture")) return false;
    const int w = s.rect[3] - s.rect[1], h = s.rect[2] - s.rect[0];
    if (kind == "solid" || kind == "bars") {
        if (!s.rect_given) return fail("a generated picture needs the section's rect first");
        if (w > kMaxSide || h > kMaxSide) return fail("a generated picture is at most 4096 pixels each way");
        std::vector<uint32_t> colours;
        // 'solid' takes exactly one colour, while 'bars' takes colours until the line ends or
        // 'delta' follows. The loop body runs first, so there is at least one colour to index
        // below.
        do {
            uint32_t c = 0;
            if (!colour(&c)) return false;
            colours.push_back(c);
        } while (kind == "bars" && more() && words_[at_] != "delta");
        p.width = w, p.height = h, p.what = kind;
        p.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        // Splits the width evenly among the colours by integer division. With 3 colours and a
        // width of 640, x = 213 gives 639 / 640 = 0, x = 214 gives 642 / 640 = 1 and x = 427 gives
        // 1281 / 640 = 2.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                p.pixels[static_cast<size_t>(y) * w + x] = colours[static_cast<size_t>(x) * colours.size() / w];
    } else {
        if (!load_.png) return fail("pictures from files are not read here: " + kind);
        std::string why;
        const std::string file = kind[0] == '/' ? kind : folder_ + kind;
        if (!load_.png(file, &p.width, &p.height, &p.pixels, &why)) return fail(why);
        p.what = kind;
    }
    if (more() && words_[at_] == "delta") {
        at_++;
        p.delta = true;
    }
    if (!end()) return false;
    if (p.width % 2) return fail(p.what + ": a picture's width must be even");
    if (p.width < 2 || p.height < 1) return fail(p.what + ": the picture is empty");
    // Smaller pictures are accepted. Before a rect line w and h are both 0, so a picture from a
    // file fails here too.
    if (p.width > w || p.height > h) return fail(p.what + ": the picture is larger than the section's rect");
    p.given = true;
    return true;
}

// Fills only the encoded data; the caller has already read the name. Tones and files both end up
// as 16-bit samples and share one encoding step.
bool Parser::sound(Sound *out) {
    std::string kind;
    if (!word(&kind, "a sound")) return false;
    std::vector<int16_t> samples;
    int32_t rate = 22050;
    if (kind == "tone") {
        long long hz = 0, ms = 0;
        // 11025 Hz is half the tone's sample rate of 22050, the highest frequency that rate can
        // represent.
        if (!number(1, 11025, &hz, "a tone's frequency") || !number(1, 60000, &ms, "a tone's length in ms"))
            return false;
        // ms is a long long, so the product is computed in 64 bits: 60000 ms gives 1323000000 /
        // 1000 = 1323000 samples. The division rounds down, so 1 ms gives 22 samples.
        samples.resize(static_cast<size_t>(rate * ms / 1000));
        for (size_t i = 0; i < samples.size(); i++)
            samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * double(hz) * double(i) / rate));
    } else {
        if (!load_.wav) return fail("sounds from files are not read here: " + kind);
        std::string why;
        const std::string file = kind[0] == '/' ? kind : folder_ + kind;
        if (!load_.wav(file, &samples, &rate, &why)) return fail(why);
    }
    out->data = sound_encode(samples.data(), samples.size(), rate, WAVE_CODING_DELTA);
    if (out->data.empty()) return fail(kind + ": the rate is 11025, 22050 or 44100 samples a second");
    return true;
}

// Sets the action code, 1 to 7, and the names that action needs: goto fills target, switch fills
// file, call fills both. Frames and hotspots share it, and the caller checks for the end of the
// line.
bool Parser::action(int16_t *action, std::string *file, std::string *target) {
    std::string a;
    if (!word(&a, "an action")) return false;
    if (a == "end") *action = 1;
    else if (a == "goto") return *action = 2, name(target, "a frame name");
    else if (a == "switch") return *action = 3, name(file, "a file name");
    else if (a == "call") return *action = 4, name(file, "a file name") && name(target, "the frame to return to");
    else if (a == "return") *action = 5;
    else if (a == "next") *action = 6;
    else if (a == "previous") *action = 7;
    else return fail("unknown action '" + a + "' (end, goto, switch, call, return, next, previous)");
    return true;
}

// Handles the lines that belong to a section. frame_line passes on the keys it does not know, so
// most of these may also stand after a frame.
bool Parser::section_line(const std::string &key, Section *s) {
    if (key == "rect") return s->rect_given = true, rect(s->rect) && end();
    if (key == "at") return num(&s->h, -32768, 32767, "h") && num(&s->v, -32768, 32767, "v") && end();
    if (key == "min-time") return num(&s->min_time, 0, INT32_MAX, "the minimum frame time") && end();
    if (key == "lead-rate") return num(&s->lead_rate, 0, INT32_MAX, "the lead rate") && end();
    if (key == "action1") return name(&s->action[0], "an action frame") && end();
    if (key == "action2") return name(&s->action[1], "an action frame") && end();
    // Read as a plain word, since it is compared with section names and not stored. The section
    // may come later in the text, because layout looks it up after collecting all names.
    if (key == "next") return word(&s->next, "a section name") && end();
    if (key == "flags")
        return flags({{"stoppable", 1}, {"keep-cached", 4}, {"any-input-stops", 8}, {"hide-cursor", 16},
                      {"standard-cursor", 32}},
                     &s->flags);
    if (key == "cue") {
        Cue c;
        if (!name(&c.sound.name, "a cue name") || !sound(&c.sound)) return false;
        // Options may come in any order after the sound; a repeated pan or jump replaces the
        // earlier one.
        while (more()) {
            const std::string w = words_[at_++];
            if (w == "pan") {
                if (!num(&c.pan, 0, 255, "a pan")) return false;
            } else if (w == "loop") c.flags |= 2;
            else if (w == "on-demand") c.flags |= 1;
            else if (w == "effect") c.flags |= 8;
            else if (w == "jump") {
                if (!name(&c.jump, "a frame name")) return false;
            } else return fail("unknown cue option '" + w + "'");
        }
        s->cues.push_back(std::move(c));
        return true;
    }
    if (key == "music") {
        while (more()) {
            const std::string w = words_[at_++];
            if (w == "ring") s->ring = true;
            else if (w == "loop-back") {
                if (!num(&s->loop_back, 0, INT32_MAX, "the loop-back position")) return false;
            } else if (w == "order") {
                // The order takes the rest of the line, so ring and loop-back must stand before
                // it. A second music line with an order appends to the first.
                while (more()) {
                    int16_t t = 0;
                    // Themes are numbered from 1. The upper limit is checked in layout, because
                    // theme lines may follow this one.
                    if (!num(&t, 1, 32767, "a theme number")) return false;
                    s->order.push_back(t);
                }
            } else return fail("unknown music option '" + w + "'");
        }
        if (s->order.size() > kMaxOrder) return fail("a play order holds at most 258 themes");
        return true;
    }
    if (key == "theme") {
        Theme t;
        if (!name(&t.sound.name, "a theme name") || !sound(&t.sound)) return false;
        if (more() && words_[at_] == "frame") {
            at_++;
            if (!num(&t.frame, 0, INT32_MAX, "a frame index")) return false;
        }
        s->themes.push_back(std::move(t));
        return end();
    }
    if (key == "trigger") {
        Trigger t;
        if (!num(&t.time, INT32_MIN, INT32_MAX, "a trigger time") || !name(&t.target, "a frame name")) return false;
        s->triggers.push_back(t);
        return end();
    }
    return fail("unknown line '" + key + "'");
}

// Frame keys are tried first, so inside a frame 'cue' and 'flags' mean the frame's own. A
// section's cue and flags lines must therefore stand above its first frame.
bool Parser::frame_line(const std::string &key, Section *s, Frame *f) {
    if (key == "picture") return picture(*s, f);
    if (key == "builtin") return f->builtin = true, end();
    if (key == "change") {
        f->change_given = true;
        if (more() && words_[at_] == "none") return at_++, std::memset(f->change, 0, sizeof f->change), end();
        if (more() && words_[at_] == "all") {
            at_++;
            // Copies the rect as it stands at this line; a rect line further down does not alter
            // it.
            std::memcpy(f->change, s->rect, sizeof f->change);
            return end();
        }
        return rect(f->change) && end();
    }
    if (key == "time") return num(&f->time, 0, INT32_MAX, "a frame time") && end();
    if (key == "transition") return num(&f->transition, -32768, 32767, "a transition") && end();
    if (key == "block") return num(&f->block, -32768, 32767, "a block size") && end();
    if (key == "lead") return num(&f->lead, INT32_MIN, INT32_MAX, "a lead") && end();
    if (key == "cue") return name(&f->cue, "a cue name") && end();
    if (key == "read-ahead") {
        // Bit 2 marks the range as present. It is missing from the flags list below because this
        // line is the way to set it.
        f->flags |= 2;
        return num(&f->ahead_first, 0, 32767, "the first frame") && num(&f->ahead_last, 0, 32767, "the last frame") &&
               end();
    }
    if (key == "flags")
        return flags({{"wait-voice", 1}, {"act-at-once", 4}, {"cumulative", 8}, {"wait-effects", 16}}, &f->flags);
    if (key == "action") return action(&f->action, &f->file, &f->target) && end();
    if (key == "hotspot") {
        Hotspot h;
        if (!rect(h.rect)) return false;
        // Reads options until 'do', which must be there; the action and its names follow it.
        for (;;) {
            std::string w;
            if (!word(&w, "'do' and an action")) return false;
            if (w == "tracked") h.flags |= 1;
            else if (w == "cursor") h.flags |= 2;
            else if (w == "cue") {
                if (!name(&h.cue, "a cue name")) return false;
            } else if (w == "do") break;
            else return fail("unknown hotspot option '" + w + "'");
        }
        f->hotspots.push_back(h);
        Hotspot &back = f->hotspots.back();
        return action(&back.action, &back.file, &back.target) && end();
    }
    return section_line(key, s);
}

// Appends to *out and stops at the first error, leaving what was read so far. The caller then
// discards it.
bool Parser::parse(const std::string &text, std::vector<Section> *out) {
    std::istringstream in(text);
    std::string raw;
    // s and f point into vectors that move their elements when they grow. Adding a section resets
    // both and adding a frame resets f, so neither is used after its vector has moved.
    Section *s = nullptr;
    Frame *f = nullptr;
    while (std::getline(in, raw)) {
        line_++;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // A '#' starts a comment anywhere in the line, even within a word, so names and colours
        // cannot contain one.
        const size_t hash = raw.find('#');
        if (hash != std::string::npos) raw.resize(hash);
        std::istringstream ws(raw);
        words_.clear();
        at_ = 0;
        for (std::string w; ws >> w;) words_.push_back(w);
        if (words_.empty()) continue;
        const std::string key = words_[at_++];
        if (key == "section") {
            out->emplace_back();
            s = &out->back();
            f = nullptr;
            s->line = line_;
            if (!word(&s->name, "a section name") || !end()) return false;
            continue;
        }
        if (!s) return fail("the description starts with 'section NAME'");
        if (key == "frame") {
            s->frames.emplace_back();
            f = &s->frames.back();
            f->line = line_;
            if (!name(&f->name, "a frame name") || !end()) return false;
            continue;
        }
        if (!(f ? frame_line(key, s, f) : section_line(key, s))) return false;
    }
    if (out->empty()) return line_ = 0, fail("no section");
    return true;
}

// ---- laying out the records ----

struct Record {
    // Starts as zeros, so fields that layout does not set are written as 0.
    std::vector<uint8_t> d;
    Record(const char *tag, size_t size) : d(size, 0) {
        le_store_i32(d.data(), kVersion);
        // Packs the tag with its first letter in the top byte: 'MHED' becomes 0x4D484544.
        le_store_u32(d.data() + 4, (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
                                       (uint32_t(uint8_t(tag[2])) << 8) | uint8_t(tag[3]));
    }
    void i32(size_t at, int32_t v) { le_store_i32(d.data() + at, v); }
    void i16(size_t at, int16_t v) { le_store_i16(d.data() + at, v); }
    void u8(size_t at, uint8_t v) { d[at] = v; }
    // Writes a length byte and then the characters, without checking the room. It relies on
    // Parser::roman having limited the name to 15.
    void name(size_t at, const std::string &n) {
        d[at] = static_cast<uint8_t>(n.size());
        std::memcpy(d.data() + at + 1, n.data(), n.size());
    }
    void rect(size_t at, const int16_t r[4]) {
        for (int i = 0; i < 4; i++) i16(at + 2 * i, r[i]);
    }
};

// Indexes of a picture's colours in palette, after the `used` already there.
bool index_picture(const Picture &p, StepImage *out, int *used, std::string *why) {
    out->width = p.width;
    out->height = p.height;
    out->pixels.resize(p.pixels.size());
    for (size_t i = 0; i < p.pixels.size(); i++) {
        // A linear search that gives a new colour the next free index. At most 256 entries exist,
        // so k fits the byte stored below.
        int k = 0;
        while (k < *used && out->palette[k] != p.pixels[i]) k++;
        if (k == *used) {
            if (*used == 256) return *why = p.what + ": more than 256 colours", false;
            out->palette[(*used)++] = p.pixels[i];
        }
        out->pixels[i] = static_cast<uint8_t>(k);
    }
    return true;
}

// Expects *res to be empty, as ids count from its start. On failure it may hold the records of the
// sections already finished.
bool layout(const std::string &path, std::vector<Section> &sections, std::vector<std::vector<uint8_t>> *res,
            std::string *error) {
    std::map<std::string, int32_t> header_ids;
    // Ids first: header, cues, music, triggers, frames' records and
    // pictures, sounds.
    std::vector<int32_t> first(sections.size());
    int32_t id = 0;
    for (size_t k = 0; k < sections.size(); k++) {
        const Section &s = sections[k];
        first[k] = id;
        if (header_ids.count(s.name)) {
            *error = path + ":" + std::to_string(s.line) + ": a second section named " + s.name;
            return false;
        }
        header_ids[s.name] = id;
        // The header, cues, music and triggers records are present in each section, even when
        // there is nothing to list.
        id += 4;
        // This count must mirror the second pass. One normal frame with a picture, one cue and one
        // theme make 4 + 2 + 2 = 8 ids, so the next section's header would be 8.
        for (const Frame &f : s.frames) id += (f.builtin ? 0 : 1) + (f.picture.given ? 1 : 0);
        id += static_cast<int32_t>(s.cues.size() + s.themes.size());
    }
    for (size_t k = 0; k < sections.size(); k++) {
        Section &s = sections[k];
        auto where = [&](int line) { return path + ":" + std::to_string(line) + ": "; };
        if (!s.rect_given) return *error = where(s.line) + "the section has no rect", false;
        if (s.rect[2] < s.rect[0] || s.rect[3] < s.rect[1])
            return *error = where(s.line) + "the section's rect has a negative side", false;
        if (s.frames.empty()) return *error = where(s.line) + "the section has no frame", false;
        int32_t next = 0;
        if (!s.next.empty()) {
            auto it = header_ids.find(s.next);
            if (it == header_ids.end()) return *error = where(s.line) + "no section named " + s.next, false;
            // The first header has id 0, and 0 in the header's next field stands for no following
            // section, so a link to it could not be told from none.
            if (it->second == 0) return *error = where(s.line) + "the first section cannot follow another", false;
            next = it->second;
        }
        const int32_t h = first[k];
        Record header("MHED", 124 + 46 * s.frames.size());
        header.i32(24, s.flags);
        header.i32(28, s.min_time);
        header.i16(36, s.h);
        header.i16(38, s.v);
        header.i32(40, s.lead_rate);
        header.i32(44, next);
        header.name(64, s.action[0]);
        header.name(80, s.action[1]);
        // References within a section are offsets from its header's id: cues, music and triggers
        // are 1, 2 and 3, and rel goes on from 4. The link to the next section above is an
        // absolute id.
        header.i32(96, 1);
        header.i32(100, 2);
        header.i32(104, 3);
        header.rect(108, s.rect);
        header.i32(120, static_cast<int32_t>(s.frames.size()));
        std::vector<std::vector<uint8_t>> after;   // frames' records and pictures, then sounds
        int32_t rel = 4;
        // used, last and have_last belong to one section, so a delta cannot refer to a picture of
        // the section before.
        int used = 0;
        StepImage last;
        bool have_last = false;
        for (size_t i = 0; i < s.frames.size(); i++) {
            const Frame &f = s.frames[i];
            const size_t e = 124 + 46 * i;
            int32_t eflags = f.builtin ? 8 : 0;
            header.i32(e + 4, eflags);
            int16_t change[4] = {0, 0, 0, 0};
            if (f.change_given) std::memcpy(change, f.change, sizeof change);
            else if (f.picture.given) std::memcpy(change, s.rect, sizeof change);
            header.rect(e + 8, change);
            // A change rect with no area passes without a picture, so a frame may leave the
            // screen's picture as it is.
            if (!f.picture.given && change[2] > change[0] && change[3] > change[1])
                return *error = where(f.line) + "a frame that changes an area needs a picture", false;
            header.i32(e + 26, f.lead);
            header.name(e + 30, f.name);
            if (f.builtin) {
                for (const Frame &o : s.frames)
                    if ((o.flags & 2) && static_cast<int>(i) >= o.ahead_first && static_cast<int>(i) <= o.ahead_last)
                        return *error = where(f.line) + "a built-in frame inside the read-ahead range of " + o.name,
                               false;
            } else {
                Record fr("MFRM", 94 + 68 * f.hotspots.size());
                fr.i16(24, f.action);
                fr.i32(26, f.time);
                fr.i32(30, f.flags);
                fr.i16(34, f.ahead_last);
                fr.i16(36, f.transition);
                fr.i16(38, f.ahead_first);
                fr.i16(40, f.block);
                fr.name(42, f.cue);
                fr.name(58, f.file);
                fr.name(74, f.target);
                fr.i32(90, static_cast<int32_t>(f.hotspots.size()));
                for (size_t j = 0; j < f.hotspots.size(); j++) {
                    const Hotspot &hs = f.hotspots[j];
                    const size_t a = 94 + 68 * j;
                    fr.i16(a + 4, hs.action);
                    fr.u8(a + 6, hs.flags);
                    fr.rect(a + 12, hs.rect);
                    fr.name(a + 20, hs.cue);
                    fr.name(a + 36, hs.file);
                    fr.name(a + 52, hs.target);
                }
                // Taking rel here and appending to after must stay paired and in this order. In a
                // section whose first frame has a picture, the frame record is 4 and the picture
                // 5.
                header.i32(e + 20, rel++);
                after.push_back(fr.d);
            }
            if (f.picture.given) {
                StepImage pic;
                std::string why;
                const bool delta = f.picture.delta;
                if (delta && !have_last)
                    return *error = where(f.line) + "a section's first picture is coded whole, never as a delta", false;
                if (delta && (last.width != f.picture.width || last.height != f.picture.height))
                    return *error = where(f.line) + "a delta picture has the size of the picture before it", false;
                // A delta keeps the colours of the picture before it first,
                // so the indexes it leaves in the bitmap keep their colours.
                if (delta) std::memcpy(pic.palette, last.palette, sizeof pic.palette);
                else used = 0;
                // used carries on from the previous picture for a delta, so a run of deltas shares
                // one palette. After 200 colours, a delta may bring 56 new ones; the next would be
                // the 257th and fail.
                if (!index_picture(f.picture, &pic, &used, &why)) return *error = where(f.line) + why, false;
                std::vector<uint8_t> bytes;
                if (!step_encode(pic, delta ? &last : nullptr, StepCoding::delta, nullptr, &bytes, &why))
                    return *error = where(f.line) + f.picture.what + ": " + why, false;
                header.i32(e + 16, rel++);
                after.push_back(bytes);
                // The next delta is coded against this indexed image, so it is kept even when this
                // picture was a delta itself.
                last = pic;
                have_last = true;
            }
        }
        Record cues("MSND", 32 + 48 * s.cues.size());
        cues.i32(28, static_cast<int32_t>(s.cues.size()));
        for (size_t j = 0; j < s.cues.size(); j++) {
            const Cue &c = s.cues[j];
            const size_t a = 32 + 48 * j;
            cues.i16(a + 4, c.pan);
            cues.u8(a + 6, c.flags);
            cues.i32(a + 10, rel++);
            cues.name(a + 16, c.sound.name);
            cues.name(a + 32, c.jump);
            after.push_back(c.sound.data);
        }
        // These are lower limits: more than 48 of either also passes. Without 'ring' there is no
        // minimum.
        if (s.ring && (s.themes.size() < kRing || s.order.size() < kRing))
            return *error = where(s.line) + "ring music needs 48 themes and a play order of 48", false;
        for (int16_t t : s.order)
            if (t > static_cast<int>(s.themes.size()))
                return *error = where(s.line) + "the play order names theme " + std::to_string(t) + " of " +
                                std::to_string(s.themes.size()),
                       false;
        Record music("MTHM", 550 + 34 * s.themes.size());
        music.u8(20, s.ring ? 1 : 0);
        music.i32(24, s.loop_back);
        music.i16(28, static_cast<int16_t>(s.order.size()));
        for (size_t j = 0; j < s.order.size(); j++) music.i16(30 + 2 * j, s.order[j]);
        music.i32(546, static_cast<int32_t>(s.themes.size()));
        for (size_t j = 0; j < s.themes.size(); j++) {
            const size_t a = 550 + 34 * j;
            music.i32(a + 8, s.themes[j].frame);
            music.i32(a + 12, rel++);
            music.name(a + 18, s.themes[j].sound.name);
            after.push_back(s.themes[j].sound.data);
        }
        Record triggers("MTRG", 28 + 32 * s.triggers.size());
        triggers.i32(24, static_cast<int32_t>(s.triggers.size()));
        for (size_t j = 0; j < s.triggers.size(); j++) {
            triggers.i32(28 + 32 * j + 4, s.triggers[j].time);
            triggers.name(28 + 32 * j + 16, s.triggers[j].target);
        }
        // Confirms that both passes counted alike. If they differed, the links already written
        // would point at the wrong records.
        if (static_cast<int32_t>(res->size()) != h) return *error = path + ": the layout went wrong", false;
        // The four fixed records go first and after follows, which is the order that 1, 2, 3 and
        // rel assumed.
        res->push_back(header.d);
        res->push_back(cues.d);
        res->push_back(music.d);
        res->push_back(triggers.d);
        for (auto &a : after) res->push_back(std::move(a));
    }
    return true;
}

}  // namespace

bool movie_build(const std::string &path, const std::string &text, const MovieLoaders &load,
                 std::vector<std::vector<uint8_t>> *resources, std::string *error) {
    Parser p(path, load);
    std::vector<Section> sections;
    if (!p.parse(text, &sections)) return *error = p.error, false;
    // Cleared only once parsing has succeeded, so a syntax error leaves the caller's list
    // untouched.
    resources->clear();
    return layout(path, sections, resources, error);
}
