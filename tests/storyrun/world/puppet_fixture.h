#pragma once
// The Puppet fixture: the World fixture with puppet files written by the
// puppet writer, the stage view's two ports as real offscreen ports (so
// that text and fills leave pixels), input posted straight into the event
// queue, and a log of the resources the puppet file was asked for.
#include "world_fixture.h"

#include <deque>

#include "../platform/pdra_ports.h"
#include "platform/pevt.h"
#include "puppet_writer.h"
#include "sound_encode.h"
#include "world/pupp.h"

inline std::vector<ResourceId> g_puppet_gets;
inline std::vector<EventRecord> g_input;  // given to the answer wait's first pass  // sprite and record gets of the puppet file

// A voice of `segments` segments of 2048 samples at 44100 Hz.
inline std::vector<uint8_t> puppet_sound(int segments = 1) {
    std::vector<int16_t> samples(size_t(segments) * 2048, 1000);
    return sound_encode(samples.data(), samples.size(), 44100, WAVE_CODING_DELTA);
}

// A frame whose layer k picture sits at (v, h) = (10 k + 1, 100 + tag), so
// that the sprite log tells layer and frame apart.
inline PuppetFrameSpec puppet_frame(int tag, std::initializer_list<std::pair<int, int>> pictures,
                                    Rect changed = Rect{0, 0, 0, 0}) {
    PuppetFrameSpec f;
    f.top = changed.top, f.left = changed.left, f.bottom = changed.bottom, f.right = changed.right;
    for (auto [layer, index] : pictures) {
        f.picture[size_t(layer)] = static_cast<int16_t>(index);
        f.v[size_t(layer)] = static_cast<int16_t>(10 * layer + 1);
        f.h[size_t(layer)] = static_cast<int16_t>(100 + tag);
    }
    return f;
}

inline PuppetPoseSpec puppet_pose(const std::string &name, const std::string &subtitle, int16_t page,
                                  std::vector<PuppetFrameSpec> frames, int segments = 1) {
    PuppetPoseSpec p;
    p.name = name;
    p.subtitle = subtitle;
    p.page = page;
    p.frames = std::move(frames);
    p.sound = puppet_sound(segments);
    return p;
}

const char k_talk_script[] =
    "code openpuppet()\nmessage(\"openpuppet \" @ me)\nendcode\n"
    "code closepuppet()\nmessage(\"closepuppet \" @ me)\nendcode\n"
    "code who()\nmessage(me)\nmessage(target)\nendcode\n"
    "code value()\nreturn 7\nendcode\n";

class Puppet : public World {
protected:
    void SetUp() override {
        World::SetUp();
        g_puppet_gets.clear();
        offscreen = std::make_unique<TestPort>(HOST_PIXEL_XRGB8888, 480, 640);
        window = std::make_unique<TestPort>(HOST_PIXEL_XRGB8888, 480, 640);
        rec.offscreen = *offscreen;
        rec.window = *window;
        virt_set_get_hook([](VirtualFile *f, ResourceId id, int16_t) {
            VirtualFile *open = pupp_open_file();
            if (open && f == open) g_puppet_gets.push_back(id);
        });
        pevt_reset_queue();
        g_input.clear();
        pupp_probe.waiting = [](int32_t pass) {
            if (pass == 0) {
                for (const EventRecord &e : g_input) pevt_post_event(&e);
                g_input.clear();
            }
        };
    }
    void TearDown() override {
        pupp_probe.waiting = nullptr;
        virt_set_get_hook(nullptr);
        World::TearDown();
        pevt_reset_queue();
        offscreen.reset();
        window.reset();
    }

    // Kim: a 640 x 360 puppet (a 120-pixel band below it) with scripts
    // "talk" and "other", page 0 of two layers (2 and 1 pictures), and the
    // poses "rest" (2 frames), "wave" (4 frames with changed rectangles).
    static PuppetFileSpec kim(int16_t height = 360) {
        PuppetFileSpec s;
        s.name = "Kim";
        s.width = 640;
        s.height = height;
        s.bevel = title_placeholder_sprite();
        s.scripts = {{"talk", world_compile(k_talk_script)},
                     {"other", world_compile("code hi()\nmessage(\"hi \" @ me)\nendcode\n")}};
        s.pages[0].layers[0] = {title_placeholder_sprite(), title_placeholder_sprite()};
        s.pages[0].layers[1] = {title_placeholder_sprite()};
        s.poses = {
            puppet_pose("rest", "At rest", 0, {puppet_frame(0, {{0, 0}, {1, 0}}), puppet_frame(1, {{0, 1}})}),
            puppet_pose("wave", "Hello there", 0,
                        {puppet_frame(0, {{0, 0}, {1, 0}}), puppet_frame(1, {{0, 1}, {1, 0}}, Rect{0, 0, 50, 50}),
                         puppet_frame(2, {{0, 0}, {1, 0}}, Rect{10, 10, 60, 60}),
                         puppet_frame(3, {{0, 1}, {1, 0}}, Rect{20, 20, 70, 70})}),
        };
        return s;
    }

    void puppet_file(const std::string &file, const PuppetFileSpec &spec,
                     const std::vector<std::string> &patches = {}) {
        std::vector<std::vector<uint8_t>> resources;
        std::string error;
        ASSERT_TRUE(title_build_puppet_file(spec, &resources, &error)) << error;
        for (const std::string &p : patches) ASSERT_TRUE(title_apply_patch(p, &resources, &error)) << error;
        ASSERT_TRUE(title_write_star_file(dir / file, fourcc("PUPP"), fourcc("S5RT"), resources, &error)) << error;
    }

    // The sprite draws the recorder saw, as "v,h" (layer 10 v + 1, frame
    // h - 100).
    std::vector<std::string> draws() const {
        std::vector<std::string> out;
        for (const std::string &c : rec.calls) {
            int v = 0, h = 0, fh = 0, fv = 0, node = 0;
            if (std::sscanf(c.c_str(), "high_draw_sprite(%d,%d,%d,%d,%d)", &v, &h, &fh, &fv, &node) == 5)
                out.push_back(std::to_string(v) + "," + std::to_string(h));
        }
        return out;
    }

    // Input as the event thread would queue it (stage port coordinates),
    // given to the next answer wait once it has emptied the queue.
    static void post_click(int16_t v, int16_t h) {
        EventRecord e;
        pevt_init_event(&e, nullptr);
        e.kind = EVT_MOUSE_DOWN;
        e.where = Point{v, h};
        g_input.push_back(e);
    }
    void post_key(const char *name, int32_t mods = 0) {
        keys.emplace_back();
        uint8_t *k = keys.back().data();
        k[0] = static_cast<uint8_t>(std::strlen(name));
        std::memcpy(k + 1, name, k[0]);
        EventRecord e;
        pevt_init_event(&e, nullptr);
        e.kind = EVT_KEY_DOWN;
        e.data[0] = reinterpret_cast<intptr_t>(k);
        e.data[1] = mods;
        g_input.push_back(e);
    }

    std::unique_ptr<TestPort> offscreen, window;
    std::deque<std::array<uint8_t, 256>> keys;  // key names the queued events point at
};
