// The open stage: opening and closing its file, the surfaces the current
// flat is composed into (one bitmap, or a few tile bitmaps around the
// visible area of a tiled stage), composing, drawing rectangles of it for
// the stage view, the per-frame tile read-ahead and the queries of other
// modules.
#include <algorithm>
#include <cstring>
#include <vector>

#include "coma_hooks.h"
#include "host/bytes.h"
#include "platform/err.h"
#include "platform/glut.h"
#include "platform/hotf.h"
#include "platform/pdra_draw.h"
#include "platform/prim.h"
#include "platform/rsrc.h"
#include "platform/services.h"
#include "runt.h"
#include "script_types.h"
#include "world/flat_compose.h"
#include "world/flat_geometry.h"
#include "world/flat_internal.h"
#include "world/flat_surface.h"

namespace {

// Runs the single open stage: its record is copied out of runt, changed and put back, while the
// pixels live in g. Opening holds the header and stage script in the cache, makes the surfaces,
// stores the record and composes the current flat before it sends a message. Composing decodes
// pictures into g; drawing and colour queries read g, adding or subtracting the record's origin to
// go between stage and screen. Messages run scripts that may close the stage or change its flat,
// so code after a send looks the record up again.
enum : int32_t { MSG_NO_FULL_FLAT = 4167 };

// A tile surface that is reused as the view moves: bitmap and node are made with the stage, while
// state, picture and rect say what it holds now. Exactly one record in g.tiles may carry a given
// bitmap and node, because flat_free_surfaces frees them record by record.
struct FlatTileRecord {
    int16_t state;
    ResourceId picture;
    int32_t node;
    Rect rect;
    Bitmap8 bitmap;
    uint32_t palette[256];
};

// The surfaces beside the StageRecord; they exist exactly while a stage is
// open.
struct Surfaces {
    // Set once the surfaces are complete. While it is false, drawing gives black, colour queries
    // give 0 and flat_free_surfaces does nothing.
    bool made = false;
    bool tiled = false;
    Bitmap8 bitmap{};
    uint32_t palette[256] = {};
    int16_t width = 0, height = 0;              // of the bitmap, or of one tile
    std::vector<FlatTileRecord> tiles;
};
Surfaces g;

// Gives -1 when the hook leaves the node untouched, which is why compose_untiled tests it before
// marking it dirty.
int32_t stage_node() {
    int32_t node = -1;
    ColorTransform *unused = nullptr;
    coma_get_light_group(LIGHT_STAGE, &node, &unused);
    return node;
}

ResourceCheckProc step_check() { return sphr_services.step_check_resource; }

// A bitmap without pixels counts as 0 bytes, so flat_memory_total can add g.bitmap on a tiled
// stage too.
int32_t bitmap_bytes(const Bitmap8 &b) { return b.pixels ? int32_t{b.stride} * b.height : 0; }

// Takes a picture for composing: through the read-ahead queue (which hands
// out the listed ids in order) or the cache, with the picture check.
MemHandle take_picture(VirtualFile *f, ResourceId id) {
    MemHandle h = nullptr;
    const ResultCode r = hotf_load_resource(f, id, &h, step_check());
    if (r) flat_fatal(r, __LINE__);
    return h;
}

// After drawing: kept in the cache with `stageparam(1)` set, else dropped.
void give_back_picture(VirtualFile *f, ResourceId id, int16_t keep) {
    const ResultCode r = keep ? virt_release_resource(f, id) : virt_release_and_drop(f, id);
    if (r) flat_fatal(r, __LINE__);
}

// Decodes a picture into a bitmap of width x height; a picture larger than
// the bitmap is a broken stage file.
void decode_into(MemHandle h, Bitmap8 *b, int16_t width, uint32_t palette[256]) {
    const uint8_t *p = static_cast<const uint8_t *>(mem_lock_handle(h));
    const int32_t size = mem_handle_size(h);
    // Height is the 16-bit value at offset 32 and width the one at 34, so both can be read only
    // when there are 36 bytes of data.
    const int16_t ph = size >= 36 ? le_load_i16(p + 32) : 0, pw = size >= 36 ? le_load_i16(p + 34) : 0;
    // The decoder gets the handle, not p, so the lock ends here and p must not be used below.
    mem_unlock_handle(h);
    if (ph > b->height || pw > width) flat_fatal(ERR_LOGIC, __LINE__);
    sphr_services.step_decode(h, palette, b);
}

void put_stage(const StageRecord &s) { runt_put_stage(&s); }

Rect visible_area(const StageRecord &s) {
    // The title's stage port in stage coordinates, reckoned in 32 bits.
    auto cut = [](int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    // The origin is where the stage's corner lies on the screen, so its negative is the screen's
    // corner in the stage. With origin_v -100 and a screen 480 high, the area runs from 100 to
    // 580. Cutting matters at the ends: an origin_v of -32768 negates to 32768, which an int16_t
    // can't hold, and becomes 32767.
    return Rect{cut(-int32_t{s.origin_v}), cut(-int32_t{s.origin_h}), cut(int32_t{runt_state.height} - s.origin_v),
                cut(int32_t{runt_state.width} - s.origin_h)};
}

// Rebuilds the single bitmap by decoding a run of flats over one another, from the one
// flat_first_to_draw picks up to the current one. The header is read first and released, then the
// pictures are queued and taken in the same order.
void compose_untiled(VirtualFile *f, StageRecord *s) {
    ResourceId ids[FLAT_READAHEAD_MAX];
    int32_t n = 0, start = 0;
    std::vector<FlatEntryInfo> flats;
    {
        FlatHeld hdr(f, 0, rsrc_check_stag);
        start = flat_first_to_draw(hdr.p, hdr.size, s->current, s->shown);
        // There is no flat from which the current picture could be built, so this stops with its
        // own message number.
        if (start < 0) err_fatal(ERR_LOGIC, MSG_NO_FULL_FLAT, "Flat", __LINE__);
        n = flat_readahead_ids(hdr.p, hdr.size, start, s->current, ids);
        for (int32_t i = start; i <= s->current; i++) {
            FlatEntryInfo e;
            flat_parse_entry(hdr.p, hdr.size, i, &e);
            // Entries are copied out because the header's data is only valid while hdr is in
            // scope.
            flats.push_back(e);
        }
    }
    hotf_prefetch_ids(f, ids, n);
    const int32_t node = stage_node();
    for (const FlatEntryInfo &e : flats) {
        MemHandle h = take_picture(f, e.image);
        // The same bitmap serves each step, so later flats draw over earlier ones, and g.palette
        // is handed to each decode in turn. Changing the order would change the final picture.
        decode_into(h, &g.bitmap, g.width, g.palette);
        if (node >= 0) glut_mark_dirty(node);
        give_back_picture(f, e.image, s->param1);
    }
    // The current flat's script and buttons, when they were listed.
    const FlatEntryInfo &cur = flats.back();
    // The queued ids are the pictures first, then the script, then the buttons. From start 3 to
    // current 5 there are 3 pictures, so the script is item 3 and the buttons item 4; with n = 4
    // the script is taken and the buttons are passed over.
    const int32_t pictures = s->current - start + 1;
    const ResourceId listed[2] = {cur.script, cur.buttons};
    const ResourceCheckProc checks[2] = {rsrc_accept_any, rsrc_check_flat};
    for (int k = 0; k < 2; k++) {
        if (pictures + k >= n || listed[k] == 0) continue;
        MemHandle h = nullptr;
        ResultCode r = hotf_load_resource(f, listed[k], &h, checks[k]);
        // Released at once: the aim is only to move the resource from the read-ahead queue into
        // the cache, where later users find it.
        if (!r) r = virt_release_resource(f, listed[k]);
        if (r) flat_fatal(r, __LINE__);
    }
}

// Which tile record each planned slot came from: a loaded tile keeps its
// bitmap, the others take any record left.
void apply_plan(const std::vector<FlatTileSlot> &plan) {
    std::vector<FlatTileRecord> old = std::move(g.tiles);
    std::vector<bool> taken(old.size(), false);
    g.tiles.assign(plan.size(), FlatTileRecord{});
    std::vector<bool> filled(plan.size(), false);
    for (size_t i = 0; i < plan.size(); i++) {
        if (plan[i].state != FLAT_TILE_LOADED) continue;
        for (size_t k = 0; k < old.size(); k++) {
            // The taken flag keeps two slots with the same picture and rect from sharing one
            // record. The rect must match as well, since one picture may appear at several places
            // in the stage.
            if (taken[k] || old[k].state != FLAT_TILE_LOADED || old[k].picture != plan[i].picture ||
                !prim_equal_rects(&old[k].rect, &plan[i].rect))
                continue;
            taken[k] = true;
            g.tiles[i] = old[k];
            filled[i] = true;
            break;
        }
    }
    size_t next = 0;
    for (size_t i = 0; i < plan.size(); i++) {
        if (filled[i]) continue;
        while (next < old.size() && taken[next]) next++;
        // Plan and old records are equal in number and each slot takes one record, so there is one
        // left for each unfilled slot. With 6 records and 4 matched, the last 2 slots get the 2
        // untaken ones.
        if (next >= old.size()) flat_fatal(ERR_LOGIC, __LINE__);
        taken[next] = true;
        // The whole record moves, bitmap and node included, and only then are state, picture and
        // rect replaced by the plan's.
        g.tiles[i] = old[next];
        g.tiles[i].state = plan[i].state;
        g.tiles[i].picture = plan[i].picture;
        g.tiles[i].rect = plan[i].rect;
    }
}

// Brings the tile records in line with the visible area: the current slots are copied into a plan,
// flat_plan_tiles revises it, apply_plan moves the bitmaps to match, and tiles marked for loading
// are decoded. Tiles already loaded and still wanted are not decoded again.
void refresh_tiles(VirtualFile *f, const StageRecord &s) {
    const Rect visible = visible_area(s);
    std::vector<FlatTileSlot> plan(g.tiles.size());
    for (size_t i = 0; i < g.tiles.size(); i++)
        plan[i] = FlatTileSlot{g.tiles[i].state, g.tiles[i].picture, g.tiles[i].rect};
    {
        FlatEntryInfo e;
        {
            // The inner scope lets go of the header before the tile list is held; only the copied
            // entry is needed from here on.
            FlatHeld hdr(f, 0, rsrc_check_stag);
            flat_parse_entry(hdr.p, hdr.size, s.current, &e);
        }
        FlatHeld list(f, e.image, rsrc_check_tile);
        const int16_t r = flat_plan_tiles(plan.data(), static_cast<int32_t>(plan.size()), list.p, list.size,
                                          s.tile_rows, s.tile_cols, &visible);
        // A list with too few tiles is reported as a bad file, any other planning failure as a
        // logic error.
        if (r == FLAT_PLAN_SHORT_LIST) flat_fatal(ERR_BAD_FILE_TYPE, __LINE__);
        if (r != FLAT_PLAN_OK) flat_fatal(ERR_LOGIC, __LINE__);
    }
    apply_plan(plan);
    ResourceId ids[FLAT_READAHEAD_MAX];
    int32_t n = 0;
    for (const FlatTileRecord &t : g.tiles)
        if (t.state == FLAT_TILE_TO_LOAD && n < FLAT_READAHEAD_MAX) ids[n++] = t.picture;
    // Ids are queued in g.tiles order and the loop below takes them in that order, as the queue
    // expects. Tiles beyond FLAT_READAHEAD_MAX are not queued, but the loop still loads them.
    hotf_prefetch_ids(f, ids, n);
    for (FlatTileRecord &t : g.tiles) {
        if (t.state != FLAT_TILE_TO_LOAD) continue;
        t.state = FLAT_TILE_LOADED;
        MemHandle h = take_picture(f, t.picture);
        decode_into(h, &t.bitmap, g.width, t.palette);
        glut_mark_dirty(t.node);
        give_back_picture(f, t.picture, s.param1);
    }
}

// Draws src (stage coordinates, inside the stage) at its place on the
// screen.
void draw_source(DrawPort *port, const StageRecord &s, const Rect &src) {
    auto to_screen = [&](Rect r) {
        prim_offset_rect(&r, s.origin_h, s.origin_v);
        return r;
    };
    if (!g.tiled) {
        const Rect dst = to_screen(src);
        pdra_draw_picture(&g.bitmap, g.palette, stage_node(), port, &src, &dst);
        return;
    }
    for (const FlatTileRecord &t : g.tiles) {
        // A free record's bitmap may still hold an older picture, so it must not be drawn.
        if (t.state == FLAT_TILE_FREE) continue;
        // Only what the tile's bitmap holds, even where its Rect is larger.
        const Rect held{t.rect.top, t.rect.left, static_cast<int16_t>(std::min<int32_t>(t.rect.bottom, t.rect.top + g.height)),
                        static_cast<int16_t>(std::min<int32_t>(t.rect.right, t.rect.left + g.width))};
        Rect meet;
        if (!prim_intersect_rects(&held, &src, &meet)) continue;
        // The overlap is moved into the tile's own coordinates. For a tile at left 256 and an
        // overlap from 300 to 400, the bitmap is read from 44 to 144; with origin_h -200 it lands
        // on the screen at 100 to 200.
        Rect from = meet;
        prim_offset_rect(&from, static_cast<int16_t>(-t.rect.left), static_cast<int16_t>(-t.rect.top));
        const Rect dst = to_screen(meet);
        pdra_draw_picture(&t.bitmap, t.palette, t.node, port, &from, &dst);
    }
}

void fill_black(DrawPort *port, const Rect &r) { pdra_fill_rect_color(port, &r, 0); }

}  // namespace

// ---- the open stage ----

[[noreturn]] void flat_fatal(int16_t code, int32_t line) { err_fatal(code, 0, "Flat", line); }

// Passes three gates: runt's state is open, the record says open, and the file is found by its id.
// An open record whose file can't be found is fatal. On false, *f is null and *s may be unset, so
// callers must not use it.
bool flat_current(StageRecord *s, VirtualFile **f) {
    *f = nullptr;
    if (!runt_state_open()) return false;
    runt_get_stage(s);
    if (!s->open) return false;
    if (!virt_find_file(static_cast<int32_t>(s->file_id), f)) flat_fatal(ERR_LOGIC, __LINE__);
    return true;
}

VirtualFile *flat_open_file(void) {
    StageRecord s;
    VirtualFile *f = nullptr;
    return flat_current(&s, &f) ? f : nullptr;
}

// Meant for use after a send: a script may have closed the stage or opened another, and the file
// id tells these cases from the stage the caller started with.
bool flat_still_open(int32_t file_id) {
    StageRecord s;
    VirtualFile *f = nullptr;
    return flat_current(&s, &f) && f->id == file_id;
}

void flat_name_of(VirtualFile *f, int32_t i, uint8_t name[16]) {
    FlatHeld hdr(f, 0, rsrc_check_stag);
    FlatEntryInfo e;
    flat_parse_entry(hdr.p, hdr.size, i, &e);
    std::memcpy(name, e.name, 16);
}

int16_t flat_current_flat_name(PString *out) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return 0;
    uint8_t name[16];
    flat_name_of(f, s.current, name);
    // Copies the count byte and just the characters in use, so a 5-letter name writes 6 bytes. The
    // longest name needs 16 bytes at out.
    std::memcpy(out, name, (name[0] > 15 ? 15 : name[0]) + 1u);
    if (out[0] > 15) out[0] = 15;
    return 1;
}

