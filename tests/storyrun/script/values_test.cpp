// Text slots and the name readers of identifier tokens.
#include "script_test_support.h"

// Adds nothing to the shared fixture, whose SetUp prepares the script core before each test; the
// slot numbers expected below count from 0.
class Values : public ScriptTest {};

TEST_F(Values, TwentyLiveTextsThenExhausted) {
    ScriptValue v[21];
    uint8_t text[256];
    for (int i = 0; i < 20; i++) {
        set_pstring(text, "t" + std::to_string(i));
        ASSERT_EQ(exec_new_text_value(text, &v[i]), 0);
        // A text value holds the number of its slot, not the text itself.
        EXPECT_EQ(val_int(&v[i]), i);
    }
    EXPECT_EQ(exec_new_text_value(text, &v[20]), SERR_NO_TEXT_SLOT);
    uint8_t out[256];
    ASSERT_EQ(exec_take_text_value(&v[7], out), 0);
    EXPECT_EQ(pstr(out), "t7");
    // Taking the text of v[7] freed its slot, the only free one among the twenty, so the new value
    // has to land there.
    ASSERT_EQ(exec_new_text_value(text, &v[20]), 0);
    EXPECT_EQ(val_int(&v[20]), 7);  // the freed slot is reused
    exec_reset_values();
    EXPECT_EQ(exec_busy_text_slots(), 0);
}

TEST_F(Values, SearchWrapsAfterTheLastSlot) {
    ScriptValue v;
    uint8_t text[256], out[256];
    set_pstring(text, "x");
    for (int i = 0; i < 20; i++) {
        ASSERT_EQ(exec_new_text_value(text, &v), 0);
        if (i == 2 || i == 5) continue;  // keep slots 2 and 5 busy
        exec_take_text_value(&v, out);
    }
    // The loop went once through slots 0 to 19, each search starting after the slot given last.
    // The next one therefore wraps to 0, then gives 1, and passes over the busy slot 2 to reach 3.
    ASSERT_EQ(exec_new_text_value(text, &v), 0);
    EXPECT_EQ(val_int(&v), 0);
    ASSERT_EQ(exec_new_text_value(text, &v), 0);
    EXPECT_EQ(val_int(&v), 1);
    ASSERT_EQ(exec_new_text_value(text, &v), 0);
    EXPECT_EQ(val_int(&v), 3);
}

TEST_F(Values, TakingANonTextChangesNothing) {
    ScriptValue number = val_make(VAL_NUMBER, 5), text;
    uint8_t t[256], out[256];
    set_pstring(t, "keep");
    exec_new_text_value(t, &text);
    EXPECT_EQ(exec_take_text_value(&number, out), SERR_BAD_ARGUMENT_TYPE);
    EXPECT_EQ(exec_busy_text_slots(), 1);
    EXPECT_EQ(pstr(exec_peek_text_value(&text)), "keep");
}

TEST_F(Values, TokenNames) {
    std::vector<uint8_t> c = compile_text(cr("Score SCORE 5 a + 1 a( a, a[ a\n"));
    // Tokens 3, 6, 8, 10 and 12 are the same name "a"; what follows each decides the result. A
    // plain name may be followed by a comma, '[' or the line end, but not by an operator or '('. A
    // handler name needs the '('.
    ScriptToken *t = reinterpret_cast<ScriptToken *>(c.data());
    int16_t equal = -1;
    ASSERT_EQ(exec_same_token_name(&t[0], &t[1], &equal), 0);
    EXPECT_EQ(equal, 1);
    EXPECT_EQ(exec_same_token_name(&t[0], &t[2], &equal), SERR_BAD_ARGUMENT_TYPE);
    uint8_t name[256];
    EXPECT_EQ(exec_plain_name(&t[3], name), SERR_BAD_ARGUMENT_TYPE);  // a + 1
    EXPECT_EQ(exec_plain_name(&t[6], name), SERR_BAD_ARGUMENT_TYPE);  // a(
    EXPECT_EQ(exec_get_handler_name(&t[6], name), 0);
    EXPECT_EQ(exec_plain_name(&t[8], name), 0);   // a,
    EXPECT_EQ(exec_plain_name(&t[10], name), 0);  // a[
    EXPECT_EQ(exec_plain_name(&t[12], name), 0);  // a at the end of the line
    EXPECT_EQ(pstr(name), "a");
    EXPECT_EQ(exec_token_name(&t[2], name), SERR_BAD_ARGUMENT_TYPE);
    EXPECT_EQ(exec_get_handler_name(&t[0], name), SERR_BAD_ARGUMENT_TYPE);
}
