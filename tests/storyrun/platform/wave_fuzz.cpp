// Fuzzes the 'SOUN' kind check and the decoders: whatever the check accepts
// must decode segment by segment without reading outside the resource, and
// the decoders must stay inside any input they are given.
#include "platform/wave_decode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> exact(data, data + size);
    uint8_t out[WAVE_SEGMENT_BYTES];
    if (wave_check_sound_data(exact.data(), exact.size()) == 0) {
        int32_t count = wave_segment_count(exact.data());
        for (int32_t i = 0; i < count && i < 64; ++i) {
            WaveDecodeResult r = wave_decode_segment(exact.data(), exact.size(), i, out);
            if (r == WAVE_DECODE_OVERRUN) __builtin_trap();  // the check let a bad segment through
        }
    }
    for (int repeat : {1, 2, 4}) {
        wave_decode_run(exact.data(), exact.size(), repeat, out);
        wave_decode_adpcm(exact.data(), exact.size(), repeat, out);
        wave_decode_delta(exact.data(), exact.size(), repeat, out);
    }
    return 0;
}
