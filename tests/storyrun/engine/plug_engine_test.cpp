// The plug-in host in whole engine runs: plug-ins live from a boot file's
// opening to its closing, and the services that reach the stage window,
// the event thread and saved games.
#include <dlfcn.h>

#include <filesystem>
#include <functional>

#include "engine_fixture.h"
#include "host/window.h"
#include "plug.h"
#include "platform/pdra_display.h"
#include "runt.h"
#include "save.h"

namespace {

// The folder comes from STORY_BINARY_DIR, or is the current one when that is unset: variant "echo"
// then gives ./lib/testplug_echo.so.
std::string plugin_library(const std::string &variant) {
    const char *bin = std::getenv("STORY_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/lib/testplug_" + variant + ".so";
}

// What the test does when the title says message("check").
std::function<void()> g_check;

// The title and the test body meet through g_check: the title's script stops at message("check"),
// the hook calls the test's lambda on the spot, and the script goes on when it returns. The checks
// thus see the engine in the middle of a run.
class PlugEngine : public Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        // A check left from an earlier test would hold references to that test's locals, which are
        // gone.
        g_check = nullptr;
        coma_message_hook = [](const uint8_t *text) {
            // The text is a length byte followed by that many characters, so the length is passed
            // explicitly instead of looking for a terminator.
            std::string t(reinterpret_cast<const char *>(text + 1), text[0]);
            if (t == "check" && g_check) g_check();
            g_messages.push_back(t);
        };
    }
    // Call this before run(), as the plug-ins are loaded when the boot file opens.
    void install(const std::string &variant, const std::string &file) {
        dir.mkdir("plugins");
        std::filesystem::copy_file(plugin_library(variant), dir / ("plugins/" + file),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    bool loaded(const std::string &file) const {
        // RTLD_NOLOAD yields a handle if the library is already in the process and does not load
        // it. A successful call still takes a reference, which must be given back or the probe
        // itself would keep the plug-in loaded after the engine lets go of it.
        void *h = dlopen((dir / ("plugins/" + file)).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h) dlclose(h);
        return h != nullptr;
    }
};

// A fresh block for each call keeps old slots from passing as a new answer. Arguments go in from
// slot 0 and the answer is read from slot 4.
PlugParamBlock block_of(int16_t selector) {
    PlugParamBlock b;
    plug_clear_block(&b, selector);
    return b;
}

TEST_F(PlugEngine, PlugInsLiveFromTheBootFilesOpeningToItsClosing) {
    install("echo", "echo.so");
    // The permanent survives reboot(), so the first pass shows "run 1" and reboots, and the second
    // shows "run 2" and ends.
    post_open(boot_file("t.boot",
                        "code boot()\n"
                        "permanent runs\n"
                        "runs = runs + 1\n"
                        "message(pluginfx(\"echo\", \"text\", \"run \" @ numtostring(runs)))\n"
                        "message(\"check\")\n"
                        "if runs < 2\n"
                        "reboot()\n"
                        "endif\n"
                        "endcode\n"));
    int loaded_at_check = 0;
    // Adds 1 when both conditions hold, so two passes with the plug-in live give 2.
    g_check = [&] { loaded_at_check += loaded("echo.so") && plug_count() == 1; };
    run();
    EXPECT_EQ(count("run 1"), 1);
    EXPECT_EQ(count("run 2"), 1);
    EXPECT_EQ(loaded_at_check, 2);
    EXPECT_EQ(steps("plug-ins load"), 2);
    EXPECT_EQ(steps("plug-ins unload"), 2);
    EXPECT_FALSE(loaded("echo.so"));
    EXPECT_EQ(plug_count(), 0);
}

TEST_F(PlugEngine, TheMainWindowIdLeadsBackToTheStageWindow) {
    post_open(boot_file("t.boot", "code boot()\nmessage(\"check\")\nendcode\n"));
    bool checked = false;
    g_check = [&] {
        PlugParamBlock b = block_of(PLUG_SVC_MAIN_WINDOW);
        ASSERT_EQ(plug_host_callback(&b), 0);
        ASSERT_EQ(b.slots[4].type, PLUG_TYPE_INTEGER);
        const uint32_t id = static_cast<uint32_t>(plug_slot_int(b.slots[4]));
        EXPECT_NE(id, 0u);
        EXPECT_EQ(host_window_of_id(id), runt_stage_port->window);
        // The window port is the stage window's.
        b = block_of(PLUG_SVC_WINDOW_PORT);
        plug_host_callback(&b);
        EXPECT_EQ(plug_slot_pointer<DrawPort>(b.slots[4]), runt_stage_port);
        // Windowed, there are no full-screen pages.
        for (int16_t s : {PLUG_SVC_PRIMARY_SURFACE, PLUG_SVC_BACK_SURFACE}) {
            b = block_of(s);
            plug_host_callback(&b);
            EXPECT_EQ(plug_slot_int(b.slots[4]), 0) << s;
        }
        // A failed ASSERT leaves just the lambda, and a script that stops early does not call it;
        // either way this flag stays false and the test fails.
        checked = true;
    };
    run();
    EXPECT_TRUE(checked);
}

struct EventThreadProbe {
    bool on_event_thread = false;
    int32_t seen = 0;
};

TEST_F(PlugEngine, ARoutineRunsOnTheEventThreadWithItsPointerWhole) {
    post_open(boot_file("t.boot", "code boot()\nmessage(\"check\")\nendcode\n"));
    EventThreadProbe probe;
    int32_t answer = 0;
    g_check = [&] {
        // Without captures the lambda converts to a plain function pointer, so the probe has to
        // reach it through the data argument.
        PlugEventThreadRoutine routine = [](intptr_t data) -> int32_t {
            auto *p = reinterpret_cast<EventThreadProbe *>(data);
            p->on_event_thread = pevt_on_event_thread();
            p->seen = 4711;
            return -77;
        };
        PlugParamBlock b = block_of(PLUG_SVC_RUN_ON_EVENT_THREAD);
        plug_set_pointer(b.slots[0], PLUG_TYPE_STRING, reinterpret_cast<void *>(routine));
        // The address of a local travels in an integer slot and must arrive at full width: cut to
        // 32 bits, it would send the routine's writes elsewhere and probe.seen would stay 0.
        plug_set_slot(b.slots[1], PLUG_TYPE_INTEGER, reinterpret_cast<intptr_t>(&probe));
        ASSERT_EQ(plug_host_callback(&b), 0);
        answer = plug_slot_int(b.slots[4]);
    };
    run();
    EXPECT_TRUE(probe.on_event_thread);
    EXPECT_EQ(probe.seen, 4711);
    EXPECT_EQ(answer, -77);
}

int g_surfaces_made;

TEST_F(PlugEngine, DoubleBufferWithWidthZeroWhileWindowedAnswers0AndRemakesTheSurfaces) {
    post_open(boot_file("t.boot", "code boot()\nmessage(\"check\")\nendcode\n"));
    int32_t answer = -1;
    int made = -1;
    g_check = [&] {
        g_surfaces_made = 0;
        rave_services.create_surfaces = [] { g_surfaces_made++; };
        PlugParamBlock b = block_of(PLUG_SVC_SET_DOUBLE_BUFFER);
        plug_set_int(b.slots[0], 0);
        plug_set_int(b.slots[1], 480);
        plug_set_int(b.slots[2], 16);
        ASSERT_EQ(plug_host_callback(&b), 0);
        answer = plug_slot_int(b.slots[4]);
        // Copied here so that calls made later in the run do not count.
        made = g_surfaces_made;
        EXPECT_EQ(pwin_double_buffer_state(), 0);
    };
    run();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(made, 1);
}

TEST_F(PlugEngine, SaveGameAsTheStatementDoes) {
    post_open(boot_file("t.boot", "code boot()\nglobal g\ng = 5\nmessage(\"check\")\nmessage(numtostring(g))\nendcode\n"));
    // Turns the native folder into a volume path: /tmp/x becomes "Root:tmp/x:", and the loop below
    // makes that "Root:tmp:x:".
    const std::string save_path = "Root:" + dir.path().substr(1) + ":";
    std::string path_text;
    for (char c : save_path) path_text += c == '/' ? ':' : c;
    int16_t refused = -1, wrote = -1, read = -1;
    bool refused_file = true;
    g_check = [&] {
        uint8_t name[256], path[256];
        name[0] = 4;
        std::memcpy(name + 1, "demo", 4);
        const std::string p = path_text + "one.save";
        // The length is one byte, so the whole path must fit in 255 characters.
        path[0] = static_cast<uint8_t>(p.size());
        std::memcpy(path + 1, p.data(), p.size());
        // With a puppet open the game is not saved, as `savegame` refuses.
        le_store_i16(runt_state.puppet, 1);
        PlugParamBlock b = block_of(PLUG_SVC_SAVE_GAME);
        plug_set_pointer(b.slots[0], PLUG_TYPE_STRING, name);
        plug_set_pointer(b.slots[1], PLUG_TYPE_STRING, path);
        // A refusal also answers 0, so the missing file and the logged text are what tell it from
        // a save.
        refused = plug_host_callback(&b);
        // Looked up before the second call, which writes to the same path.
        refused_file = std::filesystem::exists(dir / "one.save");
        le_store_i16(runt_state.puppet, 0);
        b = block_of(PLUG_SVC_SAVE_GAME);
        plug_set_pointer(b.slots[0], PLUG_TYPE_STRING, name);
        plug_set_pointer(b.slots[1], PLUG_TYPE_STRING, path);
        wrote = plug_host_callback(&b);
        b = block_of(PLUG_SVC_LOAD_GAME);
        plug_set_pointer(b.slots[0], PLUG_TYPE_STRING, name);
        plug_set_pointer(b.slots[1], PLUG_TYPE_STRING, path);
        read = plug_host_callback(&b);
    };
    run("box ok\n");
    EXPECT_EQ(refused, 0);
    EXPECT_FALSE(refused_file);
    EXPECT_TRUE(logged("Can't save game with puppet open."));
    EXPECT_EQ(wrote, 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "one.save"));
    EXPECT_EQ(read, 0);
}

}  // namespace
