// Command texts and number lists.
#include "boat_args.h"
#include "script_test_support.h"

namespace {

// The words are read after this buffer has gone out of scope, so the list must hold its own
// copies. The caller disposes of the list.
ArgumentList *parse(const std::string &s) {
    uint8_t text[256];
    set_pstring(text, s);
    return boat_parse_arguments(text);
}

}  // namespace

TEST(Arguments, CommandAndTypedWords) {
    // A minus sign counts as a number only with digits after it, true and false are matched in
    // either case, and both kinds of quotes keep blanks and commas inside one word.
    ArgumentList *l = parse("x 1 -2 - true FALSE 'a b' \"c,d\"");
    EXPECT_EQ(pstr(l->command), "x");
    ASSERT_EQ(l->count, 7);
    EXPECT_EQ(l->arguments[0].type, ARG_NUMBER);
    EXPECT_EQ(l->arguments[0].number, 1);
    EXPECT_EQ(l->arguments[1].number, -2);
    EXPECT_EQ(l->arguments[2].type, ARG_TEXT);
    EXPECT_EQ(pstr(l->arguments[2].text), "-");
    EXPECT_EQ(l->arguments[3].type, ARG_LOGIC);
    EXPECT_EQ(l->arguments[3].logic, 1);
    EXPECT_EQ(l->arguments[4].logic, 0);
    EXPECT_EQ(pstr(l->arguments[5].text), "a b");
    EXPECT_EQ(pstr(l->arguments[6].text), "c,d");
    mem_dispose_pointer(l);

    l = parse("quit");
    EXPECT_EQ(pstr(l->command), "quit");
    EXPECT_EQ(l->count, 0);
    mem_dispose_pointer(l);

    std::string many = "go";
    for (int i = 0; i < 20; i++) many += " w" + std::to_string(i);
    l = parse(many);
    // The list holds at most 16 arguments: of the 20 words, w0 to w15 are kept and the last four
    // are dropped without an error.
    EXPECT_EQ(l->count, 16);
    EXPECT_EQ(pstr(l->arguments[15].text), "w15");
    mem_dispose_pointer(l);

    l = parse("open \"unclosed more");
    EXPECT_EQ(pstr(l->command), "open");
    // A quote that is never closed drops its argument and the words after it, but the command
    // before it stays.
    EXPECT_EQ(l->count, 0);
    mem_dispose_pointer(l);

    l = parse("  ,\t");
    EXPECT_EQ(pstr(l->command), "");
    mem_dispose_pointer(l);
}

TEST(Arguments, NumberLists) {
    int16_t values[] = {3, 1, 2};
    MemHandle h = nullptr;
    int32_t length = -1;
    boat_numbers_to_text(values, 3, &h, &length);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(std::string(static_cast<char *>(mem_lock_handle(h)), 5), "3,1,2");
    mem_unlock_handle(h);
    mem_dispose_handle(h);
    // No numbers still give a handle, of size 0, which the caller has to dispose of like any
    // other.
    boat_numbers_to_text(values, 0, &h, &length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(mem_handle_size(h), 0);
    mem_dispose_handle(h);

    // With a largest value of 8, "3,0,9,2" loses the 0 and the 9. With room for one number the
    // result ends after the 3. Only commas separate here: the blank in "1 2" is skipped and the
    // digits join to 12. The 20-digit number is dropped, yet the 4 after it is still read.
    struct Row {
        std::string text;
        int16_t max_count, max_value;
        std::vector<int16_t> out;
    } rows[] = {{"3,0,9,2", 8, 8, {3, 2}}, {"3,0,9,2", 1, 8, {3}}, {"1 2,x5", 8, 99, {12, 5}}, {",,", 8, 8, {}},
                {"99999999999999999999,4", 8, 8, {4}}};
    for (const Row &r : rows) {
        MemHandle t = mem_new_handle(static_cast<int32_t>(r.text.size()));
        std::memcpy(mem_lock_handle(t), r.text.data(), r.text.size());
        mem_unlock_handle(t);
        int16_t got[16] = {};
        int16_t n = boat_text_to_numbers(t, static_cast<int32_t>(r.text.size()), got, r.max_count, r.max_value);
        EXPECT_EQ(std::vector<int16_t>(got, got + n), r.out) << r.text;
        mem_dispose_handle(t);
    }
}
