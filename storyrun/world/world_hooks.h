#pragma once
// What the actors and props need of world modules that come later: the
// open set's stars and the stage's origin (sets and stages), the walks and
// loops of the frame update, and the network step. Each is a plain entry
// here; its owner fills it when it arrives. Until then: no star is found, a
// stage point moves by the open stage's origin, nothing walks or loops, no network.
#include <cstdint>

#include "platform/types.h"
#include "script_types.h"

struct WorldSceneOps {
    // 0 and the star's x, y, z when the open set has that star; else not 0.
    ResultCode (*scen_find_star)(const PString *star, int32_t *x, int32_t *y, int32_t *z);
    // Moves a point of the stage picture to where the stage shows it now
    // (its origin); a snapped 2D object follows it.
    void (*flat_point_to_screen)(Point *p);
};
extern WorldSceneOps world_scene;
void world_scene_reset();

// Ends the walk of the actor of that name (the frame update's walks).
void idle_stop_walk(const PString *name);
// Ends the loops whose target is the object of that kind word and name.
void idle_stop_loop(const PString *kind_word, const PString *name);

// The network step of the frame update; null while no network is built.
extern ScriptError (*idle_net_pump)(void);

// The frame update: walks, crickets, loops (their owners fill steps 1-5),
// the end-of-animation messages of actors and then props, the network step
// and the stage view's frame. The first error ends the pass.
ScriptError idle_update_frame(void);
void idle_sound_tracks_step(void);
ScriptError idle_walks_step(void);
ScriptError idle_crickets_step(void);
void idle_loudest_crickets_step(void);
ScriptError idle_loops_step(void);