// ---- surfaces ----

ScriptError flat_alloc_surfaces(const uint8_t *header, int32_t size) {
    FlatStageInfo info;
    flat_parse_stage(header, size, &info);
    int32_t bytes = 0;
    if (flat_surface_reservation(&info, runt_state.width, runt_state.height, &bytes)) return SERR_NO_MEMORY;
    int16_t fits = 0;
    const ResultCode r = virt_reserve_memory(bytes, &fits);
    if (r || !fits) return SERR_NO_MEMORY;
    flat_free_surfaces();
    g.tiled = flat_is_tiled(&info);
    if (!g.tiled) {
        g.width = info.width;
        g.height = info.height;
        if (!pdra_new_bitmap(&g.bitmap, info.width, info.height)) return SERR_NO_MEMORY;
        // Until the first flat is decoded, pixels and palette are zero, so nothing left over in
        // memory can show.
        std::memset(g.bitmap.pixels, 0, static_cast<size_t>(bitmap_bytes(g.bitmap)));
        std::memset(g.palette, 0, sizeof g.palette);
    } else {
        g.width = info.tile_width;
        g.height = info.tile_height;
        // The number of records follows from the screen and tile sizes, not from the number of
        // tiles in the stage; refresh_tiles shifts them as the view moves.
        const int32_t n = flat_tile_record_count(&info, runt_state.width, runt_state.height);
        const int32_t parent = stage_node();
        g.tiles.assign(static_cast<size_t>(n), FlatTileRecord{});
        for (FlatTileRecord &t : g.tiles) {
            t.node = -1;
            if (!pdra_new_bitmap(&t.bitmap, info.tile_width, info.tile_height)) {
                g.made = true;
                flat_free_surfaces();
                return SERR_NO_MEMORY;
            }
            std::memset(t.bitmap.pixels, 0, static_cast<size_t>(bitmap_bytes(t.bitmap)));
            // Tiles carry separate palettes, so each gets a node of its own under the stage's
            // node.
            t.node = glut_new_node(parent, &GLUT_IDENTITY);
        }
    }
    g.made = true;
    return 0;
}

