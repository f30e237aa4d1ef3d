// Registration and the two dispatchers.
#include "../platform/fatal_expect.h"
#include "dispatch.h"
#include "script_test_support.h"

namespace {

// Shared by the handlers below: set_prop stores here, get_prop adds it to its argument, and
// no_args overwrites it with -1. A script's effect can therefore be checked from C++ as well as
// through its return value.
int32_t last_set = 0;

// A property with both forms: `actorvisible(n, v)` stores v, the getter
// reads n + the stored value.
ScriptError set_prop(ScriptContext *ctx, ScriptToken *args, VarTable *locals, int32_t *count) {
    ScriptValue a, b;
    // The first value goes unused, but both arguments must still be evaluated so that count covers
    // the tokens of the whole list.
    ScriptError err = funx_eval_two_args(ctx, args, locals, &a, &b, count);
    if (err) return err;
    last_set = val_int(&b);
    return 0;
}
ScriptError get_prop(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    ScriptValue a;
    ScriptError err = exec_eval_expression(ctx, args, locals, &a, count);
    if (err) return err;
    val_set(out, VAL_NUMBER, val_int(&a) + last_set);
    return 0;
}
// A count of 0 reports that no argument tokens were used, so in `hidecursor(1)` the dispatcher
// finds the 1 where it expects the closing parenthesis.
ScriptError no_args(ScriptContext *, ScriptToken *, VarTable *, int32_t *count) {
    *count = 0;
    last_set = -1;
    return 0;
}
ScriptError three(ScriptContext *ctx, ScriptToken *args, VarTable *locals, ScriptValue *out, int32_t *count) {
    ScriptValue a, b, c;
    ScriptError err = funx_eval_three_args(ctx, args, locals, &a, &b, &c, count);
    if (err) return err;
    // Each argument gets its own decimal digit, so swapped or lost arguments change the result: 1,
    // 2, 3 must give 123.
    val_set(out, VAL_NUMBER, val_int(&a) * 100 + val_int(&b) * 10 + val_int(&c));
    return 0;
}

}  // namespace

class Dispatch : public ScriptTest {
protected:
    // The handler tables outlive a test, and registering a taken code stops the program. Each code
    // registered in these tests is emptied here, or the next test to register 12002 or 20008 would
    // fail.
    void TearDown() override {
        coma_replace_statement(16001, nullptr);
        funx_replace_function(16001, nullptr);
        coma_replace_statement(12002, nullptr);
        funx_replace_function(20008, nullptr);
        ScriptTest::TearDown();
    }
};

TEST_F(Dispatch, RegisteredHandlersAreReached) {
    coma_register_statement(16001, set_prop);
    // Statements and functions have separate tables, so 16001 can be registered once in each
    // without a clash.
    funx_register_function(16001, get_prop);
    coma_register_statement(12002, no_args);
    funx_register_function(20008, three);
    // Two words stand for a statement and a function without handlers.
    coma_replace_statement(12003, nullptr);
    funx_replace_function(20006, nullptr);
    ScriptValue v;
    // The statement form stores 41, then the function form returns 1 + 41 = 42.
    ASSERT_EQ(call_value("actorvisible(1, 41)\nreturn actorvisible(1)", &v), 0);
    EXPECT_EQ(val_int(&v), 42);
    ASSERT_EQ(call_value("hidecursor()\nreturn tick(1, 2, 3)", &v), 0);
    // The earlier call left 41 here, so -1 shows that the `hidecursor` handler ran.
    EXPECT_EQ(last_set, -1);
    EXPECT_EQ(val_int(&v), 123);
    EXPECT_EQ(coma_statement_handler(12002), no_args);
    EXPECT_EQ(funx_function_handler(20008), three);
    EXPECT_EQ(funx_function_handler(12002), nullptr);

    // Words without a handler give SERR_BAD_NAME. Words that have one but stand in the wrong
    // place, a function as a statement or a statement in an expression, give
    // SERR_BAD_ARGUMENT_TYPE instead.
    struct Row {
        std::string body;
        ScriptError err;
    } rows[] = {
        {"hidecursor", SERR_EXPECTED_PAREN},
        {"hidecursor(1)", SERR_EXPECTED_PAREN},
        {"return tick(1, 2 3)", SERR_EXPECTED_COMMA},
        {"return tick(1, 2)", SERR_EXPECTED_COMMA},
        {"tick(1, 2, 3)", SERR_BAD_ARGUMENT_TYPE},
        {"return hidecursor()", SERR_BAD_ARGUMENT_TYPE},
        {"return random", SERR_EXPECTED_PAREN},
        {"showcursor()", SERR_BAD_NAME},
        {"return mouse()", SERR_BAD_NAME},
        {"return actorvisible(1", SERR_EXPECTED_PAREN},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(call_value(r.body, &v), r.err) << r.body;
        // A failed row leaves its error pending, so it is cleared before the next row runs.
        runt_clear_pending_error();
        script_idle_reset();
    }
}

