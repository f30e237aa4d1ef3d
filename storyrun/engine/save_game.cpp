// Save games: `savegame` writes the running world into a star file of type
// 'SAVE'; `opengame` reads one back. Writing builds the file beside its
// target and renames it over the target only when it is complete and reads
// back as written, so a failed save never costs the previous one. Reading
// takes in the whole file and judges everything (its structure, each
// record, every file it names and the resources they must hold, the disc)
// before the running world is touched: a damaged, foreign or stale saved
// game is refused with a message and the game goes on as it was.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "coma_args.h"
#include "dispatch.h"
#include "exec.h"
#include "host/bytes.h"
#include "main_engine.h"
#include "platform/err.h"
#include "platform/filedialog.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/pevt.h"
#include "platform/pfil.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "platform/star.h"
#include "platform/virt.h"
#include "platform/wave.h"
#include "boat.h"
#include "boat_keywords.h"
#include "runt.h"
#include "runt_areas.h"
#include "runt_boot.h"
#include "runt_stage.h"
#include "save.h"
#include "save_format.h"
#include "slsp.h"
#include "vars.h"
#include "platform/rsrc.h"
#include "world/acto.h"
#include "world/flat.h"
#include "world/flat_parse.h"
#include "world/prop.h"
#include "world/scen.h"
#include "world/scen_parse.h"
#include "world/soun.h"

SaveWorldOps save_world;

namespace {

FourCharCode tag_code(const char *t) {
    // As fourcc: the first character in the high byte.
    return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(t[3]));
}

enum : int16_t { S_SAVEGAME = 12077, S_OPENGAME = 12078 };

const char k_puppet_open[] = "Can't save game with puppet open.";
const char k_travelling[] = "Can't save game while travelling on road.";
const char k_cannot_create[] = "Unable to create save game file. Be sure the disk isn't write protected.";
const char k_write_error[] = "Error writing to save game file.  Be sure the disk has enough free space.";
const char k_not_valid[] = "This is not a valid saved game file.";
const char k_other_version[] = "This saved game is from a different version of this title.";

// Table slots of the 'RUNT' record.
enum { T_ACTORS = 0, T_CASTS = 1, T_PROPS = 2, T_SHOPS = 3, T_TRACKS = 4 };
// Offsets of the open flags of the stage, set and puppet records in 'RUNT'.
enum { RUNT_STAGE_OPEN = 132, RUNT_SET_OPEN = 208, RUNT_PUPPET_OPEN = 356 };
// The stage record's file id, flat shown and script, in 'RUNT'.
enum { RUNT_STAGE_FILE = 132 + 8, RUNT_STAGE_FLAT = 132 + 12, RUNT_STAGE_SCRIPT = 132 + 24 };
// Where a cast's or shop's record keeps its script, and an actor's or a
// prop's its own resource and script.
enum { CONTAINER_SCRIPT = 8, MEMBER_RESOURCE = 10, MEMBER_SCRIPT = 14 };
// The set record's file id and the resources it holds, in 'RUNT'.
enum { RUNT_SET_FILE = 208 + 16, RUNT_SET_SCRIPT = 208 + 24, RUNT_SET_STARS = 208 + 88, RUNT_SET_DIRECTORY = 208 + 96 };

void note(const std::string &text) {
    PStringBuffer p;
    p[0] = static_cast<uint8_t>(text.size() > 255 ? 255 : text.size());
    std::memcpy(p + 1, text.data(), p[0]);
    runt_note_hook(p);
}

