// 'SPHR' panoramas from the fuzzer: the check; for what it accepts, the
// tree built in a view and one layout under a camera from the input.
#include <cmath>
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "panorama/sphr.h"
#include "platform/mem.h"

// Patches arbitrary bytes into a panorama header, runs the resource check and, if that accepts,
// opens a view and sets one camera on it. The input's first bytes serve twice: patched as the
// header, and unpatched as heading, pitch, field of view, tile limit and quality. It traps on an
// empty tile list or a depth outside 0 to SPHR_MAX_LEVEL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = (mem_init_zones(), sphr_startup(), true);
    (void)started;
    if (size < 8 || size > (1u << 20)) return 0;
    std::vector<uint8_t> d(data, data + size);
    if (d.size() < 40) d.resize(40, 0);
    // Version, tag and the word at 24 are forced, so inputs reach the record checks instead of
    // failing at the header.
    le_store_i32(d.data(), 0x50000);
    le_store_u32(d.data() + 4, fourcc("SPHR"));
    le_store_i32(d.data() + 24, 1);
    MemHandle h = mem_new_handle(static_cast<int32_t>(d.size()));
    std::memcpy(mem_lock_handle(h), d.data(), d.size());
    mem_unlock_handle(h);
    if (sphr_check_resource(h, 0) == 0) {
        PanoramaView v{};
        const Rect r{0, 0, 64, static_cast<int16_t>(32 + 2 * (data[size - 1] % 64))};
        sphr_open_view(&v, nullptr, h, &r, Point{32, static_cast<int16_t>(r.right / 2)}, -1, 0, 1000);
        const double heading = (data[0] - 128) * 0.05, pitch = (data[1] - 128) * 0.02, fov = data[2] * 0.02;
        const PanoramaCamera camera{heading, pitch, fov, 1.0, 1 + data[3] % 128, data[4] % 3};
        sphr_set_view_camera(&v, &camera);
        if (v.tile_count < 1 || v.depth < 0 || v.depth > SPHR_MAX_LEVEL) __builtin_trap();
        sphr_close_view(&v);
    }
    mem_dispose_handle(h);
    return 0;
}