// Every code has one owner: a second registration, a null handler or a code
// outside the tables stops the program, so no subsystem silently replaces
// another's handler; only the test-only replace call swaps one.
TEST_F(Dispatch, RegisteringATakenCodeIsALogicError) {
    coma_register_statement(12002, no_args);
    funx_register_function(20008, three);
    const std::string statement = fatal_text_of([] { coma_register_statement(12002, no_args); });
    EXPECT_NE(statement.find("COMA"), std::string::npos) << statement;
    const std::string function = fatal_text_of([] { funx_register_function(20008, three); });
    EXPECT_NE(function.find("Funx"), std::string::npos) << function;
    // 16001 is free in this test, so it is the null handler that is refused, not a taken code.
    fatal_text_of([] { coma_register_statement(16001, nullptr); });
    fatal_text_of([] { coma_register_statement(11999, no_args); });
    fatal_text_of([] { funx_register_function(20999, three); });
    EXPECT_EQ(coma_statement_handler(12002), no_args) << "the first registration stays";
    EXPECT_EQ(funx_function_handler(20008), three);
    // The replace call swaps and gives back what was there.
    EXPECT_EQ(coma_replace_statement(12002, nullptr), no_args);
    // An entry emptied by the replace call counts as free, which lets the registration at the end
    // succeed.
    EXPECT_EQ(coma_statement_handler(12002), nullptr);
    EXPECT_EQ(funx_replace_function(20008, nullptr), three);
    coma_register_statement(12002, no_args);  // free again
}

// The core registers its handlers once however often it starts.
TEST_F(Dispatch, TheCoreInstallsOnce) {
    const StatementHandler message = coma_statement_handler(12001);
    ASSERT_NE(message, nullptr);
    // Registering 12001 again would stop the program, so reaching the check below already shows
    // that repeated starts skip the registration.
    script_init_core();
    script_install();
    EXPECT_EQ(coma_statement_handler(12001), message);
}

TEST_F(Dispatch, VariableReferences) {
    ScriptValue v;
    // Indexes run from 1 to the declared size, and an element not yet assigned reads as 0, so the
    // sum is 5 + 0.
    EXPECT_EQ(call_value("local list[3]\nlist[2] = 5\nreturn list[2] + list[1]", &v), 0);
    EXPECT_EQ(val_int(&v), 5);
    EXPECT_EQ(call_value("local list[3]\nlist[0] = 1", &v), SERR_NO_VARIABLE);
    runt_clear_pending_error();
    EXPECT_EQ(call_value("local list[3]\nlist[4] = 1", &v), SERR_NO_VARIABLE);
    runt_clear_pending_error();
    // 65537 is 1 in its low 16 bits, so an index cut to 16 bits would wrongly reach list[1].
    EXPECT_EQ(call_value("local list[3]\nlist[65537] = 1", &v), SERR_NO_VARIABLE);
}
