// The tokenizer, the detokenizer and the keyword table.
#include "boat_keywords.h"
#include "script_test_support.h"

namespace {

// A fault marks the test as failed but does not stop it, since ASSERT cannot be used in a function
// that returns a value. The caller goes on with whatever bytes came back.
std::vector<uint8_t> tokenize_ok(const std::string &text) {
    ScriptError err = 0;
    int32_t offset = 0;
    std::vector<uint8_t> out = compile_text(text, &err, &offset);
    EXPECT_EQ(err, 0) << "fault at " << offset;
    return out;
}

// Walks the 8-byte tokens up to and including TOK_END, behind which the text pool starts. The loop
// does not look at the size, so the input must contain a TOK_END.
std::vector<int16_t> codes_of(const std::vector<uint8_t> &compiled) {
    std::vector<int16_t> codes;
    for (size_t i = 0;; i++) {
        int16_t c = tok_code(reinterpret_cast<const ScriptToken *>(compiled.data() + i * 8));
        codes.push_back(c);
        if (c == TOK_END) break;
    }
    return codes;
}

// index picks the token whose position in the produced text is passed back through offset; the
// default -1 serves callers that want only the text.
std::string detok(const std::vector<uint8_t> &compiled, int32_t index = -1, int32_t *offset = nullptr) {
    std::vector<uint8_t> text;
    int32_t at = boat_detokenize_to_buffer(reinterpret_cast<const ScriptToken *>(compiled.data()), &text, index);
    if (offset) *offset = at;
    return std::string(text.begin(), text.end());
}

// Written with '\n', so each text has to go through cr() first: the tokenizer refuses a bare line
// feed. Between them the texts cover the block statements, the one-byte operators \xAD, \xB2 and
// \xB3, comments, and the empty script.
const char *const kCorpus[] = {
    "code boot()\n\tglobal score, names[3], \"dyn\" @ \"amic\"\n\tpermanent best\n\tlocal i, j[2]\n"
    "\tscore = 0 // start\n\tfor i = 1 to 10 step 2\n\t\tscore = score + i * 3 - (4 / 2)\n\tendfor\n"
    "\tif score >= 10 and not false or true\n\t\tmessage(\"big\")\n\telse\n\t\tmessage(score)\n\tendif\n"
    "\twhile score > 0\n\t\tscore = score - 1\n\tendwhile\n\tswitch score\n\tcase 1\n\tcase 2\n\t\tpasscode\n"
    "\tdefault\n\t\texitcode\n\tendswitch\n\tdumplocal i\n\tdumpglobal score\n\tdumppermanent best\nendcode\n",
    "code f(a, b)\n\treturn a @ b @ me @ target\nendcode\n",
    "x = 2147483647 <= 1 | 2 != 3 & 4 < 5 > 6 = 7\ny = names[2] @ \"\"\n",
    "x = \xAD \xB2 \xB3 & | AND Or NOT\n",
    "visualeffect(photodissolve, 10)\nactorvisible(\"a\", true)\nsethead(1)\ncameraxyz(1, 2, 3)\n",
    "//only a comment\n\n\n\t\t\tx\n",
    "",
};

}  // namespace

// Compares tokens, not texts, because the detokenizer sets its own spacing: "f(a, b)" comes back
// as "f(a,b)".
TEST(Tokenizer, RoundTripGivesIdenticalTokens) {
    for (const char *source : kCorpus) {
        std::vector<uint8_t> first = tokenize_ok(cr(source));
        std::string text = detok(first);
        // An empty script detokenizes to a single space, so that one result is turned back into
        // empty text before the second pass.
        std::vector<uint8_t> second = tokenize_ok(text == " " ? std::string() : text);
        EXPECT_EQ(first, second) << source;
    }
}

TEST(Tokenizer, EveryKeywordRoundTrips) {
    std::string all;
    for (int b = 0; b < BOAT_KEYWORD_BUCKET_COUNT; b++) {
        const KeywordBucket &bucket = boat_keyword_buckets[b];
        for (int i = 0; i < bucket.count; i++) {
            const KeywordEntry &e = boat_keyword_entries[bucket.first + i];
            // Entries with an empty text are skipped, as they would add only a line end and upset
            // the count below. Each keyword gets its own line to keep it apart from the next.
            if (e.text[0]) all += std::string(e.text) + "\r";
        }
    }
    std::vector<uint8_t> first = tokenize_ok(all);
    // Several texts share one code, such as "and" and "&", so this pass reads the one spelling the
    // detokenizer picks for each code and must still arrive at the same tokens.
    std::vector<uint8_t> second = tokenize_ok(detok(first));
    EXPECT_EQ(first, second);
    // 498 keyword texts, each followed by an end of line, and the end.
    EXPECT_EQ(codes_of(first).size(), 498u * 2 + 1);
}

