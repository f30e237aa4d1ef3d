#pragma once
// Devices a buffer shows on: the main window's drawing surface (SViewport)
// and, derived from it, the printer (SPrinter).
#include <cstdint>

#include "SRect.h"
#include "VCanvas.h"

class SFrame;

class VDevice {
public:
    virtual ~VDevice() = default;
    virtual int32_t Create(SFrame *frame, const SRect &rect) = 0;
    virtual int32_t IsReady() { return 1; }
    // The context buffers made on this device show on (and copy from).
    virtual SCanvasDC *GetDC() = 0;

    const SRect &GetPlacement() const { return m_Placement; }
    SFrame *GetFrame() const { return m_pFrame; }

protected:
    SRect m_Placement;
    SFrame *m_pFrame = nullptr;
};

class SViewport : public VDevice, public VCanvas {
public:
    // Creates the viewport of frame at rect; failing stops the program with
    // the assertion "createResult == kNoError".
    SViewport(SFrame *frame, const SRect &rect);
    // A viewport without a window (the base of the printer).
    SViewport();
    ~SViewport() override;

    int32_t Create(SFrame *frame, const SRect &rect) override;
    SCanvasDC *GetDC() override { return &m_DC; }

    // Fills and frames are placed at the viewport's placement; lines and text
    // are not.
    void DrawText(const char *text, int32_t unused, int32_t x, int32_t y) override;
    void FillRect(int32_t colour, const SRect &rect) override;
    void FillRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void FrameRect(int32_t colour, const SRect &rect) override;
    void FrameRect(int32_t colour, int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void DrawLine(int32_t colour, int32_t penWidth, const SPoint &from, const SPoint &to) override;
    void DrawLine(int32_t colour, int32_t penWidth, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;

    // The number of viewports alive.
    static int32_t GetLiveCount();
};
