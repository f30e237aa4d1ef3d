// The record images of casts, shops, actors and props: field by field,
// little-endian, in the stored order. Actors and props share one layout but
// for the actor's turning step, so one pair of walkers serves both.
#include "world/obj_record.h"

#include <cstring>

#include "host/bytes.h"
#include "platform/virt.h"

namespace {

// Writes or reads the fields in order at a moving offset.
struct Writer {
    // No length is kept or checked here: the caller's buffer must hold all the fields written.
    uint8_t *p;
    int32_t at = 0;
    void i16(int16_t v) { le_store_i16(p + at, v), at += 2; }
    void i32(int32_t v) { le_store_i32(p + at, v), at += 4; }
    void u32(uint32_t v) { le_store_u32(p + at, v), at += 4; }
    // Vertical before horizontal, as Reader::point expects.
    void point(Point v) { i16(v.v), i16(v.h); }
    void rect(const Rect &r) { i16(r.top), i16(r.left), i16(r.bottom), i16(r.right); }
    void block(const PlacementBlock &b) { i32(b.heading), i32(b.pitch), i32(b.roll), i32(b.x), i32(b.y), i32(b.z); }
    void name(const uint8_t *n) { std::memcpy(p + at, n, 16), at += 16; }
};

// The mirror of Writer: each method must take the same bytes in the same order, as nothing in the
// image marks where a field begins.
struct Reader {
    const uint8_t *p;
    int32_t at = 0;
    int16_t i16() { int16_t v = le_load_i16(p + at); at += 2; return v; }
    int32_t i32() { int32_t v = le_load_i32(p + at); at += 4; return v; }
    uint32_t u32() { uint32_t v = le_load_u32(p + at); at += 4; return v; }
    Point point() { Point v; v.v = i16(); v.h = i16(); return v; }
    Rect rect() { Rect r; r.top = i16(); r.left = i16(); r.bottom = i16(); r.right = i16(); return r; }
    PlacementBlock block() {
        PlacementBlock b;
        // The comma operator fixes the order of these reads, each of which moves the offset.
        b.heading = i32(), b.pitch = i32(), b.roll = i32(), b.x = i32(), b.y = i32(), b.z = i32();
        return b;
    }
    void name(uint8_t *n) {
        std::memcpy(n, p + at, 16);
        if (n[0] > 15) n[0] = 15;  // a name field never holds more than 15 characters
        at += 16;
    }
};

// A record without a file is stored as id 0, which file_of turns back into null.
uint32_t file_id_of(const VirtualFile *f) { return f ? static_cast<uint32_t>(f->id) : 0; }

// An id whose file is not found also gives null, so a record read back may have no file even
// though its image named one.
VirtualFile *file_of(uint32_t id) {
    VirtualFile *f = nullptr;
    if (id && virt_find_file(static_cast<int32_t>(id), &f)) return f;
    return nullptr;
}

// Starts with visible at 0, the file id at 2, the handle's place at 6 and the member id at 10. An
// actor's turn sits at 50, so frame is at 54 for an actor and at 50 for a prop, and all later
// fields are shifted by the same 4 bytes. In all this writes 258 bytes for an actor and 254 for a
// prop. A change of order or width here must be made in object_from_bytes too.
void object_to_bytes(const ObjectRecord *r, uint8_t *out, bool actor) {
    Writer w{out};
    w.i16(r->visible);
    w.u32(file_id_of(r->file));
    w.u32(0);  // the held 'ACTO'/'PROP' handle: got again by file and id
    w.i32(r->member_id);
    w.i32(r->script);
    w.i16(r->is3d);
    w.i16(r->istrue3d);
    w.point(r->position);
    w.block(r->placement);
    if (actor) w.i32(r->turn);
    w.i16(r->frame);
    w.i16(r->frame_count);
    w.i16(r->frame_time);
    w.i32(r->anim_flags);
    w.i32(r->start);
    w.i32(r->speed);
    w.i32(r->order);
    w.i32(r->scale);
    w.i32(r->world_size);
    w.i32(r->identity);
    w.i32(r->last_sprite);
    w.rect(r->last_rect);
    w.point(r->last_position);
    w.i16(r->last_height);
    w.i16(r->last_width);
    w.i16(r->last_ink);
    w.i32(r->last_zclip);
    w.block(r->last_placement);
    w.i32(r->last_scale);
    w.i32(r->value);
    w.i32(r->zclip);
    w.i16(r->locked);
    w.i16(r->snap);
    w.i16(r->ink);
    w.i16(r->flip);
    const ColorTransform &t = r->transform;
    w.i16(t.gain_red), w.i16(t.gain_green), w.i16(t.gain_blue);
    w.i16(t.offset_red), w.i16(t.offset_green), w.i16(t.offset_blue);
    w.i32(r->node);
    w.i16(r->light_group);
    w.i16(r->isfacer);
    w.name(r->name);
    w.name(r->set_name);
    w.name(r->star_name);
    w.name(r->anim_name);
    w.name(r->owner);
}

void object_from_bytes(const uint8_t *in, ObjectRecord *r, bool actor) {
    Reader d{in};
    r->visible = d.i16();
    r->file = file_of(d.u32());
    // Read only to step over the four bytes of the handle's place; without it all later fields
    // would be off.
    d.u32();
    r->member_id = d.i32();
    r->script = d.i32();
    r->is3d = d.i16();
    r->istrue3d = d.i16();
    r->position = d.point();
    r->placement = d.block();
    // A prop's image has no turn, so nothing is read for it and the field gets a definite 0.
    r->turn = actor ? d.i32() : 0;
    r->frame = d.i16();
    r->frame_count = d.i16();
    r->frame_time = d.i16();
    r->anim_flags = d.i32();
    r->start = d.i32();
    r->speed = d.i32();
    r->order = d.i32();
    r->scale = d.i32();
    r->world_size = d.i32();
    r->identity = d.i32();
    r->last_sprite = d.i32();
    r->last_rect = d.rect();
    r->last_position = d.point();
    r->last_height = d.i16();
    r->last_width = d.i16();
    r->last_ink = d.i16();
    r->last_zclip = d.i32();
    r->last_placement = d.block();
    r->last_scale = d.i32();
    r->value = d.i32();
    r->zclip = d.i32();
    r->locked = d.i16();
    r->snap = d.i16();
    r->ink = d.i16();
    r->flip = d.i16();
    ColorTransform &t = r->transform;
    t.gain_red = d.i16(), t.gain_green = d.i16(), t.gain_blue = d.i16();
    t.offset_red = d.i16(), t.offset_green = d.i16(), t.offset_blue = d.i16();
    r->node = d.i32();
    r->light_group = d.i16();
    r->isfacer = d.i16();
    d.name(r->name);
    d.name(r->set_name);
    d.name(r->star_name);
    d.name(r->anim_name);
    d.name(r->owner);
}

}  // namespace

