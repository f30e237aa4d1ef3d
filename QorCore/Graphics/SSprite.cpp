#include "SSprite.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "CCelSpans.h"
#include "PlatformServices.h"
#include "SPaletteTable.h"
#include "SRLEDecoder.h"

namespace {

constexpr int32_t kLineBufferSize = 2000;

// The destination row of line y: rows run top-down for a positive stride,
// bottom-up for a negative one.
uint8_t *RowAt(uint8_t *bits, int32_t stride, int32_t bufferHeight, int32_t y) {
    if (stride > 0) return bits + static_cast<intptr_t>(y) * stride;
    return bits - static_cast<intptr_t>(bufferHeight - y - 1) * stride;
}

// The line buffer of the masked path, indexed by screen x.
uint8_t *LineBuffer(int32_t width) {
    static std::vector<uint8_t> buffer(kLineBufferSize);
    if (static_cast<int32_t>(buffer.size()) < width) buffer.resize(width);
    return buffer.data();
}

// Copies the non-zero bytes of line[from, to) that lie in dirty cells of
// row y into dest. False when the mask made no progress (the draw stops).
bool CopyDirty(const SBitMask &mask, int32_t y, const uint8_t *line, uint8_t *dest, int32_t from, int32_t to) {
    int32_t x = from;
    while (x < to) {
        int32_t state = 0;
        int32_t advance = mask.RunAt(x, y, state) - (x % 32);
        if (advance <= 0) {
            DebugTrace("*** Error! Your sprite is wider than the render line buffer!\n");
            return false;
        }
        int32_t end = std::min(x + advance, to);
        if (state) {
            int32_t i = x;
            // Eight bytes at a time where none is transparent.
            for (; i + 8 <= end; i += 8) {
                uint64_t v;
                std::memcpy(&v, line + i, 8);
                if (((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) == 0) {
                    std::memcpy(dest + i, line + i, 8);
                } else {
                    for (int32_t k = i; k < i + 8; ++k)
                        if (line[k]) dest[k] = line[k];
                }
            }
            for (; i < end; ++i)
                if (line[i]) dest[i] = line[i];
        }
        x = end;
    }
    return true;
}

// True when every cell of the clip-style rectangle r is dirty: drawing the
// whole sprite then writes exactly what drawing it into dirty cells would.
bool AllDirty(const SBitMask &mask, const SRect &r) {
    if (mask.GetWordsPerRow() != 1 || r.left < 0 || r.top < 0 || r.right >= mask.GetWidth() ||
        r.bottom >= mask.GetHeight())
        return false;
    int32_t c0 = r.left / 32, c1 = r.right / 32;
    uint32_t bits = (c1 >= 31 ? 0xFFFFFFFFu : ((1u << (c1 + 1)) - 1)) & ~((1u << c0) - 1);
    for (int32_t row = r.top / 32; row <= r.bottom / 32; ++row)
        if ((mask.GetWord(row) & bits) != bits) return false;
    return true;
}

}  // namespace

void SSprite::OnLock() {
    if (m_pCel) m_pCel->Lock();
}

void SSprite::OnUnlock() {
    if (m_pCel) m_pCel->Unlock();
}

int32_t SSprite::GetOriginX() {
    SRect r;
    if (m_pCel) m_pCel->GetRect(r);
    return r.left;
}

int32_t SSprite::GetOriginY() {
    SRect r;
    if (m_pCel) m_pCel->GetRect(r);
    return r.top;
}

void SSprite::SetCel(CCelData *cel) {
    if (cel == m_pCel) return;
    // A locked sprite keeps its cels locked across the change.
    if (m_nLockCount > 0) {
        if (cel) cel->Lock();
        if (m_pCel) m_pCel->Unlock();
    }
    m_pCel = cel;
    MarkChanged();
}

void SSprite::ApplyPalette(SPaletteTable &table) {
    if (!m_pCel || m_pCel->GetPaletteCount() <= 0) return;
    m_pCel->Lock();
    table.SetEntries(m_pCel->GetPaletteCount(), m_pCel->GetPalette());
    m_pCel->Unlock();
}

void SSprite::GetBounds(SRect &out) {
    if (!m_pCel) {
        out.Set(-1, -1, -1, -1);
        return;
    }
    SRect cel;
    m_pCel->GetRect(cel);
    if (m_pCel->GetOriginFlag() != 0) {
        out = cel;
        return;
    }
    int64_t width = m_pCel->GetWidth(), height = m_pCel->GetHeight();
    int64_t s = m_nScale, ox = cel.left, oy = cel.top, left, top;
    if (s == 100) {
        left = m_nX - ox;
        top = m_nY - oy;
    } else {
        left = m_nX - s * ox / 100;
        top = m_nY - s * oy / 100;
        width = SRLEDecoder::ScaledLength(static_cast<int32_t>(width), m_nScale, static_cast<int32_t>((ox * s) % 100));
        height = SRLEDecoder::ScaledLength(static_cast<int32_t>(height), m_nScale, static_cast<int32_t>((oy * s) % 100));
    }
    // Origins from outside data may place a picture beyond the int32 range:
    // its edges are held at the range's ends.
    out.left = ClampToInt32(left);
    out.top = ClampToInt32(top);
    out.right = ClampToInt32(left + width);
    out.bottom = ClampToInt32(top + height);
}

void SSprite::MarkDirty(SBitMask &mask) {
    SRect now;
    GetBounds(now);
    mask.SetRect(now, 1);
    mask.SetRect(m_LastDrawn, 1);
}

void SSprite::ClearDirty(SBitMask &mask) {
    SRect now;
    GetBounds(now);
    mask.SetRect(now, 0);
    mask.SetRect(m_LastDrawn, 0);
}

int32_t SSprite::TouchesDirty(const SBitMask &mask) {
    SRect now;
    GetBounds(now);
    return mask.AnyInRect(now);
}

void SSprite::Draw(uint8_t *bits, int32_t stride, int32_t bufferHeight, int32_t, int32_t, const SRect &clip,
                   SBitMask *mask) {
    m_Bounds.Set(-1, -1, -1, -1);
    // A sprite without a cel or rows, or hidden, draws nothing.
    if (!m_bVisible || !m_pCel || !bits) return;
    SRect unclipped;
    GetBounds(unclipped);
    if (unclipped.right <= unclipped.left || unclipped.bottom <= unclipped.top) return;
    if (!unclipped.Intersects(clip)) return;
    SRect clipped = unclipped;
    clipped.Intersect(clip);
    if (clipped.right < clipped.left || clipped.bottom < clipped.top) return;
    m_Bounds = clipped;
    if (mask && AllDirty(*mask, clipped)) mask = nullptr;
    Lock();
    if (m_nScale == 100)
        DrawUnscaled(bits, stride, bufferHeight, unclipped, clipped, mask);
    else if (m_nScale > 0)
        DrawScaled(bits, stride, bufferHeight, unclipped, clipped, mask);
    Unlock();
}

void SSprite::DrawUnscaled(uint8_t *bits, int32_t stride, int32_t bufferHeight, const SRect &unclipped,
                           const SRect &clipped, SBitMask *mask) {
    SRLEDecoder decoder;
    SRect cel;
    m_pCel->GetRect(cel);
    decoder.m_nRowOffset = unclipped.left;
    int32_t skip = unclipped.top < 0 ? -unclipped.top : 0;
    // The clipped edges name the last pixels inside; decoding stops after
    // the clipped right edge, which is drawn.
    if (!mask || IsChanged()) {
        decoder.m_bClipRight = clipped.right < unclipped.right;
        decoder.m_nClipRight = clipped.right;
        // The prepared rows write what the transparent decoder writes, a
        // copy per run of visible pixels.
        if (const CCelSpans *spans = m_pCel->GetSpans()) {
            int32_t end = decoder.m_bClipRight ? clipped.right + 1 : INT32_MAX;
            // Line y + 1 lies one stride after line y, whichever way the
            // rows run.
            spans->DrawRows(skip, clipped.bottom - clipped.top + 1, RowAt(bits, stride, bufferHeight, clipped.top),
                            stride, unclipped.left, end);
            return;
        }
        for (int32_t y = clipped.top; y <= clipped.bottom; ++y) {
            const uint8_t *row = m_pCel->GetRow(skip + (y - clipped.top));
            if (!row) break;
            decoder.m_pDest = RowAt(bits, stride, bufferHeight, y);
            if (decoder.DrawTransparent(row) == 1) break;
        }
        return;
    }
    uint8_t *line = LineBuffer(clipped.right + 2);
    bool rowClear = true;
    for (int32_t y = clipped.top; y <= clipped.bottom; ++y) {
        const uint8_t *row = m_pCel->GetRow(skip + (y - clipped.top));
        if (!row) break;
        if (y == clipped.top || y % 32 == 0) {
            rowClear = mask->IsRowClear(y) != 0;
            if (!rowClear) {
                // Decode no further than the dirty cells of this cell row
                // reach, and never past the clip.
                int32_t end = std::min(mask->RowEnd(y), clipped.right + 1);
                decoder.m_nClipRight = end - 1;
                decoder.m_bClipRight = end < unclipped.right;
            }
        }
        if (rowClear) continue;
        decoder.m_pDest = line;
        int32_t stop = 0;
        int32_t code = decoder.DrawOpaque(row, &stop);
        int32_t limit = std::min(stop, clipped.right + 1);
        if (!CopyDirty(*mask, y, line, RowAt(bits, stride, bufferHeight, y), clipped.left, limit)) return;
        if (code == 1) break;
    }
}

void SSprite::DrawScaled(uint8_t *bits, int32_t stride, int32_t bufferHeight, const SRect &unclipped,
                         const SRect &clipped, SBitMask *mask) {
    SRLEDecoder decoder;
    SRect cel;
    m_pCel->GetRect(cel);
    const int32_t s = m_nScale;
    decoder.m_nRowOffset = unclipped.left;
    int32_t across = static_cast<int32_t>((int64_t(cel.left) * s) % 100);
    int32_t down = static_cast<int32_t>((int64_t(cel.top) * s) % 100);
    bool direct = !mask || IsChanged();
    // The scaled decoders stop at the clip end without drawing it, so the
    // end lies one past the last pixel inside. A row decoded for the masked
    // path serves every line it is repeated on, whatever cells those lines
    // have dirty, so it is decoded as far as the clip reaches.
    decoder.m_nClipRight = clipped.right + 1;
    decoder.m_bClipRight = decoder.m_nClipRight < unclipped.right;
    uint8_t *line = direct ? nullptr : LineBuffer(clipped.right + 2);
    bool rowClear = true;
    // Lines above the clip are walked without drawing, so that every visible
    // line shows the source row an unclipped draw puts there.
    int32_t y = unclipped.top;
    for (int32_t source = 0;; ++source) {
        const uint8_t *row = m_pCel->GetRow(source);
        if (!row) return;
        down -= s;
        // A row ending the picture (code 1) is the last GetRow hands out.
        bool decoded = false;
        int32_t stop = 0;
        while (down < 0) {
            if (y > clipped.bottom) return;
            if (y >= clipped.top) {
                if (direct) {
                    decoder.m_pDest = RowAt(bits, stride, bufferHeight, y);
                    decoder.DrawScaledTransparent(row, s, across);
                } else {
                    if (y == clipped.top || y % 32 == 0) rowClear = mask->IsRowClear(y) != 0;
                    if (!rowClear) {
                        if (!decoded) {
                            decoder.m_pDest = line;
                            decoder.DrawScaledOpaque(row, s, across, &stop);
                            decoded = true;
                        }
                        int32_t limit = std::min(stop, clipped.right + 1);
                        if (!CopyDirty(*mask, y, line, RowAt(bits, stride, bufferHeight, y), clipped.left, limit))
                            return;
                    }
                }
            }
            ++y;
            down += 100;
        }
    }
}
