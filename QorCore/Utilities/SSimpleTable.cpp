/*
 * Turns brace-enclosed text into a table of string cells and answers lookups on it. Parse has a
 * TableScanner find the opening brace, collect the column names and then the cells as pointers
 * into the caller's text, and lays them out in one pointer array; SetCells adopts a ready array of
 * the same layout. Lookups turn a column name into an index with FindColumn and work out a cell's
 * place from it and the row number. Clear runs before either kind of load, so an owned array is
 * freed first.
 */
#include "SSimpleTable.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PlatformServices.h"

namespace {

// Walks the table text within its length; past the end reads as 0.
class TableScanner {
public:
    TableScanner(char *text, int32_t length) : m_pText(text), m_nLength(length), m_nPos(0) {}

    // Reads 0 outside the text, so look-ahead such as At(i + 1) needs no bounds check of its own.
    char At(int32_t i) const { return i >= 0 && i < m_nLength ? m_pText[i] : 0; }
    char Peek() const { return At(m_nPos); }
    bool AtEnd() const { return m_nPos >= m_nLength; }
    bool AtComment(int32_t i) const { return At(i) == '/' && At(i + 1) == '/'; }
    bool AtComment() const { return AtComment(m_nPos); }
    static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // Runs to the carriage return (or line feed) that ends a comment.
    void SkipComment() {
        while (!AtEnd() && Peek() != '\r' && Peek() != '\n') ++m_nPos;
    }
    void SkipSpaces() {
        while (Peek() == ' ' || Peek() == '\t') ++m_nPos;
    }
    void SkipLineEnd() {
        if (Peek() == '\r') ++m_nPos;
        if (Peek() == '\n') ++m_nPos;
    }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(Peek())) ++m_nPos;
    }
    int32_t SkipBlanksFrom(int32_t i) const {
        while (i < m_nLength && IsBlank(m_pText[i])) ++i;
        return i;
    }

    bool FindOpenBrace() {
        while (!AtEnd()) {
            // Comments are stepped over whole, so a brace inside one does not open the table.
            if (AtComment())
                SkipComment();
            else if (Peek() == '{') {
                ++m_nPos;
                return true;
            } else
                ++m_nPos;
        }
        return false;
    }

    // The header line: quoted names, each counted when a comma follows it.
    void ReadHeader(std::vector<const char *> &names) {
        SkipSpaces();
        // The rest of the brace's line may be a comment. One line end is then skipped, so the
        // names may stand on the brace's line or on the next.
        if (AtComment()) SkipComment();
        if (Peek() == '\r' || Peek() == '\n') {
            SkipLineEnd();
        }
        while (!AtEnd()) {
            SkipSpaces();
            char c = Peek();
            if (c == '\r' || c == '\n' || c == 0) break;
            if (AtComment()) {
                SkipComment();
                break;
            }
            if (c != '"') {
                ++m_nPos;
                continue;
            }
            int32_t start = m_nPos + 1, close = start;
            // A name must close on its own line; if it does not, the header ends there with the
            // names found so far.
            while (close < m_nLength && m_pText[close] != '"' && m_pText[close] != '\r' && m_pText[close] != '\n')
                ++close;
            if (At(close) != '"') {
                m_nPos = close;
                break;
            }
            m_nPos = close + 1;
            SkipSpaces();
            // The comma is what makes a name a column: "id","name", gives two columns, while
            // "id","name" gives one.
            if (Peek() == ',') {
                // The zero replaces the closing quote, so the name is used in place without a
                // copy.
                m_pText[close] = 0;
                names.push_back(m_pText + start);
                ++m_nPos;
            }
        }
        SkipLineEnd();
    }

    // Whether the quote at i closes its cell: blanks, then a comma, "//" or "}".
    bool IsClosingQuote(int32_t i) const {
        // Lets quotes stand inside a cell: in "say "hi" now", the quotes around hi are followed by
        // h and by n, so only the last one, before the comma, closes.
        int32_t k = SkipBlanksFrom(i + 1);
        return At(k) == ',' || At(k) == '}' || AtComment(k);
    }

    // The data cells up to the closing brace or the end of the text.
    void ReadCells(std::vector<const char *> &cells) {
        for (;;) {
            // Line ends count as blanks here. Rows come from the number of cells alone, not from
            // the lines they stand on.
            SkipBlanks();
            if (AtEnd() || Peek() == '}') return;
            if (AtComment()) {
                SkipComment();
                continue;
            }
            if (Peek() == '"') {
                if (!ReadQuotedCell(cells)) return;
            } else if (!ReadPlainCell(cells)) {
                return;
            }
        }
    }