std::string str(const uint8_t *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

bool same_nocase(const uint8_t *a, const uint8_t *b) {
    return a[0] == b[0] && boat_equal_nocase(a + 1, a[0], b + 1, b[0]);
}

// ---- writing ----

std::vector<uint8_t> table_bytes(int slot, int32_t count, int32_t size) {
    std::vector<uint8_t> out(static_cast<size_t>(count) * size);
    MemHandle h = runt_table_handle(slot);
    if (h && count > 0 && mem_handle_size(h) >= count * size) {
        const void *data = mem_lock_handle(h);
        std::memcpy(out.data(), data, out.size());
        mem_unlock_handle(h);
    }
    return out;
}

// The key of an open track's file (0 for any other file): what the theme
// and effect channels play is saved only when a track holds it.
uint32_t track_file_key(const VirtualFile *f) {
    if (!f) return 0;
    for (int32_t i = 0; i < soun_track_count(); i++) {
        TrackRecord t;
        soun_get_track(i, &t);
        if (t.file == f) return static_cast<uint32_t>(f->id);
    }
    return 0;
}

// Every resource of the saved game, in order.
std::vector<std::vector<uint8_t>> build_resources(const PString *name) {
    std::vector<std::vector<uint8_t>> out;
    SaveHeader h{};
    std::memcpy(h.game, name, name[0] + 1u);
    const uint8_t *cd = runt_mounted_cd();
    std::memcpy(h.cd, cd ? cd : reinterpret_cast<const uint8_t *>(""), (cd ? cd[0] : 0) + 1u);
    for (int16_t i = 0; i < 9; i++) runt_get_volume_path(i, h.volumes[i]);
    VirtualFile *f = nullptr;
    for (virt_get_first_file(&f); f; f = f->next_open) {
        if (f->closed) continue;
        SaveOpenFile e{};
        e.key = static_cast<uint32_t>(f->id);
        std::memcpy(e.path, f->star.path, f->star.path[0] + 1u);
        h.files.push_back(e);
    }
    // What plays on the theme and effect channels, when a track holds it.
    PStringBuffer playing;
    VirtualFile *file = nullptr;
    ResourceId id = 0;
    wave_get_theme_sound(playing, &file, &id);
    h.theme_key = track_file_key(file);
    wave_get_effect_sound(playing, &file, &id);
    h.effect_key = track_file_key(file);
    h.effect_id = h.effect_key ? id : 0;
    out.push_back(save_header_to_bytes(h));
    std::vector<uint8_t> runt(SAVE_RUNT_SIZE);
    runt_state_to_bytes(&runt_state, runt.data());
    out.push_back(runt);
    const struct {
        const char *tag;
        int slot;
        int32_t count, size;
    } tables[] = {
        {"ACT*", T_ACTORS, runt_state.actors.count, SAVE_ACTOR_SIZE},
        {"CAS*", T_CASTS, runt_state.casts.count, SAVE_CONTAINER_SIZE},
        {"PRO*", T_PROPS, runt_state.props.count, SAVE_PROP_SIZE},
        {"SHP*", T_SHOPS, runt_state.shops.count, SAVE_CONTAINER_SIZE},
        {"TRA*", T_TRACKS, runt_state.tracks.count, SAVE_TRACK_SIZE},
    };
    for (const auto &t : tables)
        out.push_back(save_table_to_bytes(tag_code(t.tag), t.count, t.size, table_bytes(t.slot, t.count, t.size).data()));
    // Each track's sounds, themes and chain.
    for (int32_t i = 0; i < runt_state.tracks.count; i++) {
        std::vector<uint8_t> lists[3];
        soun_saved_lists(i, lists);
        for (const std::vector<uint8_t> &l : lists)
            out.push_back(save_table_to_bytes(fourcc("SOU*"), static_cast<int32_t>(l.size() / SAVE_SOUND_SIZE),
                                              SAVE_SOUND_SIZE, l.data()));
    }
    // The globals in their resource form.
    MemHandle vh = mem_new_handle(0);
    VarTable *empty = nullptr;
    if (!vars_globals) vars_new_table(&empty);
    vars_write_to_handle(vars_globals ? vars_globals : empty, vh);
    if (empty) vars_free_table(empty);
    {
        const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(vh));
        out.emplace_back(d, d + mem_handle_size(vh));
        mem_unlock_handle(vh);
    }
    mem_dispose_handle(vh);
    std::vector<uint8_t> loops(SAVE_LOOP_COUNT * SAVE_LOOP_SIZE), crickets(SAVE_CRICKET_COUNT * SAVE_CRICKET_SIZE),
        walks(SAVE_WALK_COUNT * SAVE_WALK_SIZE);
    if (save_world.slot_tables) save_world.slot_tables(loops.data(), crickets.data(), walks.data());
    out.push_back(save_table_to_bytes(fourcc("LOO*"), SAVE_LOOP_COUNT, SAVE_LOOP_SIZE, loops.data()));
    out.push_back(save_table_to_bytes(fourcc("BAL*"), SAVE_CRICKET_COUNT, SAVE_CRICKET_SIZE, crickets.data()));
    out.push_back(save_table_to_bytes(fourcc("WAL*"), SAVE_WALK_COUNT, SAVE_WALK_SIZE, walks.data()));
    for (int32_t i = 0; i < SAVE_WALK_COUNT; i++) {
        const uint8_t *w = walks.data() + i * SAVE_WALK_SIZE;
        if (le_load_i16(w) && le_load_u32(w + SAVE_WALK_PATH_OFFSET))
            out.push_back(save_world.walk_path ? save_world.walk_path(i) : std::vector<uint8_t>());
    }
    const DiskCacheEntry *cache = slsp_cache_table();
    std::vector<uint8_t> locals(SAVE_LOCAL_COUNT * SAVE_LOCAL_SIZE, 0);
    if (cache) std::memcpy(locals.data(), cache, locals.size());
    out.push_back(save_table_to_bytes(fourcc("LOC*"), SAVE_LOCAL_COUNT, SAVE_LOCAL_SIZE, locals.data()));
    return out;
}

