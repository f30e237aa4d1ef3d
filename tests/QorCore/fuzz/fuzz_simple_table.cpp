// Table texts of any bytes, parsed within their length.
#include <cstdlib>
#include <cstring>

#include "SSimpleTable.h"

// Parses a copy of the input held in a block of its exact size, with no terminator added. Cells
// have to point into that block, and strlen then reads each one to its end. The table goes out of
// scope before the text is freed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 16)) return 0;
    char *text = static_cast<char *>(std::malloc(size ? size : 1));
    if (size) std::memcpy(text, data, size);
    {
        SSimpleTable table;
        table.Parse(text, static_cast<int32_t>(size));
        // Goes one row past the last on purpose; a null cell is accepted.
        for (int32_t row = 0; row <= table.GetRowCount(); ++row)
            for (int32_t col = 0; col < table.GetColumnCount(); ++col) {
                const char *cell = table.GetStrAt(col, row);
                if (cell && (cell < text || cell >= text + size)) __builtin_trap();
                if (cell) (void)std::strlen(cell);
            }
        for (int32_t col = 0; col < table.GetColumnCount(); ++col) {
            const char *name = table.GetColumnName(col);
            // Column names may repeat, so an earlier column is a valid answer but a later one is
            // not.
            if (table.FindColumn(name) > col) __builtin_trap();
            table.CountRows(name, "1");
            table.FindRow(name, "1", 1);
            table.GetInt(name, 0);
        }
    }
    std::free(text);
    return 0;
}
