/*
 * Looks up table rows and ends in a fatal box when a row is not there, so callers can use the
 * returned index without a test. Each lookup checks n, the columns and the row count before it
 * asks the table for the row.
 */
#include "TableLookup.h"

#include <string>

#include "PlatformServices.h"

namespace {
// The noreturn mark holds only as long as ShowFatalError does not return.
[[noreturn]] void Missing(const char *tableName, const std::string &key) {
    std::string text = std::string("Table ") + tableName + " has no row " + key;
    ShowFatalError(0, text.c_str());
}
}  // namespace

bool HasColumn(const SSimpleTable &table, const char *column) {
    for (int32_t i = 0; i < table.GetColumnCount(); ++i)
        if (std::string(table.GetColumnName(i)) == column) return true;
    return false;
}

int32_t FindRowChecked(const SSimpleTable &table, const char *tableName, const char *column, const char *value,
                       int32_t n) {
    // Rows count from 1: n = 2 with a single match is a missing row. The column test must come
    // before CountRows.
    if (n < 1 || !HasColumn(table, column) || table.CountRows(column, value) < n)
        Missing(tableName, std::string(column) + " = \"" + value + "\"");
    return table.FindRow(column, value, n);
}

int32_t FindRowByTwoChecked(const SSimpleTable &table, const char *tableName, const char *column1, const char *value1,
                            const char *column2, const char *value2, int32_t n) {
    if (n < 1 || !HasColumn(table, column1) || !HasColumn(table, column2) ||
        table.CountRowsByTwo(column1, value1, column2, value2) < n)
        Missing(tableName, std::string(column1) + " = \"" + value1 + "\", " + column2 + " = \"" + value2 + "\"");
    return table.FindRowByTwo(column1, value1, column2, value2, n);
}