// Adds the resources to the new file and reads every one back: a transfer
// the user chose to ignore must not pass for a good save.
bool write_and_verify(StarFile *s, const std::vector<std::vector<uint8_t>> &resources) {
    for (size_t i = 0; i < resources.size(); i++) {
        int32_t number = -1;
        const std::vector<uint8_t> &r = resources[i];
        if (star_add_record_bytes(s, &number, r.data(), static_cast<int32_t>(r.size())) ||
            number != static_cast<int32_t>(i))
            return false;
    }
    if (star_flush(s)) return false;
    for (size_t i = 0; i < resources.size(); i++) {
        MemHandle h = nullptr;
        if (star_read_record(s, static_cast<int32_t>(i), &h)) return false;
        const bool same = mem_handle_size(h) == static_cast<int32_t>(resources[i].size()) &&
                          (resources[i].empty() ||
                           std::memcmp(mem_lock_handle(h), resources[i].data(), resources[i].size()) == 0);
        if (mem_handle_lock_count(h)) mem_unlock_handle(h);
        mem_dispose_handle(h);
        if (!same) return false;
    }
    return true;
}

// ---- reading ----

// The saved game's header, kept from the read to the end of the restore,
// and the files its keys stand for.
struct Restore {
    SaveImage image;
    SaveContents contents;
    std::map<uint32_t, VirtualFile *> opened;
    bool active = false;
};
Restore g_restore;

// A saved path that begins with the saved folder of slot 0 is moved to the
// current folder of slot 0 (the title's folder has moved); false when the
// result does not fit a path.
bool rebase(const uint8_t *saved_base, const uint8_t *current_base, const uint8_t *path, uint8_t *out) {
    const int32_t n = saved_base[0];
    bool begins = n > 0 && path[0] >= n && boat_equal_nocase(path + 1, n, saved_base + 1, n);
    // The match must end at a folder boundary: "HD:Quest" is no beginning
    // of "HD:Quest2:".
    if (begins && saved_base[n] != ':' && path[0] > n && path[1 + n] != ':') begins = false;
    if (!begins) {
        std::memcpy(out, path, path[0] + 1u);
        return true;
    }
    const int32_t length = current_base[0] + path[0] - n;
    if (length > 255) return false;
    std::memcpy(out + 1, current_base + 1, current_base[0]);
    std::memcpy(out + 1 + current_base[0], path + 1 + n, static_cast<size_t>(path[0] - n));
    out[0] = static_cast<uint8_t>(length);
    return true;
}

// Reads every resource of the file; false when it is no saved game at all.
bool read_image(const PString *path, SaveImage *img) {
    PfilFile f{};
    if (pfil_open_read_only(path, &f)) return false;
    StarFile s{};
    if (star_read_header(path, &f, &s)) {
        pfil_close(&s.file);
        return false;
    }
    bool ok = s.header.type == fourcc("SAVE");
    for (int32_t i = 0; ok && i < s.header.count; i++) {
        MemHandle h = nullptr;
        if (star_read_record(&s, i, &h)) {
            ok = false;
            break;
        }
        const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
        img->resources.emplace_back(d, d + mem_handle_size(h));
        mem_unlock_handle(h);
        mem_dispose_handle(h);
    }
    star_close_unflushed(&s);
    return ok;
}

// The star file of a path while it is checked: the resource cache's own
// when it has the file (open or kept), else opened read-only.
struct TitleFile {
    StarFile own{};
    StarFile *star = nullptr;
    bool opened = false;
    bool open(const uint8_t *path) {
        VirtualFile *f = nullptr;
        for (virt_get_first_file(&f); f; f = f->next_open)
            if (same_nocase(f->star.path, path)) {
                star = &f->star;
                return true;
            }
        PfilFile pf{};
        if (pfil_open_read_only(path, &pf)) return false;
        if (star_read_header(path, &pf, &own)) {
            pfil_close(&own.file);
            return false;
        }
        star = &own;
        opened = true;
        return true;
    }
    bool has(ResourceId id) {
        int32_t length = 0;
        return star && star_record_size(star, id, &length) == 0;
    }
    // The record, read whole; null when it cannot be read.
    MemHandle read(ResourceId id) {
        MemHandle h = nullptr;
        if (!star || star_read_record(star, id, &h)) return nullptr;
        return h;
    }
    // The record passes the check of its kind, as the restore will get it.
    bool passes(ResourceId id, ResourceCheckProc check) {
        MemHandle h = read(id);
        if (!h) return false;
        const bool ok = check(h, 1) == 0;
        mem_dispose_handle(h);
        return ok;
    }
    // The record is a compiled script, as the first message will take it.
    bool script(ResourceId id) {
        MemHandle h = read(id);
        if (!h) return false;
        const bool ok = boat_check_compiled(static_cast<const uint8_t *>(mem_lock_handle(h)), mem_handle_size(h));
        mem_unlock_handle(h);
        mem_dispose_handle(h);
        return ok;
    }
    // The stage header passes its check and holds the flat the record shows.
    bool stage_shows(int32_t flat) {
        MemHandle h = nullptr;
        if (!star || star_read_record(star, 0, &h)) return false;
        bool ok = rsrc_check_stag(h, 1) == 0;
        if (ok) {
            FlatStageInfo info;
            flat_parse_stage(static_cast<const uint8_t *>(mem_lock_handle(h)), mem_handle_size(h), &info);
            mem_unlock_handle(h);
            ok = flat >= 0 && flat < info.flat_count;
        }
        mem_dispose_handle(h);
        return ok;
    }
    ~TitleFile() {
        if (opened) star_close_unflushed(&own);
    }
};