TEST(Tokenizer, LayoutAndPoolSharing) {
    std::vector<uint8_t> empty = tokenize_ok("");
    EXPECT_EQ(empty.size(), 8u);
    EXPECT_EQ(codes_of(empty), std::vector<int16_t>({TOK_END}));

    std::vector<uint8_t> c = tokenize_ok("a = \"x\"");
    EXPECT_EQ(codes_of(c), std::vector<int16_t>({TOK_IDENT, OP_EQ, TOK_STRING, TOK_END}));
    // Four tokens, then the pool: "a" and "x".
    EXPECT_EQ(c.size(), 4u * 8 + 2 + 2);
    const ScriptToken *t = reinterpret_cast<const ScriptToken *>(c.data());
    EXPECT_EQ(tok_value(&t[0]), 4 * 8);       // self-relative: pool offset 0
    // The value is the distance from the token's own first byte to its text. Token 2 starts at
    // byte 16 and "x" lies at 32 + 2 = 34, which gives 18.
    EXPECT_EQ(tok_value(&t[2]), 2 * 8 + 2);   // pool offset 2
    EXPECT_EQ(pstr(tok_text(&t[2])), "x");

    std::vector<uint8_t> shared = tokenize_ok("\"x\" \"x\" x X");
    const ScriptToken *s = reinterpret_cast<const ScriptToken *>(shared.data());
    // Comparing pointers shows that equal texts are stored once. Sharing goes by exact spelling,
    // so "X" gets an entry of its own.
    EXPECT_EQ(tok_text(&s[0]), tok_text(&s[1]));
    EXPECT_EQ(tok_text(&s[0]), tok_text(&s[2]));  // the literal and the identifier x share
    EXPECT_NE(tok_text(&s[2]), tok_text(&s[3]));
    EXPECT_EQ(pstr(tok_text(&s[3])), "X");
}

TEST(Tokenizer, NumbersWordsAndIndents) {
    std::vector<uint8_t> c = tokenize_ok(cr("IF EndIf if Score 3abc -5\n\t\tx"));
    std::vector<int16_t> codes = codes_of(c);
    // "3abc" splits into a number and an identifier, and "-5" into a minus and 5, so a number
    // token carries no sign. Keywords match in any case, while the identifier "Score" keeps its
    // spelling. The tabs make no tokens; they are counted in the value of the line end before
    // them.
    EXPECT_EQ(codes, std::vector<int16_t>({KW_IF, KW_ENDIF, KW_IF, TOK_IDENT, TOK_NUMBER, TOK_IDENT, OP_SUB,
                                           TOK_NUMBER, TOK_EOL, TOK_IDENT, TOK_END}));
    const ScriptToken *t = reinterpret_cast<const ScriptToken *>(c.data());
    EXPECT_EQ(pstr(tok_text(&t[3])), "Score");
    EXPECT_EQ(tok_value(&t[4]), 3);
    EXPECT_EQ(tok_value(&t[7]), 5);
    EXPECT_EQ(tok_value(&t[8]), 2);  // two tabs open the next line
    // 255 digits still make one number token; the fault table below shows 256 being refused.
    EXPECT_EQ(codes_of(tokenize_ok(std::string(255, '7'))).size(), 2u);
    EXPECT_EQ(codes_of(tokenize_ok("==")), std::vector<int16_t>({OP_EQ, OP_EQ, TOK_END}));
}