void flat_free_surfaces(void) {
    if (!g.made) return;
    pdra_free_bitmap(&g.bitmap);
    for (FlatTileRecord &t : g.tiles) {
        pdra_free_bitmap(&t.bitmap);
        if (t.node >= 0) glut_free_node(t.node);
    }
    // Resetting the whole struct drops the freed bitmaps and nodes and clears made, so a second
    // call returns at once.
    g = Surfaces{};
}

// ---- opening and closing ----

ScriptError flat_open_stage(const PString *file, const PString *flat) {
    StageRecord s;
    runt_get_stage(&s);
    if (s.open) return SERR_STAGE_LIB;
    PStringBuffer path;
    std::memcpy(path, file, static_cast<size_t>(file[0]) + 1);
    ScriptError err = runt_find_file(path, fourcc("STAG"));
    if (err) return err;
    VirtualFile *f = nullptr;
    ResultCode r = virt_open_file(path, &f);
    if (r) flat_fatal(r, __LINE__);
    MemHandle h = nullptr;
    // This hold on the header lasts until flat_close_stage releases it; the FlatHeld uses in
    // between add and drop their own.
    r = virt_get_resource(f, 0, &h, rsrc_check_stag);
    if (r == ERR_BAD_VERSION) {
        // A header of another version: the file closes and the script is
        // told, as for any old title file; the refused header leaves the
        // cache so that a second open checks it again.
        virt_release_and_drop(f, 0);
        virt_close_file(f);
        return SERR_OLD_FILE_VERSION;
    }
    if (r) flat_fatal(r, __LINE__);
    FlatStageInfo info;
    int32_t current = 0;
    {
        const uint8_t *p = static_cast<const uint8_t *>(mem_lock_handle(h));
        const int32_t size = mem_handle_size(h);
        flat_parse_stage(p, size, &info);
        // The result is looked at only after the unlock below, so the header is unlocked on both
        // paths.
        err = flat_alloc_surfaces(p, size);
        uint8_t wanted[16] = {0};
        if (flat && flat[0] <= 15) std::memcpy(wanted, flat, static_cast<size_t>(flat[0]) + 1);
        // Names in the file have at most 15 characters, so a longer one can't match and flat 0 is
        // opened. With no name given, the search is for an unnamed flat. A miss returns -1, which
        // max turns into 0.
        if (!flat || flat[0] <= 15) current = std::max(0, flat_parse_find_flat(p, size, wanted));
        mem_unlock_handle(h);
    }
    if (err) {
        virt_release_resource(f, 0);
        runt_drop_file_scripts(f);
        virt_close_file(f);
        return err;
    }
    MemHandle script = nullptr;
    r = virt_get_resource(f, info.script, &script, rsrc_accept_any);  // held while open
    if (r) flat_fatal(r, __LINE__);
    s.open = 1;
    s.visible = 1;
    s.file_id = static_cast<uint32_t>(f->id);
    s.current = current;
    // No flat index equals -1, so flat_show_current sees a difference and composes.
    s.shown = -1;
    s.header_id = 0;  // held in the cache; got again by file and id
    s.script = info.script;
    s.origin_v = s.origin_h = 0;
    s.tile_rows = info.tile_rows;
    s.tile_cols = info.tile_cols;
    s.tile_height = info.tile_height;
    s.tile_width = info.tile_width;
    s.height = info.height;
    s.width = info.width;
    std::memcpy(s.name, info.name, 16);
    // Must come before flat_show_current, which reads the record from runt and not from s.
    put_stage(s);
    flat_show_current();
    // The id is kept by value because a script may close the file, after which f must not be
    // followed.
    const int32_t id = f->id;
    err = flat_message_to_stage("openstage()");
    if (err) return err;
    StageRecord now;
    runt_get_stage(&now);
    // If openstage() closed the stage or went to another flat, openflat() for the first flat no
    // longer applies, and opening still counts as a success.
    if (!flat_still_open(id) || now.current != current) return 0;
    return flat_message_to_flat(current, "openflat()");
}

