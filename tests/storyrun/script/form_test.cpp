// The decoded form against the token walker: the same scripts and messages
// run through both, and everything a script can leave behind is compared
// (the send's error, the result, the kept error with its record and token
// position, the globals, the text slots, the evaluator's and loops' stacks).
// Also: the form is dropped with its script and made again for the next one.
#include <set>

#include "form.h"
#include "form_fuzz_outcome.h"
#include "script_test_support.h"

namespace {

struct Case {
    const char *name;
    std::vector<std::string> chain;
    std::vector<std::string> messages;
    ScriptError first_error;  // of the first message, so each case shows what it tests
};

std::string dump_value(int16_t type, int32_t value, const std::string &text) {
    return std::to_string(type) + ":" + (type == VAL_TEXT ? text : std::to_string(value));
}

}  // namespace

class FormVsWalker : public ScriptTest {
protected:
    void TearDown() override {
        exec_use_forms = true;
        ScriptTest::TearDown();
    }

    // Everything one message leaves behind, as text.
    std::string outcome(const std::string &message) {
        ScriptValue result{};
        bool wants = message.rfind("=", 0) == 0;
        std::string text = wants ? message.substr(1) : message;
        ScriptError err = send(text, wants ? &result : nullptr);
        std::string o = "err " + std::to_string(err);
        if (wants && err == 0) {
            uint8_t t[256] = {0};
            if (val_type(&result) == VAL_TEXT) exec_take_text_value(&result, t);
            o += " result " + dump_value(val_type(&result), val_int(&result), pstr(t));
        }
        if (runt_error_pending()) {
            const ScriptContext *k = runt_kept_error();
            auto at = static_cast<long>(reinterpret_cast<uintptr_t>(k->current) - reinterpret_cast<uintptr_t>(k->tokens));
            o += " kept " + std::to_string(k->result) + " file " + std::to_string(k->file_id) + " script " +
                 std::to_string(k->script_id) + " at " + std::to_string(at / 8) + " me " + pstr(k->me);
            runt_clear_pending_error();
        }
        o += " globals";
        for (int32_t i = 0; i < vars_globals->count; i++) {
            const VarEntry &e = vars_globals->entries[i];
            std::string t = e.type == VAL_TEXT ? pstr(vars_globals->heap + e.value) : "";
            o += " " + pstr(e.name) + "[" + std::to_string(e.index) + "]=" + dump_value(e.type, e.value, t);
        }
        o += " slots " + std::to_string(exec_busy_text_slots()) + " pending " +
             std::to_string(exec_pending_operators()) + " for " + std::to_string(exec_for_depth()) + " while " +
             std::to_string(exec_while_depth());
        return o;
    }

    // Runs the case from a fresh start, through the form or the walker.
    std::vector<std::string> run(const Case &c, bool forms) {
        exec_use_forms = forms;
        vars_free_table(vars_globals);
        vars_new_table(&vars_globals);
        script_idle_reset();
        runt_clear_pending_error();
        load(c.chain);
        std::vector<std::string> all;
        for (const std::string &m : c.messages) all.push_back(outcome(m));
        script_idle_reset();
        return all;
    }
};

