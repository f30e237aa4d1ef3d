/*
 * Keeps the drawables sorted by depth and redraws the parts of the back buffer that changed. Add,
 * Remove and Render mark areas in one shared dirty mask; Render draws through it, and Present
 * shows the result and clears it, so Present belongs after Render. Positions are kept in scene
 * coordinates and shifted by the pan offset just while they are marked or drawn. Drawables still
 * listed at the end are deleted here; removed ones go back to the caller.
 */
#include "SCompositor.h"

#include "SOSBuffer.h"

static SCompositor *sAppCompositor = nullptr;

SCompositor *GetAppCompositor() { return sAppCompositor; }
void SetAppCompositor(SCompositor *compositor) { sAppCompositor = compositor; }

SCompositor::SCompositor(SOSBuffer *backBuffer, int32_t)
    : m_pMask(new SBitMask(backBuffer->GetRect().right - backBuffer->GetRect().left,
                           backBuffer->GetRect().bottom - backBuffer->GetRect().top)),
      m_pBackBuffer(backBuffer),
      m_pScratch(new SBitMask(*m_pMask)) {}

SCompositor::~SCompositor() {
    while (!m_Drawables.IsEmpty()) delete m_Drawables.PopHead();
    delete m_pScratch;
    delete m_pMask;
    if (sAppCompositor == this) sAppCompositor = nullptr;
}

void SCompositor::SetPan(float fraction) {
    mPan = fraction;
    int32_t width = m_pBackBuffer->GetWidth();
    // For a buffer 640 wide, a scene 1000 wide and fraction 0.5 the offset is -180. Render picks
    // it up.
    m_nCurrentOffset = static_cast<int32_t>(static_cast<float>(width - mSceneWidth) * fraction);
}

void SCompositor::Add(VDrawable *drawable) {
    drawable->ShiftX(m_nCurrentOffset);
    drawable->MarkDirty(*m_pMask);
    // Undone at once, or the pan would pile up in the drawable's own position.
    drawable->ShiftX(-m_nCurrentOffset);
    InsertByDepth(drawable);
}

void SCompositor::InsertByDepth(VDrawable *drawable) {
    // Highest depth first; equal depths keep the order they were added in, so the newer one is
    // drawn on top.
    auto *n = m_Drawables.GetHead();
    while (n && n->data->GetDepth() >= drawable->GetDepth()) n = n->next;
    m_Drawables.InsertBefore(n, drawable);
}

void SCompositor::Remove(VDrawable *drawable) {
    drawable->ShiftX(m_nCurrentOffset);
    drawable->MarkDirtyOnRemove(*m_pMask);
    drawable->ShiftX(-m_nCurrentOffset);
    m_Drawables.Remove(drawable);
}

bool SCompositor::Contains(VDrawable *drawable) const { return m_Drawables.Find(drawable) != nullptr; }

void SCompositor::Render() {
    m_bFullRedraw = 0;
    SRect clip(0, 0, m_pBackBuffer->GetWidth() - 1, m_pBackBuffer->GetHeight() - 1);
    m_pBackBuffer->Lock();
    if (m_nCurrentOffset != m_nAppliedOffset) {
        m_nPanStep = m_nCurrentOffset - m_nAppliedOffset;
        m_nAppliedOffset = m_nCurrentOffset;
        m_bFullRedraw = 1;
    }
    uint8_t *bits = m_pBackBuffer->GetBits();
    int32_t stride = m_pBackBuffer->GetStride(), height = m_pBackBuffer->GetHeight();
    for (auto *n = m_Drawables.GetHead(); n; n = n->next) {
        VDrawable *d = n->data;
        d->ShiftX(m_nCurrentOffset);
        // The shift stays on until the drawing loop below takes it off. All marking ends before
        // drawing starts, so a drawable also repaints where one further down the list has changed.
        if (d->IsComposited() && (m_bFullRedraw || d->IsChanged())) d->MarkDirty(*m_pMask);
    }
    SBitMask *mask = m_pMask;
    for (auto *n = m_Drawables.GetHead(); n; n = n->next) {
        VDrawable *d = n->data;
        d->Lock();
        if (d->IsComposited()) {
            d->PrepareFrame(bits, stride, height, clip, m_pMask);
        } else {
            // Works on a copy, so the area taken out for this drawable stays marked in m_pMask,
            // which Present shows.
            m_pScratch->CopyFrom(*m_pMask);
            d->ClearDirty(*m_pScratch);
            d->PrepareFrame(bits, stride, height, clip, m_pMask);
            mask = m_pScratch;
        }
        d->Unlock();
    }
    for (auto *n = m_Drawables.GetHead(); n; n = n->next) {
        VDrawable *d = n->data;
        if (m_bFullRedraw || d->TouchesDirty(*mask) || (!d->IsComposited() && d->IsChanged())) {
            d->Lock();
            d->DrawMasked(bits, stride, height, clip, mask);
            d->Unlock();
        }
        // After a pan every drawable was drawn where it lies now, so each
        // remembers that place; else a later move would leave its pre-pan
        // pixels behind.
        if (d->IsComposited() && (d->IsChanged() || m_bFullRedraw)) d->CommitBounds();
        d->ShiftX(-m_nCurrentOffset);
    }
    m_pBackBuffer->Unlock();
}

void SCompositor::Present() {
    m_pBackBuffer->Lock();
    if (m_bFullRedraw) {
        m_bFullRedraw = 0;
        // Every frame of a pan is drawn whole and shown whole: the window
        // converts it straight from the back buffer (see ShowFrame), moving
        // what it showed by the pan's step where the pixels are the same.
        m_pBackBuffer->ShowFrame(m_nPanStep);
    } else {
        m_pBackBuffer->ShowDirty(*m_pMask);
    }
    m_pBackBuffer->Unlock();
    // Cleared after showing, as ShowDirty needs the marks; the next frame starts with none.
    m_pMask->Clear();
}