void flat_reattach_stage(void) {
    // The restored record names the file (opened anew) and the flat shown;
    // the header and the stage script are held again as opening holds them,
    // the surfaces made again and the flat composed, without messages.
    StageRecord s;
    runt_get_stage(&s);
    VirtualFile *f = nullptr;
    // The record's file id must already be that of the newly opened file, as the lookup goes by
    // it.
    if (!s.open || !s.file_id || !virt_find_file(static_cast<int32_t>(s.file_id), &f)) flat_fatal(ERR_LOGIC, __LINE__);
    MemHandle h = nullptr;
    ResultCode r = virt_get_resource(f, 0, &h, rsrc_check_stag);  // held while open
    if (r) flat_fatal(r, __LINE__);
    {
        const uint8_t *p = static_cast<const uint8_t *>(mem_lock_handle(h));
        const int32_t size = mem_handle_size(h);
        FlatStageInfo info;
        flat_parse_stage(p, size, &info);
        const ScriptError err = flat_alloc_surfaces(p, size);
        mem_unlock_handle(h);
        if (err) flat_fatal(ERR_MEMORY, __LINE__);
        // The restored index came from elsewhere than this header, so it is checked against the
        // flats the file holds before composing uses it.
        if (s.current < 0 || s.current >= info.flat_count) flat_fatal(ERR_LOGIC, __LINE__);
    }
    MemHandle script = nullptr;
    r = virt_get_resource(f, s.script, &script, rsrc_accept_any);  // held while open
    if (r) flat_fatal(r, __LINE__);
    // The new surfaces are blank, so the restored shown value no longer holds; -1 forces a full
    // composing.
    s.shown = -1;
    put_stage(s);
    flat_show_current();
}

