/*
 * Points the engine, world, scene, sprite and movie hook tables at lambdas that write into one
 * FakeWorld. The lambdas capture nothing, so they reach that object through the global pointer
 * that install_fakes sets, and the object must live as long as the hooks stay installed. Some
 * fields are answers a test sets beforehand, such as errors or a missing stage port; others are
 * traces it compares afterwards. Answers are looked up at the moment of the call, so a test can
 * change them between statements without installing again.
 */
#pragma once
// Fakes for the subsystems behind the general statements: each records the
// calls it received, and the tests read the record.
#include <string>
#include <vector>

#include "coma_hooks.h"
#include "main_engine.h"
#include "platform/pdra.h"
#include "platform/services.h"
#include "script_test_support.h"
#include "platform/glut.h"

struct FakeWorld {
    std::vector<std::string> calls;
    // Returned by the fake frame update; 0 means the frame succeeded.
    ScriptError frame_error = 0;
    int frame_updates = 0;
    // The depth is a running sum, so 0 after a statement means its raises and drops balanced. The
    // -1 shows that no frame update has run yet.
    int effect_depth = 0, depth_during_update = -1;
    int16_t redraw_level = 0;
    int redraws = 0;
    bool still_view = true;
    std::vector<std::string> mode_calls;
    ResultCode transition_result = 0;
    bool movie_works = true;
    ComaMoviePlayer last_player{};
    ComaMovieRequest last_movie{};
    std::string last_movie_path, last_movie_player;
    DrawPort port{};
    bool have_port = true;
    int32_t framerate = 3;
    std::vector<int16_t> window_events;
};

inline FakeWorld *fake;

// A PString holds its length in the first byte and its text after it, so the bytes 3, 'a', 'b',
// 'c' give "abc". No terminating zero is needed.
inline std::string text_of(const PString *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }

// Installs the fakes in every table (services_reset puts the stage view's
// defaults back).
inline void install_fakes(FakeWorld *w) {
    fake = w;
    // The reset comes before the assignments, since it would otherwise wipe them out.
    coma_reset_ops();
    coma_engine.stage_port = [] { return fake->have_port ? &fake->port : nullptr; };
    coma_engine.get_framerate = [] { return fake->framerate; };
    coma_engine.set_framerate = [](int32_t v) { fake->framerate = v; };
    coma_engine.add_effect_depth = [](int16_t d) { fake->effect_depth += d; };
    // Here w is the width output, hiding the FakeWorld parameter of the same name. The 320 by 200
    // stage shows up in the transition records as 200x320.
    coma_engine.stage_geometry = [](int16_t *d, int16_t *w, int16_t *h) {
        *d = 16;
        *w = 320;
        *h = 200;
    };
    coma_engine.stage_window_event = [](int16_t code) { fake->window_events.push_back(code); };
    coma_engine.clear_movie_flags = [] { fake->calls.push_back("clear movie flags"); };
    // Copies the effect depth while the frame runs, because the statement has lowered it again by
    // the time a test can look.
    coma_world.frame_update = [] {
        fake->frame_updates++;
        fake->depth_during_update = fake->effect_depth;
        return fake->frame_error;
    };
    coma_world.stop_walk = [](const PString *n) { fake->calls.push_back("stopwalk " + text_of(n)); };
    coma_world.stop_loop = [](const PString *k, const PString *n) {
        fake->calls.push_back("stoploop " + text_of(k) + " " + text_of(n));
    };
    coma_world.stop_cricket = [](const PString *n) { fake->calls.push_back("stopcricket " + text_of(n)); };
    coma_world.pause_walk = [](const PString *n, bool on) {
        fake->calls.push_back("pausewalk " + text_of(n) + (on ? " on" : " off"));
    };
    coma_world.pause_loop = [](const PString *k, const PString *n, bool on) {
        fake->calls.push_back("pauseloop " + text_of(k) + " " + text_of(n) + (on ? " on" : " off"));
    };
    coma_world.pause_cricket = [](const PString *n, bool on) {
        fake->calls.push_back("pausecricket " + text_of(n) + (on ? " on" : " off"));
    };
    coma_world.clear_puppet_skip = [] { fake->calls.push_back("clear puppet skip"); };
    coma_world.remake_tile_cache = [] { fake->calls.push_back("remake tiles"); };
    // The stage view's table: a stage at a still view unless told otherwise.
    services_reset();
    rave_services.ensure_scene_shown = [] { fake->calls.push_back("ensure scene"); };
    // Counts each request but keeps just the highest level, so a test must set redraw_level back
    // to 0 to see a later statement raise it.
    rave_services.raise_redraw_level = [](int16_t l) {
        fake->redraws++;
        if (l > fake->redraw_level) fake->redraw_level = l;
    };
    // Written as effect, steps, then height before width: effect 24002 in one step over the whole
    // stage reads "transition 24002 1 200x320".
    rave_services.run_transition = [](Rect r, int16_t steps, int16_t effect) {
        fake->calls.push_back("transition " + std::to_string(effect) + " " + std::to_string(steps) + " " +
                              std::to_string(r.bottom) + "x" + std::to_string(r.right));
        return fake->transition_result;
    };
    rave_services.get_road_state = [] { return fake->still_view ? int32_t{RAVE_ROAD_STILL_VIEW} : int32_t{1234}; };
    rave_services.set_camera_position = [](int32_t x, int32_t y, int32_t z) {
        fake->calls.push_back("camera " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
        return int32_t{1};
    };
    rave_services.set_camera_height = [](int32_t h) { fake->calls.push_back("camerahi " + std::to_string(h)); };
    // Surface calls have their own list, so their order can be compared apart from the entries in
    // calls.
    rave_services.free_surfaces = [] { fake->mode_calls.push_back("free surfaces"); };
    rave_services.create_surfaces = [] { fake->mode_calls.push_back("make surfaces"); };
    sprite_services.play_movie = [](const PString *n, DrawPort *window, const void *, const void *, int32_t) {
        fake->calls.push_back("slide movie " + text_of(n) + (window == &fake->port ? " in the stage" : ""));
        return int16_t{0};
    };
    // Copying the request copies its path and player pointers, not the characters. The texts are
    // therefore turned into strings during the call, and tests should compare those strings.
    coma_movies.play = [](ComaMoviePlayer p, const ComaMovieRequest *r) {
        fake->last_player = p;
        fake->last_movie = *r;
        fake->last_movie_path = text_of(r->path);
        fake->last_movie_player = text_of(r->player);
        return fake->movie_works;
    };
}
