// The built-in text, number, angle and point functions.
#include <climits>

#include "script_test_support.h"

namespace {

// One call and its expected outcome. With an error expected, the other fields are not looked at;
// otherwise type decides whether text or number is compared.
struct Row {
    std::string call;
    ScriptError err;
    int16_t type;
    int32_t number;
    std::string text;
};

}  // namespace

class Builtins : public ScriptTest {
protected:
    // The call is wrapped in a return statement, so that the value of the function comes back
    // through the interpreter as a script would see it.
    void check(const Row &r) {
        ScriptValue v;
        ScriptError err = call_value("return " + r.call, &v);
        EXPECT_EQ(err, r.err) << r.call;
        // After an error there is no value to look at, whether the error was expected or not.
        if (err || r.err) return;
        ASSERT_EQ(val_type(&v), r.type) << r.call;
        if (r.type == VAL_TEXT) {
            // A length byte and up to 255 characters, the most that a Pascal string can hold.
            uint8_t out[256];
            exec_take_text_value(&v, out);
            EXPECT_EQ(pstr(out), r.text) << r.call;
        } else {
            EXPECT_EQ(val_int(&v), r.number) << r.call;
        }
        // Interpreter state left by this row is cleared so that the next row starts afresh.
        script_idle_reset();
        runt_clear_pending_error();
    }
};

