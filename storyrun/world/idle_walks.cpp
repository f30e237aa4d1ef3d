// Walks. A walk statement fills a slot from the actor (at once when the
// actor's set is the open one, else deferred until it is); each frame update
// finds the actor again, turns it toward the slot's target heading and then
// moves it one step, writing the record back, and sends "endturn()" and
// "endwalk()" through the actor's chain. Paths are handles the slot owns.
#include <climits>
#include <cmath>
#include <cstring>

#include "dispatch.h"
#include "exec.h"
#include "host/bytes.h"
#include "idle_math.h"
#include "platform/err.h"
#include "platform/prim.h"
#include "runt_areas.h"
#include "world/acto.h"
#include "world/idle_walks.h"
#include "world/obj.h"
#include "world/scen.h"
#include "world/world_hooks.h"

WalkSlot idle_walks[IDLE_WALK_SLOTS];

namespace {

enum : int32_t { PATH_TOTAL = 24, PATH_COUNT = 32, PATH_POINTS = 52, PATH_POINT = 16 };

// Bumped whenever a slot is filled or freed: a message sent during a step
// runs scripts that may end the walk and start another in the same slot,
// and only the walk that sent it may be ended by its error.
uint32_t g_serial[IDLE_WALK_SLOTS];

const ObjKind *actors() { return &obj_kinds[OBJ_ACTORS]; }

[[noreturn]] void walk_fatal(int32_t line) { err_fatal(ERR_LOGIC, 0, "Idle", line); }

bool same_name(const uint8_t *a, const uint8_t *b) { return a[0] == b[0] && prim_equal_nocase(a + 1, b + 1, a[0]); }

bool is_word(const uint8_t *name, const char *word) {
    const size_t n = std::strlen(word);
    return name[0] == n && prim_equal_nocase(name + 1, reinterpret_cast<const uint8_t *>(word), static_cast<int16_t>(n));
}

void set_name(uint8_t *field, const uint8_t *name) {
    std::memset(field, 0, 16);
    std::memcpy(field, name, (name[0] > 15 ? 15 : name[0]) + 1u);
    if (field[0] > 15) field[0] = 15;
}

void set_word(uint8_t *field, const char *word) {
    std::memset(field, 0, 16);
    field[0] = static_cast<uint8_t>(std::strlen(word));
    std::memcpy(field + 1, word, field[0]);
}

int32_t saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// The open set's name, empty when none is open.
void current_set_name(uint8_t *out) {
    SetRecord set;
    runt_get_set(&set);
    out[0] = 0;
    if (set.open) set_name(out, set.name);
}

void free_slot(int i) {
    WalkSlot &s = idle_walks[i];
    if (s.path) mem_dispose_handle(s.path);
    s.path = nullptr;
    s.active = 0;
    g_serial[i]++;
}

WalkSlot *find_active(const PString *name, int *index = nullptr) {
    for (int i = 0; i < IDLE_WALK_SLOTS; i++)
        if (idle_walks[i].active && same_name(idle_walks[i].actor, name)) {
            if (index) *index = i;
            return &idle_walks[i];
        }
    return nullptr;
}

// "\"name\", call" to the actor of that name.
ScriptError tell_actor(const uint8_t *name, const char *call) {
    PStr255 text;
    const size_t n = name[0], m = std::strlen(call);
    text[1] = '"';
    std::memcpy(text + 2, name + 1, n);
    std::memcpy(text + 2 + n, "\", ", 3);
    std::memcpy(text + 5 + n, call, m);
    text[0] = static_cast<uint8_t>(4 + n + m);
    return acto_send_message_text(text);
}

// ---- paths ----

struct PathPoint {
    int32_t x, y, z, length;
};

// A walk path as the step reads it: checked once per step, so a handle that
// does not hold its points is a logic error here rather than an over-read.
struct PathView {
    const uint8_t *data;
    int32_t count, total;
    PathPoint at(int32_t i) const {
        const uint8_t *p = data + PATH_POINTS + PATH_POINT * i;
        return PathPoint{le_load_i32(p), le_load_i32(p + 4), le_load_i32(p + 8), le_load_i32(p + 12)};
    }
    int32_t heading(int32_t i) const {  // of the segment that ends at point i
        const PathPoint a = at(i - 1), b = at(i);
        return idle_heading_of(int64_t{b.x} - a.x, int64_t{b.y} - a.y);
    }
};

// A path needs two points inside its data: anything less is a logic error
// of whoever built it.
PathView view_of(const uint8_t *data, size_t size) {
    if (!data || size < PATH_POINTS) walk_fatal(__LINE__);
    PathView view{data, le_load_i32(data + PATH_COUNT), le_load_i32(data + PATH_TOTAL)};
    if (view.count < 2 || static_cast<uint64_t>(view.count) > (size - PATH_POINTS) / PATH_POINT) walk_fatal(__LINE__);
    return view;
}

struct LockedPath {
    MemHandle h;
    PathView view{};
    explicit LockedPath(MemHandle path) : h(path) {
        if (!h) walk_fatal(__LINE__);
        const int32_t size = mem_handle_size(h);
        view = view_of(static_cast<const uint8_t *>(mem_lock_handle(h)), static_cast<size_t>(size));
    }
    ~LockedPath() { mem_unlock_handle(h); }
};

void place(ActorRecord *r, const PathPoint &p, int32_t heading) {
    r->placement.x = p.x;
    r->placement.y = p.y;
    r->placement.z = p.z;
    r->placement.heading = heading;
}

// A coordinate reckoned in extended precision, held to the int32 range (a
// walker sent backwards from far away lands at the range's edge).
int32_t held(long double v) { return v >= INT32_MAX ? INT32_MAX : v <= INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

// from + trunc(p x (to - from) / length).
int32_t along(int32_t from, int32_t to, int32_t p, int32_t length) {
    return held(from + std::trunc(static_cast<long double>(p) * (static_cast<long double>(to) - from) / length));
}

// Distance p along the path: true when it reached the end.
bool path_step(const PathView &path, int32_t p, ActorRecord *r) {
    const int32_t n = path.count;
    if (p >= path.total) {
        place(r, path.at(n - 1), path.heading(n - 1));
        return true;
    }
    int64_t left = p;
    for (int32_t i = 1; i < n; i++) {
        const PathPoint to = path.at(i);
        if (left <= to.length) {
            // A segment shorter than 1 is a point: its end.
            if (to.length < 1) {
                place(r, to, path.heading(i));
                return false;
            }
            const PathPoint from = path.at(i - 1);
            const PathPoint at{along(from.x, to.x, static_cast<int32_t>(left), to.length),
                               along(from.y, to.y, static_cast<int32_t>(left), to.length),
                               along(from.z, to.z, static_cast<int32_t>(left), to.length), 0};
            place(r, at, path.heading(i));
            return false;
        }
        left -= to.length;
    }
    walk_fatal(__LINE__);  // the lengths do not reach the total
}

// Road point k (from 1): true when it is the last.
bool frames_step(const PathView &path, int32_t k, ActorRecord *r) {
    if (k <= 0) walk_fatal(__LINE__);
    const int32_t n = path.count;
    if (k >= n) {
        place(r, path.at(n - 1), path.heading(n - 1));
        return true;
    }
    place(r, path.at(k), path.heading(k));
    return false;
}

}  // namespace

bool idle_path_position(const uint8_t *data, size_t size, int32_t p, bool frames, PlacementBlock *at) {
    ActorRecord r{};
    r.placement = *at;
    const PathView view = view_of(data, size);
    const bool end = frames ? frames_step(view, p, &r) : path_step(view, p, &r);
    *at = r.placement;
    return end;
}

namespace {

int32_t first_heading(MemHandle path) {
    LockedPath p(path);
    return p.view.heading(1);
}

// ---- set-up ----

struct WalkArgs {
    const uint8_t *first = nullptr, *second = nullptr;
    int32_t x = 0, y = 0, z = 0;  // walktoxyz's point
};

void begin(WalkSlot *s, int16_t kind, const ActorRecord *r) {
    std::memset(s, 0, sizeof *s);
    s->active = 1;
    s->kind = kind;
    s->target = -1;
    s->position = r->placement;
    s->last_hit = obj_state(actors())->last_hit;
    set_name(s->actor, r->name);
}

// A straight walk from the actor to (x, y, z).
void aim(WalkSlot *s, const ActorRecord *r, int32_t x, int32_t y, int32_t z) {
    const int64_t dx = int64_t{r->placement.x} - x, dy = int64_t{r->placement.y} - y, dz = int64_t{r->placement.z} - z;
    s->target = idle_heading_of(-dx, -dy);
    s->dx = static_cast<int32_t>(dx);
    s->dy = static_cast<int32_t>(dy);
    s->dz = static_cast<int32_t>(dz);
    const long double d = std::sqrt(static_cast<long double>(dx) * dx + static_cast<long double>(dy) * dy +
                                    static_cast<long double>(dz) * dz);
    s->total = d >= INT32_MAX ? INT32_MAX : d < 1 ? 1 : static_cast<int32_t>(d);
}

// The walk's set-up in the open set: fills the slot from the actor and
// gives the actor's star name the statement's word. On an error the slot
// owns nothing and the actor is as it was.
ScriptError set_up(WalkSlot *s, int16_t kind, ActorRecord *r, const WalkArgs &a) {
    begin(s, kind, r);
    const char *word = "";
    switch (kind) {
    case WALK_TO_STAR: {
        PlacementBlock star;
        if (!scen_find_star(a.first, &star)) return SERR_NO_OBJECT;
        aim(s, r, star.x, star.y, star.z);
        set_name(s->destination, a.first);
        word = "walktostar";
        break;
    }
    case WALK_TO_XYZ:
        aim(s, r, a.x, a.y, a.z);
        set_word(s->destination, "custom");
        word = "walktoxyz";
        break;
    case WALK_ON_PATH: {
        MemHandle path = nullptr;
        bool found = false;
        if (is_word(a.first, "resume"))
            found = scen_find_path_to_star(a.second, r->placement.x, r->placement.y, r->placement.z, &path) != 0;
        if (!found) found = scen_find_star_path(a.first, a.second, &path) != 0;
        if (!found) return SERR_NO_OBJECT;
        s->path = path;
        set_name(s->destination, a.second);
        word = "walkonpath";
        break;
    }
    case WALK_ON_ROAD:
    case WALK_ON_FRAMES: {
        const int32_t road = rave_services.find_view_road(a.first, a.second);
        if (road <= 0) return SERR_NO_OBJECT;
        scen_road_path(road, &s->path);
        set_word(s->destination, "custom");
        word = kind == WALK_ON_ROAD ? "walkonroad" : "walkonframes";
        break;
    }
    default: walk_fatal(__LINE__);  // turns and walks to a point are never set up later
    }
    if (s->path) s->target = first_heading(s->path);
    set_word(r->star_name, word);
    return 0;
}

// The walk waits for the actor's set to be opened, holding the actor where
// it stands.
void defer(WalkSlot *s, int16_t kind, ActorRecord *r, const WalkArgs &a) {
    begin(s, kind, r);
    s->pending = 1;
    set_name(s->first, a.first);
    set_name(s->second, a.second);
    if (kind == WALK_TO_STAR)
        set_name(s->destination, a.first);
    else if (kind == WALK_ON_PATH)
        set_name(s->destination, a.second);
    else
        set_word(s->destination, "custom");
    set_word(r->star_name, "defer");
}

// Writes the actor back, ends its walk and stores the new one in the first
// free slot.
ScriptError store(WalkSlot *s, ActorRecord *r) {
    acto_write_back(r);
    idle_stop_walk(r->name);
    for (int i = 0; i < IDLE_WALK_SLOTS; i++) {
        if (idle_walks[i].active) continue;
        idle_walks[i] = *s;
        g_serial[i]++;
        return 0;
    }
    if (s->path) mem_dispose_handle(s->path);
    return SERR_TOO_MANY_WALKS;
}

// ---- statements ----

// Evaluates the arguments as `types` gives them ('T' text, 'N' number):
// 14 for one of the wrong type (every text slot is taken all the same).
ScriptError read_args(ScriptContext *ctx, ScriptToken *args, VarTable *locals, const char *types, PStr255 *texts,
                      int32_t *numbers, int32_t *used) {
    const int n = static_cast<int>(std::strlen(types));
    ScriptValue v[4] = {};
    ScriptError err = funx_eval_args(ctx, args, locals, v, n, used);
    if (err) return err;
    ScriptError bad = 0;
    for (int i = 0, t = 0, k = 0; i < n; i++) {
        if (types[i] == 'T') {
            if (val_type(&v[i]) != VAL_TEXT || exec_take_text_value(&v[i], texts[t])) bad = SERR_BAD_ARGUMENT_TYPE;
            t++;
        } else {
            if (val_type(&v[i]) == VAL_TEXT) {
                PStr255 drop;
                exec_take_text_value(&v[i], drop);
            }
            if (val_type(&v[i]) != VAL_NUMBER) bad = SERR_BAD_ARGUMENT_TYPE;
            numbers[k++] = val_int(&v[i]);
        }
    }
    return bad;
}

ScriptError find_actor(const uint8_t *name, ActorRecord *r) { return acto_find_by_name(name, r) ? SERR_NO_OBJECT : 0; }

// walktostar, walkonpath, walkonroad, walkonframes: the actor and one or
// two names kept in the slot.
ScriptError named_walk(int16_t kind, int names, ScriptContext *ctx, ScriptToken *args, VarTable *locals,
                       int32_t *used) {
    PStr255 t[3];
    ScriptError err = read_args(ctx, args, locals, names == 1 ? "TT" : "TTT", t, nullptr, used);
    if (err) return err;
    for (int i = 1; i <= names; i++)
        if (t[i][0] >= 16) return SERR_STRING_TOO_LONG;
    ActorRecord r;
    if ((err = find_actor(t[0], &r))) return err;
    WalkArgs a;
    a.first = t[1];
    a.second = names == 2 ? t[2] : t[1];
    uint8_t set[16];
    current_set_name(set);
    WalkSlot s;
    if (same_name(r.set_name, set)) {
        if ((err = set_up(&s, kind, &r, a))) return err;
    } else {
        defer(&s, kind, &r, a);
    }
    return store(&s, &r);
}

}  // namespace

ScriptError idle_turntohead(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[1];
    int32_t heading = 0;
    ScriptError err = read_args(ctx, args, locals, "TN", t, &heading, used);
    if (err) return err;
    ActorRecord r;
    if ((err = find_actor(t[0], &r))) return err;
    WalkSlot s;
    begin(&s, WALK_TURN, &r);
    s.target = heading & IDLE_ANGLE_MASK;
    set_name(s.destination, r.star_name);
    return store(&s, &r);
}

ScriptError idle_walktoxyz(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    PStr255 t[1];
    int32_t xyz[3] = {};
    ScriptError err = read_args(ctx, args, locals, "TNNN", t, xyz, used);
    if (err) return err;
    ActorRecord r;
    if ((err = find_actor(t[0], &r))) return err;
    WalkArgs a;
    a.x = xyz[0], a.y = xyz[1], a.z = xyz[2];
    WalkSlot s;
    set_up(&s, WALK_TO_XYZ, &r, a);
    return store(&s, &r);
}

ScriptError idle_walktostar(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return named_walk(WALK_TO_STAR, 1, ctx, args, locals, used);
}
ScriptError idle_walkonpath(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return named_walk(WALK_ON_PATH, 2, ctx, args, locals, used);
}
ScriptError idle_walkonroad(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return named_walk(WALK_ON_ROAD, 2, ctx, args, locals, used);
}
ScriptError idle_walkonframes(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *used) {
    return named_walk(WALK_ON_FRAMES, 2, ctx, args, locals, used);
}

// ---- the frame update's step ----

namespace {

// Ends the walk of slot i with err when it is still the walk of that serial.
ScriptError fail(int i, uint32_t serial, ScriptError err) {
    if (g_serial[i] == serial && idle_walks[i].active) free_slot(i);
    return err;
}

ScriptError walk_step(int i) {
    WalkSlot &s = idle_walks[i];
    if (s.pause) return 0;
    const uint32_t serial = g_serial[i];
    obj_state(actors())->last_hit = s.last_hit;
    ActorRecord r;
    if (acto_find_by_name(s.actor, &r)) return fail(i, serial, SERR_NO_OBJECT);
    s.last_hit = obj_state(actors())->last_hit;
    r.is3d = 1;

    if (s.pending) {
        r.placement = s.position;
        uint8_t set[16];
        current_set_name(set);
        if (same_name(r.set_name, set)) {
            if (s.kind != WALK_TO_STAR && s.kind != WALK_ON_PATH && s.kind != WALK_ON_ROAD && s.kind != WALK_ON_FRAMES)
                walk_fatal(__LINE__);
            uint8_t first[16], second[16];
            std::memcpy(first, s.first, 16);
            std::memcpy(second, s.second, 16);
            WalkArgs a;
            a.first = first;
            a.second = second;
            WalkSlot fresh;
            if (ScriptError err = set_up(&fresh, s.kind, &r, a)) return fail(i, serial, err);
            if (s.path) mem_dispose_handle(s.path);
            s = fresh;
        }
        acto_write_back(&r);
        return 0;
    }

    if (s.target >= 0) {
        s.position.heading = idle_turn_step(s.position.heading, s.target, r.turn, IDLE_FULL_TURN);
        r.placement = s.position;
        acto_write_back(&r);
        if (s.position.heading != s.target) return 0;
        uint8_t actor[16];
        std::memcpy(actor, s.actor, 16);
        if (s.kind == WALK_TURN)
            free_slot(i);
        else
            s.target = -1;
        const uint32_t now = g_serial[i];
        ScriptError err = tell_actor(actor, "endturn()");
        return err ? fail(i, now, err) : 0;
    }

    bool arrived = false;
    switch (s.kind) {
    case WALK_TO_STAR:
    case WALK_TO_XYZ: {
        int64_t p = int64_t{s.progress} + r.speed;
        s.progress = p > s.total ? s.total : saturate(p);
        arrived = s.progress >= s.total;
        r.placement.heading = s.position.heading;
        const int32_t start[3] = {s.position.x, s.position.y, s.position.z};
        const int32_t d[3] = {s.dx, s.dy, s.dz};
        int32_t *out[3] = {&r.placement.x, &r.placement.y, &r.placement.z};
        for (int k = 0; k < 3; k++) {
            // On arrival exactly the destination.
            if (arrived) {
                *out[k] = static_cast<int32_t>(static_cast<uint32_t>(int64_t{start[k]} - d[k]));
                continue;
            }
            *out[k] = held(start[k] - std::trunc(static_cast<long double>(d[k]) * s.progress / s.total));
        }
        break;
    }
    case WALK_ON_PATH:
    case WALK_ON_ROAD: {
        s.progress = saturate(int64_t{s.progress} + r.speed);
        LockedPath path(s.path);
        arrived = path_step(path.view, s.progress, &r);
        break;
    }
    case WALK_ON_FRAMES: {
        s.progress = saturate(int64_t{s.progress} + 1);
        LockedPath path(s.path);
        arrived = frames_step(path.view, s.progress, &r);
        break;
    }
    default: walk_fatal(__LINE__);  // a turn that has turned was freed
    }
    if (!arrived) {
        acto_write_back(&r);
        return 0;
    }
    set_name(r.star_name, s.destination);
    acto_write_back(&r);
    uint8_t actor[16];
    std::memcpy(actor, s.actor, 16);
    free_slot(i);
    const uint32_t now = g_serial[i];
    ScriptError err = tell_actor(actor, "endwalk()");
    return err ? fail(i, now, err) : 0;
}

}  // namespace

ScriptError idle_walks_step(void) {
    // Index by index over the live table: a walk that a message starts in a
    // later slot is stepped in this same pass.
    for (int i = 0; i < IDLE_WALK_SLOTS; i++) {
        if (!idle_walks[i].active) continue;
        if (ScriptError err = walk_step(i)) return err;
    }
    return 0;
}

// ---- table operations ----

void idle_stop_walk(const PString *name) {
    if (is_word(name, "all")) {
        for (int i = 0; i < IDLE_WALK_SLOTS; i++)
            if (idle_walks[i].active) free_slot(i);
        return;
    }
    int i = 0;
    if (find_active(name, &i)) free_slot(i);
}

void idle_set_walk_pause(const PString *name, bool paused) {
    auto change = [paused](WalkSlot &s) {
        if (paused) {
            if (s.pause < INT16_MAX) s.pause++;
        } else if (s.pause > 0) {
            s.pause--;
        }
    };
    if (is_word(name, "all")) {
        for (WalkSlot &s : idle_walks) change(s);
        return;
    }
    if (WalkSlot *s = find_active(name)) change(*s);
}

bool idle_is_walking(const PString *name) { return find_active(name) != nullptr; }

void idle_get_walk_dest(const PString *name, PString *out) {
    if (const WalkSlot *s = find_active(name)) {
        std::memcpy(out, s->destination, s->destination[0] + 1u);
        return;
    }
    out[0] = 4;
    std::memcpy(out + 1, "None", 4);
}

int32_t idle_count_walks(void) {
    int32_t n = 0;
    for (const WalkSlot &s : idle_walks) n += s.active ? 1 : 0;
    return n;
}

void idle_walk_name_at(int32_t i, PString *out) {
    for (const WalkSlot &s : idle_walks) {
        if (!s.active || --i > 0) continue;
        std::memcpy(out, s.actor, s.actor[0] + 1u);
        return;
    }
    out[0] = 7;
    std::memcpy(out + 1, "unknown", 7);
}

int32_t idle_get_walk_pause(const PString *name) {
    const WalkSlot *s = find_active(name);
    return s ? s->pause : 0;
}

void idle_clear_walks(void) {
    for (int i = 0; i < IDLE_WALK_SLOTS; i++) free_slot(i);
}

// ---- byte images ----

bool idle_walk_path_ok(const uint8_t *d, size_t size) {
    if (size < PATH_POINTS) return false;
    const int32_t n = le_load_i32(d + PATH_COUNT), total = le_load_i32(d + PATH_TOTAL);
    if (n < 2 || static_cast<uint64_t>(n) > (size - PATH_POINTS) / PATH_POINT) return false;
    // The first point's length is no segment's: a walk never reads it.
    int64_t sum = 0;
    for (int32_t i = 1; i < n; i++) sum += le_load_i32(d + PATH_POINTS + PATH_POINT * i + 12);
    return sum >= total;
}

void idle_walk_to_image(const WalkSlot *s, uint8_t *p) {
    std::memset(p, 0, IDLE_WALK_IMAGE);
    le_store_i16(p + 0, s->active);
    le_store_i16(p + 2, s->pause);
    le_store_i16(p + 4, s->kind);
    le_store_i16(p + 6, s->pending);
    le_store_i32(p + 8, s->target);
    const int32_t block[6] = {s->position.heading, s->position.pitch, s->position.roll,
                              s->position.x,       s->position.y,     s->position.z};
    for (int k = 0; k < 6; k++) le_store_i32(p + 12 + 4 * k, block[k]);
    const int32_t slot = static_cast<int32_t>(s - idle_walks);
    const bool in_table = slot >= 0 && slot < IDLE_WALK_SLOTS;
    le_store_u32(p + 36, s->path ? static_cast<uint32_t>(in_table ? slot + 1 : 1) : 0u);
    const int32_t words[] = {s->progress, s->dx, s->dy, s->dz, s->total, s->last_hit};
    for (int k = 0; k < 6; k++) le_store_i32(p + 40 + 4 * k, words[k]);
    std::memcpy(p + 64, s->actor, 16);
    std::memcpy(p + 80, s->destination, 16);
    std::memcpy(p + 96, s->first, 16);
    std::memcpy(p + 112, s->second, 16);
}

bool idle_walk_from_image(const uint8_t *p, WalkSlot *out) {
    WalkSlot s{};
    s.active = le_load_i16(p + 0);
    s.pause = le_load_i16(p + 2);
    s.kind = le_load_i16(p + 4);
    s.pending = le_load_i16(p + 6);
    s.target = le_load_i32(p + 8);
    int32_t *block[6] = {&s.position.heading, &s.position.pitch, &s.position.roll,
                         &s.position.x,       &s.position.y,     &s.position.z};
    for (int k = 0; k < 6; k++) *block[k] = le_load_i32(p + 12 + 4 * k);
    const bool has_path = le_load_u32(p + 36) != 0;
    int32_t *words[] = {&s.progress, &s.dx, &s.dy, &s.dz, &s.total, &s.last_hit};
    for (int k = 0; k < 6; k++) *words[k] = le_load_i32(p + 40 + 4 * k);
    std::memcpy(s.actor, p + 64, 16);
    std::memcpy(s.destination, p + 80, 16);
    std::memcpy(s.first, p + 96, 16);
    std::memcpy(s.second, p + 112, 16);
    if (s.active != 0 && s.active != 1) return false;
    if (s.active) {
        if (s.kind < WALK_TURN || s.kind > WALK_ON_FRAMES || s.pause < 0) return false;
        if (s.pending != 0 && s.pending != 1) return false;
        // Only walks that need their set wait for it; a waiting walk has no
        // path yet, a running walk along one has it.
        const bool on_path = s.kind >= WALK_ON_PATH;
        if (s.pending && (s.kind == WALK_TURN || s.kind == WALK_TO_XYZ)) return false;
        if (has_path != (on_path && !s.pending)) return false;
        if (s.target < -1 || s.target > IDLE_ANGLE_MASK) return false;
        if (!s.pending) {
            if (s.kind == WALK_TURN && s.target < 0) return false;
            if ((s.kind == WALK_TO_STAR || s.kind == WALK_TO_XYZ) && s.total < 1) return false;
            if (s.kind == WALK_ON_FRAMES && s.progress < 0) return false;
        }
        for (const uint8_t *name : {s.actor, s.destination, s.first, s.second})
            if (name[0] >= 16) return false;
    }
    s.path = nullptr;
    *out = s;
    return true;
}

void idle_walks_save(uint8_t *image) {
    for (int i = 0; i < IDLE_WALK_SLOTS; i++) idle_walk_to_image(&idle_walks[i], image + i * IDLE_WALK_IMAGE);
}

std::vector<uint8_t> idle_walk_path_bytes(int32_t slot) {
    if (slot < 0 || slot >= IDLE_WALK_SLOTS || !idle_walks[slot].active || !idle_walks[slot].path) return {};
    MemHandle h = idle_walks[slot].path;
    const uint8_t *d = static_cast<const uint8_t *>(mem_lock_handle(h));
    std::vector<uint8_t> out(d, d + mem_handle_size(h));
    mem_unlock_handle(h);
    return out;
}

namespace {

bool judge(const uint8_t *image, size_t size, const std::vector<std::vector<uint8_t>> *paths, WalkSlot *table) {
    if (size != size_t{IDLE_WALK_SLOTS} * IDLE_WALK_IMAGE) return false;
    size_t used = 0;
    for (int i = 0; i < IDLE_WALK_SLOTS; i++) {
        const uint8_t *p = image + i * IDLE_WALK_IMAGE;
        if (!idle_walk_from_image(p, &table[i])) return false;
        if (!table[i].active || le_load_u32(p + 36) == 0) continue;
        if (paths) {
            if (used >= paths->size()) return false;
            const std::vector<uint8_t> &path = (*paths)[used];
            if (!idle_walk_path_ok(path.data(), path.size())) return false;
        }
        used++;
    }
    return !paths || used == paths->size();
}

}  // namespace

bool idle_walks_check(const uint8_t *image, size_t size) {
    WalkSlot table[IDLE_WALK_SLOTS];
    return judge(image, size, nullptr, table);
}

bool idle_walks_restore(const uint8_t *image, size_t size, const std::vector<std::vector<uint8_t>> &paths) {
    WalkSlot table[IDLE_WALK_SLOTS];
    if (!judge(image, size, &paths, table)) return false;
    idle_clear_walks();
    size_t used = 0;
    for (int i = 0; i < IDLE_WALK_SLOTS; i++) {
        WalkSlot &s = table[i];
        if (s.active && le_load_u32(image + i * IDLE_WALK_IMAGE + 36) != 0) {
            const std::vector<uint8_t> &bytes = paths[used++];
            s.path = mem_new_handle(static_cast<int32_t>(bytes.size()));
            std::memcpy(mem_lock_handle(s.path), bytes.data(), bytes.size());
            mem_unlock_handle(s.path);
        }
        idle_walks[i] = s;
        g_serial[i]++;
    }
    return true;
}
