#pragma once
// A drawable showing one cel: the base or the current frame of a cel
// animation, or a picture drawn onto a print canvas.
#include <cstdint>

#include "CCelData.h"
#include "VDrawable.h"

class SPaletteTable;

class SSprite : public VDrawable {
public:
    SSprite() = default;
    ~SSprite() override = default;

    void OnLock() override;
    void OnUnlock() override;
    // Draws into the 8-bit rows at bits within clip (whose edges are the
    // last pixels inside). Without a mask, or when the sprite changed, the
    // rows go straight into the buffer; otherwise only into dirty cells.
    void Draw(uint8_t *bits, int32_t stride, int32_t bufferHeight, int32_t, int32_t, const SRect &clip,
              SBitMask *mask) override;
    int32_t GetWidth() override { return m_pCel ? m_pCel->GetWidth() : 0; }
    int32_t GetHeight() override { return m_pCel ? m_pCel->GetHeight() : 0; }
    int32_t GetOriginX() override;
    int32_t GetOriginY() override;
    // Where the sprite lies now (right and bottom one past its last pixel);
    // (-1, -1, -1, -1) without a cel.
    void GetBounds(SRect &out) override;
    int32_t Equals(VDrawable &other) override { return GetId() == other.GetId(); }
    void MarkDirty(SBitMask &mask) override;
    void MarkDirtyOnRemove(SBitMask &mask) override { MarkDirty(mask); }
    void ClearDirty(SBitMask &mask) override;
    int32_t TouchesDirty(const SBitMask &mask) override;

    // A different cel is stored and marks the sprite changed.
    void SetCel(CCelData *cel);
    CCelData *GetCel() const { return m_pCel; }
    // The cel's PAL entries go into table.
    void ApplyPalette(SPaletteTable &table);
    // The part of the buffer the last draw covered, or (-1, -1, -1, -1).
    const SRect &GetDrawnBounds() const { return m_Bounds; }

private:
    void DrawUnscaled(uint8_t *bits, int32_t stride, int32_t bufferHeight, const SRect &unclipped,
                      const SRect &clipped, SBitMask *mask);
    void DrawScaled(uint8_t *bits, int32_t stride, int32_t bufferHeight, const SRect &unclipped, const SRect &clipped,
                    SBitMask *mask);

    SRect m_Bounds{-1, -1, -1, -1};
    CCelData *m_pCel = nullptr;
};
