#pragma once
// The Engine fixture: the whole engine main on a headless host with the
// virtual clock, for any test that runs titles. It starts the host and the
// platform once per suite, runs the event thread around each test, records
// the engine's steps and every `message(...)` text, writes boot files from
// script texts and reads the host's log of boxes and dialogs. Each test
// starts and ends with the default stage-view tables and no object steps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../support/temp_dir.h"
#include "exec.h"
#include "funx_builtins.h"
#include "host/clock.h"
#include "host/host.h"
#include "host/input.h"
#include "host/log.h"
#include "host/window.h"
#include "main_engine.h"
#include "boat_args.h"
#include "platform/filedialog.h"
#include "platform/puti_prefs.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/pdra.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "platform/services.h"
#include "platform/volume.h"
#include "platform/wins.h"
#include "runt.h"
#include "boat_windpos.h"
#include "runt_stage.h"
#include "runt_boot.h"
#include "title_writer.h"

// The steps the engine announced and the texts of `message(...)`, in order.
inline std::vector<std::string> g_steps;
inline std::vector<std::string> g_messages;

class Engine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mem_get_stack_left();
        host_init_options o{"storyrun_engine_test", WINS_PRODUCT_CAPTION, HOST_CHARSET_MAC_ROMAN};
        host_init(&o);
        wins_register_texts();
        mem_init_zones();
        puti_init_utilities();
        wins_install_seams();
    }

    void SetUp() override {
        pevt_reset_queue();
        host_input_reset();
        host_log_clear();
        puti_file_dialog_script_clear();
        g_steps.clear();
        g_messages.clear();
        main_hooks = MainHooks{};
        services_reset();
        main_trace = [](const char *step) { g_steps.push_back(step); };
        coma_message_hook = [](const uint8_t *text) {
            g_messages.emplace_back(reinterpret_cast<const char *>(text + 1), text[0]);
        };
        heap_enter_lock(pevt_engine_lock());
        pevt_start_event_thread();
    }

    void TearDown() override {
        pevt_stop_event_thread();
        heap_leave_lock(pevt_engine_lock());
        main_trace = nullptr;
        coma_message_hook = nullptr;
        main_hooks = MainHooks{};
        services_reset();
        for (int k = 0; k < RUNT_OBJECT_KINDS; k++) {
            if (k != RUNT_ACTORS && k != RUNT_PROPS && k != RUNT_TRACKS) runt_set_close_step(k, nullptr);
            runt_set_dispose_step(k, nullptr);
        }
        pevt_reset_queue();
        host_input_reset();
    }

    // Script text written with '\n' for readability, with the engine's CR
    // line ends.
    static std::string cr_lines(std::string s) {
        for (char &c : s)
            if (c == '\n') c = '\r';
        return s;
    }

    // A boot file with the given boot and post scripts (written with '\n').
    std::string boot_file(const std::string &name, const std::string &boot, const std::string &post = "",
                          std::vector<uint8_t> header = title_boot_header(16, 640, 480)) {
        BootFileSpec spec;
        spec.header = std::move(header);
        std::string error;
        EXPECT_TRUE(title_compile(cr_lines(boot), &spec.scripts[1], &error)) << error;
        EXPECT_TRUE(title_compile(cr_lines(post), &spec.scripts[2], &error)) << error;
        const std::string path = dir / name;
        EXPECT_TRUE(title_write_boot_file(path, spec, &error)) << error;
        return path;
    }

    static void post_text(const std::string &text) {
        PStringBuffer p;
        p[0] = static_cast<uint8_t>(text.size());
        std::memcpy(p + 1, text.data(), text.size());
        pevt_post_message(nullptr, p);
    }
    static void post_open(const std::string &path) { post_text("open \"" + path + "\""); }

    // Runs the engine with an input script (its times count from the
    // frame's creation); headless, the run ends when the script is used up.
    void run(const std::string &input = "") {
        if (!input.empty()) { ASSERT_EQ(host_input_load_script_text(input.c_str()), 0); }
        main_run_engine();
    }

    static std::vector<std::string> log_lines() {
        std::vector<std::string> out;
        char line[2048];
        for (size_t i = 0; i < host_log_count(); i++)
            if (host_log_entry(i, line, sizeof line)) out.push_back(line);
        return out;
    }
    static bool logged(const std::string &text) {
        for (const std::string &l : log_lines()) {
            std::string flat = l;
            std::replace(flat.begin(), flat.end(), '\n', ' ');
            size_t at;
            while ((at = flat.find("\\n")) != std::string::npos) flat.replace(at, 2, 1, ' ');
            if (flat.find(text) != std::string::npos) return true;
        }
        return false;
    }
    static long count(const std::string &message) {
        return std::count(g_messages.begin(), g_messages.end(), message);
    }
    static long steps(const std::string &step) { return std::count(g_steps.begin(), g_steps.end(), step); }

    TempDir dir;
};
