// Variable tables and their resource form.
#include <climits>

#include "script_test_support.h"

class Vars : public ScriptTest {
protected:
    VarTable *t = nullptr;
    // The base goes first, so the script core is ready before the table is made; TearDown works in
    // the reverse order.
    void SetUp() override {
        ScriptTest::SetUp();
        vars_new_table(&t);
    }
    void TearDown() override {
        vars_free_table(t);
        ScriptTest::TearDown();
    }
    // Returns the index of the variable's first entry, or -1 if the call sets none. Size 0
    // declares a plain variable, which takes one entry; a larger size declares an array, whose
    // elements take consecutive entries.
    int32_t declare(const std::string &name, int32_t size, ScriptError expect = 0) {
        uint8_t n[256];
        set_pstring(n, name);
        int32_t e = -1;
        EXPECT_EQ(vars_declare(t, n, size, &e, nullptr), expect) << name;
        return e;
    }
    ScriptError find(const std::string &name, int32_t element, int32_t *e) {
        uint8_t n[256];
        set_pstring(n, name);
        return vars_find(t, n, element, e, nullptr);
    }
    // The text passes through a slot that vars_set gives up again, so the hundred calls in one of
    // the tests below do not run out of the twenty slots.
    void set_text(int32_t e, const std::string &s) {
        uint8_t text[256];
        set_pstring(text, s);
        ScriptValue v;
        ASSERT_EQ(exec_new_text_value(text, &v), 0);
        ASSERT_EQ(vars_set(t, e, &v), 0);
    }
    std::string get_text(VarTable *table, int32_t e) {
        ScriptValue v;
        EXPECT_EQ(vars_get(table, e, &v), 0);
        uint8_t out[256];
        EXPECT_EQ(exec_take_text_value(&v, out), 0);
        return pstr(out);
    }
};

TEST_F(Vars, DeclareFindAndRedeclare) {
    int32_t a = declare("a", 0);
    ScriptValue five = val_make(VAL_NUMBER, 5);
    vars_set(t, a, &five);
    EXPECT_EQ(declare("A", 0), a);  // same size: the value stays
    ScriptValue v;
    vars_get(t, a, &v);
    EXPECT_EQ(val_int(&v), 5);
    // The array takes the place of the plain "a", so the count is 3 and not 4. Elements are
    // numbered from 0, which makes 2 the last valid one and both 3 and -1 errors.
    int32_t arr = declare("a", 3);  // another size replaces it with zeros
    EXPECT_EQ(t->count, 3);
    int32_t e = -1;
    ASSERT_EQ(find("a", 2, &e), 0);
    EXPECT_EQ(e, arr + 2);
    vars_get(t, e, &v);
    EXPECT_EQ(val_type(&v), VAL_NUMBER);
    EXPECT_EQ(val_int(&v), 0);
    EXPECT_EQ(find("a", 3, &e), SERR_NO_VARIABLE);
    EXPECT_EQ(find("a", -1, &e), SERR_NO_VARIABLE);
    EXPECT_EQ(find("b", 0, &e), SERR_NO_VARIABLE);
    declare(std::string(15, 'n'), 0);
    // A name field has 16 bytes including its count byte, so 15 characters fit and 16 do not.
    declare(std::string(16, 'n'), 0, SERR_BAD_NAME);
    declare("big", VARS_MAX_ENTRIES, SERR_NO_VARIABLE);
    declare("big", 70000, SERR_NO_VARIABLE);
    uint8_t n[256];
    set_pstring(n, "a");
    EXPECT_EQ(vars_discard(t, n, nullptr), 0);
    // Discarding a name that is no longer there counts as success. The first call removed all
    // three elements, so only the 15-letter name remains.
    EXPECT_EQ(vars_discard(t, n, nullptr), 0);
    EXPECT_EQ(find("a", 0, &e), SERR_NO_VARIABLE);
    EXPECT_EQ(t->count, 1);
}

TEST_F(Vars, HintsAreTriedFirstAndIgnoredWhenStale) {
    std::vector<uint8_t> c = compile_text("b");
    ScriptToken *tok = reinterpret_cast<ScriptToken *>(c.data());
    declare("a", 0);
    int32_t b = declare("b", 0);
    uint8_t n[256];
    set_pstring(n, "b");
    int32_t e = -1;
    // A hint is a guess at the entry index. 1000 lies outside the table, so the search has to find
    // "b" by name, and it then stores the right index in the token.
    tok_set_hint(tok, 1000);
    ASSERT_EQ(vars_find(t, n, 0, &e, tok), 0);
    EXPECT_EQ(e, b);
    EXPECT_EQ(tok_hint(tok), b);
    // This hint is inside the table, so a range check alone would accept it and return the wrong
    // variable.
    tok_set_hint(tok, 0);  // points at "a": the name does not match
    ASSERT_EQ(vars_find(t, n, 0, &e, tok), 0);
    EXPECT_EQ(e, b);
}

