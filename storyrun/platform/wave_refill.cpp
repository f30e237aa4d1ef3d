// The cursor arithmetic of a channel refill, apart from any buffer so that
// every case can be checked on its own.
#include "platform/wave.h"

#include <cmath>

WaveRefillPlan wave_refill_plan(int p, int h, int w) {
    // The writer fills from its write segment up to (not including) the
    // segment being played. When it has fallen behind the write cursor it
    // jumps to the first whole segment after it and counts the segments it
    // jumped over as written.
    if (h >= p) {
        if (w <= p) return {p - w, 0, w};
        if (w >= h) return {p - w + 16, 0, w};
        return {p - h + 16, h - w, h};  // p < w < h
    }
    if (w < h) return {p - h, h - w, h};
    if (w <= p) return {p - w, 0, w};  // h <= w <= p
    return {p - h, h - w + 16, h};     // w > p
}

int32_t wave_volume_to_millibels(int16_t volume) {
    if (volume <= 0) return -10000;
    if (volume >= 255) return 0;
    return static_cast<int32_t>(-1000.0 * std::log(255.0 / volume));
}

int32_t wave_pan_to_millibels(int16_t pan) {
    if (pan == 128) return 0;
    if (pan <= 0) return -10000;
    if (pan >= 255) return 10000;
    // The left side divides by 128 and the right side by 127.
    if (pan < 128) return static_cast<int32_t>(-1000.0 * std::log(128.0 / pan));
    return static_cast<int32_t>(1000.0 * std::log(127.0 / (255 - pan)));
}
