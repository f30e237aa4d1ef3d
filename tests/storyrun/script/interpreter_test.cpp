// Message sending along chains and the statement interpreter.
#include "host/input.h"
#include "dispatch.h"
#include "script_test_support.h"

// Runs small scripts through the message chain and checks what they leave behind. A test loads
// source text as one or more scripts, sends a message that picks a handler by name, then reads the
// returned error, the globals the handler set and the error record kept for the event. That record
// outlives the send and is not replaced by a later failure, so tests that fail on purpose clear it
// before they look at the next one. Globals outlive the handler that declared them, which is how
// results get out of a script.
class Interpreter : public ScriptTest {
protected:
    int32_t global_number(const std::string &name) {
        uint8_t n[256];
        set_pstring(n, name);
        int32_t e = 0;
        // A failed lookup becomes -9999, so a test can also assert that a global does not exist;
        // scripts here must not store that number as a real result.
        if (vars_find(vars_globals, n, 0, &e, nullptr)) return -9999;
        return vars_globals->entries[e].value;
    }
};

TEST_F(Interpreter, ChainFindsTheHandlerInALaterScript) {
    // The first script has no hello(), so the send has to move on to the second one to set ran.
    load({"code other()\nendcode\n", "code hello()\nglobal ran\nran = 1\nendcode\n"});
    EXPECT_EQ(send("hello()"), 0);
    EXPECT_EQ(global_number("ran"), 1);
    EXPECT_FALSE(runt_error_pending());

    EXPECT_EQ(send("nobody()"), SERR_NO_HANDLER);
    ASSERT_TRUE(runt_error_pending());
    EXPECT_EQ(runt_kept_error()->result, SERR_NO_HANDLER);
    EXPECT_EQ(runt_kept_error()->file_id, -1);  // recorded on the caller
    EXPECT_EQ(pstr(runt_kept_error()->me), "nobody");
    runt_clear_pending_error();

    // Neither script handles these two messages, yet unlike nobody() they return 0 and leave no
    // error pending.
    EXPECT_EQ(send("idle()"), 0);
    EXPECT_EQ(send("MouseDown(5)"), 0);
    EXPECT_FALSE(runt_error_pending());
}

TEST_F(Interpreter, PasscodeHandsOnToTheNextScript) {
    // One send runs both handlers: the first sets a and then passes the message on, so b is set as
    // well.
    load({"code f()\nglobal a\na = 1\npasscode\nendcode\n", "code f()\nglobal b\nb = 2\nendcode\n"});
    EXPECT_EQ(send("f()"), 0);
    EXPECT_EQ(global_number("a"), 1);
    EXPECT_EQ(global_number("b"), 2);
}

TEST_F(Interpreter, CodeDistancesAreCachedInTheTokens) {
    load({"code a()\nendcode\ncode b()\nendcode\ncode c()\nglobal hit\nhit = 3\nendcode\n"});
    ScriptToken *t = chain[0].tokens;
    // The distance starts at 0 and is filled in when a scan steps over the handler. Looking for
    // c() passes a and b, which stores 7 at tokens 0 and 7.
    EXPECT_EQ(tok_value(&t[0]), 0);
    EXPECT_EQ(send("c()"), 0);
    EXPECT_EQ(tok_value(&t[0]), 7);  // code a ( ) EOL endcode EOL -> next code
    EXPECT_EQ(tok_value(&t[7]), 7);
    // This lookup runs over the stored distances and also shows that handler names match without
    // regard to case.
    EXPECT_EQ(send("C()"), 0);
    EXPECT_EQ(global_number("hit"), 3);
    // A name that matches nothing takes the scan past c as well, and the last handler gets -1
    // because no other code follows it.
    EXPECT_EQ(send("zzz()"), SERR_NO_HANDLER);
    EXPECT_EQ(tok_value(&t[14]), -1);
}