TEST_F(Builtins, TextFunctions) {
    const std::string long_text(255, 'x');
    // Words are counted from 1, and an empty separator makes each character a word. Two separators
    // in a row enclose an empty word, so word 3 of "a,b,,c" is "" and word 4 is "c". Separators
    // match in either case. With an empty separator putword may write one place past the end, so
    // place 4 of "abc" appends and place 5 gives "". The long putword case would need 250 + 1 + 7
    // = 258 characters, over the limit of 255.
    Row rows[] = {
        {"stringlength(\"\")", 0, VAL_NUMBER, 0, ""},
        {"stringlength(\"" + long_text + "\")", 0, VAL_NUMBER, 255, ""},
        {"stringlength(5)", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"findword(\"a,b,,c\", \",\", 3)", 0, VAL_TEXT, 0, ""},
        {"findword(\"a,b,,c\", \",\", 4)", 0, VAL_TEXT, 0, "c"},
        {"findword(\"a,b\", \",\", 5)", 0, VAL_TEXT, 0, ""},
        {"findword(\"abc\", \"\", 2)", 0, VAL_TEXT, 0, "b"},
        {"findword(\"AxBxC\", \"X\", 2)", 0, VAL_TEXT, 0, "B"},
        {"findword(\"abc\", \",\", 0)", 0, VAL_TEXT, 0, "abc"},
        {"findword(\"aaaa\", \"aa\", 2)", 0, VAL_TEXT, 0, ""},
        {"findword(\"" + long_text + "\", \",\", 1)", SERR_STRING_TOO_LONG, 0, 0, ""},
        {"findword(1, \",\", \"x\")", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"findword(\"a\", \",\" 1)", SERR_EXPECTED_COMMA, 0, 0, ""},
        {"putword(\"a,b,c\", \",\", 2, \"xy\")", 0, VAL_TEXT, 0, "a,xy,c"},
        {"putword(\"a,b,c\", \",\", 9, \"xy\")", 0, VAL_TEXT, 0, ""},
        {"putword(\"abc\", \"\", 2, \"X\")", 0, VAL_TEXT, 0, "aXbc"},
        {"putword(\"abc\", \"\", 4, \"X\")", 0, VAL_TEXT, 0, "abcX"},
        {"putword(\"abc\", \"\", 5, \"X\")", 0, VAL_TEXT, 0, ""},
        {"putword(\"aaaa\", \"aa\", 2, \"X\")", 0, VAL_TEXT, 0, "aaaa"},
        {"putword(\"" + long_text.substr(0, 250) + ",b\", \",\", 2, \"xyz1234\")", SERR_STRING_TOO_LONG, 0, 0, ""},
        {"putword(\"a\", \",\", 1, 5)", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"substring(\"Hello\", \"LL\")", 0, VAL_NUMBER, 3, ""},
        {"substring(\"Hello\", \"\")", 0, VAL_NUMBER, -1, ""},
        {"substring(\"Hi\", \"Hii\")", 0, VAL_NUMBER, -1, ""},
        {"substring(\"Hello\", \"o\")", 0, VAL_NUMBER, 5, ""},
        {"stringtonum(\"  -12abc\")", 0, VAL_NUMBER, -12, ""},
        {"stringtonum(\"abc\")", 0, VAL_NUMBER, 0, ""},
        {"numtostring(0 - 2147483647 - 1)", 0, VAL_TEXT, 0, "-2147483648"},
        {"numtostring(\"1\")", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
        {"asciitostring(\"A\")", 0, VAL_NUMBER, 65, ""},
        {"asciitostring(\"ab\")", SERR_NO_OBJECT, 0, 0, ""},
        {"stringtoascii(97)", 0, VAL_TEXT, 0, "a"},
        {"stringtoascii(256)", SERR_NO_OBJECT, 0, 0, ""},
        {"type(true)", 0, VAL_TEXT, 0, "logic"},
        {"type(\"x\")", 0, VAL_TEXT, 0, "text"},
        {"type(3)", 0, VAL_TEXT, 0, "number"},
    };
    // In the rows above, substring gives a position counted from 1, or -1 for no match, and
    // ignores case: "LL" is found at 3 in "Hello". The smallest number is reached by subtraction
    // because 2147483648 itself does not fit in 32 bits.
    for (const Row &r : rows) check(r);
}

TEST_F(Builtins, NumberAndBitFunctions) {
    // The remainder takes the sign of the first operand, so -7 by 3 gives -1. Shift and bit counts
    // use their low five bits: 33 shifts by 1, and 35 sets bit 3, which is 8. Colour parts are cut
    // to eight bits, so a red of 300 becomes 44 and the result is 44 * 65536 + 1 = 2883585. The
    // root is rounded down and reads its operand as unsigned, so -1 counts as 4294967295 and gives
    // 65535.
    Row rows[] = {
        {"calcmod(0 - 7, 3)", 0, VAL_NUMBER, -1, ""},
        {"calcmod(7, 0 - 3)", 0, VAL_NUMBER, 1, ""},
        {"calcmod(5, 0)", SERR_DIVIDE_BY_ZERO, 0, 0, ""},
        {"calcmod(0 - 2147483647 - 1, 0 - 1)", 0, VAL_NUMBER, 0, ""},
        {"calcright(0 - 8, 1)", 0, VAL_NUMBER, -4, ""},
        {"calcleft(1, 33)", 0, VAL_NUMBER, 2, ""},
        {"calcleft(1, 31)", 0, VAL_NUMBER, INT_MIN, ""},
        {"calcand(12, 10)", 0, VAL_NUMBER, 8, ""},
        {"calcor(12, 10)", 0, VAL_NUMBER, 14, ""},
        {"calcset(0, 35)", 0, VAL_NUMBER, 8, ""},
        {"calcclear(0 - 1, 31)", 0, VAL_NUMBER, INT_MAX, ""},
        {"calcrgb(300, 0, 1)", 0, VAL_NUMBER, 2883585, ""},
        {"calcrgb(1, 2)", SERR_EXPECTED_COMMA, 0, 0, ""},
        {"sqrt(99)", 0, VAL_NUMBER, 9, ""},
        {"sqrt(65536)", 0, VAL_NUMBER, 256, ""},
        {"sqrt(0 - 1)", 0, VAL_NUMBER, 65535, ""},
        {"random(0)", SERR_NO_OBJECT, 0, 0, ""},
        {"random(1)", 0, VAL_NUMBER, 1, ""},
        {"serial(0)", SERR_NO_OBJECT, 0, 0, ""},
        {"serial(257)", SERR_NO_OBJECT, 0, 0, ""},
        {"serial(1)", 0, VAL_NUMBER, 1, ""},
        {"norepeat(1)", SERR_NO_OBJECT, 0, 0, ""},
        {"calcand(1, true)", SERR_BAD_ARGUMENT_TYPE, 0, 0, ""},
    };
    for (const Row &r : rows) check(r);
}

TEST_F(Builtins, AngleAndPointFunctions) {
    // A full circle is 16777216 units, so 8388608 is 180 degrees, and heading 0 points along x
    // with a quarter turn towards y. Turning takes the shorter way round: from 10 to 16777200 is
    // 26 units down through zero, so a step of 5 gives 5 and a step of 100 stops at the target.
    // The sign of the step is ignored. A point keeps x in the high 16 bits and y in the low 16, so
    // (-1, 2) is 0xFFFF0002, or -65534.
    Row rows[] = {
        {"degtosimple(8388608)", 0, VAL_NUMBER, 180, ""},
        {"degtosimple(0 - 1)", 0, VAL_NUMBER, 359, ""},
        {"simpletodeg(0 - 90)", 0, VAL_NUMBER, -4194304, ""},
        {"simpletodeg(450)", 0, VAL_NUMBER, 4194304, ""},
        {"degmask(0 - 1)", 0, VAL_NUMBER, 0xFFFFFF, ""},
        {"degdiff(0, 15728640)", 0, VAL_NUMBER, 0x100000, ""},
        {"degdiff(16777216 + 5, 5)", 0, VAL_NUMBER, 0, ""},
        {"calchead(0, 0, 10, 0)", 0, VAL_NUMBER, 0, ""},
        {"calchead(0, 0, 0, 10)", 0, VAL_NUMBER, 4194304, ""},
        {"calchead(0, 0, 0 - 1, 0)", 0, VAL_NUMBER, 8388608, ""},
        {"calchead(0, 0, 0, 0 - 10)", 0, VAL_NUMBER, 12582912, ""},
        {"calcdist(0, 0, 3, 4)", 0, VAL_NUMBER, 5, ""},
        {"calcdist(2147483647, 0, 0 - 2147483647 - 1, 0)", 0, VAL_NUMBER, INT_MIN, ""},
        {"calcturn(0, 100, 30)", 0, VAL_NUMBER, 30, ""},
        {"calcturn(0, 100, 0 - 300)", 0, VAL_NUMBER, 100, ""},
        {"calcturn(10, 16777200, 5)", 0, VAL_NUMBER, 5, ""},
        {"calcturn(10, 16777200, 100)", 0, VAL_NUMBER, 16777200, ""},
        {"calcturn(0, 100, 0 - 2147483647 - 1)", 0, VAL_NUMBER, 100, ""},
        {"calcvectx(0, 100)", 0, VAL_NUMBER, 100, ""},
        {"calcvecty(4194304, 100)", 0, VAL_NUMBER, 100, ""},
        {"calcvectx(8388608, 7)", 0, VAL_NUMBER, -7, ""},
        {"calcvectx(8388608, 0 - 2147483647 - 1)", 0, VAL_NUMBER, INT_MIN, ""},
        {"makepoint(0 - 1, 2)", 0, VAL_NUMBER, -65534, ""},
        {"pointx(0 - 65534)", 0, VAL_NUMBER, -1, ""},
        {"pointy(0 - 65534)", 0, VAL_NUMBER, 2, ""},
        {"makepoint(65537, 65535)", 0, VAL_NUMBER, 131071, ""},
    };
    for (const Row &r : rows) check(r);
}

TEST_F(Builtins, SerialCyclesAndNorepeatNeverRepeats) {
    ScriptValue v;
    ASSERT_EQ(call_value("return serial(5)", &v), 0);
    // The first value is taken as it comes, and only the steps from it are checked: after 5 comes
    // 1, and any other value grows by one. Twelve steps pass that wrap at least twice.
    int32_t previous = val_int(&v);
    for (int i = 0; i < 12; i++) {
        ASSERT_EQ(send("t()", &v), 0);
        EXPECT_EQ(val_int(&v), previous % 5 + 1);
        previous = val_int(&v);
    }
    ASSERT_EQ(call_value("return norepeat(2)", &v), 0);
    previous = val_int(&v);
    for (int i = 0; i < 6; i++) {
        ASSERT_EQ(send("t()", &v), 0);
        EXPECT_EQ(val_int(&v), 3 - previous);  // alternately 1 and 2
        previous = val_int(&v);
    }
    ASSERT_EQ(call_value("return norepeat(7)", &v), 0);
    previous = val_int(&v);
    // Independent draws from seven numbers would almost surely repeat at least once in fifty
    // rounds, so a missing check against the last value would show.
    for (int i = 0; i < 50; i++) {
        ASSERT_EQ(send("t()", &v), 0);
        EXPECT_NE(val_int(&v), previous);
        EXPECT_GE(val_int(&v), 1);
        EXPECT_LE(val_int(&v), 7);
        previous = val_int(&v);
    }
}
