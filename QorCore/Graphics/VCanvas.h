#pragma once
// Drawing on framework surfaces: the back buffer, print canvases and the
// main window. Colours are 8-bit palette indexes (the low byte of the colour
// argument). A canvas draws through its device context, SCanvasDC: the 8-bit
// surface it writes and, for a window, the window context that shows what
// was drawn at once.
#include <cstdint>

#include "MLockable.h"
#include "SRect.h"
#include "host/surface.h"

class SWindowDC;
struct host_font;

struct SPoint {
    int32_t x;
    int32_t y;
};

// The drawing context: the surface drawn on, the window it belongs to (null
// for memory surfaces) and the current font and text colour.
struct SCanvasDC {
    host_surface *surface = nullptr;
    SWindowDC *window = nullptr;
    host_font *font = nullptr;  // null: the default font
    int32_t textColour = 0;     // palette index (0 is black)
    int32_t brushColour = 255;  // the current brush polygons are filled with (white)
};

// Pixel work on a context; every operation clips to the surface and shows
// what it changed when the context is a window's.
namespace CanvasDraw {
void Fill(SCanvasDC &dc, int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The one-pixel border inside (left, top, right, bottom).
void Frame(SCanvasDC &dc, int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom);
// A line from (x1, y1) up to, not including, (x2, y2), width pixels thick.
void Line(SCanvasDC &dc, int32_t colour, int32_t width, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A polygon filled with the brush under the nonzero winding rule, outlined
// with a pen of colour and width.
void Polygon(SCanvasDC &dc, int32_t colour, int32_t width, int32_t pointCount, const SPoint *points);
// Windows-1252 text with its top-left at (x, y).
void Text(SCanvasDC &dc, const char *text, int32_t x, int32_t y);
// Copies w x h pixels from (sx, sy) of src to (dx, dy) of dc, clipped to both.
void Blit(SCanvasDC &dc, int32_t dx, int32_t dy, int32_t w, int32_t h, const host_surface *src, int32_t sx,
          int32_t sy);
// Scales the source rectangle onto the target rectangle (nearest pixel).
void Stretch(SCanvasDC &dc, const SRect &target, const host_surface *src, const SRect &source);
// Shows the part of a window context's surface that changed.
void Touched(SCanvasDC &dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
}  // namespace CanvasDraw

class VCanvas : public MLockable {
public:
    VCanvas() = default;
    ~VCanvas() override = default;
    // Locking a canvas does nothing of itself; the compositor locks anyway.
    void OnLock() override {}
    void OnUnlock() override {}

    // The base draws no text.
    virtual void DrawText(const char *text, int32_t unused, int32_t x, int32_t y);
    virtual void FillRect(int32_t colour, const SRect &rect) = 0;
    virtual void FillRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void FrameRect(int32_t colour, const SRect &rect) = 0;
    virtual void FrameRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    virtual void DrawLine(int32_t colour, int32_t penWidth, const SPoint &from, const SPoint &to) = 0;
    virtual void DrawLine(int32_t colour, int32_t penWidth, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;

    const SRect &GetRect() const { return m_Rect; }
    SCanvasDC *GetCanvasDC() { return &m_DC; }

protected:
    SRect m_Rect;
    SCanvasDC m_DC;
};
