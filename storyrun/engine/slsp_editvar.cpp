// The debugger's edit-variable dialog over a script value, and the screen
// size under the name `sysparam` asks for it by.
#include <cstring>
#include <string>

#include "exec.h"
#include "platform/err.h"
#include "platform/puti_sysinfo.h"
#include "platform/wins_editvar.h"
#include "slsp.h"

// Copies a script variable into an edit form, shows the form, and writes the answers back only if
// the dialog returns zero. The edited value leaves as a length-prefixed string in `out`, which
// needs room for up to 256 bytes, while the conditions go straight into `var`. A separate function
// answers screen size queries.
int16_t slsp_edit_variable_dialog(SlspVariable *var, const ScriptValue *current, uint8_t *out) {
    EditVarForm form{};
    form.global = var->global;
    std::memcpy(form.name, var->name, std::min<size_t>(var->name[0], 15) + 1u);
    // The copy above brought the full length byte along, so a 20-character name needs it cut to 15
    // here.
    form.name[0] = static_cast<uint8_t>(std::min<int>(var->name[0], 15));
    std::string shown;
    switch (val_type(current)) {
    case VAL_LOGIC: shown = val_int(current) ? "True" : "False"; break;
    case VAL_NUMBER: shown = std::to_string(val_int(current)); break;
    case VAL_TEXT: {
        const uint8_t *text = exec_peek_text_value(current);
        if (text) shown.assign(reinterpret_cast<const char *>(text + 1), text[0]);
        break;
    }
    default: ERR_FATAL(ERR_LOGIC, 4423);
    }
    form.value[0] = static_cast<uint8_t>(std::min<size_t>(shown.size(), 255));
    std::memcpy(form.value + 1, shown.data(), form.value[0]);
    form.condition = var->condition;
    form.compare_value = var->compare_value;
    std::memcpy(form.compare_text, var->compare_text, var->compare_text[0] + 1u);
    // A nonzero result returns before `var` or `out` is touched.
    if (wins_edit_variable_dialog(&form)) return 1;
    var->condition = form.condition;
    var->compare_value = form.compare_value;
    std::memcpy(var->compare_text, form.compare_text, form.compare_text[0] + 1u);
    std::memcpy(out, form.value, form.value[0] + 1u);
    return 0;
}

int32_t slsp_system_metric(int16_t which) {
    int16_t width = 0, height = 0;
    puti_get_screen_size(&width, &height);
    // Zero asks for the height, any other value for the width.
    return which ? width : height;
}
