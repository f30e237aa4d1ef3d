/*
 * Draws into an 8-bit surface in memory, copies between such surfaces and shows areas of them on
 * the device. Create ties a buffer to its device, registers it with the device's frame and takes
 * over the frame palette's colours. The showing methods add the device's placement to their
 * target, then go through the device's window or, without one, draw on its DC. ShowFrame can leave
 * the window reading from this surface, so the methods that change pixels call SettleWindow on the
 * changed buffer before they draw.
 */
#include "SOSBuffer.h"

#include <algorithm>

#include "PlatformServices.h"
#include "SFrame.h"
#include "SPalette.h"
#include "SViewport.h"
#include "SWindowDC.h"

static SOSBuffer *sAppBackBuffer = nullptr;

SOSBuffer *GetAppBackBuffer() { return sAppBackBuffer; }
void SetAppBackBuffer(SOSBuffer *buffer) { sAppBackBuffer = buffer; }

// Create is virtual, but during construction this class's own version runs, so a subclass override
// is not reached from here.
SOSBuffer::SOSBuffer(VDevice *device, const SRect &rect) {
    int32_t result = Create(device, rect);
    if (result != 0) ShowAssertion(kAssertGeneral, "result == kNoError", "SOSBuffer", 40);
}

// The window has to take the pixels it still reads, and the frame has to drop the buffer from its
// list, before the surface goes; otherwise a later SPalette::Animate would call SyncPalette on a
// destroyed buffer.
SOSBuffer::~SOSBuffer() {
    if (sAppBackBuffer == this) sAppBackBuffer = nullptr;
    SettleWindow();
    if (m_pDevice && m_pDevice->GetFrame()) m_pDevice->GetFrame()->RemoveBuffer(this);
    if (m_pSurface) host_surface_destroy(m_pSurface);
}

int32_t SOSBuffer::Create(VDevice *device, const SRect &rect) {
    m_nSourceX = m_nSourceY = 0;
    m_Rect = rect;
    m_pDevice = device;
    SFrame *frame = device ? device->GetFrame() : nullptr;
    if (frame) frame->AddBuffer(this);
    m_nWidth = rect.right - rect.left;
    m_nHeight = rect.bottom - rect.top;
    SCanvasDC *hDCParent = device ? device->GetDC() : nullptr;
    if (!hDCParent) ShowAssertion(kAssertGeneral, "hDCParent", "SOSBuffer", 83);
    m_pSurface = host_surface_create(HOST_PIXEL_INDEX8, m_nWidth, m_nHeight);
    if (!m_pSurface) ShowAssertion(kAssertGeneral, "m_hBitmap", "SOSBuffer", 104);
    m_DC.surface = m_pSurface;
    // Rounds the width up to a multiple of 4 bytes: 637 gives (637 + 3) & ~3 = 640, and 640 stays
    // 640.
    m_nStride = (m_nWidth + 3) & ~3;
    SPalette *pPaletteSystem = frame ? frame->GetPalette() : nullptr;
    if (!pPaletteSystem) ShowAssertion(kAssertGeneral, "pPaletteSystem", "SOSBuffer", 118);
    // Has to follow the surface's creation, since the colours are written into the surface's own
    // table. Later changes arrive through the frame's buffer list.
    SyncPalette(pPaletteSystem->GetColours());
    return 0;
}

void SOSBuffer::SyncPalette(const uint32_t colours[256]) {
    for (int i = 0; i < 256; ++i) m_pSurface->palette[i] = colours[i] & 0xFFFFFF;
}

void SOSBuffer::BlitToDevice(int32_t dx, int32_t dy, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    SCanvasDC *dc = m_pDevice ? m_pDevice->GetDC() : nullptr;
    if (!dc) return;
    // To a window: copied and converted in one pass, then presented.
    if (dc->window) {
        // The present depends on CopyIn's result, so a copy that reports 0 leaves the screen as it
        // is.
        if (dc->window->CopyIn(m_pSurface, sx, sy, dx, dy, w, h)) dc->window->PresentOnly(dx, dy, w, h);
        return;
    }
    if (dc->window) dc->surface = dc->window->GetPicture();
    // Without a window the pixels go straight to the DC, and there is nothing to present
    // afterwards.
    CanvasDraw::Blit(*dc, dx, dy, w, h, m_pSurface, sx, sy);
}

