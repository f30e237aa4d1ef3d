#pragma once
// Small text tables: a header row of quoted column names and rows of cells,
// all text, answered by column name and row number. Parse works in place: it
// writes a zero where each cell ends, so the text must stay alive and
// writable while the table is used.
//
// The cell array: the column names, a null separator, the cells row by row
// (null for an empty cell), and a null terminator.
#include <cstdint>

class SSimpleTable {
public:
    SSimpleTable();
    virtual ~SSimpleTable();
    SSimpleTable(const SSimpleTable &) = delete;
    SSimpleTable &operator=(const SSimpleTable &) = delete;

    void Clear();
    // Parses length bytes of text (which need not be zero-terminated).
    void Parse(char *text, int32_t length);
    // Uses a cell array built into the program (not owned).
    void SetCells(const char *const *cells);

    // A missing column name is a broken invariant.
    int32_t FindColumn(const char *name) const;
    // The cell's text, or null for an empty cell. A row at or past the row
    // count reads row 0; a table without rows gives an empty cell.
    const char *GetStr(const char *column, int32_t row) const;
    const char *GetStrAt(int32_t column, int32_t row) const;
    // The cell read as a decimal integer; 0 for an empty cell.
    int32_t GetInt(const char *column, int32_t row) const;
    // The row of the n-th match (n from 1); -1 for n below 1, a null value,
    // or fewer than n matches.
    int32_t FindRow(const char *column, const char *value, int32_t n) const;
    int32_t FindRowByTwo(const char *column1, const char *value1, const char *column2, const char *value2,
                         int32_t n) const;
    int32_t CountRows(const char *column, const char *value) const;
    int32_t CountRowsByTwo(const char *column1, const char *value1, const char *column2, const char *value2) const;

    int32_t GetColumnCount() const { return m_nColumns; }
    int32_t GetRowCount() const { return m_nRows; }
    const char *GetColumnName(int32_t i) const { return m_pCells[i]; }

private:
    bool CellMatches(int32_t column, int32_t row, const char *value) const;

    int32_t m_bOwnsCells;
    const char **m_pCells;
    int32_t m_nColumns;
    int32_t m_nRows;
};