TEST_F(Interpreter, ArgumentBinding) {
    struct Row {
        std::string message;
        ScriptError err;
    } rows[] = {
        {"f(1, 2)", 0}, {"f(1)", SERR_EXPECTED_COMMA}, {"f(1, 2, 3)", SERR_EXPECTED_PAREN},
        {"g()", 0},     {"g(1)", SERR_EXPECTED_PAREN}, {"h(1)", SERR_BAD_ARGUMENT_TYPE},
        {"k(1)", SERR_BAD_NAME}, {"f(1, y)", SERR_NO_VARIABLE}, {"f(1, 2", SERR_EXPECTED_PAREN},
    };
    // Most rows fail partway through binding, so the script is reloaded, the pending error cleared
    // and the interpreter reset before the next row.
    for (const Row &r : rows) {
        load({"code f(a, b)\nglobal sum\nsum = a + b\nendcode\ncode g()\nendcode\ncode h(5)\nendcode\n"
              "code k(abcdefghijklmnop)\nendcode\n"});
        EXPECT_EQ(send(r.message), r.err) << r.message;
        runt_clear_pending_error();
        script_idle_reset();
    }
    // A plain sum would hide swapped parameters. Here 4 * 10 + 2 gives 42, while the reverse order
    // would give 24.
    load({"code f(a, b)\nglobal sum\nsum = a * 10 + b\nendcode\n"});
    EXPECT_EQ(send("f(4, 2)"), 0);
    EXPECT_EQ(global_number("sum"), 42);
}

TEST_F(Interpreter, ReturnAndExitRules) {
    load({"code s()\nv()\nendcode\ncode v()\nreturn 5\nendcode\ncode e()\nlocal x\nx = w()\nendcode\n"
          "code w()\nendcode\ncode x2()\nreturn q() + 1\nendcode\ncode q()\nexitcode\nendcode\n"
          "code ok()\nreturn r() + 1\nendcode\ncode r()\nreturn 41\nendcode\n"
          "code pc()\nreturn p()\nendcode\ncode p()\npasscode\nendcode\n"});
    // v() is called as a statement, so its return value has nowhere to go and is an error. In e()
    // the opposite happens: w() is used in an expression but ends without a value.
    EXPECT_EQ(send("s()"), SERR_COMMAND_RETURNS_VALUE);
    runt_clear_pending_error();
    EXPECT_EQ(send("e()"), SERR_FUNCTION_NEEDS_VALUE);
    runt_clear_pending_error();
    ScriptValue v;
    // Sent without a result slot, x2() is refused at its own return, before q() can fail. With a
    // slot the expression is evaluated, and q() leaving through exitcode gives the other error.
    EXPECT_EQ(send("x2()"), SERR_COMMAND_RETURNS_VALUE);
    runt_clear_pending_error();
    EXPECT_EQ(send("x2()", &v), SERR_FUNCTION_NEEDS_VALUE);
    runt_clear_pending_error();
    // passcode inside a function call supplies no value either, so p() fails in the same way as a
    // plain exit.
    EXPECT_EQ(send("pc()", &v), SERR_FUNCTION_NEEDS_VALUE);
    runt_clear_pending_error();
    EXPECT_EQ(send("ok()", &v), 0);
    EXPECT_EQ(val_int(&v), 42);
}

TEST_F(Interpreter, ForLoops) {
    struct Row {
        std::string loop;
        int32_t count;
        int32_t last;
    } rows[] = {
        {"for i = 1 to 0", 0, 1},
        {"for i = 3 to 1 step 0 - 1", 3, 0},
        {"for i = 1 to 10 step 3", 4, 13},
        {"for i = 5 to 5", 1, 6},
    };
    // The loop variable ends one step beyond the last pass: 1 to 10 step 3 runs with 1, 4, 7 and
    // 10 and leaves 13. A loop that runs no pass leaves the start value.
    for (const Row &r : rows) {
        load({"code t()\nglobal n, last\nn = 0\n" + r.loop + "\nn = n + 1\nendfor\nlast = i\nendcode\n"});
        ASSERT_EQ(send("t()"), 0) << r.loop;
        EXPECT_EQ(global_number("n"), r.count) << r.loop;
        EXPECT_EQ(global_number("last"), r.last) << r.loop;
    }
    // A zero step does not end the loop by itself. On the fifth pass the body sets i to 4, which
    // is past the limit of 3, and endfor then stops.
    load({"code t()\nglobal n\nn = 0\nfor i = 1 to 3 step 0\nn = n + 1\nif n = 5\ni = 4\nendif\nendfor\nendcode\n"});
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(global_number("n"), 5);
}