// The set record of a saved game against its file, as the restore will
// take it again: the header, script, directory and star list the record
// names are the set's own and pass their checks, its place is the header's
// (within the stage, large enough for its panoramas), the quad list is the
// set's, and the scene and view shown are in the set.
bool set_restorable(TitleFile *tf, const uint8_t *runt) {
    const uint8_t *set = runt + 208;
    MemHandle header = tf->read(0);
    if (!header) return false;
    bool ok = rsrc_check_maze(header, 1) == 0;
    ScenSetInfo info{};
    if (ok) {
        scen_parse_set(static_cast<const uint8_t *>(mem_lock_handle(header)), mem_handle_size(header), &info);
        mem_unlock_handle(header);
    }
    mem_dispose_handle(header);
    if (!ok) return false;
    if (le_load_i32(set + 24) != info.script || le_load_i32(set + 88) != info.stars ||
        le_load_i32(set + 96) != info.directory || le_load_i32(runt + 352) != info.quads ||
        le_load_i16(set + 32) != info.width || le_load_i16(set + 34) != info.height ||
        le_load_i16(set + 36) != info.left || le_load_i16(set + 38) != info.top)
        return false;
    if (info.width > runt_state.width || info.height > runt_state.height) return false;
    if (!tf->script(info.script) || !tf->passes(info.stars, rsrc_check_mark)) return false;
    MemHandle directory = tf->read(info.directory);
    if (!directory) return false;
    ok = rsrc_check_mapr(directory, 1) == 0;
    bool found = false, small = (info.width & ~1) < PANORAMA_MIN_VIEW_WIDTH ||
                                (info.height & ~1) < PANORAMA_MIN_VIEW_HEIGHT;
    ScenEntryInfo scene{};
    if (ok) {
        const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(directory));
        const int32_t size = mem_handle_size(directory);
        ScenDirectoryCounts counts;
        scen_parse_directory(d, size, &counts);
        for (int32_t i = 0; i < counts.scenes + counts.nodes; i++) {
            ScenEntryInfo e;
            scen_parse_directory_entry(d, size, i, &e);
            if (e.kind == SCEN_KIND_NODE && e.first != 0 && small) ok = false;
            if (!found && (e.kind == SCEN_KIND_STILL || e.kind == SCEN_KIND_NODE) && same_nocase(e.name, set + 56)) {
                scene = e;
                found = true;
            }
        }
        mem_unlock_handle(directory);
    }
    mem_dispose_handle(directory);
    if (!ok || !found) return false;
    if (scene.kind == SCEN_KIND_NODE) return true;   // a node shows its panorama whatever the view
    // A still scene shows the view the record names.
    MemHandle h = tf->read(scene.id);
    if (!h) return false;
    ok = rsrc_check_scen(h, 1) == 0;
    found = false;
    if (ok) {
        const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
        const int32_t size = mem_handle_size(h);
        for (int32_t i = 0; i < scen_parse_view_count(d, size) && !found; i++) {
            ScenViewInfo v;
            scen_parse_view(d, size, i, &v);
            found = same_nocase(v.name, set + 72);
        }
        mem_unlock_handle(h);
    }
    mem_dispose_handle(h);
    return ok && found;
}

bool exists(const uint8_t *path) {
    int16_t in_use = 0, read_only = 0;
    return pfil_get_status(path, &in_use, &read_only) == 0;
}

