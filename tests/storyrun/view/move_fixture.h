#pragma once
// Slide movies in whole engine runs: the Engine fixture with movies built
// from descriptions by the movie writer, the player's sound calls recorded
// against a small model of the channels, and a trace of what the player
// did {tick from the movie's start, what}.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "host/surface.h"
#include "movie_writer.h"
#include "object_writer.h"
#include "platform/puti.h"
#include "platform/wave.h"
#include "view/move.h"
#include "view/move_internal.h"
#include "view/view_install.h"
#include "panorama/panorama_install.h"

inline std::vector<std::string> g_trace;
inline std::vector<std::pair<Rect, Rect>> g_blits;
inline std::vector<Ticks> g_blit_ticks;
inline std::vector<std::string> g_brackets;
inline Ticks g_movie_start;
inline int16_t g_status;
inline bool g_input_ended;
// The model of the channels: what plays on each and until which tick
// (INT32_MAX: looping), and how long each sound lasts (default 30 ticks).
inline SoundRef *g_channel[4];
inline Ticks g_channel_end[4];
inline std::map<std::string, Ticks> g_length;
inline std::function<void(int32_t frame)> g_on_frame;
inline int16_t g_volume;
// When set, the movie plays into this port and through this node instead
// of the stage window's and the movie light group's.
inline DrawPort *g_window;
inline bool g_node_override;
inline int32_t g_node;

inline std::string name_of(const uint8_t *p) { return std::string(reinterpret_cast<const char *>(p + 1), p[0]); }
inline Ticks movie_ticks() { return puti_get_ticks() - g_movie_start; }
inline void note(const std::string &what) { g_trace.push_back(std::to_string(movie_ticks()) + " " + what); }
inline std::string rect_text(const Rect &r) {
    return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
           std::to_string(r.right);
}