// Closes on a script's request: closeflat() goes out first, then closestage(), then the file is
// closed. An error from either message returns early with the stage still open.
ScriptError flat_close_stage_file(void) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return SERR_STAGE_LIB;
    const int32_t id = f->id, flat = s.current;
    ScriptError err = flat_message_to_flat(flat, "closeflat()");
    if (err) return err;
    StageRecord now;
    // The record is read only once the stage is known to be open. If closeflat() moved to another
    // flat, closestage() is not sent, but the close below still happens.
    if (flat_still_open(id) && (runt_get_stage(&now), now.current == flat)) {
        err = flat_message_to_stage("closestage()");
        if (err) return err;
    }
    // A handler has already closed this stage, or another one is open now, which must be left
    // alone.
    if (!flat_still_open(id)) return 0;
    flat_close_stage();
    return 0;
}

// Sends the same two messages as flat_close_stage_file but ignores their errors and leaves the
// closing to the caller.
void flat_send_close_messages(void) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return;
    const int32_t id = f->id, flat = s.current;
    flat_message_to_flat(flat, "closeflat()");
    StageRecord now;
    if (flat_still_open(id) && (runt_get_stage(&now), now.current == flat)) flat_message_to_stage("closestage()");
}

// Closes without messages. The two releases match the holds taken on opening, on the header and
// the stage script.
void flat_close_stage(void) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return;
    ResultCode r = virt_release_resource(f, 0);
    if (!r) r = virt_release_resource(f, s.script);
    if (r) flat_fatal(r, __LINE__);
    // The read-ahead queue and the script records refer to the file, so both let go of it before
    // it is closed.
    hotf_forget_file(f);
    runt_drop_file_scripts(f);
    r = virt_close_file(f);
    if (r) flat_fatal(r, __LINE__);
    flat_free_surfaces();
    s.open = 0;
    s.file_id = 0;
    // Only open and file_id are cleared, so the record keeps the old size and origin.
    put_stage(s);
    rave_services.raise_redraw_level(2);
}

