// The open set: its record in 'RUNT', the resources held while it is open,
// the directory lookups by name and id, and the stars.
#include <cstring>

#include "host/bytes.h"
#include "platform/err.h"
#include "platform/prim.h"
#include "runt.h"
#include "runt_areas.h"
#include "world/scen.h"
#include "world/scen_internal.h"

namespace {

ScenHeld g_held;
// Counts the sets opened: a handler that closes the set file and opens it
// again gets the same VirtualFile (and id) back from the cache's recently
// closed files, so the file id alone cannot tell the set was replaced.
uint32_t g_opened;

// The first entry and the end of a group among the directory's entries.
void group_range(const ScenDirectoryCounts &c, int16_t group, int32_t *from, int32_t *to) {
    switch (group) {
    case SCEN_GROUP_STILLS: *from = 0, *to = c.scenes; break;
    case SCEN_GROUP_NODES: *from = c.scenes, *to = c.scenes + c.nodes; break;
    case SCEN_GROUP_ROADS: *from = c.scenes + c.nodes, *to = c.scenes + c.nodes + c.roads; break;
    case SCEN_GROUP_SCENES: *from = 0, *to = c.scenes + c.nodes; break;
    case -1: *from = 0, *to = c.scenes + c.nodes + c.roads; break;
    default: scen_fatal(ERR_LOGIC, __LINE__);
    }
}

template <typename Match>
ResultCode find_in_group(int16_t group, SetEntry *out, Match match) {
    if (!scen_is_open() || !g_held.directory) return SCEN_NO_SET;
    ScenLocked d(g_held.directory);
    ScenDirectoryCounts c;
    scen_parse_directory(d.p, d.size, &c);
    int32_t from = 0, to = 0;
    group_range(c, group, &from, &to);
    for (int32_t i = from; i < to; i++) {
        ScenEntryInfo e;
        scen_parse_directory_entry(d.p, d.size, i, &e);
        if (!match(e)) continue;
        scen_entry_from_info(e, out);
        return 0;
    }
    return SCEN_NO_ENTRY;
}

}  // namespace

ScenHeld *scen_held(void) { return &g_held; }

[[noreturn]] void scen_fatal(int16_t code, int32_t line) { err_fatal(code, 0, "Scen", line); }

// The open flag and the file id of the SetRecord in 'RUNT', read where they
// lie: every lookup asks for them, and the whole record need not be read.
enum : size_t { SET_OPEN_AT = 0, SET_FILE_AT = 16 };

bool scen_is_open(void) { return runt_state_open() && le_load_i16(runt_state.set + SET_OPEN_AT) != 0; }

uint32_t scen_file_id(void) { return scen_is_open() ? le_load_u32(runt_state.set + SET_FILE_AT) : 0; }

VirtualFile *scen_file(void) {
    const uint32_t id = scen_file_id();
    if (!id) return nullptr;
    // The file the set was opened from, checked against the record (a
    // restored game may have opened another); else looked up by id.
    if (g_held.file && static_cast<uint32_t>(g_held.file->id) == id && !g_held.file->closed) return g_held.file;
    VirtualFile *f = nullptr;
    if (!virt_find_file(static_cast<int32_t>(id), &f)) return nullptr;
    return f;
}

void scen_note_opened(void) {
    if (++g_opened == 0) g_opened = 1;
}

uint32_t scen_open_token(void) { return scen_is_open() ? g_opened : 0; }

bool scen_still_open(uint32_t token) { return token != 0 && scen_open_token() == token; }

MemHandle scen_get(ResourceId id, ResourceCheckProc check) {
    VirtualFile *f = scen_file();
    MemHandle h = nullptr;
    const ResultCode r = f ? virt_get_resource(f, id, &h, check) : ResultCode{ERR_LOGIC};
    if (r) scen_fatal(r, __LINE__);
    return h;
}

void scen_release(ResourceId id) {
    VirtualFile *f = scen_file();
    const ResultCode r = f ? virt_release_resource(f, id) : ResultCode{ERR_LOGIC};
    if (r) scen_fatal(r, __LINE__);
}

void scen_touch(ResourceId id, ResourceCheckProc check) {
    scen_get(id, check);
    scen_release(id);
}

bool scen_same_name(const uint8_t *a, const uint8_t *b) {
    return a[0] == b[0] && prim_equal_nocase(a + 1, b + 1, a[0]);
}

void scen_copy_name(uint8_t *out, const uint8_t *in) {
    std::memset(out, 0, 16);
    const uint8_t n = in[0] > 15 ? 15 : in[0];
    out[0] = n;
    std::memcpy(out + 1, in + 1, n);
}

void scen_set_name(uint8_t *out, const char *text) {
    std::memset(out, 0, 16);
    size_t n = std::strlen(text);
    if (n > 15) n = 15;
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, text, n);
}

ScenSetInfo scen_header_info(void) {
    ScenSetInfo info{};
    if (!g_held.header) return info;
    ScenLocked d(g_held.header);
    scen_parse_set(d.p, d.size, &info);
    return info;
}

void scen_entry_from_info(const ScenEntryInfo &in, SetEntry *out) {
    out->group = in.kind;
    out->x = in.x;
    out->y = in.y;
    out->z = in.z;
    out->scene = in.id;
    out->panorama_or_right = in.first;
    out->tiles_or_left = in.second;
    out->resource = in.script;
    std::memcpy(out->name, in.name, 16);
}

ResultCode scen_find_entry(const PString *name, SetEntry *out, int16_t group) {
    return find_in_group(group, out, [name](const ScenEntryInfo &e) { return scen_same_name(e.name, name); });
}

ResultCode scen_find_entry_by_id(ResourceId id, SetEntry *out, int16_t group) {
    return find_in_group(group, out, [id](const ScenEntryInfo &e) { return e.id == id; });
}

int32_t scen_entry_count(int16_t group) {
    if (!scen_is_open() || !g_held.directory) return 0;
    ScenLocked d(g_held.directory);
    ScenDirectoryCounts c;
    scen_parse_directory(d.p, d.size, &c);
    int32_t from = 0, to = 0;
    group_range(c, group, &from, &to);
    return to - from;
}

bool scen_entry_at(int32_t i, SetEntry *out) {
    if (!scen_is_open() || !g_held.directory) return false;
    ScenLocked d(g_held.directory);
    ScenDirectoryCounts c;
    scen_parse_directory(d.p, d.size, &c);
    if (i < 0 || int64_t{i} >= int64_t{c.scenes} + c.nodes + c.roads) return false;
    ScenEntryInfo e;
    scen_parse_directory_entry(d.p, d.size, i, &e);
    scen_entry_from_info(e, out);
    return true;
}

int16_t scen_find_star(const PString *name, PlacementBlock *out) {
    if (!scen_is_open() || !g_held.stars) return 0;
    ScenLocked d(g_held.stars);
    const int32_t n = scen_parse_star_count(d.p, d.size);
    for (int32_t i = 0; i < n; i++) {
        ScenStarInfo s;
        scen_parse_star(d.p, d.size, i, &s);
        const bool first = scen_same_name(s.name, name);
        if (!first && !(s.path && scen_same_name(s.end_name, name))) continue;
        *out = PlacementBlock{0, 0, 0, first ? s.x : s.end_x, first ? s.y : s.end_y, first ? s.z : s.end_z};
        return 1;
    }
    return 0;
}
