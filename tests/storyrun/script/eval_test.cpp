// The expression evaluator: precedence, short-circuit, types, limits.
#include <climits>

#include "dispatch.h"
#include "script_test_support.h"

namespace {

// When err is set the other fields stay zero or empty and mean nothing. The text is filled only
// for a VAL_TEXT result, and count is the number of tokens the expression used.
struct Outcome {
    ScriptError err;
    int16_t type;
    int32_t number;
    std::string text;
    int32_t count;
};

}  // namespace

class Eval : public ScriptTest {
protected:
    // Passed straight to the evaluator as the local scope, so a test can declare variables here
    // before it calls eval.
    VarTable *locals = nullptr;
    void SetUp() override {
        ScriptTest::SetUp();
        vars_new_table(&locals);
    }
    void TearDown() override {
        vars_free_table(locals);
        ScriptTest::TearDown();
    }
    // Compiles the text and evaluates it directly, without a handler or a send around it. The
    // context points into the compiled buffer, which therefore has to stay alive until the result
    // has been copied out.
    Outcome eval(const std::string &expr) {
        std::vector<uint8_t> c = compile_text(expr);
        EXPECT_FALSE(c.empty()) << expr;
        ScriptContext ctx;
        std::memset(&ctx, 0, sizeof ctx);
        ctx.first = ctx.last = 1;
        ctx.tokens = reinterpret_cast<ScriptToken *>(c.data());
        set_pstring(ctx.me, "Hero");
        set_pstring(ctx.target, "Villain");
        ScriptValue v;
        int32_t count = -1;
        Outcome o{};
        o.err = exec_eval_expression(&ctx, ctx.tokens, locals, &v, &count);
        // Checked after failures too: operators left on the shared stack would use up part of the
        // nesting limit for later expressions.
        EXPECT_EQ(exec_pending_operators(), 0) << expr;
        if (o.err == 0) {
            o.type = val_type(&v);
            o.number = val_int(&v);
            o.count = count;
            if (o.type == VAL_TEXT) {
                // Texts carry their length in the first byte, so 256 bytes hold the longest one,
                // 255 characters.
                uint8_t out[256];
                exec_take_text_value(&v, out);
                o.text = pstr(out);
            }
        }
        return o;
    }
};

// Undeclared names such as `x` act as probes: evaluating one gives SERR_NO_VARIABLE, so a row that
// succeeds proves the operand was skipped. In `false and x or true` the skip ends at `or`, while
// in `true or x and y` it covers the whole `and` part, which binds tighter.
TEST_F(Eval, TableOfExpressions) {
    // `tick` stands for a function whose handler is not registered.
    funx_replace_function(20008, nullptr);
    // Arithmetic wraps at 32 bits instead of failing: 65536 * 65536 is 2^32, which leaves 0, and
    // the lowest number divided by -1 gives itself. Division rounds toward zero, so -7 / 2 is -3.
    // Joined texts may reach 255 characters: 200 + 55 fits, 200 + 56 does not. Values of different
    // types can be compared with `=` and are simply unequal, but ordering them is a type error.
    struct Row {
        std::string expr;
        ScriptError err;
        int16_t type;
        int32_t number;
        std::string text;
    } rows[] = {
        {"1 + 2 * 3", 0, VAL_NUMBER, 7, ""},
        {"10 - 4 - 3", 0, VAL_NUMBER, 3, ""},
        {"7 / 2", 0, VAL_NUMBER, 3, ""},
        {"-7 / 2", 0, VAL_NUMBER, -3, ""},
        {"-2 * 3 + 1", 0, VAL_NUMBER, -5, ""},
        {"(1 + 2) * 3", 0, VAL_NUMBER, 9, ""},
        {"5 / 0", SERR_DIVIDE_BY_ZERO, 0, 0, ""},
        {"2147483647 + 1", 0, VAL_NUMBER, INT_MIN, ""},
        {"0 - 2147483647 - 2", 0, VAL_NUMBER, INT_MAX, ""},
        {"65536 * 65536", 0, VAL_NUMBER, 0, ""},
        {"-(0 - 2147483647 - 1)", 0, VAL_NUMBER, INT_MIN, ""},
        {"(0 - 2147483647 - 1) / (0 - 1)", 0, VAL_NUMBER, INT_MIN, ""},
        {"true or x", 0, VAL_LOGIC, 1, ""},
        {"false and x", 0, VAL_LOGIC, 0, ""},
        {"true and x", SERR_NO_VARIABLE, 0, 0, ""},
        {"false and x or true", 0, VAL_LOGIC, 1, ""},
        {"true or x and y", 0, VAL_LOGIC, 1, ""},
        {"true or f(x, (y)) = z[2] @ \"q\"", 0, VAL_LOGIC, 1, ""},
        {"1 = 1 or x", 0, VAL_LOGIC, 1, ""},
        {"1 < 2 and 3 > 2", 0, VAL_LOGIC, 1, ""},
        {"2 >= 2 & 1 <= 0 | 3 != 3", 0, VAL_LOGIC, 0, ""},
        {"not true = false", 0, VAL_LOGIC, 1, ""},
        {"\"ab\" @ \"cd\"", 0, VAL_TEXT, 0, "abcd"},
        {"\"abc\" @ 5", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"5 @ \"abc\"", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"\"" + std::string(200, 'a') + "\" @ \"" + std::string(56, 'b') + "\"", SERR_STRING_TOO_LONG, 0, 0, ""},
        {"\"" + std::string(200, 'a') + "\" @ \"" + std::string(55, 'b') + "\"", 0, VAL_TEXT, 0,
         std::string(200, 'a') + std::string(55, 'b')},
        {"\"Yes\" = \"yes\"", 0, VAL_LOGIC, 1, ""},
        {"\"1\" = 1", 0, VAL_LOGIC, 0, ""},
        {"\"a\" != 2", 0, VAL_LOGIC, 1, ""},
        {"true = 1", 0, VAL_LOGIC, 0, ""},
        {"\"a\" < \"b\"", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"not 1", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"- true", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"1 + true", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"true + 1", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"1 or true", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"(1 + 2", SERR_EXPECTED_PAREN, 0, 0, ""},
        {"1 +", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"x", SERR_NO_VARIABLE, 0, 0, ""},
        {"me @ \"/\" @ target", 0, VAL_TEXT, 0, "Hero/Villain"},
        {"quit()", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},  // a statement word in an expression
        {"tick()", SERR_BAD_NAME, 0, 0, ""},          // a function without a handler
        {"stringlength \"abc\"", SERR_EXPECTED_PAREN, 0, 0, ""},
        {"stringlength(\"abc\") + 1", 0, VAL_NUMBER, 4, ""},
        {"stringlength(\"abc\" 1)", SERR_EXPECTED_PAREN, 0, 0, ""},
    };
    for (const Row &r : rows) {
        Outcome o = eval(r.expr);
        EXPECT_EQ(o.err, r.err) << r.expr;
        // A failed evaluation has no value to compare, and a wrong error has already been reported
        // above.
        if (r.err || o.err) continue;
        EXPECT_EQ(o.type, r.type) << r.expr;
        if (r.type == VAL_TEXT)
            EXPECT_EQ(o.text, r.text) << r.expr;
        else
            EXPECT_EQ(o.number, r.number) << r.expr;
    }
}

