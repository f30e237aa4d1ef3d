// The typed areas of the 'RUNT' record. Each record's fields are listed once,
// in stored order, and the same list both reads and writes the bytes.
#include "runt_areas.h"

#include <cstring>

#include "runt.h"

namespace {

// Copies fields one at a time between a stored byte area of runt_state and a native struct, with a
// cursor that knows the direction. A get or put hands walk an area, a struct and a field list; the
// list calls a helper for each field, which moves the cursor on by the width it handled. The order
// of calls in a list is therefore the stored layout itself. The panorama settings take another
// path, as plain assignments, and the frame counter is stepped in place.
struct Cursor {
    uint8_t *at;
    bool store;  // write the fields into the bytes, else read them
};

// The cursor moves on in both directions, so a read and a write visit the same offsets.
void i16(Cursor *c, int16_t *v) {
    if (c->store)
        le_store_i16(c->at, *v);
    else
        *v = le_load_i16(c->at);
    c->at += 2;
}

void i32(Cursor *c, int32_t *v) {
    if (c->store)
        le_store_i32(c->at, *v);
    else
        *v = le_load_i32(c->at);
    c->at += 4;
}

void u32(Cursor *c, uint32_t *v) {
    if (c->store)
        le_store_u32(c->at, *v);
    else
        *v = le_load_u32(c->at);
    c->at += 4;
}

void raw(Cursor *c, uint8_t *v, size_t n) {
    if (c->store)
        std::memcpy(c->at, v, n);
    else
        std::memcpy(v, c->at, n);
    c->at += n;
}

// Six int32 take 24 bytes. camera_fields runs this twice, so a change here moves the stored camera
// by double the amount.
void placement(Cursor *c, PlacementBlock *p) {
    i32(c, &p->heading);
    i32(c, &p->pitch);
    i32(c, &p->roll);
    i32(c, &p->x);
    i32(c, &p->y);
    i32(c, &p->z);
}

void stage_fields(Cursor *c, StageRecord *r) {
    i16(c, &r->open);
    i16(c, &r->visible);
    i16(c, &r->param1);
    i16(c, &r->param2);
    u32(c, &r->file_id);
    i32(c, &r->current);
    i32(c, &r->shown);
    u32(c, &r->header_id);
    i32(c, &r->script);
    i16(c, &r->origin_v);
    i16(c, &r->origin_h);
    i16(c, &r->tile_rows);
    i16(c, &r->tile_cols);
    i16(c, &r->tile_height);
    i16(c, &r->tile_width);
    i16(c, &r->height);
    i16(c, &r->width);
    raw(c, r->name, sizeof r->name);
}

void set_fields(Cursor *c, SetRecord *r) {
    i16(c, &r->open);
    i16(c, &r->visible);
    for (int16_t &p : r->param) i16(c, &p);
    i16(c, &r->depth_steps);
    i16(c, &r->reserved);
    u32(c, &r->file_id);
    u32(c, &r->header_id);
    i32(c, &r->script);
    i32(c, &r->depth_scale);
    i16(c, &r->width);
    i16(c, &r->height);
    i16(c, &r->left);
    i16(c, &r->top);
    raw(c, r->name, sizeof r->name);
    raw(c, r->scene, sizeof r->scene);
    raw(c, r->view, sizeof r->view);
    i32(c, &r->stars_id);
    u32(c, &r->stars_handle_id);
    i32(c, &r->directory_id);
    i32(c, &r->still_count);
    i32(c, &r->node_count);
    i32(c, &r->road_count);
    u32(c, &r->directory_handle_id);
}

// runt_init_state writes defaults into this area by literal offset, for instance 124 for the six
// int16 from font_size to skip. Moving a field here means moving those offsets too.
void puppet_fields(Cursor *c, PuppetRecord *r) {
    i16(c, &r->open);
    i16(c, &r->visible);
    u32(c, &r->file_id);
    i32(c, &r->bevel_id);
    u32(c, &r->bevel_handle_id);
    u32(c, &r->talk_handle_id);
    u32(c, &r->plyr_handle_id);
    u32(c, &r->phed_handle_id);
    u32(c, &r->page_handle_id);
    u32(c, &r->base_handle_id);
    raw(c, r->name, sizeof r->name);
    u32(c, &r->answer_colour);
    u32(c, &r->frame_colour);
    raw(c, r->font, sizeof r->font);
    i16(c, &r->font_size);
    i16(c, &r->subtitles);
    i16(c, &r->idle_off);
    i16(c, &r->pace);
    i16(c, &r->margin);
    i16(c, &r->skip);
    raw(c, r->base_pose, sizeof r->base_pose);
}

// 16 bytes of int32, 4 for the centre, 48 for two placements and 4 for fov make the 72 bytes that
// runt_state_to_bytes copies.
void camera_fields(Cursor *c, StageCamera *r) {
    i32(c, &r->eye_advance);
    i32(c, &r->far_distance);
    i32(c, &r->eye_height);
    i32(c, &r->further);
    i16(c, &r->centre_v);
    i16(c, &r->centre_h);
    placement(c, &r->eye);
    placement(c, &r->camera);
    i32(c, &r->fov);
}

// Runs a field list over an area and checks that it covers the area exactly.
template <typename Record, size_t N>
void walk(uint8_t (&area)[N], Record *r, bool store, void (*fields)(Cursor *, Record *)) {
    Cursor c{area, store};
    fields(&c, r);
    // N comes from the array's type. The test follows the copying, so a list that doesn't fit its
    // area raises the fatal error on its first use.
    if (c.at != area + N) ERR_FATAL(ERR_LOGIC, 0);
}

}  // namespace

void runt_get_stage(StageRecord *out) { walk(runt_state.stage, out, false, stage_fields); }
void runt_put_stage(const StageRecord *in) {
    // The field lists take a mutable struct because reading fills it, so a put works on a copy and
    // leaves the caller's const struct alone.
    StageRecord r = *in;
    walk(runt_state.stage, &r, true, stage_fields);
}

void runt_get_set(SetRecord *out) { walk(runt_state.set, out, false, set_fields); }
void runt_put_set(const SetRecord *in) {
    SetRecord r = *in;
    walk(runt_state.set, &r, true, set_fields);
}

// The record keeps these four as int32 fields of its own.
void runt_get_panorama(PanoramaSettings *out) {
    out->first = runt_state.panorama[0];
    out->tile_limit = runt_state.panorama[1];
    out->quality = runt_state.panorama[2];
    out->quads_id = runt_state.panorama[3];
}
void runt_put_panorama(const PanoramaSettings *in) {
    runt_state.panorama[0] = in->first;
    runt_state.panorama[1] = in->tile_limit;
    runt_state.panorama[2] = in->quality;
    runt_state.panorama[3] = in->quads_id;
}

void runt_get_puppet(PuppetRecord *out) { walk(runt_state.puppet, out, false, puppet_fields); }
void runt_put_puppet(const PuppetRecord *in) {
    PuppetRecord r = *in;
    walk(runt_state.puppet, &r, true, puppet_fields);
}

void runt_get_camera(StageCamera *out) { walk(runt_state.camera, out, false, camera_fields); }
void runt_put_camera(const StageCamera *in) {
    StageCamera r = *in;
    walk(runt_state.camera, &r, true, camera_fields);
}

// Wraps round after 2^31 frames rather than overflowing.
void runt_add_frame(void) {
    // The sum is done unsigned because signed overflow is undefined: 2147483647 plus 1 comes back
    // as -2147483648.
    runt_state.frame_counter = static_cast<int32_t>(static_cast<uint32_t>(runt_state.frame_counter) + 1u);
}
