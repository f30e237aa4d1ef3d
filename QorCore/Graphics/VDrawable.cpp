/*
 * Supplies the default behaviour of drawables: both whole-picture entry points forward to Draw and
 * differ only in passing a mask.
 */
#include "VDrawable.h"

#include "Random.h"

// The last-drawn rectangle starts with no extent, so it covers nothing until CommitBounds stores
// real bounds.
VDrawable::VDrawable()
    : m_nId(NextObjectId()), m_LastDrawn(-1, -1, -1, -1), m_nChangeFlags(0), m_nX(0), m_nY(0), m_nDepth(0),
      m_nScale(100), m_bVisible(1) {}

void VDrawable::PrepareFrame(uint8_t *, int32_t, int32_t, const SRect &, SBitMask *) {}

void VDrawable::DrawMasked(uint8_t *bits, int32_t stride, int32_t bufferHeight, const SRect &clip, SBitMask *mask) {
    Draw(bits, stride, bufferHeight, 0, 0, clip, mask);
}

void VDrawable::DrawAll(uint8_t *bits, int32_t stride, int32_t bufferHeight, const SRect &clip) {
    Draw(bits, stride, bufferHeight, 0, 0, clip, nullptr);
}

void VDrawable::CommitBounds() {
    m_nChangeFlags = 0;
    GetBounds(m_LastDrawn);
}