// ---- composing ----

void flat_show_current(void) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) flat_fatal(ERR_LOGIC, __LINE__);
    // A hidden stage is not composed and shown stays behind current, so the first call after it
    // becomes visible catches up.
    if (!s.visible || s.current == s.shown) return;
    if (g.tiled) {
        for (FlatTileRecord &t : g.tiles) {
            // The pictures belong to the flat shown before, so the planner must not keep any as
            // loaded. Bitmaps and nodes stay for reuse.
            t.state = FLAT_TILE_FREE;
            t.picture = 0;
        }
        refresh_tiles(f, s);
    } else {
        compose_untiled(f, &s);
    }
    rave_services.raise_redraw_level(2);
    s.shown = s.current;
    put_stage(s);
}

// For a moved origin with the same flat: only tiles that newly come into view are loaded, and no
// redraw is raised here.
void flat_refresh_tiles(void) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f) || !g.tiled) return;
    refresh_tiles(f, s);
}

// ---- services ----

void flat_draw_rect(DrawPort *port, Rect r) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f) || !s.visible || !g.made) {
        fill_black(port, r);
        return;
    }
    Rect src;
    const int16_t part = flat_source_rect(&r, s.origin_h, s.origin_v, s.width, s.height, &src);
    // Unless r lies wholly inside the stage, all of it goes black first and the stage part is
    // drawn on top. With origin 0, a stage 640 wide and r from 600 to 700, the strip from 640 to
    // 700 stays black.
    if (part != FLAT_DRAW_INSIDE) fill_black(port, r);
    if (part != FLAT_DRAW_NONE) draw_source(port, s, src);
}

