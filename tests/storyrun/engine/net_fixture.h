/*
 * Runs the network scripts of several simulated machines inside one process, all from one compiled
 * title. SetUp() installs the message hook, variable tables, fake transport and fake clock, then
 * opens the title. A test adds machines, picks the current one and sends boot messages; whatever
 * the scripts show lands in one shared list, prefixed with the name of the machine that was
 * current. Because sessions are reached through the current machine, a test must switch before it
 * sends, and TearDown() visits each machine to close its session.
 */
#pragma once
// The Net fixture: a title opened in place (no engine loop) with a boot
// script of network handlers and a Server Script that shows what it hears,
// the world and the network words installed, and the fake network of
// fake_net.h in place of the TCP transport. Tests add machines, switch
// between them with as(), send boot messages and read what each machine's
// scripts showed ("A: openhost()").
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../support/temp_dir.h"
#include "coma_hooks.h"
#include "exec.h"
#include "fake_net.h"
#include "funx_builtins.h"
#include "host/clock.h"
#include "host/host.h"
#include "main_engine.h"
#include "net.h"
#include "platform/glut.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "platform/services.h"
#include "platform/virt.h"
#include "platform/volume.h"
#include "platform/wave.h"
#include "platform/wins.h"
#include "runt.h"
#include "script_runtime.h"
#include "title_writer.h"
#include "vars.h"

// Cleared in SetUp(), so each test sees just its own messages.
inline std::vector<std::string> g_net_messages;

// Boot handlers that tests call through send(). host() connects to the machine's own id and so
// hosts, while join(h) connects to another's. secret() leaves a visible message if it runs, and
// mailevent() mails a call that bears the name of a session event.
inline const char k_net_boot[] =
    "code host()\nnetconnect(\"game\", 600, 0, netclientid())\nendcode\n"
    "code join(h)\nnetconnect(\"game\", 600, 0, h)\nendcode\n"
    "code leave()\nnetdisconnect()\nendcode\n"
    "code sync()\nnetsync()\nendcode\n"
    "code catchup()\nnetcatchup(0)\nmessage(\"caught up\")\nendcode\n"
    "code mailall(n)\nnetmailallclients(hello(n, \"all\"))\nendcode\n"
    "code mailhost(n)\nnetmailhost(hello(n, \"host\"))\nendcode\n"
    "code mailwho(n)\nnetmailhost(who(n))\nendcode\n"
    "code mailsync()\nnetmailhost(syncme())\nendcode\n"
    "code mailclient(id, n)\nnetmailclient(id, hello(n, \"you\"))\nendcode\n"
    "code show(n)\nmessage(\"value \" @ numtostring(n))\nendcode\n"
    "code secret()\nmessage(\"secret ran\")\nreturn 1\nendcode\n"
    "code mailevent()\nnetmailhost(delplayer(1))\nendcode\n"
    "code randoms()\nmessage(\"random \" @ numtostring(netrandom(1000)) @ \" \" @ numtostring(netrandom(1000)) @ "
    "\" \" @ numtostring(netrandom(1000)) @ \" \" @ numtostring(netrandom(7)))\nendcode\n";

// Handlers for session events and mail, each leaving a message that a test can compare. who() also
// shows the sender's id. flags(a, b) shows both of its lines only when a is true and b is false.
// syncme() syncs from within a handler, and its message shows that the handler got past the sync.
inline const char k_net_server[] =
    "code openhost()\nmessage(\"openhost()\")\nendcode\n"
    "code openclient()\nmessage(\"openclient()\")\nendcode\n"
    "code closehost()\nmessage(\"closehost()\")\nendcode\n"
    "code closeclient()\nmessage(\"closeclient()\")\nendcode\n"
    "code addplayer(id)\nmessage(\"addplayer(\" @ numtostring(id) @ \")\")\nendcode\n"
    "code delplayer(id)\nmessage(\"delplayer(\" @ numtostring(id) @ \")\")\nendcode\n"
    "code hello(n, t)\nmessage(\"hello \" @ numtostring(n) @ \" \" @ t)\nendcode\n"
    "code who(n)\nmessage(\"who \" @ numtostring(n) @ \" \" @ numtostring(netmessagesender()))\nendcode\n"
    "code flags(a, b)\nif a\nmessage(\"flags true\")\nendif\nif not b\nmessage(\"and false\")\nendif\nendcode\n"
    "code syncme()\nnetsync()\nforceupdate()\nmessage(\"synced in a handler\")\nendcode\n";

// The script literals use \n for readability, but are handed to the compiler with \r as the line
// end. The length does not change.
inline std::string net_cr(std::string s) {
    for (char &c : s)
        if (c == '\n') c = '\r';
    return s;
}

// Packs the first octet lowest: ip(10, 0, 0, 1) is 0x0100000A. The shifts are done unsigned, so a
// last octet of 128 or more gives a negative id instead of overflowing. Each octet must be 0 to
// 255, or it spills into the next.
constexpr int32_t ip(int a, int b, int c, int d) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) |
                                (static_cast<uint32_t>(c) << 16) | (static_cast<uint32_t>(d) << 24));
}

