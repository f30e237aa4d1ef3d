#pragma once
// The drawing context of a framework window on our 32-bit desktop: the
// 8-bit picture the window last showed and the 256 colours of the screen
// palette. Pictures copied to the window land in the 8-bit picture and are
// converted to the window's pixels; when the colours change the whole
// picture is converted again, so a palette effect shows on whatever the
// window last showed even if nothing new is copied to it.
#include <cstdint>

#include "host/surface.h"

struct host_window;

class SWindowDC {
public:
    explicit SWindowDC(host_window *window);
    ~SWindowDC();
    SWindowDC(const SWindowDC &) = delete;
    SWindowDC &operator=(const SWindowDC &) = delete;

    host_window *GetWindow() const { return mWindow; }
    // The 8-bit picture, the size of the window's client area (re-made, its
    // contents kept, when the window's size changed).
    host_surface *GetPicture();
    // The screen colours, 0x00RRGGBB by palette index.
    const uint32_t *GetColours() const { return mColours; }
    void SetColour(int32_t index, uint32_t xrgb);

    // Converts the part (x, y, w, h) of the picture to the window and
    // presents it; the part is clipped to the window.
    void Present(int32_t x, int32_t y, int32_t w, int32_t h);
    // The two halves of Present: converting a part, and presenting a part
    // (several converted parts may be presented at once).
    void Convert(int32_t x, int32_t y, int32_t w, int32_t h);
    void PresentOnly(int32_t x, int32_t y, int32_t w, int32_t h);
    // Copies w x h pixels from (sx, sy) of the 8-bit src into the picture
    // at (x, y) and converts them in the same pass (clipped to both), without
    // presenting; false when nothing was left after clipping.
    bool CopyIn(const host_surface *src, int32_t sx, int32_t sy, int32_t x, int32_t y, int32_t w, int32_t h);
    // Converts and presents the whole picture.
    void PresentAll();

private:
    host_window *mWindow;
    host_surface *mPicture = nullptr;
    uint32_t mColours[256];
};
