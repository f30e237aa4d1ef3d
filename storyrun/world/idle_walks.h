#pragma once
// Walks: an actor turning to a heading, then walking straight to a star or
// a point, along a set's path between two stars, or along the camera path
// of a road (at walking speed or a road point per frame update). Each frame
// update turns or moves every walking actor one step and tells it
// "endturn()" and "endwalk()". The table is a fixed array of plain slots; a
// save game keeps it as the byte images below, with each slot's path.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/mem.h"
#include "platform/services.h"
#include "script_types.h"

enum WalkKind : int16_t {
    WALK_TURN = 0,       // turntohead
    WALK_TO_STAR = 1,    // walktostar
    WALK_TO_XYZ = 2,     // walktoxyz
    WALK_ON_PATH = 3,    // walkonpath
    WALK_ON_ROAD = 4,    // walkonroad
    WALK_ON_FRAMES = 5,  // walkonframes
};

enum { IDLE_WALK_SLOTS = 16, IDLE_WALK_IMAGE = 128 };

struct WalkSlot {
    int16_t active;
    int16_t pause;           // skipped while not 0
    int16_t kind;            // WalkKind
    int16_t pending;         // 1 while the actor's set is not the open one
    int32_t target;          // heading turned to first; -1 once turned
    PlacementBlock position; // the heading being turned and the start x, y, z
    MemHandle path;          // the walk path ('DRIV' layout), owned here
    int32_t progress;        // distance covered; the road point of walkonframes
    int32_t dx, dy, dz;      // start minus destination (walktostar, walktoxyz)
    int32_t total;           // straight-line distance, at least 1
    int32_t last_hit;        // where the actor stood in its table last time
    uint8_t actor[16];       // the actor's own name
    uint8_t destination[16]; // star name, path end or "custom"
    uint8_t first[16];       // the statement's names, kept for a deferred set-up
    uint8_t second[16];
};

extern WalkSlot idle_walks[IDLE_WALK_SLOTS];

// The statements: turntohead(actor, heading), walktostar(actor, star),
// walktoxyz(actor, x, y, z), walkonpath(actor, from, to), walkonroad(actor,
// scene, view) and walkonframes(actor, scene, view).
ScriptError idle_turntohead(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count);
ScriptError idle_walktostar(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count);
ScriptError idle_walktoxyz(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count);
ScriptError idle_walkonpath(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count);
ScriptError idle_walkonroad(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count);
ScriptError idle_walkonframes(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count);

// Actor name or "all"; no endwalk() is sent, the path goes.
// (idle_stop_walk and idle_walks_step are declared in world_hooks.h.)
void idle_set_walk_pause(const PString *name, bool paused);
bool idle_is_walking(const PString *name);
// The destination of the actor's walk, "None" when it has none.
void idle_get_walk_dest(const PString *name, PString *out);
int32_t idle_count_walks(void);
// The actor of the i-th (from 1) active walk; "unknown" past the end.
void idle_walk_name_at(int32_t i, PString *out);
int32_t idle_get_walk_pause(const PString *name);
// Frees every slot, giving back the paths they owned.
void idle_clear_walks(void);

// A walk path's bytes ('DRIV' layout: total at 24, count N at 32, N points
// of {x, y, z, segment length} from 52) are sound to walk: N >= 2 points
// inside the data, and segment lengths that reach the total, so that a walk
// always ends on the last point.
bool idle_walk_path_ok(const uint8_t *data, size_t size);

// Where a walker stands at distance p along a path's bytes (frames: at road
// point p, from 1), and its heading; pitch and roll are left. True when p
// reached the end. The path must hold its points (a logic error otherwise),
// and one that idle_walk_path_ok accepts is always walked to its end.
bool idle_path_position(const uint8_t *data, size_t size, int32_t p, bool frames, PlacementBlock *at);

// Byte images: one slot as a save game keeps it (the path handle as a
// non-zero id while the slot owns a path). Reading checks what the walk
// step relies on and leaves `out` unchanged when the image is not sound;
// the path field of `out` is then a placeholder, never a handle.
void idle_walk_to_image(const WalkSlot *slot, uint8_t *image);
bool idle_walk_from_image(const uint8_t *image, WalkSlot *out);
// The whole table (16 images), and the path of slot i (empty when it owns
// none).
void idle_walks_save(uint8_t *image);
std::vector<uint8_t> idle_walk_path_bytes(int32_t slot);
// The table as saved: every image sound and one sound path for each slot
// whose path field is set, in slot order. Ends the walks there were.
bool idle_walks_check(const uint8_t *image, size_t size);
bool idle_walks_restore(const uint8_t *image, size_t size, const std::vector<std::vector<uint8_t>> &paths);
