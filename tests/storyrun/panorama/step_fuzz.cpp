// 'STEP' pictures from the fuzzer: the check; for what it accepts, a decode
// over random old contents, then its depth block loaded as the depth mask
// and queried.
#include <cstring>
#include <vector>

#include "host/bytes.h"
#include "panorama/step.h"
#include "platform/mem.h"
#include "view/high.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A local static is initialised on the first call only, so the memory zones and the depth
    // module are set up once per process, not once per input.
    static bool started = (mem_init_zones(), high_init(), true);
    (void)started;
    if (size < 8 || size > (1u << 20)) return 0;
    std::vector<uint8_t> d(data, data + size);
    // Short inputs are padded with their last byte to between 1064 and 1127 bytes, so they get
    // past the length check and reach the row checks. An input of 10 bytes starting with 70
    // becomes 1070 bytes long.
    if (d.size() < 1064) d.resize(1064 + (data[0] % 64), data[size - 1]);
    le_store_i32(d.data(), 0x50000);
    le_store_u32(d.data() + 4, fourcc("STEP"));
    const int32_t n = static_cast<int32_t>(d.size());
    if (step_check_data(d.data(), n) != 0) return 0;
    const int32_t h = le_load_i16(&d[32]), w = le_load_i16(&d[34]);
    // Rows are padded to a multiple of 4; pictures needing more than 8 MiB are skipped to bound
    // the memory and time of one input.
    if (static_cast<int64_t>(h) * ((w + 3) & ~3) > (8 << 20)) return 0;
    std::vector<uint8_t> mem(static_cast<size_t>(h) * ((w + 3) & ~3));
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<uint8_t>(i * 131 + data[i % size]);
    Bitmap8 b{static_cast<int16_t>(h), static_cast<int16_t>((w + 3) & ~3), mem.data()};
    if (!step_decode_rows(d.data(), n, &b)) __builtin_trap();   // accepted pictures decode whole
    const int32_t offset = le_load_i32(&d[24]);
    if (offset > 0) {
        const int16_t levels = le_load_i16(&d[38]);
        high_load_depth_mask(&d[static_cast<size_t>(offset)], n - offset, 100, 8, levels, h, w);
        std::vector<uint16_t> z(static_cast<size_t>(h) * (w + 8) + 8);
        // Reaches two columns past the picture on each side, so the fill meets columns outside the
        // mask. Its w + 4 columns fit in buffer rows that are w + 8 apart.
        const Rect r{0, static_cast<int16_t>(-2), static_cast<int16_t>(h), static_cast<int16_t>(w + 2)};
        high_lock_depth_mask();
        high_fill_zbuffer(z.data() + 2, w + 8, &r, 50, 500);
        high_unlock_depth_mask();
        int32_t nearest = 0, farthest = 0;
        high_depth_range(&r, &nearest, &farthest);
        // With a width of 0 the modulo would divide by zero.
        if (w > 0) high_depth_at(Point{static_cast<int16_t>(data[1] % h), static_cast<int16_t>(data[2] % w)});
    }
    return 0;
}
