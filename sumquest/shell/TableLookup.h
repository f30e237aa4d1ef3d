#pragma once
// Checked lookups in the game's text tables: the row of a key, or the fatal
// box naming the table and the key (a table that lacks a row the code needs
// is a broken installation, never a silent row 0).
#include <cstdint>

#include "SSimpleTable.h"

// Whether the table has the column (asking the table itself for a missing
// one ends in the assertion box).
bool HasColumn(const SSimpleTable &table, const char *column);
int32_t FindRowChecked(const SSimpleTable &table, const char *tableName, const char *column, const char *value,
                       int32_t n = 1);
int32_t FindRowByTwoChecked(const SSimpleTable &table, const char *tableName, const char *column1, const char *value1,
                            const char *column2, const char *value2, int32_t n = 1);
