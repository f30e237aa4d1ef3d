/*
 * Checks SSimpleTable, which turns text in braces, or a built-in array of strings, into named
 * columns and numbered rows. Most tests parse a text through Parsed, which puts misleading bytes
 * right after it, and then read cells, numbers and matching rows back. Malformed and cut-off texts
 * must give fewer rows or no columns rather than a stop, while asking for an unknown column is
 * fatal.
 */
#include <cstring>
#include <vector>

#include "SSimpleTable.h"
#include "qor_test_support.h"

namespace {
// A table parsed from a copy of text (not zero-terminated: the bytes after
// the text are poisoned, so a parser running past the length would be seen).
struct Parsed {
    std::vector<char> buffer;
    SSimpleTable table;
    explicit Parsed(const std::string &text) : buffer(text.begin(), text.end()) {
        // These bytes would close an open quote and then add a cell X. They are in the buffer but
        // not in the length given to Parse, so a parser that reads too far produces extra cells.
        buffer.insert(buffer.end(), {'"', ',', 'X', ','});
        table.Parse(buffer.data(), static_cast<int32_t>(text.size()));
    }
};

const char kExample[] =
    "// positions\r\n"
    "{\r\n"
    "\"color\", \"x\", \"y\",\r\n"
    "\"red\", \"12\", \"7\",\r\n"
    "\"blue\", \"9\", \"4\"\r\n"
    "}";
}  // namespace

class SimpleTableTest : public QorHostTest {};

TEST_F(SimpleTableTest, TheExample) {
    Parsed p(kExample);
    SSimpleTable &t = p.table;
    ASSERT_EQ(t.GetColumnCount(), 3);
    ASSERT_EQ(t.GetRowCount(), 2);
    EXPECT_STREQ(t.GetColumnName(2), "y");
    EXPECT_STREQ(t.GetStr("x", 1), "9");
    EXPECT_STREQ(t.GetStr("x", 5), "12");  // past the end: row 0
    EXPECT_STREQ(t.GetStr("x", -1), "12");
    EXPECT_EQ(t.GetInt("y", 0), 7);
    // The last argument counts matches from 1, while the answer is a row index from 0: the first
    // blue row is row 1.
    EXPECT_EQ(t.FindRow("color", "blue", 1), 1);
    EXPECT_EQ(t.CountRows("color", "red"), 1);
    EXPECT_EQ(t.FindRowByTwo("color", "blue", "y", "4", 1), 1);
    // Both values must stand in the same row: blue is in row 1 but "7" is in row 0, so nothing
    // matches.
    EXPECT_EQ(t.FindRowByTwo("color", "blue", "y", "7", 1), -1);
    EXPECT_EQ(t.CountRowsByTwo("color", "red", "x", "12"), 1);
}

TEST_F(SimpleTableTest, CellSyntax) {
    struct Case {
        const char *what;
        std::string text;
        int columns;
        std::vector<const char *> cells;  // row by row; null for an empty cell
    } cases[] = {
        {"unquoted cells", "{\"a\", \"b\",\r\n7, 8,\r\n}", 2, {"7", "8"}},
        {"two commas give an empty cell", "{\"a\", \"b\",\r\n,5,\r\n}", 2, {nullptr, "5"}},
        {"empty quotes", "{\"a\",\r\n\"\", \"q\",\r\n}", 1, {nullptr, "q"}},
        {"inner blanks and trailing blanks stay", "{\"a\",\r\n  x y  ,\r\n}", 1, {"x y  "}},
        {"inner quotes belong to the text", "{\"a\",\r\n\"say \"hi\" now\",\r\n}", 1, {"say \"hi\" now"}},
        {"a quote right after an inner quote", "{\"a\",\r\n\"x\"\",\"y\",\r\n}", 1, {"x\"\",\"y"}},
        {"a missing comma joins cells", "{\"a\", \"b\",\r\n\"1\", \"2\"\r\n\"3\", \"4\",\r\n}", 2,
         {"1", "2\"\r\n\"3"}},
        {"comments between and after cells", "{\"a\", \"b\", // header\r\n\"1\" // one\r\n, \"2\", // two\r\n}", 2,
         {"1", "2"}},
        {"header on the brace's line", "junk { \"a\",\r\n\"1\",}", 1, {"1"}},
        {"brace in a comment is skipped", "// {\"no\",\r\n{\r\n\"a\",\r\n\"1\",\r\n}", 1, {"1"}},
        {"last quoted cell before the brace", "{\"a\", \"b\",\r\n\"1\", \"2\"}", 2, {"1", "2"}},
        {"open unquoted cell at the brace is dropped", "{\"a\", \"b\",\r\n1, 2}", 2, {}},
        {"leftover cells do not make a row", "{\"a\", \"b\",\r\n1, 2, 3,\r\n}", 2, {"1", "2"}},
    };
    for (const Case &c : cases) {
        Parsed p(c.text);
        const SSimpleTable &t = p.table;
        ASSERT_EQ(t.GetColumnCount(), c.columns) << c.what;
        // Whole rows only: a case with no expected cells asks for 0 rows, though its header must
        // still give the right column count.
        ASSERT_EQ(t.GetRowCount(), static_cast<int>(c.cells.size()) / c.columns) << c.what;
        for (size_t i = 0; i < c.cells.size(); ++i) {
            // Cells are listed row by row, so in a two-column table cell 1 is column 1 of row 0.
            const char *got = t.GetStrAt(static_cast<int>(i) % c.columns, static_cast<int>(i) / c.columns);
            if (!c.cells[i])
                EXPECT_EQ(got, nullptr) << c.what << " cell " << i;
            else
                EXPECT_STREQ(got, c.cells[i]) << c.what << " cell " << i;
        }
    }
}