TEST_F(Interpreter, EndforFindsItsVariableByName) {
    // The body declares a again as an array on each pass, while i is the variable being counted.
    // The loop must still make three passes and leave i at 4.
    load({"code t()\nglobal n, last\nlocal a\nfor i = 1 to 3\nlocal a[2]\nn = n + 1\nendfor\nlast = i\nendcode\n"});
    ASSERT_EQ(send("t()"), 0);
    EXPECT_EQ(global_number("n"), 3);
    EXPECT_EQ(global_number("last"), 4);
}

TEST_F(Interpreter, LoopNestingLimitsCountAcrossCalls) {
    auto nested_whiles = [](int depth, const std::string &inner) {
        // The conditions are constantly true, so the inner text has to leave the handler or the
        // loops would run forever.
        std::string s;
        for (int i = 0; i < depth; i++) s += "while true\n";
        s += inner + "\n";
        for (int i = 0; i < depth; i++) s += "endwhile\n";
        return s;
    };
    // Nineteen open while loops are accepted and the twentieth is refused.
    load({"code t()\n" + nested_whiles(19, "exitcode") + "endcode\n"});
    EXPECT_EQ(send("t()"), 0);
    load({"code t()\n" + nested_whiles(20, "exitcode") + "endcode\n"});
    EXPECT_EQ(send("t()"), SERR_TOO_COMPLEX);
    runt_clear_pending_error();
    script_idle_reset();
    // The limit covers the whole call chain: 10 loops in t() plus 9 in u() make 19 and pass, while
    // 10 plus 10 fail. The exitcode in u() leaves u() alone, so t() needs its own.
    load({"code t()\n" + nested_whiles(10, "u()\nexitcode") + "endcode\ncode u()\n" + nested_whiles(9, "exitcode") +
          "endcode\n"});
    EXPECT_EQ(send("t()"), 0);
    // Leaving through exitcode skips the endwhile statements, so the exit itself must give back
    // the loops it abandons.
    EXPECT_EQ(exec_while_depth(), 0);
    load({"code t()\n" + nested_whiles(10, "u()\nexitcode") + "endcode\ncode u()\n" + nested_whiles(10, "exitcode") +
          "endcode\n"});
    EXPECT_EQ(send("t()"), SERR_TOO_COMPLEX);
}

