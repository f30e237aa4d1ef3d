/*
 * Keeps the cell bits in one array of 32-bit words, sized once from the pixel dimensions. Setting
 * and testing a rectangle share one scheme: clip it to the mask, then treat the first and last
 * word of each cell row with partial masks and the words between them whole. The row queries turn
 * bits back into pixel positions, and GetBounds joins their answers into one rectangle.
 */
#include "SBitMask.h"

#include <cstring>

namespace {
// StartMask covers the cell of x and those to its right in the word, EndMask that cell and those
// to its left. For x = 100, cell 3, they give 0xFFFFFFF8 and 0x0000000F.
uint32_t StartMask(int32_t x) { return 0xFFFFFFFFu << ((x / 32) % 32); }
uint32_t EndMask(int32_t x) {
    int32_t bit = (x / 32) % 32;
    // Bit 31 is handled apart because shifting a 32-bit value by 32 is undefined.
    return bit == 31 ? 0xFFFFFFFFu : (1u << (bit + 1)) - 1u;
}
}  // namespace

// The sizes build on one another, so the members must stay declared in this order. The added 1
// leaves at least one word even for an empty mask; 640 x 480 gives 1 word per row and 16 rows.
SBitMask::SBitMask(int32_t width, int32_t height)
    : m_nWidth(width < 0 ? 0 : width),
      m_nHeight(height < 0 ? 0 : height),
      m_nWordsPerRow(m_nWidth / 1024 + 1),
      m_nWordCount(m_nWordsPerRow * (m_nHeight / 32 + 1)),
      m_pWords(new uint32_t[static_cast<size_t>(m_nWordCount)]()) {}

SBitMask::SBitMask(const SBitMask &other)
    : m_nWidth(other.m_nWidth),
      m_nHeight(other.m_nHeight),
      m_nWordsPerRow(other.m_nWordsPerRow),
      m_nWordCount(other.m_nWordCount),
      m_pWords(new uint32_t[static_cast<size_t>(m_nWordCount)]) {
    std::memcpy(m_pWords, other.m_pWords, sizeof(uint32_t) * static_cast<size_t>(m_nWordCount));
}

SBitMask::~SBitMask() { delete[] m_pWords; }

void SBitMask::Clear() { std::memset(m_pWords, 0, sizeof(uint32_t) * static_cast<size_t>(m_nWordCount)); }

void SBitMask::CopyFrom(const SBitMask &other) {
    // Words are paired by index, so cells line up only when both masks have the same words per
    // row. Words beyond the shorter array keep their values.
    int32_t n = m_nWordCount < other.m_nWordCount ? m_nWordCount : other.m_nWordCount;
    std::memcpy(m_pWords, other.m_pWords, sizeof(uint32_t) * static_cast<size_t>(n));
}

void SBitMask::Merge(const SBitMask &other, int32_t flag) {
    int32_t n = m_nWordCount < other.m_nWordCount ? m_nWordCount : other.m_nWordCount;
    for (int32_t i = 0; i < n; ++i) {
        if (flag)
            m_pWords[i] |= other.m_pWords[i];
        else
            m_pWords[i] &= ~other.m_pWords[i];
    }
}

bool SBitMask::Clip(const SRect &rect, SRect &clipped) const {
    if (rect.IsEmpty() || m_nWidth == 0 || m_nHeight == 0) return false;
    // Right and bottom are the last pixels inside, not one past them, so the cell indices worked
    // out from a clipped rectangle stay within the array.
    SRect bounds(0, 0, m_nWidth - 1, m_nHeight - 1);
    if (!rect.Intersects(bounds)) return false;
    clipped.Copy(rect);
    clipped.Intersect(bounds);
    return true;
}

