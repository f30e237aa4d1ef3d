// Builds the texts of the benchmark programs.
#include "script_programs.h"

#include "../common/smoke.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "boat.h"
#include "runt.h"
#include "script_runtime.h"
#include "vars.h"

namespace {

// Works on a copy and gives back the same text with each newline as a carriage return. The
// smoke-run replacements in script_bench_programs() look for numbers followed by that carriage
// return, so they match only texts that have been through here.
std::string lines(const std::string &text) {
    std::string s = text;
    for (char &c : s)
        if (c == '\n') c = '\r';
    return s;
}

// Gives 100 small handlers, prefix0 to prefix99, each returning its argument plus its own number.
// With the driver the text also gets calls(), which sends c50 on each turn of its loop. Only the
// third text of chain_calls defines c50, so the message has to pass the 200 handlers of the first
// two scripts. The last turn computes 100000 + 50, so result1 ends as 100050.
std::string handlers(const char *prefix, bool with_driver) {
    std::string s;
    if (with_driver)
        s += "code calls()\n\tlocal s\n\tfor i = 1 to 100000\n\t\ts = c50(i)\n\tendfor\n\tresult1 = s\nendcode\n";
    for (int i = 0; i < 100; i++)
        s += "code " + std::string(prefix) + std::to_string(i) + "(x)\n\treturn x + " + std::to_string(i) +
             "\nendcode\n";
    return lines(s);
}

// The first loop declares g1 to g500 under names put together at run time; the second adds k to
// each of them 200 times. A full run therefore adds 1 + 2 + ... + 200 = 20100 to g500, and a smoke
// run, with two turns, adds 3.
std::string globals_program() {
    std::string s = "code globals()\n\tfor i = 1 to 500\n\t\tglobal \"g\" @ numtostring(i)\n\tendfor\n"
                    "\tfor k = 1 to 200\n";
    // Written out as 500 separate assignments, so the compiled text names each variable directly
    // instead of building names inside the timed loop.
    for (int i = 1; i <= 500; i++) s += "\t\tg" + std::to_string(i) + " = g" + std::to_string(i) + " + " + "k\n";
    s += "\tendfor\n\tresult1 = g500\nendcode\n";
    return lines(s);
}

}  // namespace

// The name and message pointers refer to string literals, so a ScriptProgram can be copied and
// outlive the returned vector.
std::vector<ScriptProgram> script_bench_programs() {
    std::vector<ScriptProgram> programs = {
        {"for_sum",
         {lines("code forsum()\n\tlocal s\n\ts = 0\n\tfor i = 1 to 1000000\n\t\ts = s + i\n\tendfor\n"
                "\tresult1 = s\nendcode\n")},
         "forsum()"},
        {"while_compare",
         {lines("code whileloop()\n\tlocal i, n\n\ti = 0\n\tn = 0\n\twhile i < 1000000\n"
                "\t\tif i > 500000 and i != 750000\n\t\t\tn = n + 1\n\t\tendif\n\t\ti = i + 1\n\tendwhile\n"
                "\tresult1 = n\nendcode\n")},
         "whileloop()"},
        {"chain_calls", {handlers("a", true), handlers("b", false), handlers("c", false)}, "calls()"},
        {"text_build",
         {lines("code textbuild()\n\tlocal s, n\n\tn = 0\n\tfor i = 1 to 100000\n"
                "\t\ts = \"item\" @ numtostring(i) @ \":\" @ \"x\"\n\t\tn = n + stringlength(s)\n\tendfor\n"
                "\tresult1 = n\nendcode\n")},
         "textbuild()"},
        {"globals", {globals_program()}, "globals()"},
        // Messages along the chain of an object's scripts, as world objects
        // use them: its own script (which answers one message itself and
        // passes another on), its cast's script and the post script.
        {"object_sends",
         {lines("code sends()\n\tglobal pulses\n\tlocal s\n\tpulses = 0\n\ts = 0\n\tfor i = 1 to 100000\n"
                "\t\ts = s + speed(i) + pose(i, 2) + label(i)\n\t\tpulse(i)\n\tendfor\n"
                "\tresult1 = s + pulses\nendcode\n"
                "code speed(v)\n\treturn v + 1\nendcode\n"
                "code pulse(v)\n\tpasscode\nendcode\n"),
          lines("code pose(v, w)\n\treturn v * w\nendcode\n"
                "code pulse(v)\n\tpulses = pulses + v\nendcode\n"),
          lines("code label(v)\n\treturn v - 3\nendcode\n")},
         "sends()"},
    };
    // A smoke run: each loop a thousandth as long (the results then differ
    // from the Lua twins', which a smoke run does not run).
    if (bench_smoke())
        for (ScriptProgram &p : programs)
            for (std::string &text : p.chain)
                for (const auto &[from, to] : {std::pair<std::string, std::string>{"1000000\r", "1000\r"},
                                               {"100000\r", "100\r"}, {"to 200\r", "to 2\r"}}) {
                    // The carriage return in the pattern anchors the end of the number: without it
                    // "100000" would also match the first six digits of "1000000". In a smoke run
                    // while_compare stops at 1000, below its 500000 threshold, and so gives 0.
                    const size_t at = text.find(from);
                    if (at != std::string::npos) text.replace(at, from.size(), to);
                }
    return programs;
}

