#pragma once
// The World fixture: a title's boot file opened in place (no engine loop),
// the 'RUNT' record made, the world installed and the stage view's table
// replaced by a recorder whose frame entry runs the actors' and props'
// frame steps. Tests write cast and shop files with the title writers, run
// handlers of the boot script with send() and read what `message(...)`
// showed and what the recorder received.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../support/temp_dir.h"
#include "../platform/fatal_expect.h"
#include "../platform/services_recorder.h"
#include "coma_hooks.h"
#include "exec.h"
#include "funx_builtins.h"
#include "host/clock.h"
#include "host/host.h"
#include "main_engine.h"
#include "object_writer.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "platform/volume.h"
#include "platform/wave.h"
#include "platform/wins.h"
#include "runt_areas.h"
#include "runt.h"
#include "script_runtime.h"
#include "title_writer.h"
#include "vars.h"
#include "world/acto.h"
#include "world/prop.h"
#include "world/world_hooks.h"
#include "world/world_install.h"

inline std::vector<std::string> g_world_messages;

inline std::string world_cr(std::string s) {
    for (char &c : s)
        if (c == '\n') c = '\r';
    return s;
}

inline std::vector<uint8_t> world_compile(const std::string &text) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(title_compile(world_cr(text), &out, &error)) << error << "\n" << text;
    return out;
}

// A name as the world's finders take it: a Pascal string in one of four
// rotating buffers, so a call can pass a few at once.
inline const uint8_t *world_name(const char *s) {
    static PStringBuffer buf[4];
    static int next;
    uint8_t *b = buf[next++ % 4];
    b[0] = static_cast<uint8_t>(std::strlen(s));
    std::memcpy(b + 1, s, b[0]);
    return b;
}

// One row of a table of script expressions: the error and the messages
// that running it gives.
struct WorldRow {
    std::string expr;
    ScriptError error;
    std::string shown;
};

// A view of cel index `cel` at a heading, of a sprite h x w with its hot
// spot at (v, h).
inline ObjectViewSpec world_view(int16_t cel, int32_t heading, int16_t height, int16_t width, int16_t hot_v = 0,
                                 int16_t hot_h = 0) {
    ObjectViewSpec v;
    v.cel = cel;
    v.heading = heading;
    v.bottom = height;
    v.right = width;
    v.hot_v = hot_v;
    v.hot_h = hot_h;
    return v;
}

// An animation of `frames` frames showing cels 1..frames, one 10 x 20 view
// per cel.
inline ObjectAnimSpec world_anim(const std::string &name, int frames, int16_t frame_time = 0, bool once = false) {
    ObjectAnimSpec a;
    a.name = name;
    a.frame_time = frame_time;
    a.play_once = once;
    for (int f = 0; f < frames; f++) {
        a.cels.push_back(static_cast<int16_t>(f + 1));
        a.views.push_back(world_view(static_cast<int16_t>(f), 0, 10, 20));
    }
    return a;
}

inline ObjectMemberSpec world_member(const std::string &name, const std::string &script = "",
                                     std::vector<ObjectAnimSpec> anims = {world_anim("stand", 1)}) {
    ObjectMemberSpec m;
    m.name = name;
    m.world_size = 100;
    m.script = world_compile(script);
    m.anims = std::move(anims);
    return m;
}