TEST_F(FormVsWalker, SameOutcomesOnEveryCase) {
    const std::vector<Case> cases = {
        {"for_and_locals",
         {"code f(n)\nlocal s\ns = 0\nfor i = 1 to n\ns = s + i * 2\nendfor\nglobal out\nout = s\nendcode\n"},
         {"f(10)", "f(0)", "f(-3)"}, 0},
        {"while_if_else",
         {"code f()\nlocal i, n\ni = 0\nn = 0\nwhile i < 50\nif i > 20 and i != 30\nn = n + 1\nelse\nn = n - 1\n"
          "endif\ni = i + 1\nendwhile\nglobal out\nout = n\nendcode\n"},
         {"f()"}, 0},
        {"short_circuit_skips_unknown_names",
         {"code f()\nglobal a, b\na = true or nothere\nb = false and nothere + 1 = 2 or true\n"
          "if false and x\na = 5\nendif\nendcode\n"},
         {"f()"}, 0},
        {"unknown_name_after_true_and",
         {"code f()\nlocal x\nx = true and nothere\nendcode\n"}, {"f()"}, SERR_NO_VARIABLE},
        {"type_errors_keep_their_position",
         {"code f()\nlocal a\na = 1\nif a + 1\nendif\nendcode\n", "code g()\nlocal b\nb = (1 + 2) * true\nendcode\n",
          "code h()\nwhile 3\nendwhile\nendcode\n"},
         {"f()", "g()", "h()"}, SERR_BAD_ARGUMENT_TYPE},
        {"divide_by_zero_and_overflow",
         {"code f(d)\nglobal q\nq = -2147483647 - 1\nq = q / d\nendcode\n"}, {"f(0)", "f(-1)", "f(7)"},
         SERR_DIVIDE_BY_ZERO},
        {"texts_in_assignments_and_conditions",
         {"code f()\nlocal s, n\ns = \"ab\"\nn = 0\nwhile s != \"abababab\"\ns = s @ \"ab\"\nn = n + 1\nendwhile\n"
          "global out, t\nout = n\nt = s\nif s = 1\nout = 0\nendif\nendcode\n"},
         {"f()"}, 0},
        {"text_in_a_number_loop",
         {"code f()\nlocal i\nfor i = 1 to 3\ni = \"x\"\nendfor\nendcode\n"}, {"f()"}, SERR_BAD_ARGUMENT_TYPE},
        {"dumplocal_moves_entries",
         {"code f()\nlocal a, b, c\na = 1\nb = 2\nc = 3\ndumplocal a\nglobal out\nout = b * 10 + c\nendcode\n"},
         {"f()"}, 0},
        {"computed_local_names",
         {"code f()\nlocal a\na = 1\nlocal \"a\" @ \"\"\nlocal b\nb = a + 4\nglobal out\nout = b\nendcode\n"},
         {"f()"}, 0},
        {"local_array_replaces_a_scalar",
         {"code f()\nlocal a, b\na = 1\nb = 2\nlocal a[3]\na[2] = b + 1\nglobal out\nout = a[2] + a[1] + b\n"
          "endcode\n"},
         {"f()"}, 0},
        {"local_declared_in_a_branch",
         {"code f(k)\nif k > 0\nlocal x\nx = 5\nendif\nlocal y\ny = 7\nglobal out\nout = y\nendcode\n"},
         {"f(1)", "f(0)"}, 0},
        {"global_declared_later_and_shadowed",
         {"code f()\nglobal g\ng = 1\nlocal g\ng = 2\nglobal out\nout = g\nendcode\n",
          "code h()\nglobal g2\ng2 = 3\nendcode\n"},
         {"f()", "h()"}, 0},
        {"missing_endcode_falls_into_the_next_handler",
         {"code a(p)\nlocal z\nz = 1\nif false\ncode b(q)\nlocal w\nw = 9\nendif\nz = z + 1\nglobal out\n"
          "out = z\nendcode\n"},
         {"a(1)", "b(2)"}, 0},
        {"nesting_limits",
         {"code f()\nglobal out\nout = ((((((((((((((((((((((((((((((((((((((((1))))))))))))))))))))))))))))))))))))))"
          ")\nendcode\n",
          "code g()\nglobal out2\nout2 = (((((((((((((((((((((((((((((((((((((((2)))))))))))))))))))))))))))))))))))))))"
          "\nendcode\n"},
         {"f()", "g()"}, SERR_TOO_COMPLEX},
        {"while_nesting_limit",
         {"code f(d)\nlocal i\ni = 0\nwhile i < 1\ni = i + 1\nif d < 25\nf(d + 1)\nendif\nendwhile\nendcode\n"},
         {"f(1)"}, SERR_TOO_COMPLEX},
        {"calls_returns_and_passcode",
         {"code f(x)\nif x > 3\nreturn x * 2\nendif\npasscode\nendcode\ncode g()\nglobal out\nout = f(5) + f(1)\n"
          "endcode\n",
          "code f(x)\nreturn x - 1\nendcode\n"},
         {"g()", "=f(4)", "=f(0)", "f(7)"}, SERR_FUNCTION_NEEDS_VALUE},
        {"position_left_by_a_return",
         {"code g()\nglobal out\nout = f() + \"a\"\nendcode\ncode f()\nreturn 5\nendcode\n"
          "code h()\nglobal out\nout = k() @ \"a\"\nendcode\ncode k()\nreturn ((1) + 2) * 3\nendcode\n"},
         {"g()", "h()"}, SERR_BAD_ARGUMENT_TYPE},
        {"switch_and_for_skips",
         {"code f(v)\nglobal out\nout = 0\nswitch v\ncase 1\ncase 2\nout = 12\ncase 3\nout = 3\ndefault\nout = 99\n"
          "endswitch\nfor k = 5 to 1\nout = -1\nendfor\nfor k = 3 to 1 step -1\nout = out + k\nendfor\nendcode\n"},
         {"f(2)", "f(3)", "f(9)"}, 0},
        {"balance_errors",
         {"code f()\nendif\nendcode\n", "code g()\nwhile true\nendcode\n", "code h()\nif false\nendcode\n",
          "code k()\nfor i = 1 to 2\nendcode\n"},
         {"f()", "g()", "h()", "k()"}, SERR_IF_BALANCE},
        {"unknown_assignment_target_and_missing_equal",
         {"code f()\nnothere = 1\nendcode\n", "code g()\nlocal a\na 1\nendcode\n", "code h()\nlocal a\na = 1 2\nendcode\n"},
         {"f()", "g()", "h()"}, SERR_NO_VARIABLE},
        {"logic_and_unary",
         {"code f(a)\nglobal out, l\nout = -a * -(a - 1)\nl = not (a > 1) or a = 3\nl = not l\nendcode\n"},
         {"f(3)", "f(-4)"}, 0},
        {"mixed_types_compare",
         {"code f()\nglobal l, m\nl = 1 = true\nm = true != 1\nl = 3 < true\nendcode\n"}, {"f()"},
         SERR_BAD_ARGUMENT_TYPE},
        {"parameters_named_twice_and_for_on_a_parameter",
         {"code f(a, a)\nglobal out\nout = 0\nfor a = a to 4\nout = out + a\nendfor\nendcode\n"}, {"f(1, 2)"}, 0},
        {"builtins_read_decoded_arguments",
         {"code f()\nlocal i, s\ns = \"\"\nfor i = 1 to 5\ns = s @ numtostring(i * 3)\nendfor\nglobal out, n\nout = s\n"
          "n = stringlength(s) + stringtonum(\"12\")\nendcode\n"},
         {"f()"}, 0},
        {"counting_statements",
         {"code f(n)\nlocal s, d\ns = 0\nd = 2147483600\nfor i = 1 to n\ns = s + i\nd = d + 7\ns = s - 3\n"
          "d = d - s\nendfor\nglobal out, big\nout = s\nbig = d\nendcode\n"},
         {"f(20)", "f(0)", "f(1)"}, 0},
        {"counting_statements_over_texts_and_logic",
         {"code f()\nlocal s, t\ns = \"a\"\nt = 1\nt = t + 1\ns = s + 1\nendcode\n",
          "code g()\nlocal t, k\nt = 1\nk = true\nt = t - k\nendcode\n",
          "code h()\nlocal s, t\ns = \"x\"\nt = 2\ns = t + 1\nglobal out\nout = s\nendcode\n",
          "code k()\nlocal b, t\nb = true\nt = 5\nb = t - 1\nt = b + b\nglobal out2\nout2 = t\nendcode\n"},
         {"f()", "g()", "h()", "k()"}, SERR_BAD_ARGUMENT_TYPE},
        {"globals_by_name",
         {"code f()\nfor i = 1 to 20\nglobal \"g\" @ numtostring(i)\nendfor\nfor k = 1 to 3\ng1 = g1 + k\ng20 = g20 + g1\n"
          "endfor\nendcode\n"},
         {"f()"}, 0},
    };
    for (const Case &c : cases) {
        std::vector<std::string> walker = run(c, false);
        std::vector<std::string> form = run(c, true);
        EXPECT_EQ(form, walker) << c.name;
        ASSERT_FALSE(walker.empty());
        EXPECT_EQ(walker[0].substr(0, walker[0].find(' ', 4)), "err " + std::to_string(c.first_error)) << c.name;
    }
}

