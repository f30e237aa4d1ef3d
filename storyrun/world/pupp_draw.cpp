// Drawing the puppet in the stage view's place: its page's layers of
// pictures as an animation's frame names them, the transitions between
// pages, the bevel band with the answers, subtitles and the frame around a
// chosen answer. Pictures go into the stage view's offscreen port and the
// changed area is then copied to the stage window; subtitles and the
// answer's frame go straight onto the window.
#include <cstring>

#include "coma_hooks.h"
#include "platform/err.h"
#include "platform/glut.h"
#include "platform/pdra_draw.h"
#include "platform/prim.h"
#include "platform/puti.h"
#include "platform/rsrc.h"
#include "platform/services.h"
#include "runt.h"
#include "world/flat.h"
#include "world/pupp_internal.h"

namespace {

// Turns a pose into pixels in two steps that must keep their order. pupp_prepare_pose changes the
// page if needed, fills the picture cache in PuppState and plays the transition;
// pupp_draw_animation_frame then draws the layers from that cache. pupp_draw_frame runs both for
// the base pose and ends with the bevel band. Cached pictures stay held until
// pupp_release_layer_images gives them back, while a PuppHeld keeps pages, bases and animations
// just for its scope.
int32_t puppet_node() {
    int32_t node = -1;
    ColorTransform *unused = nullptr;
    coma_get_light_group(LIGHT_PUPPET, &node, &unused);
    return node;
}

DrawPort *offscreen() { return rave_services.offscreen_port(); }
DrawPort *window() { return rave_services.window_port(); }

void copy_to_window(const Rect &r) {
    DrawPort *from = offscreen(), *to = window();
    // With updates held the picture stays in the offscreen port and the window keeps what it
    // shows.
    if (from && to && !pupp_updates_held()) pdra_copy_rect(from, to, &r);
}

// Draws a held picture through the puppet's colour transform, which is
// marked for recomputation first so that brightness and contrast act at
// once.
void draw_picture(MemHandle picture, Point at, const Rect &clip) {
    DrawPort *port = offscreen();
    if (!port) return;
    const int32_t node = puppet_node();
    if (node >= 0) glut_mark_dirty(node);
    sprite_services.draw_sprite(picture, port, at, 0, 0, &clip, node);
}

// A picture of the file taken for one drawing and given back.
void draw_once(VirtualFile *f, ResourceId id, Point at, const Rect &clip) {
    PuppHeld picture(f, id, sprite_services.check_resource);
    draw_picture(picture.h, at, clip);
}

void use_params(DrawPort *port, const PuppetRecord &r) {
    pdra_reset_state(port);
    uint8_t font[64];
    std::memcpy(font, r.font, sizeof font);
    // Byte 0 is the length; more than 63 is cut so that reading the name stays inside the 64-byte
    // copy.
    if (font[0] > 63) font[0] = 63;
    pdra_set_font_name(port, font);
    pdra_set_font_size(port, r.font_size);
}

// Layer k's picture index of a page: the loaded picture drawn at its
// position, layer 0's "no picture" the whole port painted black.
void draw_layer(VirtualFile *f, const uint8_t *base, int32_t size, int32_t k, int32_t index, Point at,
                const Rect &clip) {
    if (k < 0 || k >= PUPP_LAYERS) pupp_fatal(ERR_LOGIC, __LINE__);
    const int32_t count = pupp_parse_layer_count(base, size, k);
    // The count bounds index below, and a larger one would reach past the layer's row in
    // s.pictures.
    if (count < 0 || count > PUPP_LAYER_PICTURES) pupp_fatal(ERR_LOGIC, __LINE__);
    // An index outside the count, -1 included, means no picture: above layer 0 nothing is drawn
    // and the layers beneath stay visible.
    if (index < 0 || index >= count) {
        DrawPort *port = offscreen();
        if (k == 0 && port) {
            const Rect all{0, 0, port->height, port->width};
            pdra_fill_rect_color(port, &all, 0);
        }
        return;
    }
    PuppState &s = pupp_state();
    if (!s.pictures[k][index]) {
        // A picture the animation did not name when the pose was prepared.
        const ResourceId id = pupp_parse_layer_picture(base, size, k, index);
        MemHandle h = nullptr;
        const ResultCode r = virt_get_resource(f, id, &h, sprite_services.check_resource);
        if (r) pupp_fatal(r, __LINE__);
        // Cached under layer and index and held until the page's pictures are released; the id is
        // kept beside it because the release goes by id.
        s.pictures[k][index] = h;
        s.picture_ids[k][index] = id;
    }
    draw_picture(s.pictures[k][index], at, clip);
}

// Draws the set's background, or else the stage's flats, into the clip
// when it covers the puppet area's width and height.
void draw_grabbed_background(const Rect &clip) {
    DrawPort *port = offscreen();
    if (!port) return;
    const int32_t w = pupp_width(), h = pupp_height() - pupp_band_height();
    // The width must match exactly while the height may be larger: in a view 640 x 480 with the
    // band shown, 640 wide and at least 360 high.
    auto covers = [&](const Rect &r) { return r.right - r.left == w && r.bottom - r.top >= h; };
    SetRecord set;
    runt_get_set(&set);
    if (set.open && set.visible) {
        Rect r;
        rave_services.get_stage_rect(&r);
        if (covers(r)) {
            rave_services.draw_background(port, &clip);
            return;
        }
    }
    // Reached also when the set is open but does not cover. If the stage fails too, nothing is
    // drawn and the port keeps its old pixels.
    StageRecord stage;
    runt_get_stage(&stage);
    if (stage.open && stage.visible) {
        Rect r;
        flat_get_stage_rect(&r);
        if (covers(r)) world_services.flat_draw_rect(port, clip);
    }
}

void play_transition(VirtualFile *f, const uint8_t *anim, int32_t anim_size, int32_t from, int32_t to) {
    const int32_t t = pupp_parse_transition_index(from, to);
    if (t < 0) pupp_fatal(ERR_LOGIC, __LINE__);
    ResourceId pictures[PUPP_TRANSITION_PICTURES];
    int32_t n = 0;
    {
        // The ids are copied out so that the page resource is given back before the pictures start
        // to play.
        PuppHeld pages(f, PUPP_PAGE, rsrc_check_page);
        n = pupp_parse_transition_count(pages.p, pages.size, t);
        for (int32_t i = 0; i < n; i++) pictures[i] = pupp_parse_transition_picture(pages.p, pages.size, t, i);
    }
    // From the higher page down to the lower one the pictures play in
    // reverse.
    const bool reverse = from > to;
    const Rect area = pupp_area();
    const Point centre{static_cast<int16_t>((area.bottom - area.top) / 2), static_cast<int16_t>(pupp_width() / 2)};
    PuppFrameInfo first;
    pupp_parse_frame(anim, anim_size, 0, &first);
    const bool grab = *pupp_grab_flag() != 0;
    for (int32_t j = 0; j < n; j++) {
        // Taken before the drawing, so drawing time counts towards the 2 ticks of each picture; 5
        // pictures last about 10 ticks.
        const Ticks start = puti_get_ticks();
        // The backdrop is drawn anew under each picture, or the one before would stay wherever the
        // next does not cover it.
        if (grab) {
            draw_grabbed_background(area);
        } else {
            PuppState &s = pupp_state();
            PuppHeld base(f, s.base, rsrc_check_base);
            draw_layer(f, base.p, base.size, 0, first.picture[0], first.position[0], area);
        }
        // With 4 pictures the forward run is 0, 1, 2, 3 and the reverse 3, 2, 1, 0.
        draw_once(f, pictures[reverse ? n - 1 - j : j], centre, area);
        copy_to_window(area);
        pupp_wait_until(start + 2);
    }
}

}  // namespace

