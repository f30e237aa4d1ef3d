#pragma once
// The off-screen 8-bit buffer: the 640 x 480 back buffer every frame is drawn
// into, and the print job's page canvas. Rows run top-down: pixel (x, y) is
// at GetBits() + y x GetStride(). Its colour table follows the screen
// palette. Copies to its device (the main window's viewport) go through the
// window's 8-bit picture and are converted to the window's pixels there.
#include <cstdint>

#include "SBitMask.h"
#include "SRect.h"
#include "VCanvas.h"
#include "host/surface.h"

class VDevice;

class VOffscreen {
public:
    virtual ~VOffscreen() = default;
};

class SOSBuffer : public VOffscreen, public VCanvas {
public:
    // Creates the buffer on device with rect's size; failing stops the
    // program with the assertion "result == kNoError".
    SOSBuffer(VDevice *device, const SRect &rect);
    ~SOSBuffer() override;
    SOSBuffer(const SOSBuffer &) = delete;
    SOSBuffer &operator=(const SOSBuffer &) = delete;

    virtual void CopyTo(SOSBuffer &other);
    // The buffer from the source origin to the device at its placement.
    virtual void Show();
    virtual void CopyRectTo(SOSBuffer &other, const SRect &r, int32_t x, int32_t y);
    // r shifted by the source origin, to the device at placement + (x, y).
    virtual void ShowRect(const SRect &r, int32_t x, int32_t y);
    virtual void CopyRectTo(SOSBuffer &other, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x,
                            int32_t y);
    // As the SRect form, without the source origin.
    virtual void ShowRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x, int32_t y);
    virtual void StretchTo(SOSBuffer &other, const SRect &source, const SRect &target);
    virtual void StretchShow(const SRect &source, const SRect &target);
    virtual void StretchTo(SOSBuffer &other, int32_t sl, int32_t st, int32_t sr, int32_t sb, int32_t tl, int32_t tt,
                           int32_t tr, int32_t tb);
    virtual void StretchShow(int32_t sl, int32_t st, int32_t sr, int32_t sb, int32_t tl, int32_t tt, int32_t tr,
                             int32_t tb);
    virtual uint8_t *GetBits() { return m_pSurface ? m_pSurface->pixels : nullptr; }
    virtual int32_t GetStride() { return m_nStride; }
    virtual int32_t NullQuery() { return 0; }
    virtual SCanvasDC *GetDC() { return &m_DC; }
    virtual int32_t GetHeight() { return m_nHeight; }
    virtual int32_t GetWidth() { return m_nWidth; }
    virtual int32_t Create(VDevice *device, const SRect &rect);
    // Shows the box around the dirty cells, all of its rows.
    virtual void ShowDirty(const SBitMask &mask);
    virtual void Clear(int32_t colour);
    // count coordinates, so count / 2 points {x, y}.
    virtual void DrawPolygon(int32_t colour, int32_t penWidth, int16_t count, const SPoint *points);

    // The game's name for Show: the whole back buffer to the window.
    void CopyToWindow() { Show(); }
    // Show for a frame that the next frame replaces whole (the compositor
    // while the camera pans): the window converts straight from this buffer
    // and copies the bytes into its kept picture only when it next reads it
    // (SWindowDC::ShowFrom). This buffer's own drawing operations settle
    // that copy first; a frame drawn through GetBits is shown next. shift:
    // how far right the frame's picture moved since the last one (the pan's
    // step), so the window can move what it already shows.
    void ShowFrame(int32_t shift = 0);

    // The screen palette's 256 colours (0x00RRGGBB) become the colour table.
    void SyncPalette(const uint32_t colours[256]);

    void DrawText(const char *text, int32_t unused, int32_t x, int32_t y) override;
    void FillRect(int32_t colour, const SRect &rect) override;
    void FillRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void FrameRect(int32_t colour, const SRect &rect) override;
    void FrameRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void DrawLine(int32_t colour, int32_t penWidth, const SPoint &from, const SPoint &to) override;
    void DrawLine(int32_t colour, int32_t penWidth, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;

    // Where Show starts reading (the application reads it for its rollover).
    int32_t GetSourceX() const { return m_nSourceX; }
    int32_t GetSourceY() const { return m_nSourceY; }
    void SetSourceOrigin(int32_t x, int32_t y) {
        m_nSourceX = x;
        m_nSourceY = y;
    }
    VDevice *GetDevice() const { return m_pDevice; }
    // The pixels with their colour table (for pages and screenshots).
    const host_surface *GetSurface() const { return m_pSurface; }

private:
    // Copies (sx, sy, w, h) of this buffer to the device at (dx, dy).
    void BlitToDevice(int32_t dx, int32_t dy, int32_t w, int32_t h, int32_t sx, int32_t sy);
    // Before this buffer's pixels change outside a frame: the window takes
    // what it still reads from here (see ShowFrame).
    void SettleWindow();

    VDevice *m_pDevice = nullptr;
    int32_t m_nSourceX = 0;
    int32_t m_nSourceY = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    host_surface *m_pSurface = nullptr;
    int32_t m_nStride = 0;
};

// The application's back buffer, set while it runs (null otherwise).
SOSBuffer *GetAppBackBuffer();
void SetAppBackBuffer(SOSBuffer *buffer);