// The checks that need the machine: paths rebased, every file a record
// names there (or to be copied again from the disc) with the resources
// its records name. On failure the message is shown.
bool check_files(SaveContents *c) {
    SaveHeader &h = c->header;
    PStringBuffer base;
    runt_get_volume_path(0, base);
    for (int i = 1; i <= 8; i++) {
        PStringBuffer moved;
        if (!rebase(h.volumes[0], base, h.volumes[i], moved)) return note(k_not_valid), false;
        std::memcpy(h.volumes[i], moved, moved[0] + 1u);
    }
    for (SaveOpenFile &f : h.files) {
        PStringBuffer moved;
        if (!rebase(h.volumes[0], base, f.path, moved)) return note(k_not_valid), false;
        std::memcpy(f.path, moved, moved[0] + 1u);
    }
    // Local copies: their paths rebased too.
    uint8_t *locals = const_cast<uint8_t *>(c->locals.records);
    for (int32_t i = 0; i < SAVE_LOCAL_COUNT; i++) {
        uint8_t *local = locals + i * SAVE_LOCAL_SIZE + 8;
        if (!local[0]) continue;
        PStringBuffer moved;
        if (!rebase(h.volumes[0], base, local, moved)) return note(k_not_valid), false;
        std::memcpy(local, moved, moved[0] + 1u);
    }
    auto path_of = [&](uint32_t key) -> const uint8_t * {
        for (const SaveOpenFile &f : h.files)
            if (f.key == key) return f.path;
        return nullptr;
    };
    // A missing file may be the local copy of one on the disc.
    auto findable = [&](const uint8_t *path, const uint8_t **use) {
        *use = path;
        if (exists(path)) return true;
        for (int32_t i = 0; i < SAVE_LOCAL_COUNT; i++) {
            const uint8_t *e = locals + i * SAVE_LOCAL_SIZE;
            if (e[8] && same_nocase(e + 8, path) && exists(e + 264)) {
                *use = e + 264;
                return true;
            }
        }
        return false;
    };
    // A missing file is told by its path; one that lacks a resource its
    // record names makes the saved game invalid.
    auto reachable = [&](uint32_t key, TitleFile *tf) {
        const uint8_t *path = path_of(key), *use = nullptr;
        if (!path) return note(k_not_valid), false;
        if (!findable(path, &use)) {
            note("This saved game is invalid because the file '" + str(path) + "' cannot be found.");
            return false;
        }
        if (!tf->open(use)) return note(k_not_valid), false;
        return true;
    };
    if (le_load_i16(c->runt + RUNT_STAGE_OPEN)) {
        TitleFile tf;
        if (!reachable(le_load_u32(c->runt + RUNT_STAGE_FILE), &tf)) return false;
        if (!tf.script(le_load_i32(c->runt + RUNT_STAGE_SCRIPT)) ||
            !tf.stage_shows(le_load_i32(c->runt + RUNT_STAGE_FLAT)))
            return note(k_not_valid), false;
    }
    if (le_load_i16(c->runt + RUNT_SET_OPEN)) {
        TitleFile tf;
        if (!reachable(le_load_u32(c->runt + RUNT_SET_FILE), &tf)) return false;
        if (!set_restorable(&tf, c->runt)) return note(k_not_valid), false;
    }
    // Each track's file is a track file holding every sound its lists load,
    // each one a sound the mixer can play.
    for (int32_t i = 0; i < c->tracks.count; i++) {
        TitleFile tf;
        if (!reachable(le_load_u32(c->tracks.records + i * SAVE_TRACK_SIZE), &tf)) return false;
        const uint8_t *lists[3];
        int32_t counts[3];
        for (int k = 0; k < 3; k++) {
            lists[k] = c->sounds[static_cast<size_t>(i) * 3 + k].records;
            counts[k] = c->sounds[static_cast<size_t>(i) * 3 + k].count;
        }
        if (!tf.passes(0, rsrc_check_shed)) return note(k_not_valid), false;
        for (ResourceId id : soun_saved_resources(lists, counts))
            if (!tf.passes(id, wave_check_sound)) return note(k_not_valid), false;
    }
    // Casts and shops: each file of its kind, with the script its record
    // names; each actor and prop with its own record and script there.
    const SaveTable *containers[2] = {&c->casts, &c->shops};
    const SaveTable *members[2] = {&c->actors, &c->props};
    const ResourceCheckProc container_check[2] = {rsrc_check_cast, rsrc_check_shop};
    const ResourceCheckProc member_check[2] = {rsrc_check_acto, rsrc_check_prop};
    for (int k = 0; k < 2; k++)
        for (int32_t i = 0; i < containers[k]->count; i++) {
            const uint8_t *container = containers[k]->records + i * SAVE_CONTAINER_SIZE;
            const uint32_t key = save_container_file_key(container);
            TitleFile tf;
            if (!reachable(key, &tf)) return false;
            if (!tf.passes(0, container_check[k]) || !tf.script(le_load_i32(container + CONTAINER_SCRIPT)))
                return note(k_not_valid), false;
            for (int32_t m = 0; m < members[k]->count; m++) {
                const uint8_t *r = members[k]->records + m * members[k]->size;
                if (save_member_file_key(r) != key) continue;
                if (!tf.passes(le_load_i32(r + MEMBER_RESOURCE), member_check[k]) ||
                    !tf.script(le_load_i32(r + MEMBER_SCRIPT)))
                    return note(k_not_valid), false;
            }
        }
    return true;
}