TEST(Tokenizer, FaultsGive38AtTheirOffset) {
    struct Row {
        std::string text;
        // Where the fault is reported. An unexpected character gives the position just after it:
        // the '!' at 2 in "a ! b" gives 3. An unfinished or overlong string gives the byte after
        // its opening quote, a comment the byte after its slashes, and an overlong number or name
        // its own start.
        int32_t offset;
    } rows[] = {
        {"\"abc\r", 1},
        {"x = \"abc", 5},
        {"\"" + std::string(256, 'a') + "\"", 1},
        {"x // no end of line", 4},
        {"x //" + std::string(256, 'c') + "\r", 4},
        {"\tx", 1},
        {"x\r y\tz", 5},
        {std::string(256, '9'), 0},
        {"a ! b", 3},
        {"a.b", 2},
        {"a\nb", 2},
        {"a_b", 2},
        {"x = ;", 5},
        {std::string(256, 'k'), 0},
        {"\xA5", 1},
    };
    // The rows of 256 characters are one above 255, the most that a count byte can hold. The tab
    // rows show that a tab is refused at the very start and inside a line, though it is accepted
    // after a line end.
    for (const Row &r : rows) {
        ScriptError err = 0;
        int32_t offset = -1;
        std::vector<uint8_t> out = compile_text(r.text, &err, &offset);
        EXPECT_EQ(err, SERR_TOKENIZATION) << r.text.substr(0, 20);
        EXPECT_EQ(offset, r.offset) << r.text.substr(0, 20);
        // Nothing is handed out on a fault, not even the good tokens before it, such as the "x ="
        // in "x = ;".
        EXPECT_TRUE(out.empty());
    }
    // The same comment with its end of line compiles.
    EXPECT_EQ(codes_of(tokenize_ok("x // fine\r")), std::vector<int16_t>({TOK_IDENT, TOK_COMMENT, TOK_EOL, TOK_END}));
}

TEST(Tokenizer, KeywordLookupAndCanonicalTexts) {
    struct Lookup {
        std::string text;
        int16_t code;
    } lookups[] = {{"and", 8005}, {"AND", 8005}, {"or", 8006}, {"\xAD", 8009}, {"\xB3", 8012}, {"\xB2", 8013},
                   {"cameraxyz", 16101}, {"camerahead", 16031}, {"sethead", 16031}, {"If", 4006},
                   {"photodissolve", 24020}, {"pluginfx", 20098}, {"j", 0}, {"", 0}, {"!", 0}};
    // The text is passed with its length, without a terminator. 0 means that it is no keyword, as
    // for "j", the empty text and a lone "!".
    for (const Lookup &l : lookups)
        EXPECT_EQ(boat_lookup_keyword(reinterpret_cast<const uint8_t *>(l.text.data()),
                                      static_cast<int32_t>(l.text.size())),
                  l.code)
            << l.text;

    // The way back from code to text is not one to one: "camerahead" and "sethead" both look up as
    // 16031, which prints as "sethead", while 16101 and 20063 both print as "cameraxyz". An
    // unassigned code gives "?" together with -1.
    struct Text {
        int16_t code;
        std::string text;
        int16_t result;
    } texts[] = {{8005, "&", 0},         {8006, "|", 0},         {8009, "!=", 0},       {8012, ">=", 0},
                 {8013, "<=", 0},        {16031, "sethead", 0},  {16067, "setpitch", 0}, {16068, "setcfov", 0},
                 {16088, "setroll", 0},  {16101, "cameraxyz", 0}, {20063, "cameraxyz", 0}, {4018, "(", 0},
                 {12053, "error", 0},    {12008, "?", -1},       {1, "?", -1},          {9999, "?", -1}};
    for (const Text &t : texts) {
        uint8_t out[256];
        EXPECT_EQ(boat_keyword_text(t.code, out), t.result) << t.code;
        EXPECT_EQ(pstr(out), t.text) << t.code;
    }
}

TEST(Tokenizer, DetokenizeTextAndOffsets) {
    std::vector<uint8_t> c = tokenize_ok(cr("code f(a, b)\n\tx = 1 + 2\nendcode\n"));
    EXPECT_EQ(detok(c), cr("code f(a,b)\n\tx = 1 + 2 \nendcode \n"));
    struct Row {
        int32_t index, offset;
    } rows[] = {{0, 0}, {1, 5}, {3, 7}, {5, 9}, {6, 10}, {7, 11}, {8, 13}, {10, 17}, {14, 24}, {99, 33}};
    // Tabs belong to the line end before them: token 7 is at 11, its tab at 12, and x, token 8, at
    // 13. An index beyond the last token gives the length of the whole text, 33.
    for (const Row &r : rows) {
        int32_t offset = -1;
        detok(c, r.index, &offset);
        EXPECT_EQ(offset, r.offset) << r.index;
    }
    EXPECT_EQ(detok(tokenize_ok("")), " ");
    // The minus is a token of its own, so it comes back separated from its number by a space.
    EXPECT_EQ(detok(tokenize_ok("x = -5")), "x = - 5 ");
    EXPECT_EQ(detok(tokenize_ok("\xAD")), "!= ");
    EXPECT_EQ(detok(tokenize_ok("s // note\r")), "s // note\r");
}