TEST_F(SimpleTableTest, DegenerateTables) {
    {
        // The fallback to row 0 for a bad index has no row to use here, so the string is null and
        // the number is 0.
        Parsed p("{\r\n\"a\", \"b\",\r\n}");  // header only
        EXPECT_EQ(p.table.GetColumnCount(), 2);
        EXPECT_EQ(p.table.GetRowCount(), 0);
        EXPECT_EQ(p.table.GetStr("a", 0), nullptr);
        EXPECT_EQ(p.table.GetInt("b", 3), 0);
        EXPECT_EQ(p.table.FindRow("a", "x", 1), -1);
        EXPECT_EQ(p.table.CountRows("a", "x"), 0);
    }
    {
        // The comma after "2" completes that cell, so it counts as a row even though the text ends
        // there.
        Parsed p("{\r\n\"a\",\r\n\"1\",\r\n\"2\",");  // no closing brace
        EXPECT_EQ(p.table.GetRowCount(), 2);
        EXPECT_STREQ(p.table.GetStr("a", 1), "2");
    }
    {
        // The quote never closes within the length, so this cell is dropped. Reading on into the
        // added bytes would close it and give more than one row.
        Parsed p("{\r\n\"a\",\r\n\"1\",\r\n\"unclosed");
        EXPECT_EQ(p.table.GetRowCount(), 1);
    }
    // None of these yields a header. The third has no comma on its header line, and the lone brace
    // is followed directly by the misleading bytes.
    for (const char *text : {"", "no brace at all", "{\r\n\"a\" \"b\"\r\n1,\r\n}", "{"}) {
        Parsed p(text);
        EXPECT_EQ(p.table.GetColumnCount(), 0) << text;
        EXPECT_EQ(p.table.GetRowCount(), 0) << text;
    }
}

TEST_F(SimpleTableTest, FindsCountsAndNumbers) {
    Parsed p("{\"name\", \"n\",\r\n\"ant\", \" 7x\",\r\n\"bee\", \"abc\",\r\n\"ant\", \"-3\",\r\n\"ant\", ,\r\n}");
    SSimpleTable &t = p.table;
    ASSERT_EQ(t.GetRowCount(), 4);
    // A leading blank and trailing letters are tolerated, so " 7x" reads as 7, while text with no
    // number reads as 0.
    EXPECT_EQ(t.GetInt("n", 0), 7);
    EXPECT_EQ(t.GetInt("n", 1), 0);
    EXPECT_EQ(t.GetInt("n", 2), -3);
    EXPECT_EQ(t.GetInt("n", 3), 0);  // empty cell
    // "ant" is in rows 0, 2 and 3, so the second match is row 2 and a fourth does not exist.
    EXPECT_EQ(t.FindRow("name", "ant", 2), 2);
    EXPECT_EQ(t.FindRow("name", "ant", 3), 3);
    EXPECT_EQ(t.FindRow("name", "ant", 4), -1);  // fewer matches than asked
    EXPECT_EQ(t.FindRow("name", "ant", 0), -1);
    EXPECT_EQ(t.FindRow("name", nullptr, 1), -1);
    EXPECT_EQ(t.FindRow("name", "", 1), -1);
    EXPECT_EQ(t.CountRows("name", "ant"), 3);
    EXPECT_EQ(t.CountRows("name", nullptr), 0);
    EXPECT_EQ(t.CountRowsByTwo("name", "ant", "n", "-3"), 1);
    EXPECT_EQ(t.FindRowByTwo("name", "ant", "n", "-3", 2), -1);
    std::string title, text;
    EXPECT_FATAL_STOP(t.GetStr("Name", 0), title, text);  // column names are case-sensitive
    // rfind from position 0 is a prefix test, which leaves the line number at the end open.
    EXPECT_EQ(text.rfind("Assert Failed: false\nin SSimpleTable line ", 0), 0u);
}

TEST_F(SimpleTableTest, CellsBuiltIntoTheProgram) {
    // The first null ends the column names and the second ends the cells: two names and four cells
    // make two rows.
    static const char *const cells[] = {"step", "count", nullptr, "a", "1", "b", "2", nullptr};
    SSimpleTable t;
    t.SetCells(cells);
    EXPECT_EQ(t.GetColumnCount(), 2);
    EXPECT_EQ(t.GetRowCount(), 2);
    EXPECT_EQ(t.GetInt("count", 1), 2);
    EXPECT_STREQ(t.GetStr("step", 9), "a");
    t.Clear();
    EXPECT_EQ(t.GetRowCount(), 0);
}