class Movie : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        g_trace.clear();
        g_blits.clear();
        g_blit_ticks.clear();
        g_brackets.clear();
        g_status = -1;
        g_input_ended = false;
        g_length.clear();
        g_on_frame = nullptr;
        g_volume = -1;
        g_window = nullptr;
        g_node_override = false;
        for (int c = 0; c < 4; c++) g_channel[c] = nullptr;
        // Installed once per process by the first engine run, and the tables
        // are reset before each test: the player and the picture decoder go
        // back in, and the player is wrapped so that the trace gets its
        // status.
        main_install_subsystems();
        view_install_services();
        panorama_install();
        sprite_services.play_movie = [](const PString *name, DrawPort *window, const void *hot, const void *std_cursor,
                                        int32_t node) {
            g_movie_start = puti_get_ticks();
            g_status = move_play(name, g_window ? g_window : window, hot, std_cursor, g_node_override ? g_node : node);
            note("status " + std::to_string(g_status));
            return g_status;
        };
        move_probe = MoveProbe{};
        move_probe.frame = [](ResourceId header, int32_t frame, int16_t transition) {
            note("frame " + name_of(move_player.file_name) + " " + std::to_string(header) + ":" +
                 std::to_string(frame) + " type " +
                 std::to_string(transition));
            if (g_on_frame) g_on_frame(frame);
        };
        move_probe.note = [](const PString *text) { note("note " + name_of(text)); };
        move_probe.blit = [](const Rect *s, const Rect *d) {
            g_blits.push_back({*s, *d});
            g_blit_ticks.push_back(movie_ticks());
        };
        move_probe.bracket = [](int16_t open, int16_t keep) {
            g_brackets.push_back(open ? "open " + std::to_string(keep) : "close");
        };
        move_probe.input_ended = [] { g_input_ended = true; };
        move_hooks.move_frame_hook = nullptr;
        move_hooks.move_hotspot_hook = [](int32_t i) { note("hotspot " + std::to_string(i)); };
        move_hooks.move_action_frame_hook = [](int32_t which) {
            runt_state.movie_flags = static_cast<int16_t>(runt_state.movie_flags | which);
            note("action frame " + std::to_string(which));
        };
        record_sounds();
    }
    void TearDown() override {
        move_sound_reset();
        move_probe = MoveProbe{};
        move_hooks = SlideMovieHooks{};
        Engine::TearDown();
    }

    static Ticks now() { return movie_ticks(); }
    static bool playing_on(int c) { return g_channel[c] && (g_channel_end[c] > now()); }
    static void start(int c, SoundRef *s) {
        g_channel[c] = s;
        const auto it = g_length.find(name_of(s->name));
        const Ticks length = it == g_length.end() ? 30 : it->second;
        g_channel_end[c] = s->next == s ? INT32_MAX : now() + length;
    }

    static void record_sounds() {
        MoveSound s{};
        s.stop_channels = [](int16_t a, int16_t b, int16_t c, int16_t d) {
            const int16_t which[4] = {a, b, c, d};
            std::string t = "stop";
            for (int i = 0; i < 4; i++)
                if (which[i]) {
                    g_channel[i] = nullptr;
                    t += " " + std::to_string(i);
                }
            note(t);
        };
        s.load = [](VirtualFile *, ResourceId id, const PString *name, SoundRef *out) {
            *out = SoundRef{};
            out->priority = id;
            out->id = id;
            std::memcpy(out->name, name, 16);
            note("load " + name_of(name));
        };
        s.prepare = [](ResourceId id, const PString *name, SoundRef *out) {
            *out = SoundRef{};
            out->priority = id;
            out->id = id;
            std::memcpy(out->name, name, 16);
        };
        s.release = [](SoundRef *r) {
            for (int c = 0; c < 4; c++)
                if (g_channel[c] == r) g_channel[c] = nullptr;
            note("release " + name_of(r->name));
        };
        s.set_loop = [](SoundRef *r, int16_t loop) { r->next = loop ? r : nullptr; };
        s.set_next = [](SoundRef *r, SoundRef *next) {
            r->next = next;
            note("link " + name_of(r->name) + " -> " + (next ? name_of(next->name) : std::string("none")));
        };
        s.set_pan = [](SoundRef *r, int16_t pan) { r->pan = pan; };
        s.set_priority = [](SoundRef *r, int32_t p) { r->priority = p; };
        s.is_playing = [](SoundRef *r) -> int16_t {
            for (int c = 0; c < 4; c++)
                if (g_channel[c] == r && playing_on(c)) return 1;
            return 0;
        };
        s.play_theme = [](SoundRef *r) {
            start(2, r);
            // The theme and the five the channel follows after it.
            std::string chain = "theme " + name_of(r->name);
            const SoundRef *s = r->next;
            for (int i = 0; i < 5 && s; i++, s = s->next) chain += " " + name_of(s->name);
            note(chain);
        };
        s.play_voice = [](SoundRef *r) {
            start(3, r);
            note("voice " + name_of(r->name));
        };
        s.play_effect = [](SoundRef *r) {
            const int c = !playing_on(0) ? 0 : 1;
            start(c, r);
            note("effect " + std::to_string(c) + " " + name_of(r->name));
        };
        s.voice_done = []() -> int16_t { return playing_on(3) ? 0 : 1; };
        s.effects_done = []() -> int16_t { return playing_on(0) || playing_on(1) ? 0 : 1; };
        s.get_voice_sound = [](PString *name, VirtualFile **, ResourceId *) {
            if (playing_on(3))
                std::memcpy(name, g_channel[3]->name, 16);
            else
                name[0] = 0;
        };
        s.set_master_volume = [](int16_t v) {
            g_volume = v;
            note("volume " + std::to_string(v));
        };
        move_sound = s;
    }

    // Builds name.move beside the boot file from a description.
    void movie(const std::string &name, const std::string &desc) {
        std::vector<std::vector<uint8_t>> res;
        std::string error;
        ASSERT_TRUE(movie_build(name + ".txt", desc, MovieLoaders{}, &res, &error)) << error;
        write_movie(name, res);
    }
    void write_movie(const std::string &name, const std::vector<std::vector<uint8_t>> &res) {
        std::string error;
        const std::string path = dir / (name + ".move");
        ASSERT_TRUE(title_write_star_file(path, fourcc("MOVE"), fourcc("S5RT"), res, &error)) << error;
        // A file of its own modification time: the resource cache keeps the
        // files closed last by identity, size and time, and a movie written
        // over another of the same size within one clock step would
        // otherwise read as the old one.
        static time_t serial = 1000000000;
        const struct timespec times[2] = {{++serial, 0}, {serial, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    // Plays the movie named from the boot script, with an input script
    // (answers to boxes, keys), and notes what actionframe() saw.
    void play(const std::string &name, const std::string &input = "wait 100\n") {
        post_open(boot_file("m.boot", "code boot()\nplaymovie(\"" + name +
                                          "\")\nif actionframe(1)\nmessage(\"action frame 1 seen\")\nendif\n"
                                          "if actionframe(2)\nmessage(\"action frame 2 seen\")\nendif\n"
                                          "message(\"played\")\nendcode\n"));
        run(input);
    }
    // The trace without the lines that start with one of the prefixes.
    static std::vector<std::string> trace_without(std::initializer_list<const char *> skip) {
        std::vector<std::string> out;
        for (const std::string &t : g_trace) {
            const std::string what = t.substr(t.find(' ') + 1);
            bool drop = false;
            for (const char *p : skip) drop = drop || what.rfind(p, 0) == 0;
            if (!drop) out.push_back(t);
        }
        return out;
    }
    // Posts an event to the stage window as the event thread would.
    static void post(int32_t kind, Point where = {0, 0}, const char *key = nullptr, int32_t mods = 0) {
        EventRecord e;
        pevt_init_event(&e, runt_stage_port);
        e.kind = kind;
        e.where = where;
        if (key) {
            static uint8_t names[16][16];
            static int next;
            uint8_t *n = names[next++ & 15];
            n[0] = static_cast<uint8_t>(std::strlen(key));
            std::memcpy(n + 1, key, n[0]);
            e.data[0] = reinterpret_cast<intptr_t>(n);
            e.data[1] = mods;
        }
        pevt_post_event(&e);
    }
    // A click at a point of the frame's window area (the port's origin is
    // taken off: the queue keeps client coordinates).
    static void click(int16_t v, int16_t h) {
        post(EVT_MOUSE_DOWN, Point{static_cast<int16_t>(v - runt_stage_port->origin.v),
                                    static_cast<int16_t>(h - runt_stage_port->origin.h)});
    }
};
