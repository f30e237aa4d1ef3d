#pragma once
// The screen palette of a framework window. The framework owns entries 10 to
// 245; 0 to 9 and 246 to 255 hold the system's static colours. New colours
// reach the screen at Animate: the window converts the picture it last
// showed through them, and every off-screen buffer of the window takes them
// into its colour table.
#include <cstdint>

#include "SPaletteTable.h"

class SFrame;

class VPalette {
public:
    virtual ~VPalette() = default;
    virtual void Init(SFrame *frame) = 0;
    virtual void Realize() = 0;
    virtual void SetFromTable(const SPaletteTable &table) = 0;
    virtual void SetColor(int32_t index, int32_t red, int32_t green, int32_t blue) = 0;
    virtual void SetEntry(const SPaletteEntry &entry) = 0;
    virtual void SetEntries(int32_t count, const uint8_t *items) = 0;
    virtual void Animate() = 0;
    virtual int32_t NearestIndex(int32_t red, int32_t green, int32_t blue) = 0;
    virtual SPaletteTable *GetTable() = 0;
};

class SPalette : public VPalette {
public:
    enum { kFirstEntry = 10, kEntryCount = 236 };

    SPalette();
    ~SPalette() override;
    SPalette(const SPalette &) = delete;
    SPalette &operator=(const SPalette &) = delete;

    void Init(SFrame *frame) override;
    void Realize() override;
    void SetFromTable(const SPaletteTable &table) override;
    void SetColor(int32_t index, int32_t red, int32_t green, int32_t blue) override;
    void SetEntry(const SPaletteEntry &entry) override;
    void SetEntries(int32_t count, const uint8_t *items) override;
    void Animate() override;
    int32_t NearestIndex(int32_t red, int32_t green, int32_t blue) override;
    // A new table (236 entries from 10) of the current colours; the caller
    // owns it.
    SPaletteTable *GetTable() override;

    // All 256 colours as the screen shows them after the last Animate
    // (0x00RRGGBB by index).
    const uint32_t *GetColours() const { return m_Colours; }

    // The system's static colour of index 0 to 9 or 246 to 255.
    static uint32_t StaticColour(int32_t index);

private:
    SFrame *m_pFrame = nullptr;
    uint32_t m_Colours[256];                 // the realized palette
    SPaletteEntry m_Entries[kEntryCount];    // entries 10 to 245 waiting for Animate
};
