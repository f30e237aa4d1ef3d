#pragma once
// The dirty-cell mask: one bit per 32 x 32 pixel cell of a buffer. The cell
// of pixel (x, y) is bit (x / 32) mod 32 of word (y / 32) x words per row +
// x / 1024. The row queries serve masks narrower than 1024 pixels (one word
// per cell row).
#include <cstdint>

#include "SRect.h"

class SBitMask {
public:
    SBitMask(int32_t width, int32_t height);
    SBitMask(const SBitMask &other);
    SBitMask &operator=(const SBitMask &) = delete;
    ~SBitMask();

    void Clear();
    void CopyFrom(const SBitMask &other);
    // flag 1 ORs other's cells in; flag 0 clears other's set cells.
    void Merge(const SBitMask &other, int32_t flag);
    // flag 1 sets, 0 clears every cell the rectangle (a clip rectangle) touches.
    void SetRect(const SRect &rect, int32_t flag);
    int32_t AnyInRect(const SRect &rect) const;
    int32_t IsRowClear(int32_t y) const;
    int32_t RowStart(int32_t y) const;
    int32_t RowEnd(int32_t y) const;
    // Pixel length of the run of equal cells that starts at the cell of x.
    int32_t RunAt(int32_t x, int32_t y, int32_t &state) const;
    void GetBounds(SRect &out) const;

    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    uint32_t GetWord(int32_t i) const { return m_pWords[i]; }
    int32_t GetWordCount() const { return m_nWordCount; }
    int32_t GetWordsPerRow() const { return m_nWordsPerRow; }

private:
    // Clips rect to the mask; false when it is empty or outside.
    bool Clip(const SRect &rect, SRect &clipped) const;
    uint32_t RowWord(int32_t y) const { return m_pWords[(y / 32) * m_nWordsPerRow]; }

    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nWordsPerRow;
    int32_t m_nWordCount;
    uint32_t *m_pWords;
};
