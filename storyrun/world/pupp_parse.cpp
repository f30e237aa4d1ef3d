// Puppet file records, read within their data.
#include "world/pupp_parse.h"

#include <cstring>

#include "host/bytes.h"
#include "platform/prim.h"

namespace {

// Byte offsets of the first entries (PHED_POSES, LIST, PAGE_BASES, PAGE_TRANSITIONS, BASE_LAYERS,
// FRMR_FRAMES) mixed with entry sizes (POSE, VOICE, SCRIPT, BLOCK, FRAME). Pose 2, for one, starts
// at 112 + 312 * 2 = 736.
enum : int32_t {
    PHED_POSES = 112, POSE = 312, LIST = 24, VOICE = 296, SCRIPT = 40,
    PAGE_BASES = 22, PAGE_TRANSITIONS = 38, BLOCK = 262, BASE_LAYERS = 22, FRMR_FRAMES = 22, FRAME = 82,
};

// The offset is 64-bit so that adding the width cannot wrap before the compare. Zero also stands
// for a value not held, so a caller cannot tell the two apart.
int16_t i16(const uint8_t *p, int32_t size, int64_t at) { return at >= 0 && at + 2 <= size ? le_load_i16(p + at) : 0; }
int32_t i32(const uint8_t *p, int32_t size, int64_t at) { return at >= 0 && at + 4 <= size ? le_load_i32(p + at) : 0; }

// A PString field of `field` bytes; its count clamped to field - 1.
void text(const uint8_t *p, int32_t size, int64_t at, int32_t field, uint8_t *out) {
    std::memset(out, 0, static_cast<size_t>(field));
    // All or nothing: a field cut short by the end of the data stays empty rather than half
    // copied.
    if (at < 0 || at + field > size) return;
    std::memcpy(out, p + at, static_cast<size_t>(field));
    // Keeps later reads by count inside the field: a 32-byte name holds at most 31 characters.
    if (out[0] > field - 1) out[0] = static_cast<uint8_t>(field - 1);
}

// Entries held of a list: the stored count, cut to what the data holds.
int32_t held(int32_t size, int64_t first, int64_t entry, int64_t n) {
    // Data shorter than the list's start would make the room below negative.
    if (n <= 0 || size < first) return 0;
    // The division drops a partly held last entry: 1000 bytes of header leave 888 / 312 = 2 poses,
    // even if 5 are stored.
    const int64_t room = (size - first) / entry;
    return static_cast<int32_t>(n < room ? n : room);
}

// Equal lengths come first, so the compare stays within both strings' counts.
bool same(const uint8_t *a, const uint8_t *b) { return a[0] == b[0] && prim_equal_nocase(a + 1, b + 1, a[0]); }

int32_t pose_count(const uint8_t *p, int32_t size) { return held(size, PHED_POSES, POSE, i16(p, size, 110)); }

}  // namespace

void pupp_parse_header(const uint8_t *p, int32_t size, PuppHeaderInfo *out) {
    std::memset(out, 0, sizeof *out);
    out->player_voices = i16(p, size, 32);
    // Stored in the order top, left, bottom, right.
    out->picture = Rect{i16(p, size, 34), i16(p, size, 36), i16(p, size, 38), i16(p, size, 40)};
    for (int k = 0; k < 4; k++) {
        // Two arrays of four back to back: the minimums fill 58 to 73, the maximums 74 to 89.
        out->idle_min[k] = i32(p, size, 58 + 4 * k);
        out->idle_max[k] = i32(p, size, 74 + 4 * k);
    }
    out->bevel = i32(p, size, 90);
    text(p, size, 94, 16, out->name);
    out->pose_count = pose_count(p, size);
}

void pupp_parse_pose(const uint8_t *p, int32_t size, int32_t i, PuppPoseInfo *out) {
    std::memset(out, 0, sizeof *out);
    // A bad index leaves the zeros, and zero is also a valid page, so callers must check the index
    // themselves.
    if (i < 0 || i >= pose_count(p, size)) return;
    const int64_t at = PHED_POSES + int64_t{POSE} * i;
    out->page = i16(p, size, at);
    out->voice = i32(p, size, at + 8);
    out->animation = i32(p, size, at + 12);
    text(p, size, at + 24, 256, out->subtitle);
    // The name ends the entry: 280 + 32 = 312, the size of a pose.
    text(p, size, at + 280, 32, out->name);
}

int32_t pupp_parse_find_pose(const uint8_t *p, int32_t size, const uint8_t *t) {
    // Otherwise an empty text could match the first pose without a name.
    if (t[0] == 0) return -1;
    const int32_t n = pose_count(p, size);
    PuppPoseInfo pose;
    for (int32_t i = 0; i < n; i++) {
        pupp_parse_pose(p, size, i, &pose);
        if (same(pose.name, t)) return i;
    }
    // A second pass, so a name on a later pose wins over a subtitle on an earlier one: a text that
    // is pose 0's subtitle and pose 3's name gives 3.
    for (int32_t i = 0; i < n; i++) {
        pupp_parse_pose(p, size, i, &pose);
        if (same(pose.subtitle, t)) return i;
    }
    return -1;
}

int32_t pupp_parse_voice_count(const uint8_t *p, int32_t size) { return held(size, LIST, VOICE, i16(p, size, 22)); }