// Deferring the copy needs a window; any other device gets the immediate copy of Show.
void SOSBuffer::ShowFrame(int32_t shift) {
    SCanvasDC *dc = m_pDevice ? m_pDevice->GetDC() : nullptr;
    if (!dc || !dc->window) {
        Show();
        return;
    }
    const SRect &p = m_pDevice->GetPlacement();
    int32_t w = p.right - p.left, h = p.bottom - p.top;
    if (dc->window->ShowFrom(m_pSurface, m_nSourceX, m_nSourceY, p.left, p.top, w, h, shift))
        dc->window->PresentOnly(p.left, p.top, w, h);
}

void SOSBuffer::SettleWindow() {
    SCanvasDC *dc = m_pDevice ? m_pDevice->GetDC() : nullptr;
    // The surface test matters when the destructor runs on a buffer whose surface could not be
    // created.
    if (dc && dc->window && m_pSurface) dc->window->Forget(m_pSurface);
}

// Settles the target, not this buffer, because only the target's pixels change.
void SOSBuffer::CopyTo(SOSBuffer &other) {
    other.SettleWindow();
    CanvasDraw::Blit(other.m_DC, 0, 0, m_nWidth, m_nHeight, m_pSurface, 0, 0);
}

void SOSBuffer::Show() {
    if (!m_pDevice) return;
    const SRect &p = m_pDevice->GetPlacement();
    BlitToDevice(p.left, p.top, p.right - p.left, p.bottom - p.top, m_nSourceX, m_nSourceY);
}

void SOSBuffer::CopyRectTo(SOSBuffer &other, const SRect &r, int32_t x, int32_t y) {
    CopyRectTo(other, r.left, r.top, r.right, r.bottom, x, y);
}

// With placement (100, 50), source origin (8, 0), r = (32, 64, 96, 128) and (x, y) = (32, 64), a
// block of 64 x 64 pixels is read at (40, 64) and lands at (132, 114).
void SOSBuffer::ShowRect(const SRect &r, int32_t x, int32_t y) {
    if (!m_pDevice) return;
    const SRect &p = m_pDevice->GetPlacement();
    BlitToDevice(p.left + x, p.top + y, r.right - r.left, r.bottom - r.top, r.left + m_nSourceX, r.top + m_nSourceY);
}

void SOSBuffer::CopyRectTo(SOSBuffer &other, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x,
                           int32_t y) {
    other.SettleWindow();
    CanvasDraw::Blit(other.m_DC, x, y, right - left, bottom - top, m_pSurface, left, top);
}

// Here left and top are plain buffer coordinates: with source origin (8, 0), left 32 reads from
// column 32, where the SRect form reads from column 40.
void SOSBuffer::ShowRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y) {
    if (!m_pDevice) return;
    const SRect &p = m_pDevice->GetPlacement();
    BlitToDevice(p.left + x, p.top + y, right - left, bottom - top, left, top);
}

void SOSBuffer::StretchTo(SOSBuffer &other, const SRect &source, const SRect &target) {
    other.SettleWindow();
    CanvasDraw::Stretch(other.m_DC, target, m_pSurface, source);
}

void SOSBuffer::StretchShow(const SRect &source, const SRect &target) {
    SCanvasDC *dc = m_pDevice ? m_pDevice->GetDC() : nullptr;
    if (!dc) return;
    // The DC has to point at the window's current picture before the stretch, which draws into
    // whatever surface the DC holds.
    if (dc->window) dc->surface = dc->window->GetPicture();
    SRect t = target;
    // Moves a copy of the target, so the caller's rectangle stays in placement coordinates. The
    // source origin plays no part in stretching.
    t.Offset(m_pDevice->GetPlacement().left, m_pDevice->GetPlacement().top);
    CanvasDraw::Stretch(*dc, t, m_pSurface, source);
}

void SOSBuffer::StretchTo(SOSBuffer &other, int32_t sl, int32_t st, int32_t sr, int32_t sb, int32_t tl, int32_t tt,
                          int32_t tr, int32_t tb) {
    StretchTo(other, SRect(sl, st, sr, sb), SRect(tl, tt, tr, tb));
}

void SOSBuffer::StretchShow(int32_t sl, int32_t st, int32_t sr, int32_t sb, int32_t tl, int32_t tt, int32_t tr,
                            int32_t tb) {
    StretchShow(SRect(sl, st, sr, sb), SRect(tl, tt, tr, tb));
}

