#pragma once
// Everything the compositor draws: the sprites of cel animations and the
// movies shown on screen. A drawable records what its owner changed since
// it was last drawn, so that the compositor redraws only what changed.
#include <cstdint>

#include "MLockable.h"
#include "SBitMask.h"
#include "SRect.h"

class VDrawable : public MLockable {
public:
    // Change flags.
    enum : int32_t {
        kChangedX = 0x03,
        kChangedY = 0x0C,
        kChangedDepth = 0x30,
        kChangedScale = 0x40,
        kChangedVisibility = 0x80,
        kChangedPicture = 0x100,
    };

    VDrawable();
    ~VDrawable() override = default;

    virtual void PrepareFrame(uint8_t *bits, int32_t stride, int32_t bufferHeight, const SRect &clip, SBitMask *mask);
    virtual void DrawMasked(uint8_t *bits, int32_t stride, int32_t bufferHeight, const SRect &clip, SBitMask *mask);
    virtual void DrawAll(uint8_t *bits, int32_t stride, int32_t bufferHeight, const SRect &clip);
    // The two ints are passed as 0 and not read.
    virtual void Draw(uint8_t *bits, int32_t stride, int32_t bufferHeight, int32_t, int32_t, const SRect &clip,
                      SBitMask *mask) = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetOriginX() = 0;
    virtual int32_t GetOriginY() = 0;
    virtual void GetBounds(SRect &out) = 0;
    virtual int32_t IsChanged() { return m_nChangeFlags != 0; }
    virtual void MarkChanged() { m_nChangeFlags |= kChangedPicture; }
    virtual int32_t Equals(VDrawable &other) { return m_nDepth == other.m_nDepth; }
    virtual void MarkDirty(SBitMask &mask) = 0;
    virtual void MarkDirtyOnRemove(SBitMask &mask) = 0;
    virtual void ClearDirty(SBitMask &mask) = 0;
    virtual int32_t TouchesDirty(const SBitMask &mask) = 0;
    virtual int32_t IsComposited() { return 1; }

    // Clears the change flags and remembers the bounds as last drawn.
    void CommitBounds();

    int32_t GetId() const { return m_nId; }
    int32_t GetX() const { return m_nX; }
    int32_t GetY() const { return m_nY; }
    int32_t GetDepth() const { return m_nDepth; }
    int32_t GetScale() const { return m_nScale; }
    int32_t IsVisible() const { return m_bVisible; }
    int32_t GetChangeFlags() const { return m_nChangeFlags; }
    const SRect &GetLastDrawn() const { return m_LastDrawn; }

    // Each stores the value and records the change.
    void SetX(int32_t x) { m_nX = x, m_nChangeFlags |= kChangedX; }
    void SetY(int32_t y) { m_nY = y, m_nChangeFlags |= kChangedY; }
    void SetDepth(int32_t depth) { m_nDepth = depth, m_nChangeFlags |= kChangedDepth; }
    void SetScale(int32_t scale) { m_nScale = scale, m_nChangeFlags |= kChangedScale; }
    void SetVisible(int32_t visible) { m_bVisible = visible, m_nChangeFlags |= kChangedVisibility; }
    // The compositor's pan shift, which is not a change.
    void ShiftX(int32_t dx) { m_nX += dx; }

protected:
    int32_t m_nId;
    SRect m_LastDrawn;
    int32_t m_nChangeFlags;
    int32_t m_nX;
    int32_t m_nY;
    int32_t m_nDepth;
    int32_t m_nScale;
    int32_t m_bVisible;
};