void pupp_parse_voice(const uint8_t *p, int32_t size, int32_t i, PuppVoiceInfo *out) {
    std::memset(out, 0, sizeof *out);
    if (i < 0 || i >= pupp_parse_voice_count(p, size)) return;
    const int64_t at = LIST + int64_t{VOICE} * i;
    out->sound = i32(p, size, at);
    text(p, size, at + 8, 256, out->text);
    text(p, size, at + 264, 32, out->name);
}

int32_t pupp_parse_find_voice(const uint8_t *p, int32_t size, const uint8_t *t) {
    if (t[0] == 0) return -1;
    const int32_t n = pupp_parse_voice_count(p, size);
    PuppVoiceInfo v;
    for (int32_t i = 0; i < n; i++) {
        pupp_parse_voice(p, size, i, &v);
        if (same(v.name, t)) return i;
    }
    // Answer texts are tried only after every name has failed.
    for (int32_t i = 0; i < n; i++) {
        pupp_parse_voice(p, size, i, &v);
        if (same(v.text, t)) return i;
    }
    return -1;
}

// Same start and count offset as the voices, but 40-byte entries; nothing here tells the two
// apart, so the caller must pass the right record.
int32_t pupp_parse_script_count(const uint8_t *p, int32_t size) {
    return held(size, LIST, SCRIPT, i16(p, size, 22));
}

void pupp_parse_script(const uint8_t *p, int32_t size, int32_t i, PuppScriptInfo *out) {
    std::memset(out, 0, sizeof *out);
    if (i < 0 || i >= pupp_parse_script_count(p, size)) return;
    const int64_t at = LIST + int64_t{SCRIPT} * i;
    out->script = i32(p, size, at);
    text(p, size, at + 8, 32, out->name);
}

int32_t pupp_parse_find_script(const uint8_t *p, int32_t size, const uint8_t *name) {
    const int32_t n = pupp_parse_script_count(p, size);
    PuppScriptInfo s;
    for (int32_t i = 0; i < n; i++) {
        pupp_parse_script(p, size, i, &s);
        if (same(s.name, name)) return i;
    }
    return -1;
}

ResourceId pupp_parse_page_base(const uint8_t *p, int32_t size, int32_t page) {
    // Page 4 would read at 22 + 16 = 38, where the transitions begin.
    if (page < 0 || page >= PUPP_PAGES) return 0;
    return i32(p, size, PAGE_BASES + 4 * page);
}

int32_t pupp_parse_transition_index(int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a >= PUPP_PAGES || b >= PUPP_PAGES || a == b) return -1;
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    // Row is the lower page, column the higher, so three rows are enough: pages 3 and 1 give
    // index[1][3] = 4.
    static const int32_t index[3][4] = {{-1, 0, 1, 2}, {-1, -1, 3, 4}, {-1, -1, -1, 5}};
    return index[lo][hi];
}

int32_t pupp_parse_transition_count(const uint8_t *p, int32_t size, int32_t t) {
    if (t < 0 || t > 5) return 0;
    const int64_t at = PAGE_TRANSITIONS + int64_t{BLOCK} * t;
    const int32_t n = i16(p, size, at);
    // The whole block must be held: 6 + 64 * 4 = 262 bytes.
    if (n <= 0 || at + BLOCK > size) return 0;
    return n < PUPP_TRANSITION_PICTURES ? n : PUPP_TRANSITION_PICTURES;
}

ResourceId pupp_parse_transition_picture(const uint8_t *p, int32_t size, int32_t t, int32_t i) {
    // The picture number is held to the block's capacity, not to the stored count; callers stop at
    // the count.
    if (t < 0 || t > 5 || i < 0 || i >= PUPP_TRANSITION_PICTURES) return 0;
    return i32(p, size, PAGE_TRANSITIONS + int64_t{BLOCK} * t + 6 + 4 * i);
}

int32_t pupp_parse_layer_count(const uint8_t *p, int32_t size, int32_t k) {
    if (k < 0 || k >= PUPP_LAYERS) return 0;
    // Not clamped here, unlike the transition count.
    return i16(p, size, BASE_LAYERS + int64_t{BLOCK} * k);
}

ResourceId pupp_parse_layer_picture(const uint8_t *p, int32_t size, int32_t k, int32_t i) {
    if (k < 0 || k >= PUPP_LAYERS || i < 0 || i >= PUPP_LAYER_PICTURES) return 0;
    return i32(p, size, BASE_LAYERS + int64_t{BLOCK} * k + 6 + 4 * i);
}

int32_t pupp_parse_frame_count(const uint8_t *p, int32_t size) {
    return held(size, FRMR_FRAMES, FRAME, i16(p, size, 20));
}

void pupp_parse_frame(const uint8_t *p, int32_t size, int32_t i, PuppFrameInfo *out) {
    std::memset(out, 0, sizeof *out);
    // Zero is a valid picture number, so a frame not held must say -1 or its layers would show
    // picture 0.
    for (int16_t &pic : out->picture) pic = -1;
    if (i < 0 || i >= pupp_parse_frame_count(p, size)) return;
    const int64_t at = FRMR_FRAMES + int64_t{FRAME} * i;
    out->changed = Rect{i16(p, size, at + 8), i16(p, size, at + 10), i16(p, size, at + 12), i16(p, size, at + 14)};
    for (int k = 0; k < PUPP_LAYERS; k++) {
        // Six bytes a layer, the picture and then its position; 16 + 6 * 11 = 82 fills the frame.
        const int64_t l = at + 16 + 6 * k;
        out->picture[k] = i16(p, size, l);
        out->position[k] = Point{i16(p, size, l + 2), i16(p, size, l + 4)};
    }
}