TEST_F(Interpreter, IfElseAndSwitch) {
    // Each else belongs to the nearest open if: 6 takes the outer branch but fails x > 8 and gives
    // 2, while 1 skips the whole inner block and gives 1.
    load({"code t(x)\nglobal r\nif x > 5\nif x > 8\nr = 3\nelse\nr = 2\nendif\nelse\nr = 1\nendif\nendcode\n"});
    struct Row {
        int x, r;
    } rows[] = {{1, 1}, {6, 2}, {9, 3}};
    for (const Row &row : rows) {
        ASSERT_EQ(send("t(" + std::to_string(row.x) + ")"), 0);
        EXPECT_EQ(global_number("r"), row.r);
    }
    // Adjacent case labels share one body, and a body stops at the next label: "b" gives 1 + 10 =
    // 11, not 12. The addition after endswitch shows that execution carries on there.
    load({"code t(x)\nglobal r\nr = 0\nswitch x\ncase \"a\"\ncase \"B\"\nr = 1\ncase \"c\"\nr = 2\n"
          "default\nr = 9\nendswitch\nr = r + 10\nendcode\n"});
    struct SwitchRow {
        std::string x;
        int r;
    } switch_rows[] = {{"\"b\"", 11}, {"\"A\"", 11}, {"\"C\"", 12}, {"\"zz\"", 19}};
    for (const SwitchRow &row : switch_rows) {
        ASSERT_EQ(send("t(" + row.x + ")"), 0) << row.x;
        EXPECT_EQ(global_number("r"), row.r) << row.x;
    }
    // A number cannot be compared with the text labels, so this is a type error and does not fall
    // to default.
    EXPECT_EQ(send("t(1)"), SERR_BAD_ARGUMENT_TYPE);
    runt_clear_pending_error();
    load({"code t()\nswitch 1\ncase 2\ndefault\ndefault\nendswitch\nendcode\n"});
    EXPECT_EQ(send("t()"), SERR_SWITCH_BALANCE);
    runt_clear_pending_error();
    // With no match and no default the whole switch is skipped, leaving 0 + 5 = 5.
    load({"code t()\nglobal r\nr = 0\nswitch 3\ncase 1\nr = 1\nendswitch\nr = r + 5\nendcode\n"});
    EXPECT_EQ(send("t()"), 0);
    EXPECT_EQ(global_number("r"), 5);
}

// The rows include blocks that are not entered, such as `if false` or a loop from 2 to 1. Skipping
// them must still find the closing word, and a missing one gives the same error as in a block that
// is entered.
TEST_F(Interpreter, BalanceAndSyntaxErrors) {
    // `hidecursor` stands for a statement whose handler is not registered.
    coma_replace_statement(12002, nullptr);
    struct Row {
        std::string body;
        ScriptError err;
    } rows[] = {
        {"endif", SERR_IF_BALANCE},
        {"else", SERR_IF_BALANCE},
        {"while true\nendcode", SERR_EXPECTED_ENDWHILE},
        {"if true\nendcode", SERR_IF_BALANCE},
        {"for i = 1 to 2\nendcode", SERR_FOR_BALANCE},
        {"switch 1\ncase 1\nendcode", SERR_SWITCH_BALANCE},
        {"if false\nendcode", SERR_IF_BALANCE},
        {"for i = 2 to 1\nendcode", SERR_FOR_BALANCE},
        {"while false\nendcode", SERR_EXPECTED_ENDWHILE},
        {"endfor", SERR_FOR_BALANCE},
        {"endwhile", SERR_EXPECTED_ENDWHILE},
        {"endswitch", SERR_SWITCH_BALANCE},
        {"case 1", SERR_SWITCH_BALANCE},
        {"for 1 = 1 to 2", SERR_BAD_ARGUMENT_TYPE},
        {"for i 1 to 2", SERR_EXPECTED_EQUAL},
        {"for i = 1 2", SERR_EXPECTED_TO},
        {"for i = true to 2", SERR_BAD_ARGUMENT_TYPE},
        {"for i = 1 to 2\ndumplocal i\nendfor", SERR_FOR_BALANCE},
        {"if 1\nendif", SERR_BAD_ARGUMENT_TYPE},
        {"while 1\nendwhile", SERR_BAD_ARGUMENT_TYPE},
        {"x = 1", SERR_NO_VARIABLE},
        {"local x\nx 1", SERR_EXPECTED_EQUAL},
        {"local x\nx = 1 2", SERR_EXPECTED_RETURN},
        {"local x[0]", SERR_NO_OBJECT},
        {"local x[\"a\"]", SERR_BAD_ARGUMENT_TYPE},
        {"local x[2", SERR_EXPECTED_PAREN},
        {"local 5", SERR_BAD_ARGUMENT_TYPE},
        {"local abcdefghijklmnop", SERR_BAD_NAME},
        {"error()", SERR_USER_ERROR},
        {"stringlength(\"a\")", SERR_BAD_ARGUMENT_TYPE},  // a function word used as a statement
        {"tick()", SERR_BAD_ARGUMENT_TYPE},
        {"hidecursor()", SERR_BAD_NAME},  // a statement without a handler
        {"message \"x\"", SERR_EXPECTED_PAREN},
        {"message(\"x\" 5)", SERR_EXPECTED_PAREN},
        {"return", SERR_COMMAND_RETURNS_VALUE},
    };
    // The returned error and the kept one must agree. Without the clear, the error kept from one
    // row would still be there when the next row is checked.
    for (const Row &r : rows) {
        load({"code t()\n" + r.body + "\nendcode\n"});
        EXPECT_EQ(send("t()"), r.err) << r.body;
        EXPECT_EQ(kept_error(), r.err) << r.body;
        runt_clear_pending_error();
        script_idle_reset();
    }
    // With no endcode, the statement that fails first still decides the error; the end of the
    // script matters only once execution reaches it.
    load({"code t()\nx = 1\n"});
    EXPECT_EQ(send("t()"), SERR_NO_VARIABLE);
    runt_clear_pending_error();
    load({"code t()\nlocal x\n"});
    EXPECT_EQ(send("t()"), SERR_BAD_ARGUMENT_TYPE);  // the script ends inside the body
}

