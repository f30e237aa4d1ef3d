// The frame update's pass in its fixed order. Walks, crickets and loops
// are idle_walks.cpp's, idle_crickets.cpp's and idle_loops.cpp's; the sound
// tracks' step is soun_tracks.cpp's tidying.
#include <cstring>

#include "platform/services.h"
#include "world/acto.h"
#include "world/flat.h"
#include "world/prop.h"
#include "world/soun.h"
#include "world/world_hooks.h"

namespace {

ResultCode no_star(const PString *, int32_t *, int32_t *, int32_t *) { return SERR_NO_STAR; }

}  // namespace

// The stage's origin moves points once a stage is open; with none they stay.
WorldSceneOps world_scene{no_star, flat_point_to_screen};

void world_scene_reset() { world_scene = WorldSceneOps{no_star, flat_point_to_screen}; }

ScriptError (*idle_net_pump)(void) = nullptr;

// The sound tracks' step: idle sounds loaded on demand are unloaded and a
// theme order the channel has left is dropped. Nothing in it can fail.
void idle_sound_tracks_step(void) { soun_tidy_tracks(); }

ScriptError idle_update_frame(void) {
    idle_sound_tracks_step();
    ScriptError err = idle_walks_step();
    if (err) return err;
    if ((err = idle_crickets_step())) return err;
    idle_loudest_crickets_step();
    if ((err = idle_loops_step())) return err;
    if ((err = acto_send_end_anim())) return err;
    if ((err = prop_send_end_anim())) return err;
    if (idle_net_pump && (err = idle_net_pump())) return err;
    return rave_services.update_frame();
}