// The loops of a handler that runs through its form take their decoded
// paths (certain slots) and still give the walker's numbers.
TEST_F(FormVsWalker, CertainSlotsOfAHandler) {
    load({"code f(a, b)\nlocal s, t\nfor i = 1 to 3\ns = a + i\nendfor\nc = 1\nlocal late\nendcode\n"
          "code g(x)\nlocal y\ndumplocal x\ny = 1\nendcode\n"});
    ScriptForm *f = form_of(chain[0].tokens);
    auto slot_of = [&](const char *name, int nth) {
        int seen = 0;
        for (int32_t i = 0; i < f->count; i++) {
            const ScriptToken *t = &f->tokens[i];
            if (tok_code(t) == TOK_IDENT && pstr(tok_text(t)) == name && seen++ == nth) return f->slot_at[i];
        }
        return int16_t(-9);
    };
    EXPECT_EQ(slot_of("s", 1), 2);  // after `local s, t`: parameters 0 and 1
    EXPECT_EQ(slot_of("a", 1), 0);
    EXPECT_EQ(slot_of("i", 1), 4);  // the leading `for`
    EXPECT_EQ(slot_of("c", 0), FORM_NEVER_LOCAL);
    EXPECT_EQ(slot_of("late", 0), -1);  // declared after the first control statement
    EXPECT_EQ(slot_of("y", 1), -1);     // g discards a local: nothing is certain there
}

