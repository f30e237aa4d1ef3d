// The engine state record 'RUNT': its start values, the five object tables
// it names by id, its stored bytes, and the steps that close each kind of
// object when the title ends.
#include <cstring>

#include "platform/glut.h"
#include "platform/rsrc.h"
#include "runt.h"

// Light groups hand out pointers to their transforms inside the record.
alignas(8) RuntState runt_state;
// Index i here belongs to the record's table with handle_id i + 1, so runt_tables[0] backs the
// actors table, whose id is 1. The record itself stores only the ids and counts, never these
// handles.
MemHandle runt_tables[RUNT_TABLE_COUNT];
// Guards the node release in runt_free_state. A record that was never initialised holds zeros, and
// 0 passes the n >= 0 test there, so without this flag an early call would free node 0.
bool runt_state_made;

namespace {

// Both arrays are indexed by object kind and start as null; a kind with no registered step is
// skipped when the steps run.
RuntObjectStep close_steps[RUNT_OBJECT_KINDS];
RuntObjectStep dispose_steps[RUNT_OBJECT_KINDS];

// Serves twice: it is the order the close steps run in, and the list of kinds that may register
// one, through sends_close_messages.
const int k_close_order[] = {RUNT_CASTS, RUNT_SHOPS, RUNT_SET, RUNT_STAGE, RUNT_PUPPET};
// Actors go before casts and props before shops. A kind left out of this list could still register
// a dispose step, but the step would not run.
const int k_dispose_order[] = {RUNT_ACTORS, RUNT_CASTS, RUNT_PROPS, RUNT_SHOPS,
                               RUNT_TRACKS, RUNT_SET,   RUNT_STAGE, RUNT_PUPPET};

bool sends_close_messages(int kind) {
    for (int k : k_close_order)
        if (k == kind) return true;
    return false;
}

// Overwrites the handles in runt_tables without disposing them, so runt_free_state has to run
// before the state is initialised a second time.
void make_tables() {
    for (int i = 0; i < RUNT_TABLE_COUNT; i++) runt_tables[i] = mem_new_handle(0);
    // The position in this array decides the id, and runt_state_to_bytes and runt_state_from_bytes
    // walk the tables in the same order. Change all three together.
    RuntTable *t[RUNT_TABLE_COUNT] = {&runt_state.actors, &runt_state.casts, &runt_state.props, &runt_state.shops,
                                      &runt_state.tracks};
    for (int i = 0; i < RUNT_TABLE_COUNT; i++) {
        t[i]->handle_id = static_cast<uint32_t>(i + 1);
        t[i]->count = 0;
    }
}

RuntLight identity() {
    RuntLight l;
    l.gain_red = l.gain_green = l.gain_blue = 128;
    l.offset_red = l.offset_green = l.offset_blue = 0;
    return l;
}

}  // namespace

// Leaves null handles, nodes of -1 and a cleared flag, so a second call finds nothing left to
// free.
void runt_free_state() {
    for (MemHandle &h : runt_tables) {
        if (h) mem_dispose_handle(h);
        h = nullptr;
    }
    // The screen node is last because runt_init_state makes it the parent of the other four; the
    // children are freed first. The ids are copied out by value before the fields are reset.
    const int32_t nodes[5] = {runt_state.movie_node, runt_state.stage_node, runt_state.set_node,
                              runt_state.puppet_node, runt_state.screen_node};
    if (runt_state_made)
        for (int32_t n : nodes)
            if (n >= 0) glut_free_node(n);
    runt_state.movie_node = runt_state.stage_node = runt_state.set_node = runt_state.puppet_node =
        runt_state.screen_node = -1;
    runt_state_made = false;
}

