// Writing boot files with the engine's own star-file and variable code.
#include "title_writer.h"

#include <cstdio>

#include "boat.h"
#include "host/bytes.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/star.h"
#include "platform/volume.h"
#include "vars.h"

std::vector<uint8_t> title_boot_header(int depth, int width, int height) {
    std::vector<uint8_t> h(24, 0);
    le_store_u32(h.data(), 0x50000);
    le_store_u32(h.data() + 4, fourcc("BOOT"));
    le_store_i16(h.data() + 18, static_cast<int16_t>(depth));
    le_store_i16(h.data() + 20, static_cast<int16_t>(width));
    le_store_i16(h.data() + 22, static_cast<int16_t>(height));
    return h;
}

bool title_compile(const std::string &text, std::vector<uint8_t> *out, std::string *error) {
    int32_t offset = 0;
    if (!boat_tokenize_to_buffer(reinterpret_cast<const uint8_t *>(text.data()), static_cast<int32_t>(text.size()),
                                 out, &offset))
        return true;
    int line = 1;
    for (int32_t i = 0; i < offset && i < static_cast<int32_t>(text.size()); i++) line += text[i] == '\r';
    *error = "line " + std::to_string(line) + ": the script does not compile";
    return false;
}

bool title_write_boot_file(const std::string &native_path, const BootFileSpec &spec, std::string *error) {
    std::vector<uint8_t> empty;
    std::string fault;
    if (!title_compile("", &empty, &fault)) {
        *error = fault;
        return false;
    }
    VarTable *permanents = nullptr;
    vars_init_zone();
    if (vars_new_table(&permanents)) {
        *error = "out of memory";
        return false;
    }
    MemHandle vars = mem_new_handle(0);
    vars_write_to_handle(permanents, vars);
    vars_free_table(permanents);

    const std::string temporary_native = native_path + ".new";
    PStringBuffer temporary;
    wins_native_to_volume(temporary_native.c_str(), temporary);
    if (!temporary[0]) {
        mem_dispose_handle(vars);
        *error = "no volume-path form for " + native_path;
        return false;
    }
    star_delete_file(temporary);
    ResultCode r = star_create(temporary, 16, fourcc("BOOT"), fourcc("S5RT"));
    StarFile s{};
    if (!r) r = star_open(temporary, &s);
    if (r) {
        mem_dispose_handle(vars);
        *error = "cannot create " + temporary_native + " (" + std::to_string(r) + ")";
        return false;
    }
    // A new file hands out the numbers 0, 1, 2 ... in order.
    int32_t number = -1;
    r = star_add_record_bytes(&s, &number, spec.header.data(), static_cast<int32_t>(spec.header.size()));
    for (int i = 1; i <= 3 && !r && number == i - 1; i++) {
        const std::vector<uint8_t> &script = spec.scripts[i].empty() ? empty : spec.scripts[i];
        r = star_add_record_bytes(&s, &number, script.data(), static_cast<int32_t>(script.size()));
    }
    if (!r && number == 3) r = star_add_record(&s, &number, vars);
    if (!r && number != 4) r = ERR_NO_RECORD;
    mem_dispose_handle(vars);
    char why[128] = "";
    if (!r) r = star_check(&s, why);
    ResultCode closed = star_close(&s);
    if (r || closed) {
        star_delete_file(temporary);
        *error = std::string("writing the boot file failed: ") + why + " (" + std::to_string(r ? r : closed) + ")";
        return false;
    }
    if (std::rename(temporary_native.c_str(), native_path.c_str()) != 0) {
        *error = "cannot rename over " + native_path;
        return false;
    }
    return true;
}