TEST_F(Vars, TextsLiveInTheHeapAndCompact) {
    int32_t e = declare("s", 0);
    const std::string thirty(30, 'q');
    // Each text is 28 letters, a digit and "!", or 31 bytes with its count. A hundred of them need
    // 3100 bytes, so the heap stays below 2048 only if replaced texts are cleared out along the
    // way.
    for (int i = 0; i < 100; i++) set_text(e, thirty.substr(0, 28) + std::to_string(i % 10) + "!");
    EXPECT_LT(t->garbage, 2048);
    EXPECT_LT(t->heap_used, 2048);
    EXPECT_EQ(get_text(t, e), thirty.substr(0, 28) + "9!");
    EXPECT_EQ(exec_busy_text_slots(), 0);
    int32_t list = declare("list", 3);
    ScriptValue name;
    ASSERT_EQ(vars_entry_name(t, list + 2, &name), 0);
    uint8_t out[256];
    exec_take_text_value(&name, out);
    // Printed names count elements from 1, so the entry at offset 2 is "list[3]".
    EXPECT_EQ(pstr(out), "list[3]");
    ASSERT_EQ(vars_entry_name(t, e, &name), 0);
    exec_take_text_value(&name, out);
    EXPECT_EQ(pstr(out), "s");
    EXPECT_EQ(vars_get(t, 99, &name), SERR_NO_VARIABLE);
    EXPECT_EQ(vars_set(t, -1, &name), SERR_NO_VARIABLE);
}

TEST_F(Vars, ResourceRoundTrip) {
    int32_t a = declare("Alpha", 0);
    int32_t l = declare("list", 2);
    set_text(a, "hello");
    ScriptValue yes = val_make(VAL_LOGIC, 1), big = val_make(VAL_NUMBER, INT_MIN);
    vars_set(t, l, &yes);
    vars_set(t, l + 1, &big);
    MemHandle h = mem_new_handle(0);
    vars_write_to_handle(t, h);
    // A 44-byte header, 32 bytes per entry and the heap. Entries and heap are written at their
    // full capacity, not just the part in use.
    EXPECT_EQ(mem_handle_size(h), 44 + t->capacity * 32 + t->heap_capacity);
    EXPECT_EQ(vars_check_resource(h, 1), 0);
    VarTable *back = nullptr;
    ASSERT_EQ(vars_read_from_handle(h, &back), 0);
    // Disposed before the table is looked at, which shows that the table read back keeps its own
    // copy of the data.
    mem_dispose_handle(h);
    ASSERT_EQ(back->count, 3);
    EXPECT_EQ(get_text(back, 0), "hello");
    EXPECT_EQ(pstr(back->entries[1].name), "list");
    EXPECT_EQ(back->entries[1].type, VAL_LOGIC);
    EXPECT_EQ(back->entries[2].value, INT_MIN);
    // index is the element's number within its array, so the second element of "list" holds 1.
    EXPECT_EQ(back->entries[2].index, 1);
    vars_free_table(back);
}

TEST_F(Vars, MalformedTablesAreRefused) {
    declare("x", 0);
    int32_t arr = declare("y", 2);
    set_text(arr + 1, "abc");
    MemHandle h = mem_new_handle(0);
    vars_write_to_handle(t, h);
    std::vector<uint8_t> good(static_cast<uint8_t *>(mem_lock_handle(h)),
                              static_cast<uint8_t *>(mem_lock_handle(h)) + mem_handle_size(h));
    // The two pointers above came from two separate locks, so two unlocks are needed before the
    // handle is disposed.
    mem_unlock_handle(h);
    mem_unlock_handle(h);
    mem_dispose_handle(h);
    ASSERT_EQ(vars_check_bytes(good.data(), static_cast<int32_t>(good.size())), 0);
    // Entries are 32 bytes long, so E + 32 is the first element of "y" and E + 2 * 32 the second,
    // which holds "abc". Within an entry the rows reach the type at 0, the value at 4, the element
    // number at 10, the array count at 12 and the name at 16.
    const int E = 44;  // first entry
    struct Row {
        const char *what;
        size_t offset;
        int width;
        int32_t value;
        // A wrong version has a code of its own, 112; all other damage gives 111.
        int16_t expect;
    } rows[] = {
        {"tag", 4, 4, 0x56415258, 111},
        {"version", 0, 4, 0x40000, 112},
        {"count above capacity", 24, 2, 30000, 111},
        {"negative count", 24, 2, -1, 111},
        {"heap past the data", 36, 4, 1 << 20, 111},
        {"used above heap capacity", 32, 4, 5000, 111},
        {"garbage above used", 28, 4, 100, 111},
        {"bad type", E, 2, 7, 111},
        {"long name", E + 16, 1, 16, 111},
        {"text outside the heap", E + 2 * 32 + 4, 4, 3000, 111},
        {"broken array run", E + 32 + 10, 2, 1, 111},
        {"array count", E + 32 + 12, 2, 5, 111},
        {"negative size", E + 8, 2, -3, 111},
    };
    for (const Row &r : rows) {
        // Starts from the intact bytes for each row, so just one field is wrong at a time.
        std::vector<uint8_t> d = good;
        if (r.width == 4)
            le_store_i32(d.data() + r.offset, r.value);
        else if (r.width == 2)
            le_store_i16(d.data() + r.offset, static_cast<int16_t>(r.value));
        else
            d[r.offset] = static_cast<uint8_t>(r.value);
        EXPECT_EQ(vars_check_bytes(d.data(), static_cast<int32_t>(d.size())), r.expect) << r.what;
        VarTable *out = nullptr;
        // The reader has to refuse with the same code as the check. Should it accept a table after
        // all, the table is freed below.
        EXPECT_EQ(vars_read_from_bytes(d.data(), static_cast<int32_t>(d.size()), &out), r.expect) << r.what;
        if (out) vars_free_table(out);
    }
    // 43 bytes is one short of the header; the next case is one byte short of the whole table.
    EXPECT_EQ(vars_check_bytes(good.data(), 43), 111);
    EXPECT_EQ(vars_check_bytes(good.data(), static_cast<int32_t>(good.size()) - 1), 111);
}