TEST_F(Interpreter, FirstErrorOfAnEventIsKept) {
    // The failure in u() also ends t(), and the sender receives the original error code.
    load({"code t()\nu()\nendcode\ncode u()\nerror()\nendcode\n"});
    EXPECT_EQ(send("t()"), SERR_USER_ERROR);
    ASSERT_TRUE(runt_error_pending());
    const ScriptContext *kept = runt_kept_error();
    EXPECT_EQ(kept->result, SERR_USER_ERROR);
    EXPECT_EQ(tok_code(kept->current), 12053);  // the failing statement
    // The pending error is deliberately not cleared here: the second send returns its own code,
    // while the record still holds the first.
    load({"code t()\nx = 1\nendcode\n"});
    EXPECT_EQ(send("t()"), SERR_NO_VARIABLE);
    EXPECT_EQ(runt_kept_error()->result, SERR_USER_ERROR);
}

TEST_F(Interpreter, RunawayRecursionStops) {
    // The handler calls itself without a stopping condition, so only the interpreter's own limit
    // can end it.
    load({"code f(n)\nf(n + 1)\nendcode\n"});
    EXPECT_EQ(send("f(1)"), SERR_TOO_MUCH_RECURSION);
    EXPECT_EQ(kept_error(), SERR_TOO_MUCH_RECURSION);
    script_idle_reset();
    runt_clear_pending_error();
    load({"code g(n)\nreturn g(n + 1) + 1\nendcode\n"});
    ScriptValue v;
    // Each level keeps its `return` expression open, so the operator stack
    // fills before the machine stack does.
    EXPECT_EQ(send("g(1)", &v), SERR_TOO_COMPLEX);
}

TEST_F(Interpreter, MessagesAndTextValuesBalance) {
    // The hook lambda captures nothing and reaches the list through this static pointer, which is
    // set again on the next line because a static is initialised just once.
    static std::vector<std::string> *sink;
    sink = &messages;
    coma_message_hook = [](const uint8_t *text) { sink->push_back(pstr(text)); };
    load({"code t(a)\nlocal s\ns = a @ \"!\"\nmessage(s)\nmessage(1 < 2)\nmessage(0 - 4)\nendcode\n"});
    EXPECT_EQ(send("t(\"hi\")"), 0);
    // The hook is removed so that later messages are not written to this test's list.
    coma_message_hook = nullptr;
    EXPECT_EQ(messages, std::vector<std::string>({"hi!", "True", "-4"}));
    // The joined text and the argument used text slots while the script ran; all of them must be
    // free again.
    EXPECT_EQ(exec_busy_text_slots(), 0);
}