// The form lives as long as its script: a cache eviction and the end of a
// compiled message drop it, and the script that comes next in that memory
// gets a form of its own (no stale jump or slot).
TEST_F(FormVsWalker, EvictionAndMessagesDropAndRemakeTheForm) {
    runt_stop_cache();
    runt_init_cache();
    auto compiled = [](const std::string &text) { return compile_text(cr(text)); };
    std::vector<uint8_t> one = compiled("code f()\nglobal out\nif false\nout = 1\nelse\nout = 2\nendif\nendcode\n");
    std::vector<uint8_t> two =
        compiled("code f()\nglobal out\nout = 5\nif true\nout = out + 1\nelse\nout = 7\nendif\nendcode\n");
    int before = form_count();
    MemHandle h = runt_cache_add(nullptr, 1, 1, one.data(), static_cast<int32_t>(one.size()));
    EXPECT_EQ(form_count(), before + 1);  // made as the script enters the cache
    auto run_cached = [&](MemHandle handle) {
        ScriptContext rec;
        std::memset(&rec, 0, sizeof rec);
        rec.first = rec.last = 1;
        rec.tokens = static_cast<ScriptToken *>(mem_lock_handle(handle));
        rec.current = rec.tokens;
        set_pstring(rec.me, "BootFile");
        set_pstring(rec.target, "BootFile");
        vars_free_table(vars_globals);
        vars_new_table(&vars_globals);
        ScriptError err = exec_send_text(&rec, reinterpret_cast<const uint8_t *>("f()"), 3, "Boot Message: ", nullptr);
        mem_unlock_handle(handle);
        uint8_t name[16] = "\x03out";
        int32_t e = 0;
        EXPECT_EQ(vars_find(vars_globals, name, 0, &e, nullptr), 0);
        return err == 0 ? vars_globals->entries[e].value : -err;
    };
    EXPECT_EQ(run_cached(h), 2);
    runt_release_script(h);
    runt_evict_script();
    EXPECT_EQ(form_count(), before);  // dropped with the entry
    MemHandle h2 = runt_cache_add(nullptr, 2, 1, two.data(), static_cast<int32_t>(two.size()));
    EXPECT_EQ(run_cached(h2), 6);
    runt_release_script(h2);
    runt_free_cache();
    EXPECT_EQ(form_count(), before);

    // A compiled message has a form while it lives, none after.
    MemHandle m = nullptr;
    int32_t offset = 0;
    const std::string text = "hello(1)";
    ASSERT_EQ(runt_compile_message(reinterpret_cast<const uint8_t *>(text.data()), 8, &m, &offset), 0);
    EXPECT_EQ(form_count(), before + 1);
    runt_free_message(m);
    EXPECT_EQ(form_count(), before);
}

