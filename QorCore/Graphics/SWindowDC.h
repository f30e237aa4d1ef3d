#pragma once
// The drawing context of a framework window on our 32-bit desktop: the
// 8-bit picture the window last showed and the 256 colours of the screen
// palette. Pictures copied to the window land in the 8-bit picture and are
// converted to the window's pixels; when the colours change the whole
// picture is converted again, so a palette effect shows on whatever the
// window last showed even if nothing new is copied to it.
//
// A whole frame shown every tick (the compositor while the camera pans) is
// converted straight from its buffer (ShowFrom): the picture keeps a note
// that the buffer holds those bytes and copies them only when it is next
// read or the buffer goes (Settle), since the next frame would otherwise
// replace the copy unread. Between two frames the buffer holds what the
// window shows: the compositor draws into it only when it renders the next
// frame, which is then shown; so a palette change in between converts the
// shown frame. Drawing into the buffer outside the frame's render and then
// changing the colours before showing it shows that drawing with the new
// colours a tick early.
#include <cstdint>
#include <vector>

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
    // As CopyIn, converting straight from src; the picture's part is copied
    // from src when next needed (see above). src must stay unchanged until
    // the next frame from it or until Forget (src). shift says where the
    // frame is expected to lie against the last one: moved right by shift
    // pixels (the camera panned). When the last thing converted to the
    // window was a ShowFrom of the same part with the same colours, the
    // pixels whose bytes are the last frame's moved by shift are moved in
    // the window instead of converted again (any shift gives the same
    // pixels; the right one saves the work).
    bool ShowFrom(const host_surface *src, int32_t sx, int32_t sy, int32_t x, int32_t y, int32_t w, int32_t h,
                  int32_t shift = 0);
    // The window's pixels were re-made (its size was set): the next
    // ShowFrom converts its whole part.
    void ForgetShown() { mShown.valid = false; }
    // Copies into the picture what a ShowFrom left in its source.
    void Settle();
    // src is about to change outside a frame or to go: settle what it holds.
    void Forget(const host_surface *src);
    // Converts and presents the whole picture. A row's conversion is left
    // out when it would change nothing: its bytes, the colours and the
    // window's pixels there are all as they were right after that row was
    // last converted here (a palette effect re-applies the same colours on
    // many ticks in a row, while little of the picture moves).
    void PresentAll();

private:
    // The picture at the window's size, without settling.
    host_surface *Picture();
    // A part (x0, y0)-(x1, y1) of the picture clipped to src, the picture and
    // the window; false when nothing is left.
    bool Clip(const host_surface *src, int32_t sx, int32_t sy, int32_t x, int32_t y, int32_t w, int32_t h,
              int64_t box[4]);

    // The part of the picture whose bytes are still only in src, at
    // (x - dx, y - dy) there; no source when the picture is up to date.
    struct Pending {
        const host_surface *src = nullptr;
        int32_t dx = 0, dy = 0;
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    } mPending;

    // Converts the whole picture, row by row, leaving out the rows whose
    // conversion would change nothing (see PresentAll); Whole keeps each
    // row's bytes and window pixels as its last conversion left them.
    void ConvertChangedRows(host_surface *picture);
    struct Whole {
        bool valid = false;
        int32_t shape[6] = {};
        std::vector<uint8_t> picture;
        std::vector<uint32_t> out;
        uint32_t colours[256] = {};
    } mWhole;

    // The bytes of the last ShowFrom's part, with the colours, the part and
    // the window's pixels they were converted to; valid until anything else
    // here converts into the window or the window's size is set (the
    // window's pixels are written only here and by a resize).
    struct Shown {
        bool valid = false;
        int64_t box[4] = {};
        const uint8_t *pixels = nullptr;
        int32_t width = 0, height = 0, pitch = 0;
        uint32_t colours[256] = {};
        std::vector<uint8_t> bytes;
    } mShown;

    host_window *mWindow;
    host_surface *mPicture = nullptr;
    uint32_t mColours[256];
};
