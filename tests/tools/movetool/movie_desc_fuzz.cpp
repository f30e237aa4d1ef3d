// The movie writer's description parser and layout over arbitrary text:
// either a clear error naming the line, or records that every check of the
// player accepts. Numbers are kept short so that no input asks for a huge
// picture or sound.
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "movie_writer.h"
#include "platform/mem.h"
#include "platform/rsrc.h"
#include "panorama/step.h"
#include "platform/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = [] {
        mem_init_zones();
        return true;
    }();
    (void)started;
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    int digits = 0;
    for (char c : text) {
        digits = (c >= '0' && c <= '9') ? digits + 1 : 0;
        if (digits > 3) return 0;
    }
    std::vector<std::vector<uint8_t>> res;
    std::string error;
    if (!movie_build("fuzz.txt", text, MovieLoaders{}, &res, &error)) {
        if (error.rfind("fuzz.txt:", 0) != 0) __builtin_trap();   // every error names the file
        return 0;
    }
    // Every record the writer made passes the check of its kind.
    for (const std::vector<uint8_t> &r : res) {
        if (r.size() < 8) __builtin_trap();
        MemHandle h = mem_new_handle(static_cast<int32_t>(r.size()));
        std::memcpy(mem_lock_handle(h), r.data(), r.size());
        mem_unlock_handle(h);
        const uint32_t tag = uint32_t(r[4]) | uint32_t(r[5]) << 8 | uint32_t(r[6]) << 16 | uint32_t(r[7]) << 24;
        int16_t verdict = 0;
        switch (tag) {
        case 0x4D484544: verdict = rsrc_check_mhed(h, 0); break;
        case 0x4D46524D: verdict = rsrc_check_mfrm(h, 0); break;
        case 0x4D534E44: verdict = rsrc_check_msnd(h, 0); break;
        case 0x4D54484D: verdict = rsrc_check_mthm(h, 0); break;
        case 0x4D545247: verdict = rsrc_check_mtrg(h, 0); break;
        case 0x53544550: verdict = step_check_resource(h, 0); break;
        case 0x534F554E: verdict = wave_check_sound(h, 0); break;
        default: __builtin_trap();
        }
        if (verdict != 0) __builtin_trap();
        mem_dispose_handle(h);
    }
    return 0;
}