void pupp_release_layer_images(void) {
    PuppState &s = pupp_state();
    VirtualFile *f = pupp_open_file();
    for (int k = 0; k < PUPP_LAYERS; k++)
        for (int i = 0; i < PUPP_LAYER_PICTURES; i++) {
            if (!s.pictures[k][i]) continue;
            if (f) {
                const ResultCode r = virt_release_resource(f, s.picture_ids[k][i]);
                if (r) pupp_fatal(r, __LINE__);
            }
            s.pictures[k][i] = nullptr;
            s.picture_ids[k][i] = 0;
        }
}

void pupp_prepare_pose(VirtualFile *f, const uint8_t *anim, int32_t anim_size, int32_t pose) {
    PuppPoseInfo info;
    {
        PuppHeld phed(f, PUPP_PHED, rsrc_check_phed);
        pupp_parse_pose(phed.p, phed.size, pose, &info);
    }
    if (info.page < 0 || info.page >= PUPP_PAGES) pupp_fatal(ERR_LOGIC, __LINE__);
    PuppState &s = pupp_state();
    // Kept now because the transition at the end needs the old page after pupp_enter_page has run.
    const int32_t from = s.page;
    const bool changed = info.page != from;
    if (changed) {
        // The cache is indexed by the old page's layers, so it must be empty before new pictures
        // go in under the same indexes.
        pupp_release_layer_images();
        if (s.base) {
            const ResultCode r = virt_release_resource(f, s.base);
            if (r) pupp_fatal(r, __LINE__);
        }
        pupp_enter_page(f, info.page);
    }
    // The pictures the animation uses, each loaded once for the page.
    const int32_t frames = pupp_parse_frame_count(anim, anim_size);
    {
        PuppHeld base(f, s.base, rsrc_check_base);
        for (int32_t k = 0; k < PUPP_LAYERS; k++) {
            const int32_t count = pupp_parse_layer_count(base.p, base.size, k);
            if (count < 0 || count > PUPP_LAYER_PICTURES) pupp_fatal(ERR_LOGIC, __LINE__);
            // First the used pictures are marked, then loaded: one named by 10 frames is got once,
            // and one left from an earlier pose of this page is skipped.
            bool used[PUPP_LAYER_PICTURES] = {};
            for (int32_t i = 0; i < frames; i++) {
                PuppFrameInfo fr;
                pupp_parse_frame(anim, anim_size, i, &fr);
                if (fr.picture[k] >= 0 && fr.picture[k] < count) used[fr.picture[k]] = true;
            }
            for (int32_t i = 0; i < count; i++) {
                if (!used[i] || s.pictures[k][i]) continue;
                const ResourceId id = pupp_parse_layer_picture(base.p, base.size, k, i);
                MemHandle h = nullptr;
                const ResultCode r = virt_get_resource(f, id, &h, sprite_services.check_resource);
                if (r) pupp_fatal(r, __LINE__);
                s.pictures[k][i] = h;
                s.picture_ids[k][i] = id;
            }
        }
    }
    // Comes last, as it draws with the new page's base and pictures. A first page, with from below
    // 0, appears without a transition.
    if (changed && from >= 0 && !pupp_updates_held()) play_transition(f, anim, anim_size, from, info.page);
}

