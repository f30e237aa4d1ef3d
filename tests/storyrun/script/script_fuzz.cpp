// Fuzz target over the readers of outside data in the script runtime: the
// tokenizer (with the round trip through the detokenizer), the check of
// compiled scripts from title files and the 'VARS' table reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "boat.h"
#include "exec.h"
#include "vars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16) return 0;
    int32_t n = static_cast<int32_t>(size);

    std::vector<uint8_t> compiled;
    int32_t offset = 0;
    if (boat_tokenize_to_buffer(data, n, &compiled, &offset) == 0) {
        if (!boat_check_compiled(compiled.data(), static_cast<int32_t>(compiled.size()))) std::abort();
        std::vector<uint8_t> text, again;
        boat_detokenize_to_buffer(reinterpret_cast<const ScriptToken *>(compiled.data()), &text, 0);
        if (text.size() == 1 && text[0] == ' ') text.clear();
        if (boat_tokenize_to_buffer(text.data(), static_cast<int32_t>(text.size()), &again, &offset) != 0 ||
            again != compiled)
            std::abort();
    } else if (offset < 0 || offset > n) {
        std::abort();
    }

    boat_check_compiled(data, n);

    VarTable *table = nullptr;
    if (vars_read_from_bytes(data, n, &table) == 0) {
        // Every entry of an accepted table reads back.
        for (int32_t i = 0; i < table->count; i++) {
            ScriptValue v;
            if (vars_get(table, i, &v) == 0) {
                uint8_t text[256];
                exec_take_text_value(&v, text);
            }
        }
        MemHandle h = mem_new_handle(0);
        vars_write_to_handle(table, h);
        if (vars_check_resource(h, 1) != 0) std::abort();
        mem_dispose_handle(h);
        vars_free_table(table);
    }
    return 0;
}