// Does not touch every field: depth, width, height, the offsets, bounds, boot_file_id, camera and
// the last panorama value keep what they held before. A caller that needs them fresh must set them
// itself.
void runt_init_state() {
    RuntState &s = runt_state;
    s.version = RSRC_VERSION;
    s.tag = fourcc("RUNT");
    std::memset(s.zero, 0, sizeof s.zero);
    s.screen_light = s.movie_light = s.stage_light = s.set_light = s.puppet_light = identity();
    ColorTransform id = GLUT_IDENTITY;
    // Made first, with -1 in place of a parent, because the next four calls pass its id as theirs.
    s.screen_node = glut_new_node(-1, &id);
    s.movie_node = glut_new_node(s.screen_node, &id);
    s.stage_node = glut_new_node(s.screen_node, &id);
    s.set_node = glut_new_node(s.screen_node, &id);
    s.puppet_node = glut_new_node(s.screen_node, &id);
    s.effect_depth = 0;
    s.keyaborts = 0;
    s.frame_counter = 0;
    s.movie_flags = 0;
    s.framerate = 3;
    make_tables();
    // The embedded records' first words: open flags and the defaults their
    // owners expect of a fresh title.
    le_store_i16(s.stage + 0, 0);
    le_store_i16(s.stage + 4, 1);
    le_store_i16(s.stage + 6, 1);
    le_store_i16(s.set + 0, 0);
    le_store_i16(s.set + 4, 1);
    le_store_i16(s.set + 6, 1);
    le_store_i16(s.set + 8, 1);
    le_store_i16(s.set + 10, 0);
    s.panorama[0] = 12;
    s.panorama[1] = 6;
    s.panorama[2] = 1;
    le_store_i16(s.puppet + 0, 0);
    static const uint8_t colours[8] = {255, 255, 255, 0, 0, 0, 255, 0};
    std::memcpy(s.puppet + 52, colours, sizeof colours);
    // Six bytes: the length 5 and five letters, with no terminator. The literal is split because
    // 'A' is a hex digit and would otherwise be read as part of the \x escape.
    std::memcpy(s.puppet + 60, "\x05" "Arial", 6);
    static const int16_t words[6] = {8, 0, 0, 2, 8, 0};
    // The last word, i = 5, fills bytes 134 and 135, so the byte cleared next follows directly.
    for (int i = 0; i < 6; i++) le_store_i16(s.puppet + 124 + 2 * i, words[i]);
    s.puppet[136] = 0;
    runt_state_made = true;
}

// The offsets leave no gaps: each block begins where the one before ends, and the camera's 72
// bytes at 540 end exactly at 612. Resizing a field moves all offsets after it, here and in
// runt_state_from_bytes.
void runt_state_to_bytes(const RuntState *s, uint8_t out[612]) {
    // The record is packed in the stored order; on this little-endian
    // machine its bytes are the stored form, written field by field so that
    // a change of layout shows here.
    std::memset(out, 0, 612);
    le_store_u32(out + 0, s->version);
    le_store_u32(out + 4, s->tag);
    std::memcpy(out + 8, s->zero, 16);
    const int16_t words[] = {s->depth, s->width, s->height, s->offset_v, s->offset_h,
                             s->bounds.top, s->bounds.left, s->bounds.bottom, s->bounds.right};
    for (int i = 0; i < 9; i++) le_store_i16(out + 24 + 2 * i, words[i]);
    le_store_u32(out + 42, s->boot_file_id);
    // A light takes 16 bytes, six 16-bit values and then its node id at + 12. The screen light at
    // 46 therefore puts its node at 58 and ends at 62, where effect_depth starts.
    auto light = [&](int at, const RuntLight &l, int32_t node) {
        const int16_t v[6] = {l.gain_red, l.gain_green, l.gain_blue, l.offset_red, l.offset_green, l.offset_blue};
        for (int i = 0; i < 6; i++) le_store_i16(out + at + 2 * i, v[i]);
        le_store_i32(out + at + 12, node);
    };
    light(46, s->screen_light, s->screen_node);
    le_store_i16(out + 62, s->effect_depth);
    le_store_i16(out + 64, s->keyaborts);
    le_store_i32(out + 66, s->frame_counter);
    le_store_i32(out + 70, s->framerate);
    le_store_i16(out + 74, s->movie_flags);
    light(76, s->movie_light, s->movie_node);
    const RuntTable *t[5] = {&s->actors, &s->casts, &s->props, &s->shops, &s->tracks};
    for (int i = 0; i < 5; i++) {
        // Eight bytes for each table: tracks, i = 4, has its id at 124 and its count at 128, which
        // ends at 132 where the stage record begins.
        le_store_u32(out + 92 + 8 * i, t[i]->handle_id);
        le_store_i32(out + 96 + 8 * i, t[i]->count);
    }
    std::memcpy(out + 132, s->stage, 60);
    light(192, s->stage_light, s->stage_node);
    std::memcpy(out + 208, s->set, 116);
    light(324, s->set_light, s->set_node);
    for (int i = 0; i < 4; i++) le_store_i32(out + 340 + 4 * i, s->panorama[i]);
    std::memcpy(out + 356, s->puppet, 168);
    light(524, s->puppet_light, s->puppet_node);
    std::memcpy(out + 540, s->camera, 72);
}

