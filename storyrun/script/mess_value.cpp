// The outcome text of a script value.
#include "mess_value.h"

#include <cstring>

#include "exec.h"
#include "platform/puti.h"

static void set_text(uint8_t *out, const char *text) {
    size_t n = std::strlen(text);
    out[0] = static_cast<uint8_t>(n);
    std::memcpy(out + 1, text, n);
}

void mess_value_to_text(const ScriptValue *value, uint8_t *out) {
    switch (val_type(value)) {
    case VAL_LOGIC:
        set_text(out, val_int(value) ? "True" : "False");
        return;
    case VAL_NUMBER:
        puti_number_to_pstring(val_int(value), out);
        return;
    case VAL_TEXT: {
        PStr255 text;
        if (exec_take_text_value(value, text) != 0) {
            set_text(out, "OK");
            return;
        }
        // Two bytes go to the quotes; a longer text loses its tail rather
        // than running past the 255 bytes a PString holds.
        size_t n = text[0] > 253 ? 253 : text[0];
        out[0] = static_cast<uint8_t>(n + 2);
        out[1] = '"';
        std::memcpy(out + 2, text + 1, n);
        out[n + 2] = '"';
        return;
    }
    default:
        set_text(out, "OK");
        return;
    }
}
