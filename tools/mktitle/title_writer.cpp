// Writing boot files with the engine's own star-file and variable code.
#include "title_writer.h"

#include <climits>
#include <cstdio>

#include "boat.h"
#include "host/bytes.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/star.h"
#include "platform/volume.h"
#include "runt.h"
#include "tool_files.h"
#include "vars.h"

// Builds the boot header, compiles scripts and writes both, with an empty table of permanents,
// into a new star file. title_compile measures its result against title_script_limit, which reads
// the room in the script cache once and remembers it. title_write_boot_file uses title_compile for
// the empty script that stands in for a blank one. It serialises the table, adds the records to a
// temporary file, then checks, closes and commits it, in that order. The calls into the engine
// return zero for success, so a nonzero ResultCode skips the steps after it.
std::vector<uint8_t> title_boot_header(int depth, int width, int height) {
    std::vector<uint8_t> h(24, 0);
    le_store_u32(h.data(), 0x50000);
    le_store_u32(h.data() + 4, fourcc("BOOT"));
    le_store_i16(h.data() + 18, static_cast<int16_t>(depth));
    le_store_i16(h.data() + 20, static_cast<int16_t>(width));
    le_store_i16(h.data() + 22, static_cast<int16_t>(height));
    return h;
}

int32_t title_script_limit() {
    static int32_t limit = 0;
    if (!limit) {
        // What the cache's empty zone can give a script while keeping the
        // room it always leaves free.
        mem_set_zone(runt_cache_zone());
        // Measured with the cache zone current, then kept in the static. Later calls must not
        // measure again, since scripts in the cache would make the figure smaller. The application
        // zone is made current again before returning.
        limit = mem_get_usable_bytes() - RUNT_SCRIPT_ROOM;
        mem_set_application_zone();
    }
    return limit;
}

bool title_compile(const std::string &text, std::vector<uint8_t> *out, std::string *error) {
    int32_t offset = 0;
    if (text.size() > INT32_MAX) {
        *error = "the script is too large to compile";
        return false;
    }
    // The size was checked against INT32_MAX first because the tokenizer takes a 32-bit length. It
    // returns false on success; otherwise offset tells where it stopped.
    if (!boat_tokenize_to_buffer(reinterpret_cast<const uint8_t *>(text.data()), static_cast<int32_t>(text.size()),
                                 out, &offset)) {
        // The limit applies to the compiled bytes, not the source text, so it can only be tested
        // after compiling. The output keeps the oversized result although false is returned.
        if (out->size() > static_cast<size_t>(title_script_limit())) {
            *error = "compiled, the script has " + std::to_string(out->size()) + " bytes; the engine holds at most " +
                     std::to_string(title_script_limit());
            return false;
        }
        return true;
    }
    int line = 1;
    for (int32_t i = 0; i < offset && i < static_cast<int32_t>(text.size()); i++) line += text[i] == '\r';
    *error = "line " + std::to_string(line) + ": the script does not compile";
    return false;
}

namespace {

std::string star_result_text(ResultCode r) {
    switch (r) {
    case ERR_NO_RECORD: return "a record is missing, or the records and free space do not tile the file";
    case ERR_BAD_STAR_SIZE: return "the header's size, capacity or index does not fit the file";
    case ERR_BAD_VERSION: return "not a star file of version 1.0";
    case ERR_FILE: return "the file cannot be created, read or written";
    case ERR_MEMORY: return "not enough memory";
    default: return "error " + std::to_string(r);
    }
}

}  // namespace

bool title_write_boot_file(const std::string &native_path, const BootFileSpec &spec, std::string *error,
                           const std::vector<std::string> &inputs) {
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
    // The table is flattened into a handle and freed at once, so from here on the handle is what
    // each exit has to dispose of.
    MemHandle vars = mem_new_handle(0);
    vars_write_to_handle(permanents, vars);
    vars_free_table(permanents);

    ToolOutput output;
    std::string why;
    if (!output.open(native_path, inputs, &why)) {
        mem_dispose_handle(vars);
        *error = native_path + ": " + why;
        return false;
    }
    PStringBuffer temporary;
    wins_native_to_volume(output.temporary_path().c_str(), temporary);
    // The volume path is a Pascal string, so a zero length byte means the conversion gave nothing.
    if (!temporary[0]) {
        mem_dispose_handle(vars);
        *error = native_path + ": the path has no volume-path form (':' in a name, or too long)";
        return false;
    }
    ResultCode r = star_create(temporary, 16, fourcc("BOOT"), fourcc("S5RT"));
    StarFile s{};
    if (!r) r = star_open(temporary, &s);
    if (r) {
        mem_dispose_handle(vars);
        *error = native_path + ": cannot create the star file: " + star_result_text(r);
        return false;
    }
    // A new file hands out the numbers 0, 1, 2 ... in order.
    int32_t number = -1;
    r = star_add_record_bytes(&s, &number, spec.header.data(), static_cast<int32_t>(spec.header.size()));
    // The number handed out last must be one less than the script's index, so a failed add or a
    // number out of step ends the loop. scripts[0] is not read.
    for (int i = 1; i <= 3 && !r && number == i - 1; i++) {
        const std::vector<uint8_t> &script = spec.scripts[i].empty() ? empty : spec.scripts[i];
        r = star_add_record_bytes(&s, &number, script.data(), static_cast<int32_t>(script.size()));
    }
    if (!r && number == 3) r = star_add_record(&s, &number, vars);
    if (!r && number != 4) r = ERR_NO_RECORD;
    mem_dispose_handle(vars);
    char check[128] = "";
    if (!r) r = star_check(&s, check);
    // The file is closed even after a failed add or check. If the normal close fails, the
    // unflushed close follows, and the message reports the earlier failure in preference to the
    // closing one.
    ResultCode closed = star_close(&s);
    if (closed) star_close_unflushed(&s);
    if (r || closed) {
        *error = native_path + ": writing the boot file failed: " + (check[0] ? std::string(check) + ": " : "") +
                 star_result_text(r ? r : closed);
        return false;
    }
    // Reached only when the records passed the check and the file closed without error, so a
    // failed build does not replace the file at native_path.
    if (!output.commit(&why)) {
        *error = native_path + ": " + why;
        return false;
    }
    return true;
}