void SOSBuffer::ShowDirty(const SBitMask &mask) {
    SRect box;
    mask.GetBounds(box);
    if (box.IsEmpty()) return;
    // The box's bottom is the last row of the last dirty cell row, so all
    // bottom - top + 1 rows are shown.
    SRect rows(box.left, box.top, box.right, box.bottom + 1);
    SCanvasDC *dc = m_pDevice ? m_pDevice->GetDC() : nullptr;
    // The run-by-run path handles windows and masks of one word per row; in other cases the whole
    // box is shown, dirty or not.
    if (!dc || !dc->window || mask.GetWordsPerRow() != 1) {
        ShowRect(rows, box.left, box.top);
        return;
    }
    // Within the box only the dirty cells go to the window, run by run
    // along each cell row (the rest of the box did not change), and the box
    // is presented once.
    const SRect &p = m_pDevice->GetPlacement();
    // Steps by cell rows: a box from 64 to 127 visits y = 64 and y = 96. The bottom is inclusive,
    // hence <=.
    for (int32_t y = box.top; y <= box.bottom && y < mask.GetHeight(); y += 32) {
        if (mask.IsRowClear(y)) continue;
        // Cuts the last cell row at the mask's height: with height 500, the row at 480 has 20
        // lines left.
        int32_t height = std::min(32, mask.GetHeight() - y);
        for (int32_t x = mask.RowStart(y), end = mask.RowEnd(y); x < end;) {
            int32_t state = 0;
            // RunAt gives the length of the stretch of equal cells at x and sets state to non-zero
            // when they are dirty; clean runs are just stepped over.
            int32_t length = mask.RunAt(x, y, state);
            // A run without length would leave x unchanged and the loop would not end.
            if (length <= 0) break;
            if (state) {
                // A run can reach past the buffer's right edge: x = 608 with length 64 in a buffer
                // 640 wide copies 32 pixels.
                int32_t width = std::min(x + length, m_nWidth) - x;
                dc->window->CopyIn(m_pSurface, x + m_nSourceX, y + m_nSourceY, p.left + x, p.top + y, width, height);
            }
            x += length;
        }
    }
    dc->window->PresentOnly(p.left + rows.left, p.top + rows.top, rows.right - rows.left, rows.bottom - rows.top);
}

void SOSBuffer::Clear(int32_t colour) { FillRect(colour, 0, 0, m_nWidth, m_nHeight); }

void SOSBuffer::DrawPolygon(int32_t colour, int32_t penWidth, int16_t count, const SPoint *points) {
    // The cast reads count as unsigned before halving it, and an odd count loses its last
    // coordinate: 8 gives 4 points, 7 gives 3.
    SettleWindow();
    CanvasDraw::Polygon(m_DC, colour, penWidth, static_cast<uint16_t>(count) / 2, points);
}

void SOSBuffer::DrawText(const char *text, int32_t, int32_t x, int32_t y) {
    SettleWindow();
    CanvasDraw::Text(m_DC, text, x, y);
}

void SOSBuffer::FillRect(int32_t colour, const SRect &r) { FillRect(colour, r.left, r.top, r.right, r.bottom); }

// Clear and the SRect form both end here, so settling the window in this one place covers them
// too.
void SOSBuffer::FillRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    SettleWindow();
    // Colour 255 is the system's pure white, which the framework never
    // changes, so index 255 is white here as it is in the palette.
    CanvasDraw::Fill(m_DC, colour, left, top, right, bottom);
}

void SOSBuffer::FrameRect(int32_t colour, const SRect &r) { FrameRect(colour, r.left, r.top, r.right, r.bottom); }

void SOSBuffer::FrameRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    SettleWindow();
    CanvasDraw::Frame(m_DC, colour, left, top, right, bottom);
}

void SOSBuffer::DrawLine(int32_t colour, int32_t penWidth, const SPoint &from, const SPoint &to) {
    DrawLine(colour, penWidth, from.x, from.y, to.x, to.y);
}

void SOSBuffer::DrawLine(int32_t colour, int32_t penWidth, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SettleWindow();
    CanvasDraw::Line(m_DC, colour, penWidth, x1, y1, x2, y2);
}