TEST_F(Interpreter, GlobalsAndComputedDeclarations) {
    // The first global's name is built at run time and becomes score. Index 3 is valid for
    // list[3], so indexes reach the declared size, and dumping a name that does not exist is no
    // error.
    load({"code t()\nglobal \"sc\" @ \"ore\", list[3]\nscore = 7\nlist[3] = \"z\"\ndumpglobal list, \"nothere\"\n"
          "endcode\ncode u()\nreturn score\nendcode\n"});
    ASSERT_EQ(send("t()"), 0);
    ScriptValue v;
    ASSERT_EQ(send("u()", &v), 0);
    EXPECT_EQ(val_int(&v), 7);
    // The dump removed list, so the lookup fails, while score was still readable from a separate
    // send.
    EXPECT_EQ(global_number("list"), -9999);
}

TEST_F(Interpreter, ManyHandlersFindTheFirstMatchAndStopAtABadCode) {
    std::string many;
    for (int i = 0; i < 12; i++) many += "code h" + std::to_string(i) + "()\nglobal r\nr = " + std::to_string(i) + "\nendcode\n";
    // The second H3() sits behind `code 5()`, so a scan from the top finds h3 first and cannot get
    // beyond the bad declaration.
    std::string with_bad = many + "code 5()\nendcode\ncode late()\nendcode\ncode H3()\nglobal r\nr = 99\nendcode\n";
    load({with_bad});
    EXPECT_EQ(send("H3()"), 0);  // the first of the two handlers of that name
    EXPECT_EQ(global_number("r"), 3);
    EXPECT_EQ(send("h11()"), 0);
    EXPECT_EQ(global_number("r"), 11);
    EXPECT_EQ(send("late()"), SERR_BAD_ARGUMENT_TYPE);  // the scan meets `code 5` first
    runt_clear_pending_error();
    // A missing handler is reported as a type error here because the scan stops at the bad code
    // before it can reach the end.
    EXPECT_EQ(send("absent()"), SERR_BAD_ARGUMENT_TYPE);
    runt_clear_pending_error();
    // Every distance is the one the scan stores.
    ScriptToken *t = chain[0].tokens;
    // A handler takes 14 tokens: 5 for the code line, 3 for global, 4 for the assignment and 2 for
    // endcode, line ends included.
    EXPECT_EQ(tok_value(&t[0]), 14);
    // Without the bad declaration the scan for absent() runs to the end, so all twelve distances
    // are filled in for the walk below.
    load({many});
    EXPECT_EQ(send("absent()"), SERR_NO_HANDLER);
    runt_clear_pending_error();
    EXPECT_EQ(send("idle()"), 0);
    ScriptToken *u = chain[0].tokens;
    int32_t codes = 0;
    // The first eleven handlers hold 14, the distance to the next one, and the twelfth holds -1.
    for (ScriptToken *p = u; tok_code(p) != TOK_END; p++)
        if (tok_code(p) == KW_CODE) {
            codes++;
            EXPECT_EQ(tok_value(p), codes == 12 ? -1 : 14);
        }
    EXPECT_EQ(codes, 12);
}

TEST_F(Interpreter, KeyabortsStopsALoopWhileEscapeIsHeld) {
    load({"code t()\nglobal n\nwhile true\nn = n + 1\nendwhile\nendcode\n"});
    // The loop has no exit of its own, so this send returns only because the switch is on and the
    // key is held.
    runt_keyaborts = 1;
    host_input_set_key(HOST_KEY_ESCAPE, true);
    EXPECT_EQ(send("t()"), SERR_KEYBOARD_ABORT);
    host_input_set_key(HOST_KEY_ESCAPE, false);
    EXPECT_EQ(global_number("n"), 0);  // stopped at the end of the first statement
    runt_clear_pending_error();
    // The switch is turned off again, and the same held key must then leave a normal handler
    // alone.
    runt_keyaborts = 0;
    load({"code t()\nglobal n\nn = 5\nendcode\n"});
    host_input_set_key(HOST_KEY_ESCAPE, true);
    EXPECT_EQ(send("t()"), 0);  // ignored while keyaborts is off
    host_input_set_key(HOST_KEY_ESCAPE, false);
}
