// The object files' resources, read within their data.
#include "world/obj_parse.h"

#include <cstring>

#include "host/bytes.h"

namespace {

// Turns the raw little-endian bytes of a container header, a member or an animation into plain
// structs. Each function wraps the caller's pointer and size in a Data, which checks every read
// against the size, so short data gives zeros instead of reads past the end. The counts are cut to
// the whole entries present, and a caller is meant to step an index from 0 below such a count when
// it asks for single entries or views. Nothing is kept between calls.
enum : int32_t {
    HDR_SCRIPT = 36, HDR_NAME = 40, HDR_COUNT = 56, HDR_ENTRIES = 60, HDR_ENTRY = 16,
    MEM_WORLD_SIZE = 0x14, MEM_SCRIPT = 0x26, MEM_NAME = 0x2A, MEM_SET = 0x3A, MEM_STAR = 0x4A,
    MEM_COUNT = 0x5A, MEM_ENTRIES = 0x5E, MEM_ENTRY = 32, MEM_ENTRY_NAME = 16,
    ANIM_SOUND = 0x0C, ANIM_SHARED = 0x10, ANIM_FLAGS = 0x14, ANIM_CELS = 0x2E, ANIM_FRAME_TIME = 0x22E,
    ANIM_FRAME_COUNT = 0x230, ANIM_VIEW_COUNT = 0x232, ANIM_VIEWS = 0x236, ANIM_VIEW = 44,
};

struct Data {
    const uint8_t *p;
    int32_t size;
    // The offset is 64-bit, so at + 4 cannot wrap before it is compared with size.
    int32_t i32(int64_t at) const { return at >= 0 && at + 4 <= size ? le_load_i32(p + at) : 0; }
    int16_t i16(int64_t at) const { return at >= 0 && at + 2 <= size ? le_load_i16(p + at) : 0; }
    void name(int64_t at, uint8_t *out) const {
        std::memset(out, 0, 16);
        if (at < 0 || at + 16 > size) return;
        std::memcpy(out, p + at, 16);
        // The first byte is the text's length; capping it at 15 keeps it within the 16-byte field.
        if (out[0] > 15) out[0] = 15;
    }
    // Entries of a count the data holds: a negative count names none.
    int32_t count(int32_t at, int32_t first, int32_t entry) const {
        const int32_t n = i32(at);
        if (n <= 0 || size < first) return 0;
        // A cut-off last entry is not counted: with size 200, first 94 and entry 32, 106 / 32
        // gives 3, so a stored count of 5 becomes 3.
        const int32_t fit = (size - first) / entry;
        return n < fit ? n : fit;
    }
};

}  // namespace

void obj_parse_header(const uint8_t *p, int32_t size, ObjHeaderInfo *out) {
    Data d{p, size};
    out->script = d.i32(HDR_SCRIPT);
    d.name(HDR_NAME, out->name);
    out->count = d.count(HDR_COUNT, HDR_ENTRIES, HDR_ENTRY);
}

ResourceId obj_parse_header_member(const uint8_t *p, int32_t size, int32_t i) {
    return Data{p, size}.i32(HDR_ENTRIES + static_cast<int64_t>(i) * HDR_ENTRY);
}

void obj_parse_member(const uint8_t *p, int32_t size, ObjMemberInfo *out) {
    Data d{p, size};
    out->world_size = d.i32(MEM_WORLD_SIZE);
    out->script = d.i32(MEM_SCRIPT);
    d.name(MEM_NAME, out->name);
    d.name(MEM_SET, out->set_name);
    d.name(MEM_STAR, out->star_name);
    out->anim_count = d.count(MEM_COUNT, MEM_ENTRIES, MEM_ENTRY);
}

void obj_parse_member_anim(const uint8_t *p, int32_t size, int32_t i, ObjAnimEntry *out) {
    Data d{p, size};
    // Widened before multiplying, so a large index cannot overflow; entry 1 starts at 94 + 32 =
    // 126 and its name at 142.
    const int64_t at = MEM_ENTRIES + static_cast<int64_t>(i) * MEM_ENTRY;
    out->id = d.i32(at);
    d.name(at + MEM_ENTRY_NAME, out->name);
}

void obj_parse_anim(const uint8_t *p, int32_t size, ObjAnim *out) {
    Data d{p, size};
    out->sound = d.i32(ANIM_SOUND);
    out->shared = d.i32(ANIM_SHARED);
    out->flags = d.i32(ANIM_FLAGS);
    for (int i = 0; i < 256; i++) out->cels[i] = d.i16(ANIM_CELS + 2 * i);
    out->frame_time = d.i16(ANIM_FRAME_TIME);
    const int16_t frames = d.i16(ANIM_FRAME_COUNT);
    // Held to 0..256, the number of cels read above.
    out->frame_count = frames < 0 ? 0 : frames > 256 ? 256 : frames;
    out->view_count = d.count(ANIM_VIEW_COUNT, ANIM_VIEWS, ANIM_VIEW);
}

void obj_parse_view(const uint8_t *p, int32_t size, int32_t i, PoseView *out) {
    Data d{p, size};
    const int64_t at = ANIM_VIEWS + static_cast<int64_t>(i) * ANIM_VIEW;
    out->sprite = d.i32(at);
    out->cel = d.i16(at + 8);
    out->angle = d.i16(at + 10);
    out->rect = Rect{d.i16(at + 18), d.i16(at + 20), d.i16(at + 22), d.i16(at + 24)};
    out->hot_v = d.i16(at + 26);
    out->hot_h = d.i16(at + 28);
    out->heading = d.i32(at + 38);
}