void pupp_draw_animation_frame(VirtualFile *f, const uint8_t *anim, int32_t anim_size, int32_t previous,
                               int32_t frame, bool subtitle) {
    Rect clip = pupp_area();
    // Leaves the strip of 40 rows to the subtitle, which was drawn on the window and would be
    // overwritten by the copy.
    if (subtitle) clip.bottom = static_cast<int16_t>(clip.bottom - PUPP_STRIP);
    Rect area = clip;
    // A negative previous draws the whole area. Otherwise the changes of the frames passed over
    // count as well: from 3 to 6 the rects of 4, 5 and 6 are joined.
    if (previous >= 0) {
        bool any = false;
        Rect changed{0, 0, 0, 0};
        for (int32_t i = previous + 1; i <= frame; i++) {
            PuppFrameInfo fr;
            pupp_parse_frame(anim, anim_size, i, &fr);
            if (prim_empty_rect(&fr.changed)) continue;
            if (any) {
                prim_union_rects(&changed, &fr.changed, &changed);
            } else {
                changed = fr.changed;
                any = true;
            }
        }
        if (!any || !prim_intersect_rects(&changed, &clip, &area)) return;
    }
    PuppFrameInfo fr;
    pupp_parse_frame(anim, anim_size, frame, &fr);
    {
        PuppState &s = pupp_state();
        PuppHeld base(f, s.base, rsrc_check_base);
        // Layer 0 goes first and the others over it; with the grab flag set, the set or stage
        // replaces it.
        for (int32_t k = 0; k < PUPP_LAYERS; k++) {
            if (k == 0 && *pupp_grab_flag())
                draw_grabbed_background(area);
            else
                draw_layer(f, base.p, base.size, k, fr.picture[k], fr.position[k], area);
        }
    }
    copy_to_window(area);
}

