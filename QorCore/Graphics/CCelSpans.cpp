#include "CCelSpans.h"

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

void CCelSpans::DrawRow(int32_t r, uint8_t *dest, int32_t offset, int32_t end) const {
    const Span *s = m_Spans.data() + m_RowFirst[r];
    const Span *e = m_Spans.data() + m_RowFirst[r + 1];
    const uint8_t *pixels = m_Pixels.data();
    for (; s < e; ++s) {
        int32_t a = offset + s->x;
        if (a >= end) break;  // runs lie left to right
        int32_t b = a + s->length;
        const uint8_t *p = pixels + s->pixels;
        if (a < 0) {
            if (b <= 0) continue;
            p -= a;
            a = 0;
        }
        if (b > end) b = end;
        std::memcpy(dest + a, p, static_cast<size_t>(b - a));
    }
}
