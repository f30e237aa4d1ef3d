// Start-up of the view subsystem: the sprite layer's entries of the sprite
// table and the slide-movie player.
#include "view/view_install.h"

#include "platform/services.h"
#include "view/high.h"
#include "view/move.h"
#include "view/sprite.h"

namespace {

void draw_sprite(SpriteHandle sprite, DrawPort *port, Point hot_spot, int16_t flip_h, int16_t flip_v, const Rect *clip,
                 int32_t color_node) {
    high_draw_sprite(sprite, port, hot_spot, flip_h, flip_v, clip, color_node);
}

} // namespace

void view_install() {
    sprite_services.high_init = high_init;
    sprite_services.high_shutdown = high_shutdown;
    sprite_services.draw_sprite = draw_sprite;
    sprite_services.sprite_bounds = high_sprite_bounds;
    sprite_services.hit_test_scaled = high_hit_test_scaled;
    sprite_services.check_resource = sprite_check_resource;
    sprite_services.play_movie = move_play;
}