// The active slots: their owners must be there to take them.
bool owners_present(const SaveContents &c) {
    if (save_world.restore_slot_tables)
        return !save_world.check_slot_tables ||
               save_world.check_slot_tables(c.loops.records, c.crickets.records, c.walks.records);
    const SaveTable *slots[3] = {&c.loops, &c.crickets, &c.walks};
    for (const SaveTable *t : slots)
        for (int32_t i = 0; i < t->count; i++)
            if (le_load_i16(t->records + i * t->size)) return false;
    return true;
}

// Puts count records of the saved table in the engine's table, each
// container's file id being the new file of its key.
void put_table(int slot, RuntTable *t, const SaveTable &saved) {
    MemHandle h = runt_table_handle(slot);
    mem_resize_handle(h, saved.count * saved.size);
    if (saved.count > 0) {
        std::memcpy(mem_lock_handle(h), saved.records, static_cast<size_t>(saved.count) * saved.size);
        mem_unlock_handle(h);
    }
    t->count = saved.count;
}

void set_file_ids(int slot, int32_t count, int32_t size, int32_t key_offset) {
    MemHandle h = runt_table_handle(slot);
    if (count <= 0) return;
    uint8_t *d = static_cast<uint8_t *>(mem_lock_handle(h));
    for (int32_t i = 0; i < count; i++) {
        uint8_t *r = d + i * size + key_offset;
        VirtualFile *f = save_map_file(le_load_u32(r));
        le_store_u32(r, f ? static_cast<uint32_t>(f->id) : 0);
    }
    mem_unlock_handle(h);
}

// The runtime state from the saved one: the display values the boot file
// set stay; the tables, colour nodes and open files are made anew.
void restore_state(const uint8_t *bytes) {
    RuntState saved;
    runt_state_from_bytes(bytes, &saved);
    RuntState &s = runt_state;
    s.effect_depth = 0;
    s.keyaborts = saved.keyaborts;
    runt_keyaborts = saved.keyaborts;
    s.frame_counter = saved.frame_counter;
    s.framerate = saved.framerate;
    s.movie_flags = saved.movie_flags;
    // The five light groups: their transforms, and the nodes made for them.
    const RuntLight saved_lights[5] = {saved.screen_light, saved.movie_light, saved.stage_light, saved.set_light,
                                       saved.puppet_light};
    const int32_t nodes[5] = {s.screen_node, s.movie_node, s.stage_node, s.set_node, s.puppet_node};
    s.screen_light = saved_lights[0];
    s.movie_light = saved_lights[1];
    s.stage_light = saved_lights[2];
    s.set_light = saved_lights[3];
    s.puppet_light = saved_lights[4];
    for (int i = 0; i < 5; i++) {
        const RuntLight &l = saved_lights[i];
        const ColorTransform t{l.gain_red, l.gain_green, l.gain_blue, l.offset_red, l.offset_green, l.offset_blue};
        glut_set_transform(nodes[i], &t);
    }
    std::memcpy(s.stage, saved.stage, sizeof s.stage);
    std::memcpy(s.set, saved.set, sizeof s.set);
    std::memcpy(reinterpret_cast<uint8_t *>(&s) + offsetof(RuntState, panorama),
                reinterpret_cast<const uint8_t *>(&saved) + offsetof(RuntState, panorama), sizeof s.panorama);
    std::memcpy(s.puppet, saved.puppet, sizeof s.puppet);
    le_store_i16(s.puppet, 0);   // no puppet is open after a restore
    std::memcpy(s.camera, saved.camera, sizeof s.camera);
}

// ---- statements ----

ScriptError st_savegame(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 name, path;
    ScriptValue v[2] = {};
    int32_t n = 0;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v[0], &n);
    if (err) return err;
    if (exec_take_text_value(&v[0], name)) return SERR_BAD_ARGUMENT_TYPE;
    bool with_path = tok_code(args + n) == KW_COMMA;
    int32_t m = 0;
    if (with_path) {
        err = exec_eval_expression(ctx, args + n + 1, locals, &v[1], &m);
        if (err) return err;
        if (exec_take_text_value(&v[1], path)) return SERR_BAD_ARGUMENT_TYPE;
        m += 1;
    }
    *used = n + m;
    if (save_refused_now()) return 0;
    if (!with_path) {
        PStr255 proposed;
        puti_pstring_from_cstring("savegame", proposed);
        if (!puti_ask_save_file(path, proposed, fourcc("SAVE"))) return 0;
    }
    save_write_game(path, name);
    return 0;
}

