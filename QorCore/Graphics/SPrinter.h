#pragma once
// The printer: a device like the viewport whose pages are files. The
// default printer is the print folder of the settings (key "Printer"):
//   Folder      string  where pages are written; none set: no printer
//   Format      string  "png" (default) or "pdf"
//   Color       number  1 (default) colour pages, 0 grey
//   PageWidth   number  paper width in hundredths of an inch (default 850)
//   PageHeight  number  paper height in hundredths of an inch (default 1100)
//   Resolution  number  dots per inch (default 150)
// A page is written whole as "Brisvale Interactive Document N.png" (or
// .pdf), N the first number not taken, through a temporary file.
#include <cstdint>
#include <string>

#include "SPaletteTable.h"
#include "SViewport.h"

class SOSBuffer;

// The measures of a page in printer pixels.
struct SPageMeasures {
    int32_t width;    // printable width
    int32_t height;   // printable height
    int32_t dpiX;
    int32_t dpiY;
    int32_t offsetX;  // where the printable area starts on the paper
    int32_t offsetY;
    int32_t paperWidth;
    int32_t paperHeight;
};

class SPrinter : public SViewport {
public:
    enum : int32_t {
        kNoPrinter = 0x20000001,
        kBusy = 0x20000002,
        kStartFailed = 0x20000004,
        kEndFailed = 0x20000008,
    };

    SPrinter();
    ~SPrinter() override;

    int32_t Create(SFrame *frame, const SRect &rect) override;
    int32_t IsReady() override { return 1; }
    // The page context buffers made on the printer come from; null until
    // Create succeeded.
    SCanvasDC *GetDC() override { return m_bCreated ? &m_DC : nullptr; }
    // Entries 10 to 245 of table replace the printer palette's.
    virtual void SetPalette(const SPaletteTable &table);
    // Prints canvas on one page; 0 or an error code.
    virtual int32_t Print(SOSBuffer &canvas, void (*callback)());
    virtual void SetOrientation(int32_t orientation) { m_nOrientation = orientation; }
    virtual void Abort() { sAbort = 1; }

    static int32_t HasDefaultPrinter();
    static int32_t IsColorPrinter();
    // The folder pages go to ("" without a default printer).
    static std::string GetPrintFolder();

    // Where a canvas of cw x ch pixels lands on the page (left, top, width,
    // height in the rectangle's four fields, relative to the printable
    // area), fitted inside margins evened out and a quarter inch wide.
    static SRect PlacePage(const SPageMeasures &m, int32_t cw, int32_t ch, const char *deviceName);
    // The measures of the file printer's page in the orientation.
    static SPageMeasures FilePageMeasures(int32_t orientation);

    // The file the last page went to.
    const std::string &GetLastFile() const { return m_sLastFile; }
    int32_t GetOrientation() const { return m_nOrientation; }
    const uint32_t *GetPrinterPalette() const { return m_Palette; }

private:
    int32_t m_nOrientation = 1;
    int32_t m_bCreated = 0;
    uint32_t m_Palette[256];
    std::string m_sLastFile;
    static int32_t sAbort;
};