TEST(Tokenizer, HandleFormsAllocateExactSizes) {
    const std::string text = "a = \"x\"";
    MemHandle h = nullptr;
    int32_t size = 0, offset = 0;
    ASSERT_EQ(boat_tokenize(reinterpret_cast<const uint8_t *>(text.data()), 7, &h, &size, &offset), 0);
    // Four tokens of 8 bytes and two pool entries of 2 bytes each: 32 + 4 = 36.
    EXPECT_EQ(size, 36);
    EXPECT_EQ(mem_handle_size(h), 36);
    MemHandle out = nullptr;
    int32_t length = 0;
    // The tokens are passed as a plain pointer into the handle, so it stays locked until the call
    // has read them.
    boat_detokenize(static_cast<ScriptToken *>(mem_lock_handle(h)), &out, &length, 0);
    mem_unlock_handle(h);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(std::string(static_cast<char *>(mem_lock_handle(out)), 8), "a = \"x\" ");
    mem_unlock_handle(out);
    mem_dispose_handle(out);
    mem_dispose_handle(h);
    ASSERT_EQ(boat_tokenize(reinterpret_cast<const uint8_t *>("\""), 1, &h, &size, &offset), SERR_TOKENIZATION);
    // h was already in use before the failing call, so null shows that the call clears it and
    // leaves the caller nothing to dispose.
    EXPECT_EQ(h, nullptr);
}

TEST(CompiledCheck, AcceptsTokenizerOutputAndRefusesDamage) {
    std::vector<uint8_t> good = tokenize_ok(cr("code a()\nx = \"t\"\nendcode\ncode b()\nendcode\n"));
    EXPECT_TRUE(boat_check_compiled(good.data(), static_cast<int32_t>(good.size())));
    // Cached distances as the sender stores them are fine.
    std::vector<uint8_t> distances = good;
    // The value on a "code" token counts tokens to another "code" token. The first handler and its
    // line ends take tokens 0 to 10, so 11 leads to the second handler; the 3 tried below leads to
    // a bracket and is refused.
    tok_set_value(reinterpret_cast<ScriptToken *>(distances.data()), 11);
    EXPECT_TRUE(boat_check_compiled(distances.data(), static_cast<int32_t>(distances.size())));

    // Works on a fresh copy each time, so every refusal below comes from its one change alone.
    auto damaged = [&](auto change) {
        std::vector<uint8_t> d = good;
        change(d);
        return boat_check_compiled(d.data(), static_cast<int32_t>(d.size()));
    };
    auto token = [](std::vector<uint8_t> &d, int i) { return reinterpret_cast<ScriptToken *>(d.data() + i * 8); };
    EXPECT_FALSE(damaged([&](auto &d) { d.resize(d.size() - 1); }));                  // pool cut short
    EXPECT_FALSE(damaged([&](auto &d) { tok_set(token(d, 3), 12008, 0); }));           // unassigned code
    EXPECT_FALSE(damaged([&](auto &d) { tok_set(token(d, 3), OP_LAST, 0); }));         // never produced
    EXPECT_FALSE(damaged([&](auto &d) { tok_set_value(token(d, 1), 4000); }));         // ident offset outside
    // Token 1 starts at byte 8, so -8 points at token 0 instead of at the pool.
    EXPECT_FALSE(damaged([&](auto &d) { tok_set_value(token(d, 1), -8); }));           // into the tokens
    EXPECT_FALSE(damaged([&](auto &d) { tok_set_value(token(d, 0), 3); }));            // distance off a code
    EXPECT_FALSE(damaged([&](auto &d) { tok_set_value(token(d, 0), -5); }));
    // Each pool entry here is a count and one letter, so the last but one byte is a count; 200
    // claims far more than the single byte left.
    EXPECT_FALSE(damaged([&](auto &d) { d.back() = 0; d[d.size() - 2] = 200; }));      // PString past the end
    // Two well-formed tokens without a TOK_END, which a walk such as the one in codes_of would run
    // past. The 4-byte case after it is shorter than a single token.
    std::vector<uint8_t> no_end(16, 0);
    tok_set(reinterpret_cast<ScriptToken *>(no_end.data()), TOK_NUMBER, 1);
    tok_set(reinterpret_cast<ScriptToken *>(no_end.data() + 8), TOK_NUMBER, 1);
    EXPECT_FALSE(boat_check_compiled(no_end.data(), 16));
    EXPECT_FALSE(boat_check_compiled(no_end.data(), 4));
}