ScriptError st_opengame(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 name, path;
    ScriptValue v[2] = {};
    int32_t n = 0;
    ScriptError err = exec_eval_expression(ctx, args, locals, &v[0], &n);
    if (err) return err;
    if (exec_take_text_value(&v[0], name)) return SERR_BAD_ARGUMENT_TYPE;
    bool with_path = tok_code(args + n) == KW_COMMA;
    int32_t m = 0;
    if (with_path) {
        err = exec_eval_expression(ctx, args + n + 1, locals, &v[1], &m);
        if (err) return err;
        if (exec_take_text_value(&v[1], path)) return SERR_BAD_ARGUMENT_TYPE;
        m += 1;
    }
    *used = n + m;
    if (!with_path) {
        PStr255 chosen;
        if (!puti_ask_open_file(path, chosen, fourcc("SAVE"), false)) return 0;
    }
    if (save_read_game(path, name) == 0) save_restore_game();
    return 0;
}

}  // namespace

bool save_refused_now() {
    if (le_load_i16(runt_state.puppet)) {
        note(k_puppet_open);
        return true;
    }
    if (le_load_i16(runt_state.set) && rave_services.get_road_state() > 0) {
        note(k_travelling);
        return true;
    }
    return false;
}

int16_t save_write_game(const PString *path, const PString *name) {
    const std::vector<std::vector<uint8_t>> resources = build_resources(name);
    StarFile s{};
    bool made = false;
    if (star_begin_replace(path, SAVE_INDEX_CAPACITY, fourcc("SAVE"), fourcc("S5RT"), &s, &made)) {
        // Once the new file existed, the failure is one of writing (it is
        // gone again).
        note(made ? k_write_error : k_cannot_create);
        return 1;
    }
    if (!write_and_verify(&s, resources) || star_commit_replace(&s, path)) {
        star_abandon_replace(&s);
        note(k_write_error);
        return 1;
    }
    star_close_unflushed(&s);
    return 0;
}

VirtualFile *save_map_file(uint32_t key) {
    if (!g_restore.active || key == 0) return nullptr;
    auto at = g_restore.opened.find(key);
    if (at != g_restore.opened.end()) return at->second;
    const SaveOpenFile *entry = nullptr;
    for (const SaveOpenFile &f : g_restore.contents.header.files)
        if (f.key == key) entry = &f;
    if (!entry) ERR_FATAL(ERR_LOGIC, 4391);
    VirtualFile *f = nullptr;
    if (ResultCode r = virt_open_file(entry->path, &f)) ERR_FATAL(r, 4389);
    g_restore.opened[key] = f;
    return f;
}

int16_t save_read_game(const PString *path, const PString *name) {
    Restore &R = g_restore;
    R = Restore{};
    if (!read_image(path, &R.image) || R.image.resources.empty()) {
        note(k_not_valid);
        return 1;
    }
    SaveHeader header{};
    if (!save_header_from_bytes(R.image.resources[0].data(), R.image.resources[0].size(), &header)) {
        note(k_not_valid);
        return 1;
    }
    if (!same_nocase(header.game, name)) {
        note(k_other_version);
        return 1;
    }
    std::string why;
    if (!save_check_image(R.image, &R.contents, &why) || !owners_present(R.contents)) {
        note(k_not_valid);
        R = Restore{};
        return 1;
    }
    SaveContents &c = R.contents;
    if (!check_files(&c)) {
        R = Restore{};
        return 1;
    }
    // The saved disc, asked for before anything changes.
    if (c.header.cd[0]) {
        int16_t present = 1;
        if (pfil_wait_for_disc(c.header.cd, &present, 1) || !present) {
            R = Restore{};
            return 1;
        }
    }
    // From here the world is replaced.
    puti_set_arrow_cursor();
    if (runt_stage_port) main_begin_window_drawing(runt_stage_port, nullptr);
    runt_close_all_objects();
    if (runt_stage_port) main_end_window_drawing(runt_stage_port);
    if (c.header.cd[0]) runt_mount_cd(c.header.cd, 1);
    // The old world has given back every colour node: the pool starts anew,
    // and the light groups' nodes are made again in it, the root first.
    glut_shutdown();
    glut_init();
    runt_init_state();
    restore_state(c.runt);
    put_table(T_ACTORS, &runt_state.actors, c.actors);
    put_table(T_CASTS, &runt_state.casts, c.casts);
    put_table(T_PROPS, &runt_state.props, c.props);
    put_table(T_SHOPS, &runt_state.shops, c.shops);
    put_table(T_TRACKS, &runt_state.tracks, c.tracks);
    VarTable *globals = nullptr;
    if (vars_read_from_bytes(c.vars, c.vars_size, &globals) == 0) {
        if (vars_globals) vars_free_table(vars_globals);
        vars_globals = globals;
    }
    // Loops that waited for a time fire at the next frame update.
    std::vector<uint8_t> loops(c.loops.records, c.loops.records + SAVE_LOOP_COUNT * SAVE_LOOP_SIZE);
    for (int32_t i = 0; i < SAVE_LOOP_COUNT; i++) le_store_i32(loops.data() + i * SAVE_LOOP_SIZE + SAVE_LOOP_DEADLINE_OFFSET, 0);
    if (save_world.restore_slot_tables) {
        std::vector<std::vector<uint8_t>> paths;
        for (const SaveTable &p : c.paths) paths.emplace_back(p.records, p.records + p.size);
        save_world.restore_slot_tables(loops.data(), c.crickets.records, c.walks.records, paths);
    }
    // Local copies made again; one that cannot be made is used from the disc.
    bool failed = false;
    for (int32_t i = 0; i < SAVE_LOCAL_COUNT; i++) {
        const uint8_t *e = c.locals.records + i * SAVE_LOCAL_SIZE;
        const uint8_t *local = e + 8, *source = e + 264;
        if (!local[0]) continue;
        if (!failed) failed = slsp_copy_to_local(source, local, le_load_i32(e + 4) != 0, true) == 0;
        if (failed)
            for (SaveOpenFile &f : c.header.files)
                if (same_nocase(f.path, local)) std::memcpy(f.path, source, source[0] + 1u);
    }
    R.active = true;
    return 0;
}

