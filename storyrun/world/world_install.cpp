// Start-up of the world subsystem: the handlers of casts, actors, shops,
// props, sets and sound tracks, the stage view's per-frame entries, the
// frame update and the steps of the end of a title.
#include "world/world_install.h"

#include "coma_hooks.h"
#include "platform/services.h"
#include "runt.h"
#include "dispatch.h"
#include "world/acto.h"
#include "world/flat.h"
#include "world/idle.h"
#include "world/idle_walks.h"
#include "world/prop.h"
#include "world/pupp.h"
#include "world/scen.h"
#include "world/soun.h"
#include "world/world_hooks.h"

namespace {

// Picks the actors' entry of obj_kinds. The obj_ functions serve two families and learn from this
// argument which one is meant: this entry stands for actors and their casts, the one from props()
// for props and their shops.
const ObjKind *actors() { return &obj_kinds[OBJ_ACTORS]; }
const ObjKind *props() { return &obj_kinds[OBJ_PROPS]; }

}  // namespace

// Fills function pointers and step slots, grouped by the module that supplies them. Title steps
// are keyed by a RUNT_ constant, so a handler put under the wrong constant would act on another
// family's objects when the title ends.
void world_install_services() {
    world_services.acto_update_frame = acto_update_frame;
    world_services.prop_update_frame = prop_update_frame;
    coma_world.frame_update = idle_update_frame;
    coma_world.stop_walk = idle_stop_walk;
    coma_world.pause_walk = idle_set_walk_pause;
    coma_world.stop_loop = idle_stop_loop;
    coma_world.pause_loop = idle_set_loop_pause;
    coma_world.stop_cricket = idle_stop_cricket;
    coma_world.pause_cricket = idle_set_cricket_pause;
    // The shared obj_ functions need a kind, but a step is called without arguments, so a small
    // lambda supplies it. The lambdas capture nothing and look the kind up when the step runs.
    runt_set_close_step(RUNT_CASTS, [] { obj_end_title_close_messages(actors()); });
    runt_set_close_step(RUNT_SHOPS, [] { obj_end_title_close_messages(props()); });
    // Members and their containers are disposed of in separate steps: actors under RUNT_ACTORS,
    // the casts that hold them under RUNT_CASTS. Props and shops are split in the same way below.
    runt_set_dispose_step(RUNT_ACTORS, [] { obj_end_title_dispose_members(actors()); });
    runt_set_dispose_step(RUNT_CASTS, [] { obj_end_title_close_containers(actors()); });
    runt_set_dispose_step(RUNT_PROPS, [] { obj_end_title_dispose_members(props()); });
    runt_set_dispose_step(RUNT_SHOPS, [] { obj_end_title_close_containers(props()); });
    runt_set_cd_file_query(RUNT_CD_CAST, [](uint8_t *path) { return obj_cd_file(actors(), path); });
    runt_set_cd_file_query(RUNT_CD_SHOP, [](uint8_t *path) { return obj_cd_file(props(), path); });
    world_services.flat_draw_rect = flat_draw_rect;
    world_services.flat_prefetch_tiles = flat_prefetch_tiles;
    world_scene.flat_point_to_screen = flat_point_to_screen;
    idle_flat_send = flat_send_flat_message;
    runt_set_close_step(RUNT_STAGE, flat_send_close_messages);
    runt_set_dispose_step(RUNT_STAGE, flat_close_stage);
    runt_set_cd_file_query(RUNT_CD_STAGE, flat_cd_file);
    runt_set_dispose_step(RUNT_TRACKS, soun_close_all_tracks);
    runt_set_cd_file_query(RUNT_CD_TRACK, soun_cd_file);
    scen_install_services();
    world_services.pupp_draw_frame = pupp_draw_frame;
    coma_world.clear_puppet_skip = pupp_clear_skip_flag;
    runt_set_close_step(RUNT_PUPPET, pupp_send_close_message);
    runt_set_dispose_step(RUNT_PUPPET, pupp_end_title);
    runt_set_cd_file_query(RUNT_CD_PUPPET, pupp_cd_file);
}

// Actors and props go through the same registering functions, once per kind. The number given with
// each statement is the key that ties it to its idle_ function, so the two must stay paired.
void world_install() {
    obj_register_handlers(actors());
    obj_register_handlers(props());
    obj_register_properties(actors());
    obj_register_properties(props());
    flat_register_handlers();
    scen_register_handlers();
    pupp_register_handlers();
    soun_register_handlers();
    coma_register_statement(12005, idle_makeloop);     // makeloop
    coma_register_statement(12007, idle_makecricket);  // makecricket
    coma_register_statement(12006, idle_walktostar);   // walktostar
    coma_register_statement(12072, idle_turntohead);   // turntohead
    coma_register_statement(12100, idle_walkonpath);   // walkonpath
    coma_register_statement(12101, idle_walktoxyz);    // walktoxyz
    coma_register_statement(12102, idle_walkonroad);   // walkonroad
    coma_register_statement(12103, idle_walkonframes); // walkonframes
    world_install_services();
}