// The caller uses count to find the token after the expression, so the comma, `to` or bracket that
// ends it must not be included. `(4) to` counts the two parentheses and the 4, which makes 3.
TEST_F(Eval, CountCoversOnlyTheExpression) {
    EXPECT_EQ(eval("1 + 2, 3").count, 3);
    EXPECT_EQ(eval("(4) to").count, 3);
    EXPECT_EQ(eval("stringlength(\"a\") ]").count, 4);
}

TEST_F(Eval, NestingLimitOfFortyPendingOperators) {
    auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
    Outcome ok = eval(nested(39));
    EXPECT_EQ(ok.err, 0);
    EXPECT_EQ(ok.number, 1);
    EXPECT_EQ(eval(nested(40)).err, SERR_TOO_COMPLEX);
    // Operators waiting for their right side count too.
    EXPECT_EQ(eval("1 + (2 + (3 + (4 + 5)))").number, 15);
    std::string chain;
    // Each round leaves both a `+` and a parenthesis waiting, so 20 rounds reach 40 pending
    // entries with only 20 levels of parentheses.
    for (int i = 0; i < 20; i++) chain += "1 + (";
    chain += "1" + std::string(20, ')');
    EXPECT_EQ(eval(chain).err, SERR_TOO_COMPLEX);
    // Stopping partway through an expression must not leave text slots occupied.
    EXPECT_EQ(exec_busy_text_slots(), 0);
}

TEST_F(Eval, VariablesReadLocalsFirst) {
    uint8_t name[256];
    int32_t e = 0;
    set_pstring(name, "v");
    vars_declare(vars_globals, name, 0, &e, nullptr);
    ScriptValue seven = val_make(VAL_NUMBER, 7);
    vars_set(vars_globals, e, &seven);
    EXPECT_EQ(eval("v").number, 7);
    // The global keeps its 7; the local of the same name hides it, so the same expression now
    // gives 3.
    vars_declare(locals, name, 0, &e, nullptr);
    ScriptValue three = val_make(VAL_NUMBER, 3);
    vars_set(locals, e, &three);
    EXPECT_EQ(eval("v").number, 3);
    set_pstring(name, "p");
    vars_declare(vars_permanents, name, 2, &e, nullptr);
    ScriptValue nine = val_make(VAL_NUMBER, 9);
    // An array takes consecutive entries starting at e, so e + 1 is p[2]. The sum below is 9 + 0,
    // and it also shows that names match whatever their case.
    vars_set(vars_permanents, e + 1, &nine);
    EXPECT_EQ(eval("p[2] + P[1]").number, 9);
    EXPECT_EQ(eval("p[3]").err, SERR_NO_VARIABLE);
    EXPECT_EQ(eval("p[0]").err, SERR_NO_VARIABLE);
    // 32769 does not fit a signed 16-bit number, so this catches an index that turns negative when
    // narrowed.
    EXPECT_EQ(eval("p[32769]").err, SERR_NO_VARIABLE);
    EXPECT_EQ(eval("p[\"1\"]").err, SERR_BAD_ARGUMENT_TYPE);
    // A missing closing bracket is reported with the same code as a missing parenthesis.
    EXPECT_EQ(eval("p[1").err, SERR_EXPECTED_PAREN);
}

// A run of unary signs is not stopped by the limit of forty pending operators; the recursion guard
// has to end it. The failure must come back as an ordinary error before the machine stack
// overflows.
TEST_F(Eval, LongUnaryRunsStopWithRecursionError) {
    std::string expr;
    for (int i = 0; i < 200000; i++) expr += "- ";
    expr += "1";
    EXPECT_EQ(eval(expr).err, SERR_TOO_MUCH_RECURSION);
}