void SBitMask::SetRect(const SRect &rect, int32_t flag) {
    SRect c;
    if (!Clip(rect, c)) return;
    int32_t wl = c.left / 1024, wr = c.right / 1024;
    uint32_t start = StartMask(c.left), end = EndMask(c.right);
    // When both ends fall in one word, only the overlap counts: x from 40 to 100 is cells 1 to 3,
    // and 0xFFFFFFFE & 0xF = 0xE.
    if (wl == wr) start &= end;
    for (int32_t row = c.top / 32; row <= c.bottom / 32; ++row) {
        uint32_t *words = m_pWords + row * m_nWordsPerRow;
        if (flag)
            words[wl] |= start;
        else
            words[wl] &= ~start;
        if (wl != wr) {
            for (int32_t w = wl + 1; w < wr; ++w) words[w] = flag ? 0xFFFFFFFFu : 0u;
            if (flag)
                words[wr] |= end;
            else
                words[wr] &= ~end;
        }
    }
}

int32_t SBitMask::AnyInRect(const SRect &rect) const {
    SRect c;
    if (!Clip(rect, c)) return 0;
    int32_t wl = c.left / 1024, wr = c.right / 1024;
    uint32_t start = StartMask(c.left), end = EndMask(c.right);
    if (wl == wr) start &= end;
    for (int32_t row = c.top / 32; row <= c.bottom / 32; ++row) {
        const uint32_t *words = m_pWords + row * m_nWordsPerRow;
        if (words[wl] & start) return 1;
        if (wl != wr) {
            for (int32_t w = wl + 1; w < wr; ++w)
                if (words[w]) return 1;
            if (words[wr] & end) return 1;
        }
    }
    return 0;
}

int32_t SBitMask::IsRowClear(int32_t y) const {
    if (y < 0 || y >= m_nHeight) return 1;
    const uint32_t *words = m_pWords + (y / 32) * m_nWordsPerRow;
    for (int32_t w = 0; w < m_nWordsPerRow; ++w)
        if (words[w]) return 0;
    return 1;
}

int32_t SBitMask::RowStart(int32_t y) const {
    if (y < 0 || y >= m_nHeight) return -1;
    if (m_nWordsPerRow > 1) return 0;
    uint32_t w = RowWord(y);
    // Counting the zeros of an empty word is undefined, so a clear row has to leave here.
    if (!w) return -1;
    return 32 * __builtin_ctz(w);
}

int32_t SBitMask::RowEnd(int32_t y) const {
    if (y < 0 || y >= m_nHeight) return -1;
    if (m_nWordsPerRow > 1) return 0;
    uint32_t w = RowWord(y);
    if (!w) return -1;
    // The answer is one past the last set cell: with cell 3 the highest, 32 * (32 - 28) = 128.
    return 32 * (32 - __builtin_clz(w));
}

int32_t SBitMask::RunAt(int32_t x, int32_t y, int32_t &state) const {
    state = 0;
    if (x < 0 || y < 0 || y >= m_nHeight || x >= m_nWidth || m_nWordsPerRow > 1) return 0;
    int32_t c = x / 32;
    uint32_t w = RowWord(y) >> c;
    // No set cell from here on: the run extends to the end of the word, which can lie beyond the
    // mask's width.
    if (!w) return (32 - c) * 32;
    // The run is measured from the left edge of the cell, not from x. With cells 1 and 2 set and x
    // = 40, w becomes 3 and the answer is 64 with state 1.
    state = static_cast<int32_t>(w & 1u);
    int32_t n = 0;
    while (c + n < 32 && static_cast<int32_t>((w >> n) & 1u) == state) ++n;
    return n * 32;
}

void SBitMask::GetBounds(SRect &out) const {
    int32_t l = m_nWidth + 1, t = m_nHeight + 1, r = -1, b = -1;
    for (int32_t y = 0; y < m_nHeight; y += 32) {
        if (IsRowClear(y)) continue;
        int32_t rs = RowStart(y), re = RowEnd(y);
        if (rs < l) l = rs;
        if (re > r) r = re;
        // t starts above the height as a mark for "no row yet", so only the first row with a set
        // cell stores its top.
        if (t > m_nHeight) t = y;
        b = y + 31;
    }
    // With no cell set, l is still above r and the result is all zeros. A single cell 3 in cell
    // row 2 gives 96, 64, 128, 95.
    if (l < r)
        out.Set(l, t, r, b);
    else
        out.Set(0, 0, 0, 0);
}
