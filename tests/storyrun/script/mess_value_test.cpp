// The outcome text of a script value.
#include "mess_value.h"
#include "script_test_support.h"

class MessValue : public ScriptTest {};

TEST_F(MessValue, PlainValues) {
    struct Case {
        int16_t type;
        int32_t value;
        const char *text;
    } cases[] = {
        {VAL_LOGIC, 1, "True"},     {VAL_LOGIC, 0, "False"},        {VAL_LOGIC, -1, "True"},
        {VAL_NUMBER, 3, "3"},       {VAL_NUMBER, 0, "0"},           {VAL_NUMBER, -42, "-42"},
        {VAL_NUMBER, INT32_MIN, "-2147483648"},                      {VAL_NUMBER, INT32_MAX, "2147483647"},
        {0, 0, "OK"},               {1, 7, "OK"},                   {99, 0, "OK"},
    };
    for (const Case &c : cases) {
        ScriptValue v = val_make(c.type, c.value);
        uint8_t out[256];
        std::memset(out, 0xEE, sizeof out);
        mess_value_to_text(&v, out);
        EXPECT_EQ(pstr(out), c.text) << "type " << c.type << " value " << c.value;
    }
}

TEST_F(MessValue, TextIsQuotedAndItsSlotFreed) {
    struct Case {
        std::string text;
        std::string shown;
    } cases[] = {
        {"abc", "\"abc\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \"hi\"\""},
        {std::string(253, 'x'), "\"" + std::string(253, 'x') + "\""},
        // Past 253 bytes the quotes would not fit: the tail goes, the
        // closing quote stays and nothing is written past 255 bytes.
        {std::string(254, 'y'), "\"" + std::string(253, 'y') + "\""},
        {std::string(255, 'z'), "\"" + std::string(253, 'z') + "\""},
    };
    for (const Case &c : cases) {
        uint8_t text[256];
        set_pstring(text, c.text);
        ScriptValue v;
        ASSERT_EQ(exec_new_text_value(text, &v), 0);
        ASSERT_EQ(exec_busy_text_slots(), 1);
        // One byte past the PString to catch a write beyond it.
        uint8_t out[257];
        out[256] = 0x5A;
        mess_value_to_text(&v, out);
        EXPECT_EQ(pstr(out), c.shown) << "text of " << c.text.size() << " bytes";
        EXPECT_EQ(out[256], 0x5A);
        EXPECT_EQ(exec_busy_text_slots(), 0);
    }
}
