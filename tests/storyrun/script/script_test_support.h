#pragma once
// Shared set-up of the script runtime's tests: compiling texts (written with
// '\n' for readability, turned into the engine's CR line ends), chains of
// scripts, sending messages and evaluating single expressions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "boat.h"
#include "exec.h"
#include "funx_builtins.h"
#include "platform/mem.h"
#include "runt.h"
#include "script_runtime.h"
#include "vars.h"

inline std::string cr(std::string s) {
    for (char &c : s)
        if (c == '\n') c = '\r';
    return s;
}

inline std::vector<uint8_t> compile_text(const std::string &text, ScriptError *err = nullptr,
                                         int32_t *offset = nullptr) {
    std::vector<uint8_t> out;
    int32_t at = -1;
    ScriptError e = boat_tokenize_to_buffer(reinterpret_cast<const uint8_t *>(text.data()),
                                            static_cast<int32_t>(text.size()), &out, &at);
    if (err) *err = e;
    if (offset) *offset = at;
    return out;
}

inline std::string pstr(const uint8_t *p) { return p ? std::string(reinterpret_cast<const char *>(p + 1), p[0]) : "<null>"; }

inline void set_pstring(uint8_t *out, const std::string &s) {
    out[0] = static_cast<uint8_t>(s.size());
    std::memcpy(out + 1, s.data(), s.size());
}

class ScriptTest : public ::testing::Test {
protected:
    std::vector<std::vector<uint8_t>> scripts;
    std::vector<ScriptContext> chain;
    std::vector<std::string> messages;

    void SetUp() override {
        mem_get_stack_left();
        script_init_core();
        script_idle_reset();
        runt_clear_pending_error();
        runt_keyaborts = 0;
        runt_quit_flag = 0;
        vars_new_table(&vars_globals);
        vars_new_table(&vars_permanents);
    }
    void forget() {
        for (ScriptContext &c : chain) exec_forget_script(c.tokens);
    }
    void TearDown() override {
        forget();
        vars_free_table(vars_globals);
        vars_free_table(vars_permanents);
        vars_globals = nullptr;
        vars_permanents = nullptr;
        script_idle_reset();
        runt_clear_pending_error();
    }

    // Compiles the texts into one chain, first text first.
    void load(const std::vector<std::string> &texts) {
        forget();
        scripts.clear();
        chain.clear();
        for (const std::string &t : texts) {
            ScriptError err = 0;
            int32_t offset = 0;
            scripts.push_back(compile_text(cr(t), &err, &offset));
            ASSERT_EQ(err, 0) << "compile fault at " << offset << " in\n" << t;
        }
        chain.resize(texts.size());
        for (size_t i = 0; i < texts.size(); i++) {
            ScriptContext &c = chain[i];
            std::memset(&c, 0, sizeof c);
            c.first = i == 0;
            c.last = i + 1 == texts.size();
            c.file_id = 1;
            c.script_id = static_cast<int32_t>(i + 1);
            c.tokens = reinterpret_cast<ScriptToken *>(scripts[i].data());
            c.current = c.tokens;
            set_pstring(c.me, "BootFile");
            set_pstring(c.target, "BootFile");
            set_pstring(c.title, "Boot Script: ");
        }
    }

    ScriptError send(const std::string &message, ScriptValue *result = nullptr) {
        return exec_send_text(chain.data(), reinterpret_cast<const uint8_t *>(message.data()),
                              static_cast<int32_t>(message.size()), "Boot Message: ", result);
    }

    // Starts the memory zones, once in the process, for tests that use
    // handles before the script runtime does.
    static void start_memory_zones() {
        static bool started = [] {
            mem_init_zones();
            return true;
        }();
        (void)started;
    }

    // Runs the body as the handler t(); its error, with the idle state and
    // the event's kept error cleared after it.
    ScriptError run(const std::string &body) {
        load({"code t()\n" + body + "\nendcode\n"});
        ScriptError err = send("t()");
        script_idle_reset();
        runt_clear_pending_error();
        return err;
    }

    // Runs `code t()` that returns the expression.
    ScriptError call_value(const std::string &body, ScriptValue *out) {
        load({"code t()\n" + body + "\nendcode\n"});
        return send("t()", out);
    }

    // The first kept error of the event (0 when none).
    int16_t kept_error() { return runt_error_pending() ? runt_kept_error()->result : 0; }
};
