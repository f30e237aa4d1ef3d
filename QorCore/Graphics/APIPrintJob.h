#pragma once
// One printed page: a canvas of the picture's size (or a copy of the
// screen), cel frames drawn onto it, the "copyrite" picture centred at its
// bottom, printed on the default printer.
#include <cstdint>

#include "SPaletteTable.h"
#include "SString.h"

class SOSBuffer;
class SPrinter;

class APIPrintJob {
public:
    APIPrintJob(int32_t width, int32_t height, int32_t orientation);
    // A job of the screen's size holding a copy of the back buffer.
    explicit APIPrintJob(int32_t orientation);
    ~APIPrintJob();
    APIPrintJob(const APIPrintJob &) = delete;
    APIPrintJob &operator=(const APIPrintJob &) = delete;

    // Draws frame of the named animation with its origin at (x, y); what
    // lies outside the canvas is cut off.
    void DrawAnimationFrame(const SString &name, int32_t x, int32_t y, int32_t frame);
    // Adds "copyrite" and prints: 1 when the page was written; 0 when there
    // is no printer or the page could not be written (alert 102, once).
    int32_t Print();

    SOSBuffer *GetCanvas() const { return m_pCanvas; }
    SPrinter *GetPrinter() const { return m_pPrinter; }

private:
    void Init(int32_t width, int32_t height, int32_t orientation);

    SOSBuffer *m_pCanvas = nullptr;
    SPrinter *m_pPrinter = nullptr;
    int32_t m_nOrientation = 1;
    SPaletteTable *m_pPalette = nullptr;
};
