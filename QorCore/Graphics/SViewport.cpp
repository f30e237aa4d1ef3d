/*
 * Passes drawing calls for a frame's window on to CanvasDraw, working on the window's 8-bit
 * picture. Create must come first for a windowed viewport: it takes the frame's window context and
 * stores it in m_DC with the current picture. The draw methods then fetch that picture again
 * before handing m_DC on.
 */
#include "SViewport.h"

#include "PlatformServices.h"
#include "SFrame.h"
#include "SWindowDC.h"

// Raised by both constructors and lowered by the destructor, so objects of derived classes count
// too.
static int32_t sLiveViewports = 0;

int32_t SViewport::GetLiveCount() { return sLiveViewports; }

SViewport::SViewport() { ++sLiveViewports; }

SViewport::SViewport(SFrame *frame, const SRect &rect) {
    ++sLiveViewports;
    // Within a constructor this virtual call reaches SViewport's own Create, not an override in a
    // derived class.
    int32_t createResult = Create(frame, rect);
    if (createResult != 0) ShowAssertion(kAssertGeneral, "createResult == kNoError", "SViewport", 41);
}

SViewport::~SViewport() { --sLiveViewports; }

int32_t SViewport::Create(SFrame *frame, const SRect &rect) {
    m_pFrame = frame;
    m_Placement = rect;
    SWindowDC *windowDC = frame ? frame->GetDC() : nullptr;
    if (!windowDC) ShowAssertion(kAssertGeneral, "m_hDC", "SViewport", 62);
    m_DC.window = windowDC;
    m_DC.surface = windowDC->GetPicture();
    return 0;
}

void SViewport::DrawText(const char *text, int32_t, int32_t x, int32_t y) {
    // GetPicture may destroy and re-make the surface when the window's size changed, so a pointer
    // kept from an earlier call could dangle.
    if (m_DC.window) m_DC.surface = m_DC.window->GetPicture();
    CanvasDraw::Text(m_DC, text, x, y);
}

void SViewport::FillRect(int32_t colour, const SRect &r) { FillRect(colour, r.left, r.top, r.right, r.bottom); }

void SViewport::FillRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (m_DC.window) m_DC.surface = m_DC.window->GetPicture();
    // With a placement at left 10, a fill from 5 to 20 lands at 15 to 30.
    int32_t dx = m_Placement.left, dy = m_Placement.top;
    CanvasDraw::Fill(m_DC, colour, left + dx, top + dy, right + dx, bottom + dy);
}

void SViewport::FrameRect(int32_t colour, const SRect &r) { FrameRect(colour, r.left, r.top, r.right, r.bottom); }

void SViewport::FrameRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (m_DC.window) m_DC.surface = m_DC.window->GetPicture();
    int32_t dx = m_Placement.left, dy = m_Placement.top;
    CanvasDraw::Frame(m_DC, colour, left + dx, top + dy, right + dx, bottom + dy);
}

void SViewport::DrawLine(int32_t colour, int32_t penWidth, const SPoint &from, const SPoint &to) {
    DrawLine(colour, penWidth, from.x, from.y, to.x, to.y);
}

void SViewport::DrawLine(int32_t colour, int32_t penWidth, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (m_DC.window) m_DC.surface = m_DC.window->GetPicture();
    CanvasDraw::Line(m_DC, colour, penWidth, x1, y1, x2, y2);
}
