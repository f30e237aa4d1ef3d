// The console's line runner: each kind of line and its outcome text.
#include "mess.h"
#include "statement_fakes.h"

namespace {

class MessLine : public ScriptTest {
protected:
    FakeWorld world;
    void SetUp() override {
        ScriptTest::SetUp();
        main_install_subsystems();
        install_fakes(&world);
    }
    void TearDown() override {
        mess_break_check = nullptr;
        coma_reset_ops();
        services_reset();
        ScriptTest::TearDown();
    }
    // Runs a line; answers its outcome text and keeps the error.
    std::string line(const std::string &text, ScriptError *err = nullptr) {
        PStr255 l;
        set_pstring(l, text);
        ScriptError e = mess_run_line(l);
        if (err) *err = e;
        EXPECT_EQ(exec_busy_text_slots(), 0) << text;
        runt_clear_pending_error();
        return pstr(l);
    }
    static std::string error_text(ScriptError e) { return runt_error_text(e); }
};

TEST_F(MessLine, KindsOfLines) {
    struct Case {
        std::string text;
        std::string outcome;
        ScriptError err;
    } cases[] = {
        {"1 + 2", "3", 0},                             // an expression
        {"true", "True", 0},
        {"\"a quoted text\"", "\"a quoted text\"", 0},
        {"\"a\" @ \"b\"", "\"ab\"", 0},
        {"nosuchvariable", error_text(SERR_NO_VARIABLE), SERR_NO_VARIABLE},
        {"framerate()", "3", 0},                       // a property read
        {"framerate(7)", "OK", 0},                     // the getter fails: the setter
        {"framerate()", "7", 0},
        {"message(\"hi\")", "OK", 0},                  // a statement
        {"global score", "OK", 0},                     // a declaration
        {"score = 4 * 5", "OK", 0},                    // an assignment
        {"score", "20", 0},
        {"permanent best", "OK", 0},
        {"best = \"x\" @ \"y\"", "OK", 0},             // a permanent
        {"best", "\"xy\"", 0},
        {"missing = 1", error_text(SERR_NO_VARIABLE), SERR_NO_VARIABLE},
        {"dumpglobal score", "OK", 0},
        {"score", error_text(SERR_NO_VARIABLE), SERR_NO_VARIABLE},
        {"\"not closed", "tokenization error", SERR_TOKENIZATION},
        {"debugger()", "OK", 0},                       // no debugger: the statement alone
    };
    for (const Case &c : cases) {
        ScriptError err = -1;
        EXPECT_EQ(line(c.text, &err), c.outcome) << c.text;
        EXPECT_EQ(err, c.err) << c.text;
    }
    EXPECT_EQ(world.framerate, 7);
    // The error texts are the string table's, not empty.
    EXPECT_FALSE(error_text(SERR_NO_VARIABLE).empty());
}

// A line that starts with a function call or a property read and goes on
// is one expression: the rest of the line counts.
TEST_F(MessLine, ALeadingCallFollowedByMoreIsOneExpression) {
    ASSERT_EQ(world.framerate, 3);
    const std::string x = line("pointx(makepoint(3, 4))");
    ASSERT_FALSE(x.empty());
    struct Case {
        std::string text;
        std::string outcome;
    } cases[] = {
        {"pointx(makepoint(3, 4)) * 10 + 1", std::to_string(std::stoi(x) * 10 + 1)},
        {"framerate() + 1", "4"},
        {"framerate() = 3", "True"},
        {"framerate() * framerate() - 1", "8"},
        {"random(1) - random(1)", "0"},
    };
    for (const Case &c : cases) {
        ScriptError err = -1;
        EXPECT_EQ(line(c.text, &err), c.outcome) << c.text;
        EXPECT_EQ(err, 0) << c.text;
    }
    // An expression cut short is the evaluator's error, not the call's value.
    ScriptError cut = 0, plain = 0;
    const std::string outcome = line("framerate() +", &cut);
    line("3 +", &plain);
    EXPECT_NE(cut, 0);
    EXPECT_EQ(cut, plain);
    EXPECT_EQ(outcome, error_text(plain));
    // A setter still sets.
    EXPECT_EQ(line("framerate(5)"), "OK");
    EXPECT_EQ(world.framerate, 5);
}

// The `debugger()` line calls the break check with the line's own context
// (a message: file id -1) and its first token, and takes its answer.
struct Check {
    int calls = 0;
    int32_t file_id = 0;
    int16_t code = 0;
    std::string title, me;
    ScriptError answer = 0;
};
Check g_check;

TEST_F(MessLine, DebuggerLineCallsTheBreakCheck) {
    g_check = Check{};
    mess_break_check = [](ScriptContext *ctx, ScriptToken *token, VarTable *locals) -> ScriptError {
        g_check.calls++;
        g_check.file_id = ctx->file_id;
        g_check.code = tok_code(token);
        g_check.title = pstr(ctx->title);
        g_check.me = pstr(ctx->me);
        EXPECT_EQ(locals, nullptr);
        return g_check.answer;
    };
    EXPECT_EQ(line("debugger()"), "OK");
    EXPECT_EQ(g_check.calls, 1);
    EXPECT_EQ(g_check.file_id, -1);
    EXPECT_EQ(g_check.code, 12040);
    EXPECT_EQ(g_check.title, "Box Message: ");
    EXPECT_EQ(g_check.me, "debugger");
    g_check.answer = SERR_USER_ERROR;  // Shift+Go
    ScriptError err = 0;
    EXPECT_EQ(line("debugger()", &err), error_text(SERR_USER_ERROR));
    EXPECT_EQ(err, SERR_USER_ERROR);
    // Other lines never reach it.
    line("1 + 1");
    line("message(\"x\")");
    EXPECT_EQ(g_check.calls, 2);
}

TEST_F(MessLine, LongOutcomesFitTheLine) {
    // A text value of 254 characters still comes back quoted within 255 bytes.
    ScriptError err = -1;
    std::string outcome = line("global t", &err);
    ASSERT_EQ(err, 0);
    std::string chunk(125, 'q');
    ASSERT_EQ(line("t = \"" + chunk + "\""), "OK");
    ASSERT_EQ(line("t = t @ \"" + chunk + "\""), "OK");
    outcome = line("t @ \"abcd\"");
    ASSERT_EQ(outcome.size(), 255u);
    EXPECT_EQ(outcome.front(), '"');
    EXPECT_EQ(outcome.back(), '"');
}

}  // namespace