void pupp_draw_frame(void) {
    VirtualFile *f = pupp_open_file();
    if (!f) pupp_fatal(ERR_LOGIC, __LINE__);
    const int32_t pose = pupp_base_pose(f);
    PuppPoseInfo info;
    {
        PuppHeld phed(f, PUPP_PHED, rsrc_check_phed);
        pupp_parse_pose(phed.p, phed.size, pose, &info);
    }
    {
        PuppHeld anim(f, info.animation, rsrc_check_frmr);
        // Must run before the draw, as it picks the page whose base the draw reads.
        pupp_prepare_pose(f, anim.p, anim.size, pose);
        pupp_draw_animation_frame(f, anim.p, anim.size, -1, 0, false);
    }
    pupp_draw_bevel(pupp_bevel());
}

void pupp_draw_bevel(const PuppetBevel *bevel) {
    DrawPort *port = offscreen();
    PuppetRecord r;
    VirtualFile *f = nullptr;
    if (!port || !pupp_current(&r, &f)) return;
    const int16_t w = pupp_width(), h = pupp_height();
    const Rect band{static_cast<int16_t>(h - PUPP_BAND), 0, h, w};
    // Drawn before the text, so the answers lie on top. A bevel_id of 0 means no picture.
    if (pupp_band_height() > 0 && r.bevel_id)
        draw_once(f, r.bevel_id, Point{static_cast<int16_t>(h - PUPP_BAND / 2), static_cast<int16_t>(w / 2)}, band);
    use_params(port, r);
    pdra_set_pen_mode(port, PDRA_PEN_MERGE);
    pdra_set_fore_color(port, r.answer_colour & 0xFFFFFF);
    for (int32_t i = 0; i < bevel->count && i < PUPP_BEVEL_ANSWERS; i++) {
        // With h = 480 the band starts at 360 and the answers at 376, 400, 424, 448 and 472.
        pdra_move_to(port, r.margin, static_cast<int16_t>(h - 104 + PUPP_LINE * i));
        pdra_draw_string(port, bevel->answers[i].text);
    }
    pdra_reset_state(port);
    copy_to_window(band);
}

void pupp_draw_subtitle(const PString *text) {
    DrawPort *port = window();
    if (!port || !runt_state_open()) return;
    PuppetRecord r;
    runt_get_puppet(&r);
    use_params(port, r);
    const int16_t w = pupp_width(), bottom = static_cast<int16_t>(pupp_height() - pupp_band_height());
    const Rect strip{static_cast<int16_t>(bottom - PUPP_STRIP), 0, bottom, w};
    pdra_erase_rect(port, &strip);
    // 8 pixels are kept free on each side: a width of 640 leaves 624, and the text must be
    // narrower than that.
    const int32_t room = w - 16;
    if (pdra_string_width(port, text) < room) {
        pdra_move_to(port, 8, static_cast<int16_t>(strip.top + 16));
        pdra_draw_string(port, text);
        pdra_reset_state(port);
        return;
    }
    // Broken at the last blank that leaves a first line short enough.
    for (int32_t at = text[0]; at >= 1; at--) {
        if (text[at] != ' ') continue;
        PStringBuffer first, rest;
        // The blank goes to neither line: of 20 characters with the blank at 12, the first line
        // gets 11 and the second 8.
        first[0] = static_cast<uint8_t>(at - 1);
        std::memcpy(first + 1, text + 1, first[0]);
        if (pdra_string_width(port, first) >= room) continue;
        rest[0] = static_cast<uint8_t>(text[0] - at);
        std::memcpy(rest + 1, text + at + 1, rest[0]);
        pdra_move_to(port, 8, static_cast<int16_t>(strip.top + 16));
        pdra_draw_string(port, first);
        pdra_move_to(port, 8, static_cast<int16_t>(strip.top + 32));
        pdra_draw_string(port, rest);
        break;
    }
    pdra_reset_state(port);
}

void pupp_frame_answer(int32_t index) {
    DrawPort *port = window();
    if (!port || !runt_state_open()) return;
    PuppetRecord r;
    runt_get_puppet(&r);
    pdra_reset_state(port);
    pdra_set_pen_size(port, 3);
    pdra_set_fore_color(port, r.frame_colour & 0xFFFFFF);
    // The rows match the answer lines: with a height of 480, index 2 is framed from 408 to 432,
    // around its text at 424.
    const int16_t top = static_cast<int16_t>(pupp_height() - PUPP_BAND + PUPP_LINE * index);
    const Rect frame{top, 0, static_cast<int16_t>(top + PUPP_LINE), pupp_width()};
    pdra_frame_rect(port, &frame);
    pdra_reset_state(port);
}