private:
    // False when the cell ended the table (or the text).
    bool ReadQuotedCell(std::vector<const char *> &cells) {
        int32_t start = m_nPos + 1, j = start;
        for (;;) {
            if (j >= m_nLength) {
                m_nPos = m_nLength;  // an unclosed cell at the end is dropped
                return false;
            }
            if (m_pText[j] == '"') {
                if (IsClosingQuote(j)) break;
                ++j;
                // Without this step the second quote of a pair standing before a comma would be
                // taken for the closing one. Both quotes stay in the text; they are not folded
                // into one.
                if (At(j) == '"') ++j;  // a quote right after an inner quote is text too
                continue;
            }
            ++j;
        }
        m_pText[j] = 0;
        // A cell written "" becomes null, the mark for an empty cell.
        cells.push_back(j > start ? m_pText + start : nullptr);
        m_nPos = SkipBlanksFrom(j + 1);
        // The cell is already stored, so a last quoted cell needs no comma before the brace.
        return EndCell();
    }

    bool ReadPlainCell(std::vector<const char *> &cells) {
        // ReadCells has skipped the blanks in front, but blanks before the comma stay in the cell:
        // 12 , gives "12 ".
        int32_t start = m_nPos, j = start;
        while (j < m_nLength && m_pText[j] != ',' && m_pText[j] != '}' && !AtComment(j)) ++j;
        if (j >= m_nLength || m_pText[j] == '}') {
            m_nPos = j;  // a cell still open at the end of the table is dropped
            return false;
        }
        // Saved because the next line overwrites it, and the choice below depends on it.
        char ender = m_pText[j];
        m_pText[j] = 0;
        cells.push_back(j > start ? m_pText + start : nullptr);
        m_nPos = j;
        if (ender == ',') {
            ++m_nPos;
            return true;
        }
        // The first slash is now a zero, so AtComment would no longer recognise this comment; the
        // position is moved past both slashes by hand.
        m_nPos = j + 2;  // the "//" ends the cell like a comma
        SkipComment();
        SkipBlanks();
        // Swallows the comma after the comment, which would otherwise be read as one more, empty
        // cell.
        if (Peek() == ',') ++m_nPos;
        return true;
    }

    // After a quoted cell: its comma, or a comment (and one comma after it),
    // or the closing brace.
    bool EndCell() {
        if (Peek() == ',') {
            ++m_nPos;
            return true;
        }
        if (AtComment()) {
            SkipComment();
            SkipBlanks();
            if (Peek() == ',') ++m_nPos;
            return true;
        }
        return false;  // "}"
    }

    char *m_pText;
    int32_t m_nLength;
    int32_t m_nPos;
};

}  // namespace

SSimpleTable::SSimpleTable() : m_bOwnsCells(0), m_pCells(nullptr), m_nColumns(0), m_nRows(0) {}

SSimpleTable::~SSimpleTable() { Clear(); }

void SSimpleTable::Clear() {
    // Only an array built by Parse is freed; one given to SetCells belongs to its owner. The cell
    // texts are not freed in either case.
    if (m_bOwnsCells) delete[] m_pCells;
    m_bOwnsCells = 0;
    m_pCells = nullptr;
    m_nColumns = 0;
    m_nRows = 0;
}

void SSimpleTable::Parse(char *text, int32_t length) {
    Clear();
    std::vector<const char *> names, cells;
    if (text && length > 0) {
        TableScanner scan(text, length);
        if (scan.FindOpenBrace()) {
            scan.ReadHeader(names);
            if (!names.empty()) scan.ReadCells(cells);
        }
    }
    int32_t columns = static_cast<int32_t>(names.size());
    // Whole rows only: 3 columns and 8 cells give 2 rows, and the last 2 cells are left out.
    int32_t rows = columns ? static_cast<int32_t>(cells.size()) / columns : 0;
    // Allocated even when nothing was found, so after Parse the array is there with at least its
    // separator and terminator.
    const char **array = new const char *[static_cast<size_t>(columns) + static_cast<size_t>(rows) * columns + 4]();
    size_t fill = 0;
    for (const char *name : names) array[fill++] = name;
    array[fill++] = nullptr;
    for (int32_t i = 0; i < rows * columns; ++i) array[fill++] = cells[static_cast<size_t>(i)];
    array[fill] = nullptr;
    m_pCells = array;
    m_bOwnsCells = 1;
    m_nColumns = columns;
    m_nRows = rows;
}