// The last argument must agree with the record type: a prop image read as an actor's would take
// frame and frame_count as turn and misplace the rest.
void acto_record_to_bytes(const ActorRecord *r, uint8_t out[ACTO_RECORD_SIZE]) { object_to_bytes(r, out, true); }
void acto_record_from_bytes(const uint8_t in[ACTO_RECORD_SIZE], ActorRecord *r) { object_from_bytes(in, r, true); }
void prop_record_to_bytes(const PropRecord *r, uint8_t out[PROP_RECORD_SIZE]) { object_to_bytes(r, out, false); }
void prop_record_from_bytes(const uint8_t in[PROP_RECORD_SIZE], PropRecord *r) { object_from_bytes(in, r, false); }

// Four fields, 4 + 4 + 4 + 16 = 28 bytes, with the file id first and not at offset 2 as in an
// object's image.
void container_record_to_bytes(const ContainerRecord *r, uint8_t out[CONTAINER_RECORD_SIZE]) {
    Writer w{out};
    w.u32(file_id_of(r->file));
    w.u32(0);  // the held header: got again by file and resource 0
    w.i32(r->script);
    w.name(r->name);
}

void container_record_from_bytes(const uint8_t in[CONTAINER_RECORD_SIZE], ContainerRecord *r) {
    Reader d{in};
    r->file = file_of(d.u32());
    // Steps over the header's place so that script is read from offset 8.
    d.u32();
    r->script = d.i32();
    d.name(r->name);
}

// Reads the id from an actor's or prop's image without decoding the rest. The offset is 2 because
// the 16-bit visible comes first, and it serves both kinds since their layouts differ only later.
// The id is returned as stored, with no search for the file.
uint32_t obj_image_file_id(const uint8_t *image) { return le_load_u32(image + 2); }