class World : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool started;  // once per process, whatever the suite
        if (started) return;
        started = true;
        mem_get_stack_left();
        host_init_options o{"storyrun_world_test", WINS_PRODUCT_CAPTION, HOST_CHARSET_MAC_ROMAN};
        host_init(&o);
        wins_register_texts();
        mem_init_zones();
        puti_init_utilities();
        glut_init();
        wave_init_sound();
        script_init_core();
        main_install_subsystems();
        runt_init_cache();
    }

    void SetUp() override {
        g_world_messages.clear();
        coma_message_hook = [](const uint8_t *text) {
            g_world_messages.emplace_back(reinterpret_cast<const char *>(text + 1), text[0]);
        };
        script_idle_reset();
        runt_clear_pending_error();
        vars_new_table(&vars_globals);
        vars_new_table(&vars_permanents);
        services_record(&rec);
        rec.frame_entry = true;
        rec.puppet_shown = [] {
            PuppetRecord p;
            runt_get_puppet(&p);
            return runt_state_open() && p.open && p.visible;
        };
        rec.stage_rect = Rect{0, 0, 480, 640};
        rec.camera.far_distance = RAVE_FAR_DISTANCE;
        world_install_services();
        world_scene_reset();
        nodes_before = glut_free_count();
    }

    void TearDown() override {
        close_title();
        vars_free_table(vars_globals);
        vars_free_table(vars_permanents);
        vars_globals = vars_permanents = nullptr;
        coma_message_hook = nullptr;
        services_reset();
        world_scene_reset();
        script_idle_reset();
        runt_clear_pending_error();
        runt_cache_upkeep();
        EXPECT_EQ(glut_free_count(), nodes_before) << "a colour node was not given back";
    }

    // Writes the boot file with this boot script (the post script too) and
    // opens it as the title.
    void title(const std::string &boot, const std::string &post = "") {
        BootFileSpec spec;
        spec.header = title_boot_header(16, 640, 480);
        spec.scripts[1] = world_compile(boot);
        spec.scripts[2] = world_compile(post);
        const std::string path = dir / "t.boot";
        std::string error;
        ASSERT_TRUE(title_write_boot_file(path, spec, &error)) << error;
        PStringBuffer volume_path;
        wins_native_to_volume(path.c_str(), volume_path);
        ASSERT_EQ(virt_open_file(volume_path, &runt_boot_file), 0);
        runt_fill_volume_slots(volume_path);
        runt_init_state();
        runt_state.width = 640;
        runt_state.height = 480;
        runt_state.bounds = Rect{0, 0, 480, 640};
    }

    void close_title() {
        if (!runt_boot_file) return;
        runt_run_close_steps();
        runt_run_dispose_steps();
        runt_free_state();
        runt_drop_file_scripts(runt_boot_file);
        virt_close_file(runt_boot_file);
        runt_boot_file = nullptr;
    }

    // Writes a cast (or shop) file of that name in the title's folder;
    // `patches` change the built resources first (RES:OFFSET:TYPE=VALUE).
    void object_file(const std::string &file, ObjectFileSpec spec, const std::vector<std::string> &patches = {}) {
        std::vector<std::vector<uint8_t>> resources;
        std::string error;
        ASSERT_TRUE(title_build_object_file(spec, &resources, &error)) << error;
        for (const std::string &p : patches) ASSERT_TRUE(title_apply_patch(p, &resources, &error)) << error;
        ASSERT_TRUE(title_write_star_file(dir / file, fourcc(spec.shop ? "SHOP" : "CAST"), fourcc("S5RT"),
                                          resources, &error))
            << error;
    }

    ObjectFileSpec cast(const std::string &name, const std::string &script, std::vector<ObjectMemberSpec> members,
                        bool shop = false) {
        ObjectFileSpec s;
        s.shop = shop;
        s.name = name;
        s.script = world_compile(script);
        s.members = std::move(members);
        return s;
    }

    // Sends `message` to the boot chain; its error.
    ScriptError send(const std::string &message) {
        PStringBuffer text;
        text[0] = static_cast<uint8_t>(message.size());
        std::memcpy(text + 1, message.data(), message.size());
        ScriptError err = runt_send_text_to_boot(text);
        script_idle_reset();
        return err;
    }

    // Runs the body as the handler t() of a fresh title.
    ScriptError run(const std::string &body, const std::string &more_handlers = "") {
        title("code t()\n" + body + "\nendcode\n" + more_handlers);
        return send("t()");
    }

    // Sends the handler that runs the row's expression; checks its error
    // and what it showed.
    void expect_row(const std::string &handler, const WorldRow &r) {
        g_world_messages.clear();
        EXPECT_EQ(send(handler), r.error) << r.expr;
        EXPECT_EQ(messages(), r.shown) << r.expr;
    }

    static std::string joined(const std::vector<std::string> &v) {
        std::string all;
        for (const std::string &s : v) all += (all.empty() ? "" : "|") + s;
        return all;
    }
    std::string messages() const { return joined(g_world_messages); }

    // What the stage view does when it draws the frame's items: it applies
    // their colour nodes, which makes them up to date.
    void draw_items() {
        static const uint32_t palette[256] = {};
        uint32_t table[256];
        for (const DrawItem &i : rec.items) glut_apply(palette, i.color_node, GLUT_FORMAT_32, table);
    }

    // Advances the virtual clock by that many ticks.
    static void wait_ticks(int ticks) {
        const Ticks target = puti_get_ticks() + ticks;
        while (puti_get_ticks() < target) host_clock_advance(1);
    }

    TempDir dir;
    ServicesRecorder rec;
    int32_t nodes_before = 0;
};