// Unbounded recursion stops with 44 in both executors wherever the machine
// stack runs out (the budget is moved here as a deeper caller would move it):
// kept at the recursive send when the send's own guard trips, or at the
// callee's `code` token when the guard of its argument's evaluation trips
// first. Which of the two a given stack gives differs between the executors,
// whose frames differ; what a recursion changed before it stopped does not.
TEST_F(FormVsWalker, RecursionStopsTheSameWhereverTheStackRunsOut) {
    const Case c{"recursion",
                 {"code f(n)\nlocal s\ns = 0\nf (1)\nendcode\ncode h()\nglobal out\nout = f(3) + \"a\"\nendcode\n"},
                 {"h()"},
                 SERR_TOO_MUCH_RECURSION};
    exec_stack_left();  // takes the reference reading when none was taken
    struct Budget {
        int32_t saved = exec_stack_reference_left;
        ~Budget() { exec_stack_reference_left = saved; }
    } budget;
    const std::string code_token = "kept 44 file 1 script 1 at 0 ", send = "kept 44 file 1 script 1 at 11 ";
    std::set<std::string> seen[2];
    for (int32_t shift = -4096; shift <= 4096; shift += 16) {
        exec_stack_reference_left = budget.saved + shift;
        for (bool forms : {false, true}) {
            const std::vector<std::string> o = run(c, forms);
            ASSERT_EQ(o.size(), 1u);
            const std::string &s = o[0];
            ASSERT_EQ(s.rfind("err 44 ", 0), 0u) << shift << " " << s;
            const size_t at = s.find("kept ");
            ASSERT_NE(at, std::string::npos) << shift << " " << s;
            const std::string where = s.substr(at, s.find("me ") - at);
            EXPECT_TRUE(where == code_token || where == send) << shift << " " << s;
            seen[forms].insert(where);
            EXPECT_EQ(s.substr(s.find(" me ")), " me BootFile globals out[0]=4:0 slots 0 pending 0 for 0 while 0")
                << shift << " " << forms;
        }
    }
    for (bool forms : {false, true}) EXPECT_EQ(seen[forms].size(), 2u) << forms;
}

// The fuzz target's comparison of the two executors holds for a recursion
// however much stack is left below the first send (a fuzzing run and a run
// of one file enter the target at different depths).
TEST_F(FormVsWalker, FuzzComparisonHoldsWhereverTheStackRunsOut) {
    const std::vector<uint8_t> compiled = compile_text(
        "code f(n)\r\tlocal s\r\ts = 0\r\tf (1)\rendcode\rcode h()\r\tglobal out\r\tout = f(3) + \"a\"\rendcode\r");
    const std::vector<std::string> messages = form_fuzz::messages_of(compiled);
    ASSERT_EQ(messages.size(), 4u);
    exec_stack_left();  // takes the reference reading when none was taken
    // The comparison makes and frees the globals itself; the fixture's come
    // back after it, as do the stack budget and the executor switch.
    struct Saved {
        VarTable *globals = vars_globals, *permanents = vars_permanents;
        int32_t left = exec_stack_reference_left;
        bool forms = exec_use_forms;
        ~Saved() {
            vars_globals = globals;
            vars_permanents = permanents;
            exec_stack_reference_left = left;
            exec_use_forms = forms;
        }
    } saved;
    for (int32_t shift = -4096; shift <= 4096; shift += 16) {
        exec_stack_reference_left = saved.left + shift;
        const std::string walker = form_fuzz::outcome(compiled, messages, false);
        const std::string form = form_fuzz::outcome(compiled, messages, true);
        ASSERT_NE(walker.find("|err 44"), std::string::npos) << shift << " " << walker;
        ASSERT_EQ(walker, form) << shift;
    }
}
