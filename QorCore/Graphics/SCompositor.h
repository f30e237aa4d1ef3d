#pragma once
// Keeps the application's drawables in one list ordered by depth (largest
// first), draws what changed each frame into the back buffer and copies the
// changed cells to the window. As a camera layer it moves every drawable by
// the horizontal pan.
#include <cstdint>

#include "SBitMask.h"
#include "SCamera.h"
#include "TList.h"
#include "VDrawable.h"

class SOSBuffer;

class SCompositor : public SLayer {
public:
    // cellSize is not read: cells are 32 x 32 pixels.
    SCompositor(SOSBuffer *backBuffer, int32_t cellSize);
    // Deletes every drawable still listed.
    ~SCompositor() override;
    SCompositor(const SCompositor &) = delete;
    SCompositor &operator=(const SCompositor &) = delete;

    void SetPan(float fraction) override;
    int32_t IsWidthFixed() override { return 0; }
    int32_t IsHeightFixed() override { return 0; }

    // Inserts before the first drawable of smaller depth (after those of
    // equal depth) and marks where it lies dirty.
    void Add(VDrawable *drawable);
    // Marks where it lay dirty and unlinks it; an unlisted drawable stops the
    // program ("pCurr").
    void Remove(VDrawable *drawable);
    bool Contains(VDrawable *drawable) const;

    // Draws the changed cells into the back buffer.
    void Render();
    // Copies them (or, after a pan, everything) to the window.
    void Present();

    SBitMask &GetMask() { return *m_pMask; }
    SBitMask &GetScratchMask() { return *m_pScratch; }
    const TList<VDrawable *> &GetDrawables() const { return m_Drawables; }
    SOSBuffer *GetBackBuffer() const { return m_pBackBuffer; }
    int32_t GetPanOffset() const { return m_nCurrentOffset; }
    // Whether the last Render redrew everything.
    int32_t IsFullRedraw() const { return m_bFullRedraw; }

private:
    void InsertByDepth(VDrawable *drawable);

    SBitMask *m_pMask;
    TList<VDrawable *> m_Drawables;
    SOSBuffer *m_pBackBuffer;
    int32_t m_bFullRedraw = 0;
    int32_t m_nAppliedOffset = 0;
    int32_t m_nCurrentOffset = 0;
    // How far the last full redraw's pan moved the picture (right positive).
    int32_t m_nPanStep = 0;
    // The mask that drawables composited by themselves leave their own area
    // out of; each compositor has its own.
    SBitMask *m_pScratch;
};

// The application's compositor, set while it runs (null otherwise).
SCompositor *GetAppCompositor();
void SetAppCompositor(SCompositor *compositor);