// Takes the bytes as they are: version and tag are stored, not compared. Node and table ids come
// in as saved too, while runt_tables and runt_state_made stay unchanged, so matching them to live
// objects is left to the caller.
void runt_state_from_bytes(const uint8_t in[612], RuntState *s) {
    // Field by field through values: the record is packed, so no field's
    // address is taken.
    s->version = le_load_u32(in + 0);
    s->tag = le_load_u32(in + 4);
    std::memcpy(s->zero, in + 8, 16);
    s->depth = le_load_i16(in + 24);
    s->width = le_load_i16(in + 26);
    s->height = le_load_i16(in + 28);
    s->offset_v = le_load_i16(in + 30);
    s->offset_h = le_load_i16(in + 32);
    Rect bounds;
    bounds.top = le_load_i16(in + 34);
    bounds.left = le_load_i16(in + 36);
    bounds.bottom = le_load_i16(in + 38);
    bounds.right = le_load_i16(in + 40);
    s->bounds = bounds;
    s->boot_file_id = le_load_u32(in + 42);
    // Unlike the writer's lambda this one returns only the gains and offsets; each node id is
    // loaded separately at the light's offset + 12, such as 192 + 12 = 204 for the stage.
    auto light = [&](int at) {
        RuntLight l;
        l.gain_red = le_load_i16(in + at);
        l.gain_green = le_load_i16(in + at + 2);
        l.gain_blue = le_load_i16(in + at + 4);
        l.offset_red = le_load_i16(in + at + 6);
        l.offset_green = le_load_i16(in + at + 8);
        l.offset_blue = le_load_i16(in + at + 10);
        return l;
    };
    s->screen_light = light(46);
    s->screen_node = le_load_i32(in + 58);
    s->effect_depth = le_load_i16(in + 62);
    s->keyaborts = le_load_i16(in + 64);
    s->frame_counter = le_load_i32(in + 66);
    s->framerate = le_load_i32(in + 70);
    s->movie_flags = le_load_i16(in + 74);
    s->movie_light = light(76);
    s->movie_node = le_load_i32(in + 88);
    RuntTable tables[5];
    for (int i = 0; i < 5; i++) {
        tables[i].handle_id = le_load_u32(in + 92 + 8 * i);
        tables[i].count = le_load_i32(in + 96 + 8 * i);
    }
    s->actors = tables[0];
    s->casts = tables[1];
    s->props = tables[2];
    s->shops = tables[3];
    s->tracks = tables[4];
    std::memcpy(s->stage, in + 132, 60);
    s->stage_light = light(192);
    s->stage_node = le_load_i32(in + 204);
    std::memcpy(s->set, in + 208, 116);
    s->set_light = light(324);
    s->set_node = le_load_i32(in + 336);
    for (int i = 0; i < 4; i++) {
        const int32_t v = le_load_i32(in + 340 + 4 * i);
        // Indexing the array would form a pointer to a possibly unaligned int32_t, so each value
        // is copied in as bytes at its computed offset.
        std::memcpy(reinterpret_cast<uint8_t *>(s) + offsetof(RuntState, panorama) + 4 * i, &v, 4);
    }
    std::memcpy(s->puppet, in + 356, 168);
    s->puppet_light = light(524);
    s->puppet_node = le_load_i32(in + 536);
    std::memcpy(s->camera, in + 540, 72);
}

// A kind outside k_close_order is a logic error and stops the engine, since its step would never
// run. Registering again replaces the earlier step, and null removes it.
void runt_set_close_step(int kind, RuntObjectStep step) {
    if (kind < 0 || kind >= RUNT_OBJECT_KINDS || !sends_close_messages(kind)) ERR_FATAL(ERR_LOGIC, 0);
    close_steps[kind] = step;
}

void runt_set_dispose_step(int kind, RuntObjectStep step) {
    if (kind < 0 || kind >= RUNT_OBJECT_KINDS) ERR_FATAL(ERR_LOGIC, 0);
    dispose_steps[kind] = step;
}

void runt_run_close_steps() {
    for (int k : k_close_order)
        if (close_steps[k]) close_steps[k]();
}

// Walks k_dispose_order, not the order of registration, and runs separately from the close steps;
// nothing here checks that those ran first.
void runt_run_dispose_steps() {
    for (int k : k_dispose_order)
        if (dispose_steps[k]) dispose_steps[k]();
}