class Net : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The setup is for the whole process, so the flag keeps a second suite built on this
        // fixture from repeating it.
        static bool started;
        if (started) return;
        started = true;
        mem_get_stack_left();
        host_init_options o{"storyrun_net_test", WINS_PRODUCT_CAPTION, HOST_CHARSET_MAC_ROMAN};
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
        g_net_messages.clear();
        // The text is a Pascal string with its length in byte 0: the bytes 2, 'o', 'k' on machine
        // A are stored as "A: ok". With no current machine the name is "?".
        coma_message_hook = [](const uint8_t *text) {
            FakeNet &n = FakeNet::get();
            const std::string who = n.current >= 0 ? n.now().name : "?";
            g_net_messages.push_back(who + ": " + std::string(reinterpret_cast<const char *>(text + 1), text[0]));
        };
        // Drops script state and any pending error, so a failed test cannot affect the next one.
        script_idle_reset();
        runt_clear_pending_error();
        vars_new_table(&vars_globals);
        vars_new_table(&vars_permanents);
        services_reset();
        FakeNet::get().reset();
        pnut_use_transport(&FakeNet::transport());
        pnut_ticks = FakeNet::ticks;
        // Comes last, once the tables, transport and clock are in place. A failed ASSERT inside
        // makes the test framework skip the test body.
        title();
    }

    void TearDown() override {
        FakeNet &n = FakeNet::get();
        // net_session is looked up again after each switch. The sessions close before the fake
        // network is reset and its transport removed, and while the title is still open for
        // closing handlers.
        for (int i = 0; i < static_cast<int>(n.machines.size()); i++) {
            n.switch_to(i);
            if (net_session) pnut_close();
        }
        net_session = nullptr;
        n.reset();
        pnut_use_transport(nullptr);
        pnut_ticks = puti_get_ticks;
        pnut_set_address_override(nullptr);
        // Null when title() failed before opening the file. The state and the file's scripts are
        // released before the file itself is closed.
        if (runt_boot_file) {
            runt_free_state();
            runt_drop_file_scripts(runt_boot_file);
            virt_close_file(runt_boot_file);
            runt_boot_file = nullptr;
        }
        vars_free_table(vars_globals);
        vars_free_table(vars_permanents);
        vars_globals = vars_permanents = nullptr;
        coma_message_hook = nullptr;
        services_reset();
        script_idle_reset();
        runt_clear_pending_error();
        runt_cache_upkeep();
    }

    void title() {
        BootFileSpec spec;
        spec.header = title_boot_header(16, 640, 480);
        std::string error;
        ASSERT_TRUE(title_compile(net_cr(k_net_boot), &spec.scripts[1], &error)) << error;
        ASSERT_TRUE(title_compile("", &spec.scripts[2], &error)) << error;
        ASSERT_TRUE(title_compile(net_cr(k_net_server), &spec.scripts[3], &error)) << error;
        const std::string path = dir / "net.boot";
        ASSERT_TRUE(title_write_boot_file(path, spec, &error)) << error;
        PStringBuffer volume_path;
        // The engine opens files by volume path, so the native path is converted once and used
        // both for the open and for the volume slots.
        wins_native_to_volume(path.c_str(), volume_path);
        ASSERT_EQ(virt_open_file(volume_path, &runt_boot_file), 0);
        runt_fill_volume_slots(volume_path);
        runt_init_state();
    }

    // Adds a machine; the first one added is current.
    int machine(const std::string &name, int32_t id, int32_t skew = 0) {
        FakeNet &n = FakeNet::get();
        int i = n.add(name, id, skew);
        // Later machines do not take over: after adding A and B, A stays current until as(1).
        if (n.current < 0) n.switch_to(i);
        return i;
    }
    void as(int i) { FakeNet::get().switch_to(i); }

    // Sends a boot message on the current machine; its error.
    ScriptError send(const std::string &message) {
        PStringBuffer text;
        // The length must fit in one byte, so a message may have at most 255 characters; "host()"
        // is stored as 6 and then its text.
        text[0] = static_cast<uint8_t>(message.size());
        std::memcpy(text + 1, message.data(), message.size());
        ScriptError err = runt_send_text_to_boot(text);
        // The error is already saved, so resetting the script state here does not lose it.
        script_idle_reset();
        return err;
    }
    // The number shown by show(expression) on the current machine; the
    // error when it failed.
    int32_t value(const std::string &expression, ScriptError *err = nullptr) {
        // Exactly one new message must appear; otherwise the result is INT32_MIN, and err tells a
        // script error from a wrong message count. In "A: value 42" the search finds "value " at
        // 3, and 6 characters further on "42" is parsed.
        const size_t before = g_net_messages.size();
        ScriptError e = send("show(" + expression + ")");
        if (err) *err = e;
        if (e || g_net_messages.size() != before + 1) return INT32_MIN;
        const std::string &m = g_net_messages.back();
        return static_cast<int32_t>(std::stol(m.substr(m.find("value ") + 6)));
    }
    // Joins the list in order, as in "A: openhost()|A: openclient()"; an empty list gives an empty
    // string.
    static std::string messages() {
        std::string all;
        for (const std::string &s : g_net_messages) all += (all.empty() ? "" : "|") + s;
        return all;
    }
    static std::string id_text(int32_t id) { return std::to_string(id); }

    // Holds the boot file. As a member it is destroyed after TearDown(), when the engine has
    // closed that file.
    TempDir dir;
};