// Each context's tokens pointer refers to a buffer owned by l.compiled, so those buffers must
// live, unresized, as long as the chain is used. Moving a LoadedProgram keeps the pointers good,
// while a copy's contexts would still point into the original.
LoadedProgram script_bench_load(const ScriptProgram &p) {
    LoadedProgram l;
    for (const std::string &text : p.chain) {
        std::vector<uint8_t> c;
        int32_t offset = 0;
        // A nonzero return is a compile error, and offset then tells where in the text it arose.
        if (boat_tokenize_to_buffer(reinterpret_cast<const uint8_t *>(text.data()), static_cast<int32_t>(text.size()),
                                    &c, &offset)) {
            std::fprintf(stderr, "%s does not compile (byte %d)\n", p.name, offset);
            std::exit(1);
        }
        l.compiled.push_back(std::move(c));
    }
    l.chain.resize(l.compiled.size());
    for (size_t i = 0; i < l.compiled.size(); i++) {
        ScriptContext &c = l.chain[i];
        std::memset(&c, 0, sizeof c);
        // A chain of three gets first = 1, 0, 0 and last = 0, 0, 1; a single script is both first
        // and last.
        c.first = i == 0;
        c.last = i + 1 == l.compiled.size();
        c.tokens = reinterpret_cast<ScriptToken *>(l.compiled[i].data());
        // A length byte of 8 and eight letters: nine bytes, without the C string's closing zero.
        std::memcpy(c.me, "\x08" "BootFile", 9);
        std::memcpy(c.target, "\x08" "BootFile", 9);
    }
    return l;
}

int32_t script_bench_run_once(LoadedProgram &l, const ScriptProgram &p, double *seconds) {
    vars_new_table(&vars_globals);
    vars_new_table(&vars_permanents);
    uint8_t name[16] = "\x07result1";
    int32_t entry = 0;
    // None of the programs declares result1 itself, so it has to exist as a global before the
    // send.
    vars_declare(vars_globals, name, 0, &entry, nullptr);
    // Only the send lies between the two clock readings; making and freeing the tables stays
    // outside.
    const auto t0 = std::chrono::steady_clock::now();
    ScriptError err = exec_send_text(l.chain.data(), reinterpret_cast<const uint8_t *>(p.message),
                                     static_cast<int32_t>(std::strlen(p.message)), "Boot Message: ", nullptr);
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (err) {
        std::fprintf(stderr, "%s failed with script error %d\n", p.name, err);
        std::exit(1);
    }
    // Looked up by name again, because the program may have added globals since the index was
    // obtained (the globals program adds 500). The value must be read before the table is freed
    // below.
    vars_find(vars_globals, name, 0, &entry, nullptr);
    const int32_t result = vars_globals->entries[entry].value;
    runt_clear_pending_error();
    script_idle_reset();
    vars_free_table(vars_globals);
    vars_free_table(vars_permanents);
    // Leaves no pointer to the freed tables between runs; the next run makes new ones.
    vars_globals = vars_permanents = nullptr;
    return result;
}
