#pragma once
// Offscreen ports in a chosen display format for the drawing tests, and ways
// to look at their pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/pdra_draw.h"

inline host_pixel_format g_test_format = HOST_PIXEL_XRGB8888;

// An offscreen port made while the display is in format f.
struct TestPort {
    DrawPort port{};
    TestPort(host_pixel_format f, int16_t height, int16_t width) {
        g_test_format = f;
        pdra_screen_hooks.display_format = [] { return g_test_format; };
        Rect r = {0, 0, height, width};
        pdra_open_offscreen(&r, &port, 0);
        pdra_screen_hooks_reset();
    }
    ~TestPort() { pdra_close_port(&port); }
    TestPort(const TestPort &) = delete;
    TestPort &operator=(const TestPort &) = delete;
    DrawPort *operator->() { return &port; }
    operator DrawPort *() { return &port; }
    host_surface *s() const { return port.surface; }
    uint32_t at(int x, int y) const {
        uint32_t v = 0;
        std::memcpy(&v, s()->pixels + size_t(y) * s()->pitch + size_t(x) * host_pixel_bytes(s()->format),
                    size_t(host_pixel_bytes(s()->format)));
        return v;
    }
    void set(int x, int y, uint32_t v) {
        std::memcpy(s()->pixels + size_t(y) * s()->pitch + size_t(x) * host_pixel_bytes(s()->format), &v,
                    size_t(host_pixel_bytes(s()->format)));
    }
    // Rows of '#' (pixel == on), '.' (pixel == off) and '?' (anything else).
    std::string picture(uint32_t on, uint32_t off = 0) const {
        std::string out;
        for (int y = 0; y < s()->height; ++y) {
            for (int x = 0; x < s()->width; ++x) out += at(x, y) == on ? '#' : at(x, y) == off ? '.' : '?';
            out += '\n';
        }
        return out;
    }
};

inline const host_pixel_format kPortFormats[] = {HOST_PIXEL_XRGB8888, HOST_PIXEL_RGB565, HOST_PIXEL_RGB555};

inline const char *format_name(host_pixel_format f) {
    return f == HOST_PIXEL_XRGB8888 ? "32-bit" : f == HOST_PIXEL_RGB565 ? "565" : "555";
}

// White in the format (all colour bits).
inline uint32_t white_of(host_pixel_format f) { return pdra_color_to_pixel(f, 0xFFFFFF); }