void SSimpleTable::SetCells(const char *const *cells) {
    Clear();
    if (!cells) return;
    int32_t columns = 0;
    while (cells[columns]) ++columns;
    int32_t rows = 0;
    // A row exists when its first cell is not null. {"id", "name", null, "1", "Bob", "2", null,
    // null} tests entries 3, 5 and 7 and gives 2 rows; the empty name in the second is kept, but a
    // null first cell would end the table.
    if (columns)
        while (cells[columns + 1 + rows * columns]) ++rows;
    // Clear left m_bOwnsCells at 0, so this array is never deleted here and must outlive its use
    // by the table.
    m_pCells = const_cast<const char **>(cells);
    m_nColumns = columns;
    m_nRows = rows;
}

int32_t SSimpleTable::FindColumn(const char *name) const {
    // Case matters, and the first of two equal names wins.
    for (int32_t i = 0; i < m_nColumns; ++i)
        if (name && std::strcmp(m_pCells[i], name) == 0) return i;
    ShowAssertion(kAssertGeneral, "false", "SSimpleTable", 212);
}

const char *SSimpleTable::GetStrAt(int32_t column, int32_t row) const {
    // The test for no rows must come before the fallback to row 0, which would otherwise read past
    // the cells.
    if (column < 0 || column >= m_nColumns || m_nRows == 0) return nullptr;
    if (row < 0 || row >= m_nRows) {
        DebugTrace("SSimpleTable::GetStr: invalidate record!\n");
        row = 0;
    }
    // Skips the names and the separator: with 3 columns, column 1 of row 2 is entry 3 + 1 + 6 + 1
    // = 11.
    return m_pCells[m_nColumns + 1 + row * m_nColumns + column];
}

const char *SSimpleTable::GetStr(const char *column, int32_t row) const { return GetStrAt(FindColumn(column), row); }

int32_t SSimpleTable::GetInt(const char *column, int32_t row) const {
    const char *cell = GetStr(column, row);
    if (!cell) return 0;
    errno = 0;
    // Reads up to the first character that is not part of the number: "12abc" gives 12 and "abc"
    // gives 0. A long may be wider than int32, so the result is then held to the int32 range.
    long v = std::strtol(cell, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool SSimpleTable::CellMatches(int32_t column, int32_t row, const char *value) const {
    // No range check here: callers pass a column from FindColumn and a row below m_nRows. An empty
    // cell matches nothing, not even "".
    const char *cell = m_pCells[m_nColumns + 1 + row * m_nColumns + column];
    return cell && value && std::strcmp(cell, value) == 0;
}

int32_t SSimpleTable::FindRow(const char *column, const char *value, int32_t n) const {
    // Looked up before the other arguments are tested, so an unknown column is reported even when
    // the value is null.
    int32_t c = FindColumn(column);
    if (n < 1 || !value) return -1;
    for (int32_t row = 0; row < m_nRows; ++row)
        if (CellMatches(c, row, value) && --n == 0) return row;
    return -1;
}

int32_t SSimpleTable::FindRowByTwo(const char *column1, const char *value1, const char *column2, const char *value2,
                                   int32_t n) const {
    int32_t c1 = FindColumn(column1), c2 = FindColumn(column2);
    if (n < 1 || !value1 || !value2) return -1;
    // n goes down only on rows where both cells match, so n = 2 answers the second such row.
    for (int32_t row = 0; row < m_nRows; ++row)
        if (CellMatches(c1, row, value1) && CellMatches(c2, row, value2) && --n == 0) return row;
    return -1;
}

int32_t SSimpleTable::CountRows(const char *column, const char *value) const {
    int32_t c = FindColumn(column), count = 0;
    // A null value matches no cell and so counts 0.
    for (int32_t row = 0; row < m_nRows; ++row)
        if (CellMatches(c, row, value)) ++count;
    return count;
}

int32_t SSimpleTable::CountRowsByTwo(const char *column1, const char *value1, const char *column2,
                                     const char *value2) const {
    int32_t c1 = FindColumn(column1), c2 = FindColumn(column2), count = 0;
    for (int32_t row = 0; row < m_nRows; ++row)
        if (CellMatches(c1, row, value1) && CellMatches(c2, row, value2)) ++count;
    return count;
}
