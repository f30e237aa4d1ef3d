#pragma once
// A recording stand-in for the world, stage-view, sprite and panorama tables: every
// call is kept, in order, as one line "name(arguments)"; what the calls
// answer comes from the fields a test sets. For the tests of the platform,
// the script runtime and the world objects.
#include <string>
#include <vector>

#include "platform/services.h"

struct ServicesRecorder {
    std::vector<std::string> calls;
    std::vector<DrawItem> items;            // what add_draw_item received (this frame's, with frame_entry)

    // The stage view's frame entry: with frame_entry set, update_frame
    // counts the frame in `frames`, empties `items` and calls the world's
    // acto_update_frame(1) and prop_update_frame(1); the 200th item added
    // in one frame is the draw list's logic error (a fatal stop).
    bool frame_entry = false;
    // The puppet mode of the frame entry: while this answers true (a puppet
    // open and visible), the frame draws the puppet (pupp_draw_frame)
    // instead of building the actors' and props' items. The recorder lives
    // below the 'RUNT' record, so the test tells it how to ask.
    bool (*puppet_shown)(void) = nullptr;
    int32_t frames = 0;
    int32_t frame_adds = 0;

    // Answers.
    int16_t frame_result = 0;
    ResultCode transition_result = 0;
    Rect stage_rect{0, 0, 0, 0};
    int16_t hit = 0;
    int32_t hit_identity = 0;
    int32_t nearest = RAVE_NO_DEPTH, farthest = RAVE_NO_DEPTH;
    Point projected{0, 0};
    int32_t distance = 0, depth = 0;
    int16_t screen_height = 0, screen_width = 0;
    int16_t flip_result = -1;               // -1: flip left as given
    StageCamera camera{};
    DrawPort *offscreen = nullptr, *window = nullptr;
    int32_t road_ahead = 0, view_road = -1, road_state = RAVE_ROAD_STILL_VIEW;
    int32_t camera_result = 1;
    int32_t quad_result = 2;
    Rect sprite_rect{0, 0, 0, 0};
    int16_t sprite_hit = 0, sprite_check = 0, movie_result = 0;
    int32_t cache_bytes = 0, view_bytes = 0;
    ResultCode tile_cache_result = 0, preload_result = 0;
    int16_t contains = 0, on_screen = 0;
    int16_t step_check = 0;
    ResultCode find_result = SCEN_NO_SET;
    SetEntry entry{};
    int16_t scene_message_result = 0;

    // The calls joined with "; ", for compact expectations.
    std::string joined() const;
};

// Puts the recorder into all four tables; services_reset puts the defaults
// back.
void services_record(ServicesRecorder *recorder);