// Reads tiles of the current flat into the cache ahead of need, finishing at most one picture per
// call. Without param1 it does nothing, since give_back_picture then drops pictures after drawing
// anyway.
void flat_prefetch_tiles(void) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f) || !s.visible || !s.param1 || !g.tiled) return;
    enum { AHEAD = 4 };
    ResourceId ids[AHEAD];
    int32_t n = 0;
    {
        FlatEntryInfo e;
        {
            FlatHeld hdr(f, 0, rsrc_check_stag);
            flat_parse_entry(hdr.p, hdr.size, s.current, &e);
        }
        FlatHeld list(f, e.image, rsrc_check_tile);
        const int64_t wanted = int64_t{s.tile_rows} * s.tile_cols;
        const int32_t held = flat_parse_tile_count(list.p, list.size);
        // Stops at the grid's tile count, at the end of the list's data or at 4 ids, whichever
        // comes first.
        for (int32_t i = 0; i < wanted && i < held && n < AHEAD; i++) {
            FlatTileInfo t;
            flat_parse_tile(list.p, list.size, i, &t);
            int16_t cached = 0;
            virt_is_cached(f, t.picture, &cached);
            // The same picture may fill several tiles; it is queued just once.
            if (!cached && std::find(ids, ids + n, t.picture) == ids + n) ids[n++] = t.picture;
        }
    }
    if (n == 0) return;
    hotf_prefetch_ids(f, ids, n);
    if (!hotf_poll_ready(f)) return;
    MemHandle h = nullptr;
    ResourceId id = 0;
    bool resident = false;
    hotf_take_next(&h, &id, &resident);
    if (!h) return;  // too big to read ahead: read when it is shown
    // A picture not yet in the cache is handed over to it with the picture check. The release that
    // follows ends this function's hold and leaves the picture cached.
    ResultCode r = resident ? 0 : virt_adopt_resource(f, id, &h, step_check());
    if (!r) r = virt_release_resource(f, id);
    if (r) flat_fatal(r, __LINE__);
}

// Doesn't ask whether a stage is open, so after closing it gives the last stage's size and place.
void flat_get_stage_rect(Rect *out) {
    StageRecord s;
    runt_get_stage(&s);
    *out = Rect{0, 0, s.height, s.width};
    prim_offset_rect(out, s.origin_h, s.origin_v);
}

void flat_point_to_screen(Point *p) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return;
    p->h = static_cast<int16_t>(p->h + s.origin_h);
    p->v = static_cast<int16_t>(p->v + s.origin_v);
}

int16_t flat_find_button_at(PString *name, Point screen) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return 0;
    // Screen to stage is a subtraction: with origin_h -200, screen h 50 is stage h 250. Button
    // rects are in stage coordinates.
    const Point at{static_cast<int16_t>(screen.v - s.origin_v), static_cast<int16_t>(screen.h - s.origin_h)};
    FlatEntryInfo e;
    {
        FlatHeld hdr(f, 0, rsrc_check_stag);
        flat_parse_entry(hdr.p, hdr.size, s.current, &e);
    }
    FlatHeld list(f, e.buttons, rsrc_check_flat);
    const int32_t i = flat_parse_button_at(list.p, list.size, at);
    if (i < 0) return 0;
    FlatButtonInfo b;
    flat_parse_button(list.p, list.size, i, &b);
    // The name is written only on a hit and takes up to 16 bytes with its count.
    std::memcpy(name, b.name, static_cast<size_t>(b.name[0]) + 1);
    return 1;
}

// Gives the palette colour under a screen point, or 0 when the point is off the screen, off the
// stage or on no loaded tile. A black pixel can give 0 too, so the result doesn't tell these
// apart.
uint32_t flat_stage_color(Point p) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f) || !s.visible || !g.made) return 0;
    if (p.v < 0 || p.h < 0 || p.v >= runt_state.height || p.h >= runt_state.width) return 0;
    const int32_t h = int32_t{p.h} - s.origin_h, v = int32_t{p.v} - s.origin_v;
    if (h < 0 || v < 0 || h >= s.width || v >= s.height) return 0;
    if (!g.tiled) {
        if (v >= g.bitmap.height || h >= g.bitmap.stride) return 0;
        // Rows are stride bytes apart: with stride 640, v 2 and h 210 give index 1490.
        return g.palette[g.bitmap.pixels[v * g.bitmap.stride + h]];
    }
    // The checks above keep v and h below the 16-bit stage size, so the casts lose nothing.
    const Point at{static_cast<int16_t>(v), static_cast<int16_t>(h)};
    for (const FlatTileRecord &t : g.tiles)
        if (t.state != FLAT_TILE_FREE && prim_point_in_rect(&t.rect, at))
            return flat_tile_color(&t.bitmap, g.width, t.palette, &t.rect, at.h, at.v);
    return 0;
}

