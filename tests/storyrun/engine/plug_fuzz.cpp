// The plug-in marshalling on whatever a plug-in answers to PLUG_MSG_RUN:
// its result, slot 5's type and value (a number, a text of any length in a
// buffer of exactly its size, a null text, a type of no meaning) and slots
// 1-4 written over, taken as `pluginfx` takes them. Whatever it answers,
// the script gets 0 or a script error the runtime can show (never a
// negative or unknown number), a value only with 0 and only for a number
// or a text, the number answered, and the text answered copied whole;
// nothing outside the plug-in's text is read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "exec.h"
#include "host/bytes.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "plug.h"
#include "script_runtime.h"

namespace {

struct Answer {
    int16_t result;
    int16_t type;
    int32_t number;
    bool null_text;
    bool scribble;   // the plug-in writes over slots 1-4 too
    std::vector<uint8_t> text;   // a PString of exactly its count's size
} g_answer;

int16_t fake_plugproc(PlugParamBlock *block, PlugHostCallback) {
    if (g_answer.scribble)
        for (int i = 0; i < 4; i++) plug_set_slot(block->slots[i], static_cast<int16_t>(g_answer.number >> i), g_answer.number);
    if (g_answer.type == PLUG_TYPE_STRING)
        plug_set_pointer(block->slots[4], PLUG_TYPE_STRING, g_answer.null_text ? nullptr : g_answer.text.data());
    else
        plug_set_slot(block->slots[4], g_answer.type, g_answer.number);
    return g_answer.result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started;
    if (!started) {
        started = true;
        mem_get_stack_left();
        mem_init_zones();
        puti_init_utilities();
        script_init_core();
    }
    if (size < 9) return 0;
    Answer &a = g_answer;
    a.result = le_load_i16(data);
    // Half the answers carry one of the slot types (and the types around
    // them), the rest any number.
    const int16_t raw_type = le_load_i16(data + 2);
    a.type = (data[4] & 1) ? raw_type : static_cast<int16_t>(PLUG_TYPE_NONE + (raw_type & 15) - 2);
    a.null_text = (data[4] & 2) != 0;
    a.scribble = (data[4] & 4) != 0;
    // Mostly successes, so that the values are looked at.
    if (data[4] & 8) a.result = 0;
    a.number = le_load_i32(data + 5);
    const size_t n = size - 9 > 255 ? 255 : size - 9;
    a.text.assign(1 + n, 0);
    a.text[0] = static_cast<uint8_t>(n);
    std::memcpy(a.text.data() + 1, data + 9, n);

    script_idle_reset();
    PlugEntry entry{};
    std::memcpy(entry.name, "\x04" "fuzz", 5);
    entry.proc = fake_plugproc;
    PlugParamBlock block;
    plug_clear_block(&block, PLUG_MSG_RUN);
    ScriptValue value{};
    bool has_value = true;
    const ScriptError err = plug_run(&entry, &block, &value, &has_value);
    if (a.result != 0) {
        // The plug-in failed: the script hears a script error it can show.
        if (err < 1 || err > SERR_LAST || has_value) std::abort();
        if (a.result >= 1 && a.result <= SERR_LAST && err != a.result) std::abort();
        return 0;
    }
    if (a.type == PLUG_TYPE_INTEGER) {
        if (err != 0 || !has_value || val_type(&value) != VAL_NUMBER || val_int(&value) != a.number) std::abort();
    } else if (a.type == PLUG_TYPE_STRING) {
        if (err != 0 || !has_value || val_type(&value) != VAL_TEXT) std::abort();
        uint8_t text[256];
        if (exec_take_text_value(&value, text) != 0) std::abort();
        const size_t want = a.null_text ? 0 : n;
        if (text[0] != want || std::memcmp(text + 1, a.text.data() + 1, want) != 0) std::abort();
    } else if (err != 0 || has_value) {
        std::abort();
    }
    script_idle_reset();
    return 0;
}
