#pragma once
// A cel's rows prepared for drawing unscaled with transparency: each row as
// its runs of non-zero pixels (where the run starts, its length, where its
// pixels lie), decoded once and then drawn with one copy per run. A full
// redraw (after a pan, say) draws every sprite whole each frame; copying
// prepared runs costs a fraction of decoding the run-coded rows again.
//
// The prepared forms of all cels share one memory budget; a cel whose form
// does not fit keeps being drawn by the row decoder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CCelData;

class CCelSpans {
public:
    // Prepares the rows GetRow hands out (the cel must be locked); null when
    // the prepared form does not fit in what is left of the budget.
    static std::unique_ptr<CCelSpans> Build(const CCelData &cel);
    ~CCelSpans();
    CCelSpans(const CCelSpans &) = delete;
    CCelSpans &operator=(const CCelSpans &) = delete;

    int32_t GetRowCount() const { return static_cast<int32_t>(m_RowFirst.size()) - 1; }
    // Writes the non-zero pixels of row r: pixel i goes to dest[offset + i]
    // when 0 <= offset + i < end. The same pixels the transparent row decoder
    // writes with row offset `offset` and its right clip at end - 1.
    void DrawRow(int32_t r, uint8_t *dest, int32_t offset, int32_t end) const;
    // DrawRow for `count` rows from r on (no further than the last row),
    // row r + i going to dest + i * stride: a sprite's rows in one call.
    void DrawRows(int32_t r, int32_t count, uint8_t *dest, intptr_t stride, int32_t offset, int32_t end) const;
    size_t GetBytes() const { return m_nBytes; }

    // The bytes all prepared forms may hold together, and those they hold.
    // SetBudget answers the previous budget; forms already built stay.
    static size_t SetBudget(size_t bytes);
    static size_t GetBytesInUse();

private:
    struct Span {
        int32_t x;        // from the row's first pixel
        int32_t length;
        uint32_t pixels;  // index of the run's first pixel in m_Pixels
    };
    CCelSpans() = default;

    std::vector<uint32_t> m_RowFirst;  // row r's spans: [m_RowFirst[r], m_RowFirst[r + 1])
    std::vector<Span> m_Spans;
    std::vector<uint8_t> m_Pixels;
    size_t m_nBytes = 0;
};