namespace {
uint32_t reopened_id(uint32_t key) {
    VirtualFile *f = save_map_file(key);
    return f ? static_cast<uint32_t>(f->id) : 0;
}
}  // namespace

void save_restore_game() {
    Restore &R = g_restore;
    if (!R.active) return;
    SaveContents &c = R.contents;
    for (int16_t i = 1; i <= 8; i++) runt_set_volume_path(i, c.header.volumes[i]);
    // Casts and their actors, shops and their props: each file opened anew
    // through its key, the records re-attached to it.
    set_file_ids(T_CASTS, runt_state.casts.count, SAVE_CONTAINER_SIZE, 0);
    for (int32_t i = 0; i < runt_state.casts.count; i++) acto_reattach_cast(i);
    set_file_ids(T_ACTORS, runt_state.actors.count, SAVE_ACTOR_SIZE, 2);
    for (int32_t i = 0; i < runt_state.actors.count; i++) acto_reattach_actor(i);
    set_file_ids(T_SHOPS, runt_state.shops.count, SAVE_CONTAINER_SIZE, 0);
    for (int32_t i = 0; i < runt_state.shops.count; i++) prop_reattach_shop(i);
    set_file_ids(T_PROPS, runt_state.props.count, SAVE_PROP_SIZE, 2);
    for (int32_t i = 0; i < runt_state.props.count; i++) prop_reattach_prop(i);
    // Tracks: their files opened anew, every sound loaded again as saved,
    // and what played on the theme and effect channels started again.
    set_file_ids(T_TRACKS, runt_state.tracks.count, SAVE_TRACK_SIZE, 0);
    {
        std::vector<const uint8_t *> lists;
        std::vector<int32_t> counts;
        for (const SaveTable &t : c.sounds) {
            lists.push_back(t.records);
            counts.push_back(t.count);
        }
        soun_restore_tracks(lists, counts);
    }
    VirtualFile *theme_file = save_map_file(c.header.theme_key), *effect_file = save_map_file(c.header.effect_key);
    for (int32_t i = 0; i < soun_track_count(); i++) {
        TrackRecord t;
        soun_get_track(i, &t);
        if (effect_file && t.file == effect_file)
            for (int32_t j = 0; j < t.sound_count; j++)
                if (t.sounds[j].id == c.header.effect_id && t.sounds[j].data) wave_play_effect(&t.sounds[j]);
        if (theme_file && t.file == theme_file && t.order_count > 0 && t.chain) wave_play_theme(&t.chain[0]);
    }
    // The set's and the stage's records name their files by the keys they
    // were saved under: the files opened anew take their place.
    if (le_load_i16(runt_state.set)) {
        SetRecord set;
        runt_get_set(&set);
        set.file_id = reopened_id(set.file_id);
        runt_put_set(&set);
        scen_reattach_set();
    }
    StageCamera camera;
    runt_get_camera(&camera);
    rave_services.set_camera_fov(camera.fov);
    rave_services.set_camera_head(camera.eye.heading);
    rave_services.set_camera_pitch(camera.eye.pitch);
    rave_services.set_camera_roll(camera.eye.roll);
    if (le_load_i16(runt_state.stage)) {
        StageRecord stage;
        runt_get_stage(&stage);
        stage.file_id = reopened_id(stage.file_id);
        runt_put_stage(&stage);
        flat_reattach_stage();
    }
    R = Restore{};
    // What the user did meanwhile was meant for the world that is gone.
    pevt_flush_events(0x439F);
    rave_services.raise_redraw_level(2);
}

void save_register_game_statements() {
    coma_register_statement(S_SAVEGAME, st_savegame);
    coma_register_statement(S_OPENGAME, st_opengame);
}