// Loads what flat i needs and lets go of it again, so that showing it later finds it in the cache.
// That covers its script, picture or tile pictures, button list and button scripts. The index must
// be one of the header's flats.
void flat_warm(int32_t i) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return;
    auto touch = [f](ResourceId id, ResourceCheckProc check) { FlatHeld held(f, id, check); };
    FlatEntryInfo e;
    {
        FlatHeld hdr(f, 0, rsrc_check_stag);
        flat_parse_entry(hdr.p, hdr.size, i, &e);
    }
    touch(e.script, rsrc_accept_any);
    if (g.tiled) {
        // The ids are gathered first so that the list is not locked while the pictures are loaded;
        // the button scripts below work the same way.
        std::vector<ResourceId> pictures;
        {
            FlatHeld list(f, e.image, rsrc_check_tile);
            for (int32_t k = 0; k < flat_parse_tile_count(list.p, list.size); k++) {
                FlatTileInfo t;
                flat_parse_tile(list.p, list.size, k, &t);
                pictures.push_back(t.picture);
            }
        }
        for (ResourceId id : pictures) touch(id, step_check());
    } else {
        touch(e.image, step_check());
    }
    std::vector<ResourceId> scripts;
    {
        FlatHeld list(f, e.buttons, rsrc_check_flat);
        for (int32_t k = 0; k < flat_parse_button_count(list.p, list.size); k++) {
            FlatButtonInfo b;
            flat_parse_button(list.p, list.size, k, &b);
            scripts.push_back(b.script);
        }
    }
    for (ResourceId id : scripts) touch(id, rsrc_accept_any);
}

int32_t flat_memory_total(void) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return 0;
    int64_t total = bitmap_bytes(g.bitmap);
    // The size of a record includes its palette; the pixels are added separately below.
    if (g.tiled) total += static_cast<int64_t>(g.tiles.size()) * int64_t{sizeof(FlatTileRecord)};
    for (const FlatTileRecord &t : g.tiles) total += bitmap_bytes(t.bitmap);
    {
        FlatHeld hdr(f, 0, rsrc_check_stag);
        total += hdr.size;
    }
    // The sum is kept in 64 bits and cut to INT32_MAX, so a huge total can't turn negative.
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

// Builds a list of the scripts in the open stage as one block, which passes to the caller. The
// stage comes first at depth 0, then each flat at depth 1 followed directly by its buttons at
// depth 2. Without an open stage the result is null.
void *flat_list_scripts(void) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f)) return nullptr;
    struct Entry {
        ResourceId script;
        int32_t depth;
        uint8_t name[16];
    };
    std::vector<Entry> entries;
    std::vector<FlatEntryInfo> flats;
    int64_t count = 1;
    {
        FlatHeld hdr(f, 0, rsrc_check_stag);
        FlatStageInfo info;
        flat_parse_stage(hdr.p, hdr.size, &info);
        Entry stage{info.script, 0, {}};
        std::memcpy(stage.name, info.name, 16);
        entries.push_back(stage);
        for (int32_t i = 0; i < info.flat_count; i++) {
            FlatEntryInfo e;
            flat_parse_entry(hdr.p, hdr.size, i, &e);
            flats.push_back(e);
        }
        count += info.flat_count;
    }
    for (const FlatEntryInfo &e : flats) {
        Entry flat{e.script, 1, {}};
        std::memcpy(flat.name, e.name, 16);
        entries.push_back(flat);
        FlatHeld list(f, e.buttons, rsrc_check_flat);
        const int32_t n = flat_parse_button_count(list.p, list.size);
        count += n;
        for (int32_t k = 0; k < n; k++) {
            FlatButtonInfo b;
            flat_parse_button(list.p, list.size, k, &b);
            Entry button{b.script, 2, {}};
            std::memcpy(button.name, b.name, 16);
            entries.push_back(button);
        }
    }
    // The bound on count keeps 4 + 28 * count within an int32_t for the allocation.
    if (count != static_cast<int64_t>(entries.size()) || count > (INT32_MAX - 4) / 28)
        flat_fatal(ERR_LOGIC, __LINE__);
    // A stage with two flats of 3 and 1 buttons has 1 + 2 + 4 = 7 entries and takes 4 + 28 * 7 =
    // 200 bytes.
    uint8_t *block = static_cast<uint8_t *>(mem_new_pointer(static_cast<int32_t>(4 + 28 * count)));
    le_store_i32(block, static_cast<int32_t>(count));
    for (size_t i = 0; i < entries.size(); i++) {
        // An entry is file id, script and depth at 4 bytes each, then 16 bytes of name, 28 in all.
        // Entry 2 starts at 4 + 56 = 60.
        uint8_t *e = block + 4 + 28 * i;
        le_store_i32(e, f->id);
        le_store_i32(e + 4, entries[i].script);
        le_store_i32(e + 8, entries[i].depth);
        std::memcpy(e + 12, entries[i].name, 16);
    }
    return block;
}

// Gives the stage file's path only when the file is on a mounted CD. On false path_out is
// untouched; on true it needs room for the count byte and the whole path.
bool flat_cd_file(uint8_t *path_out) {
    StageRecord s;
    VirtualFile *f = nullptr;
    if (!flat_current(&s, &f) || !runt_file_on_mounted_cd(f)) return false;
    std::memcpy(path_out, f->star.path, static_cast<size_t>(f->star.path[0]) + 1);
    return true;
}
