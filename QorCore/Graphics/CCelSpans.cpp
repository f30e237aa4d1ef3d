#include "CCelSpans.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "CCelData.h"

namespace {
// Enough for the backgrounds and the animations of a few scenes at once.
std::atomic<size_t> sBudget{48u << 20};
std::atomic<size_t> sInUse{0};
}  // namespace

size_t CCelSpans::SetBudget(size_t bytes) { return sBudget.exchange(bytes); }

size_t CCelSpans::GetBytesInUse() { return sInUse.load(); }

std::unique_ptr<CCelSpans> CCelSpans::Build(const CCelData &cel) {
    std::unique_ptr<CCelSpans> s(new CCelSpans);
    s->m_RowFirst.push_back(0);
    // Rows were checked when the cel loaded, so each ends with an end code.
    for (int32_t r = 0;; ++r) {
        const uint8_t *row = cel.GetRow(r);
        if (!row) break;
        int32_t x = 0;
        // Appends one pixel, joining it to the row's last run when adjacent.
        auto put = [&](int32_t at, const uint8_t *pixels, int32_t count) {
            if (s->m_Spans.size() > s->m_RowFirst.back()) {
                Span &last = s->m_Spans.back();
                if (last.x + last.length == at) {
                    last.length += count;
                    s->m_Pixels.insert(s->m_Pixels.end(), pixels, pixels + count);
                    return;
                }
            }
            s->m_Spans.push_back({at, count, static_cast<uint32_t>(s->m_Pixels.size())});
            s->m_Pixels.insert(s->m_Pixels.end(), pixels, pixels + count);
        };
        for (;;) {
            uint8_t n = row[0], v = row[1];
            row += 2;
            if (n) {
                if (v) {
                    uint8_t run[255];
                    std::memset(run, v, n);
                    put(x, run, n);
                }
                x += n;
            } else if (v < 3) {
                break;
            } else {
                // A literal: its non-zero stretches.
                for (int32_t i = 0; i < v;) {
                    if (!row[i]) {
                        ++i;
                        continue;
                    }
                    int32_t j = i;
                    while (j < v && row[j]) ++j;
                    put(x + i, row + i, j - i);
                    i = j;
                }
                row += v;
                x += v;
            }
        }
        s->m_RowFirst.push_back(static_cast<uint32_t>(s->m_Spans.size()));
    }
    s->m_Spans.shrink_to_fit();
    s->m_Pixels.shrink_to_fit();
    s->m_nBytes = sizeof(CCelSpans) + s->m_RowFirst.capacity() * sizeof(uint32_t) +
                  s->m_Spans.capacity() * sizeof(Span) + s->m_Pixels.capacity();
    size_t used = sInUse.load();
    do {
        if (used + s->m_nBytes > sBudget.load()) {
            s->m_nBytes = 0;  // never counted
            return nullptr;
        }
    } while (!sInUse.compare_exchange_weak(used, used + s->m_nBytes));
    return s;
}

CCelSpans::~CCelSpans() { sInUse -= m_nBytes; }

namespace {

// Copies n bytes that do not overlap. Most runs of a sprite row are tens of
// bytes long: they are moved as two fixed-size blocks that overlap in the
// middle (no loop, no call), and only long runs, backdrop rows, go to
// memcpy.
template <size_t N>
inline void CopyBlock(uint8_t *d, const uint8_t *s) {
    struct Block {
        uint8_t b[N];
    } v;
    std::memcpy(&v, s, N);
    std::memcpy(d, &v, N);
}

inline void CopyRun(uint8_t *d, const uint8_t *s, size_t n) {
    if (n > 64) {
        std::memcpy(d, s, n);
    } else if (n >= 32) {
        CopyBlock<32>(d, s);
        CopyBlock<32>(d + n - 32, s + n - 32);
    } else if (n >= 16) {
        CopyBlock<16>(d, s);
        CopyBlock<16>(d + n - 16, s + n - 16);
    } else if (n >= 8) {
        CopyBlock<8>(d, s);
        CopyBlock<8>(d + n - 8, s + n - 8);
    } else if (n >= 4) {
        CopyBlock<4>(d, s);
        CopyBlock<4>(d + n - 4, s + n - 4);
    } else if (n) {
        d[0] = s[0];
        d[n - 1] = s[n - 1];
        d[n / 2] = s[n / 2];
    }
}

}  // namespace

void CCelSpans::DrawRow(int32_t r, uint8_t *dest, int32_t offset, int32_t end) const { DrawRows(r, 1, dest, 0, offset, end); }

void CCelSpans::DrawRows(int32_t r, int32_t count, uint8_t *dest, intptr_t stride, int32_t offset, int32_t end) const {
    const int32_t last = static_cast<int32_t>(std::min<int64_t>(int64_t(r) + count, GetRowCount()));
    if (r < 0 || r >= last) return;
    const uint8_t *pixels = m_Pixels.data();
    const Span *s = m_Spans.data() + m_RowFirst[r];
    for (; r < last; ++r, dest += stride) {
        const Span *e = m_Spans.data() + m_RowFirst[r + 1];
        for (; s < e; ++s) {
            int32_t a = offset + s->x;
            if (a >= end) {
                s = e;  // runs lie left to right: the rest of the row is clipped
                break;
            }
            int32_t b = a + s->length;
            const uint8_t *p = pixels + s->pixels;
            if (a < 0) {
                if (b <= 0) continue;
                p -= a;
                a = 0;
            }
            if (b > end) b = end;
            // A run cut at x 0 may still end at or before a right end that
            // lies at or left of x 0: nothing of it shows.
            if (b <= a) continue;
            CopyRun(dest + a, p, static_cast<size_t>(b - a));
        }
    }
}
