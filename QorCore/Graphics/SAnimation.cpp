/*
 * Plays numbered cel series over time and moves them about the scene. SAnimationList::Tick hands
 * the time to each listed animation; SAnimationCels::Tick runs its mover first, then the base
 * timing, which picks a due frame and calls ShowFrame to put that cel on the frame sprite. The
 * sprites draw through the application's compositor, so they leave it before they are deleted. An
 * animation that has run out is hidden and posts its event; it stays listed until released, and
 * the list's next tick deletes it.
 */
#include "SAnimation.h"

#include <algorithm>
#include <cstdio>

#include "APIAnimation.h"
#include "AsbApp.h"
#include "PlatformServices.h"
#include "Random.h"
#include "SCompositor.h"
#include "SEvent.h"
#include "SEventManager.h"
#include "SHotspots.h"
#include "SPaletteTable.h"
#include "SResourceManager.h"

namespace {
// Stands for "up to the last cel there is": Load replaces it by the pod's entry count less one,
// Play by the loaded last frame.
constexpr int32_t kAllCels = 0x7ffffffe;
SAnimationList *sAppAnimationList = nullptr;

// Saturates instead of wrapping: 2147483650 becomes 2147483647.
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

SAnimationList *GetAppAnimationList() { return sAppAnimationList; }
void SetAppAnimationList(SAnimationList *list) { sAppAnimationList = list; }

// ---- timing -------------------------------------------------------------------------

VAnimation::VAnimation() : m_nId(NextObjectId()) {}

void VAnimation::SetFps(float fps) {
    m_fFps = fps;
    // Whole milliseconds, rounded down: 15 fps gives 66. With -1 no frame falls due by time, so
    // just the first-frame flag brings one up.
    m_nFrameTime = fps == 0.0f ? -1 : static_cast<int32_t>(1000.0f / fps);
}

// Rewinds the timing but leaves m_nCurrent alone: the first frame appears on the next tick that is
// not paused, whatever the frame rate, because m_bFirstFrameDue is set.
void VAnimation::Start(int32_t first, int32_t last, int32_t count, int32_t mode, int32_t group, float fps) {
    m_nFirst = first;
    m_nLast = last;
    m_nCount = count;
    m_nMode = mode;
    m_nGroup = group;
    SetFps(fps);
    m_bFirstFrameDue = 1;
    m_bReleased = 0;
    m_bFinished = 0;
    if (mode & (kAnimRandom | kAnimRandomNoRepeat)) {
        // A step of 0 is what tells Advance to draw the next frame at random.
        m_nStep = 0;
        m_nNext = RandomRange(first, last);
    } else if (mode & kAnimBackwards) {
        m_nStep = -1;
        m_nNext = last;
    } else {
        m_nStep = 1;
        m_nNext = first;
    }
    // Unsigned, so that extreme ranges wrap instead of overflowing a signed value.
    uint32_t n = static_cast<uint32_t>(last) - static_cast<uint32_t>(first) + 1u;
    uint32_t c = static_cast<uint32_t>(count);
    // Back and forth, the end frames are not doubled at the turns: frames 1 to 4 with count 2 run
    // 1 2 3 4 3 2 1 2 3 4 3 2 1, which is 2 * 3 * 2 + 1 = 13; otherwise they take 4 * 2 = 8. A
    // count of -1 wraps to a huge number that Advance never lowers, so the animation runs until
    // stopped.
    m_nRemaining = (mode & kAnimBackAndForth) ? 2u * (n - 1u) * c + 1u : n * c;
    m_bPaused = 0;
    m_bVisible = 1;
}

int32_t VAnimation::Tick(uint32_t now, int32_t elapsed) {
    // Tested before m_bFinished, since an auto-released animation is both and must still report 1
    // to be deleted.
    if (m_bReleased) return 1;
    if (m_bFinished) return 0;
    if (m_bPaused) {
        // A pause does not eat into the frame time.
        m_nLastChange += static_cast<uint32_t>(elapsed);
        return 0;
    }
    // The comparison is strict: a frame shown at 1000 with a frame time of 66 gives way at 1067,
    // not 1066. At most one frame passes per tick, so late ticks slow the animation down and skip
    // no cels. After the last frame the end also waits one frame time, which gives that frame its
    // full stay.
    if ((m_nFrameTime != -1 && m_nLastChange + static_cast<uint32_t>(m_nFrameTime) < now) || m_bFirstFrameDue) {
        if (m_nRemaining) {
            Advance(now);
        } else {
            // Hide has to come before m_bFinished is set, because the base Hide leaves m_bVisible
            // alone on a finished animation. OnFinished comes last, as it may release the sprites
            // that Hide touches.
            Hide();
            m_bFinished = 1;
            OnFinished();
        }
    }
    return 0;
}

// Shows the frame chosen earlier and then chooses the following one, so GetNext already names it
// between ticks.
void VAnimation::Advance(uint32_t now) {
    m_nLastChange = now;
    m_nCurrent = m_nNext;
    // Frames are counted down while hidden too: a hidden animation runs on and can finish unseen.
    if (m_nCount > 0) --m_nRemaining;
    if (m_bVisible) ShowFrame();
    if (m_nStep != 0) {
        m_nNext += m_nStep;
        if (m_nNext < m_nFirst) {
            if (m_nMode & kAnimBackAndForth) {
                // Turns round one frame inside the range, so the end frame is not shown twice. The
                // min, like the max at the other end, keeps a one-frame range on its frame: with 5
                // to 5 the next stays 5 instead of 6.
                m_nNext = std::min(m_nFirst + 1, m_nLast);
                m_nStep = 1;
            } else {
                m_nNext = m_nLast;
            }
        } else if (m_nNext > m_nLast) {
            if (m_nMode & kAnimBackAndForth) {
                m_nStep = -1;
                m_nNext = std::max(m_nLast - 1, m_nFirst);
            } else {
                // Plain play wraps round: in 1 to 4, frame 4 steps to 5, which becomes 1.
                m_nNext = m_nFirst;
            }
        }
    } else if (m_nMode & kAnimRandomNoRepeat) {
        m_nNext = PickRandomExcept(m_nFirst, m_nLast, m_nCurrent);
    } else {
        m_nNext = RandomRange(m_nFirst, m_nLast);
    }
    // From here on the frame time decides again, until Start or SetFrame sets the flag anew.
    m_bFirstFrameDue = 0;
}

void VAnimation::Pause() {
    if (!m_bFinished) m_bPaused = 1;
}

void VAnimation::Resume() {
    if (!m_bFinished) m_bPaused = 0;
}

void VAnimation::Hide() {
    if (!m_bFinished) m_bVisible = 0;
}

void VAnimation::Show() {
    if (m_bFinished) return;
    m_bVisible = 1;
    // The frame is -1 until the first Advance; that call then shows it, since m_bVisible is
    // already set.
    if (m_nCurrent != -1) ShowFrame();
}

// Ends without Hide, so the last frame stays on screen unless OnFinished releases the sprites.
void VAnimation::Stop() {
    m_bFinished = 1;
    OnFinished();
}

// ---- the mover -------------------------------------------------------------------------

void SMover::OnMoveDone() { DebugTrace("Snap finished\n"); }

// The offset is subtracted from the mouse position on later updates: mouse x 120 with offset 20
// puts the owner at 100, if the limit allows. Takes over from any timed move.
void SMover::StartDrag(int32_t offsetX, int32_t offsetY, const SRect &limit) {
    m_nGrabX = offsetX;
    m_nGrabY = offsetY;
    m_Limit = limit;
    m_nState = kDragging;
}

void SMover::MoveTo(int32_t x, int32_t y, int32_t depth, int32_t scale, int32_t targetX, int32_t targetY,
                    int32_t targetDepth, int32_t targetScale, int32_t duration) {
    // These hold the distance still to go, not the distance covered: Update places the owner at
    // target minus remainder.
    m_nDx = targetX - x;
    m_nDy = targetY - y;
    m_nDDepth = targetDepth - depth;
    m_nDScale = targetScale - scale;
    m_nTargetX = targetX;
    m_nTargetY = targetY;
    m_nTargetDepth = targetDepth;
    m_nTargetScale = targetScale;
    m_nRemainingTime = duration;
    m_nState = kMoveRequested;
}

// Advances one state per call. A timed move goes from requested to moving to ended to idle, so
// OnMoveDone comes one update after the owner has reached its target.
void SMover::Update(int32_t mouseX, int32_t mouseY, int32_t elapsed) {
    switch (m_nState) {
    case kDragging: {
        int64_t x = int64_t(mouseX) - m_nGrabX, y = int64_t(mouseY) - m_nGrabY;
        // The limit is inclusive; right and bottom are applied last, so they win if the limit is
        // inverted.
        x = std::max<int64_t>(x, m_Limit.left);
        x = std::min<int64_t>(x, m_Limit.right);
        y = std::max<int64_t>(y, m_Limit.top);
        y = std::min<int64_t>(y, m_Limit.bottom);
        SetX(Clamp32(x));
        SetY(Clamp32(y));
        break;
    }
    case kMoveRequested:
        // This update just arms the move and uses up no time, unless the duration is 0, which
        // jumps to the targets at once.
        m_nState = kMoving;
        if (m_nRemainingTime == 0) {
            SetX(m_nTargetX);
            SetY(m_nTargetY);
            SetDepth(m_nTargetDepth);
            SetScale(m_nTargetScale);
            m_nState = kMoveEnded;
        }
        break;
    case kMoving:
        if (m_nRemainingTime > 0) {
            auto step = [&](int32_t d) {
                // Shrinks the remainder in proportion to the time used. From x 100 to 200 in 100
                // ms, a tick of 25 leaves 100 - 25 * 100 / 100 = 75, so x is 125; the next 25
                // leaves 75 - 25 * 75 / 75 = 50, so x is 150. The product is taken in 64 bits.
                return Clamp32(int64_t(d) - int64_t(elapsed) * d / m_nRemainingTime);
            };
            m_nDx = step(m_nDx);
            m_nDy = step(m_nDy);
            m_nDDepth = step(m_nDDepth);
            m_nDScale = step(m_nDScale);
            // Lowered after all four steps, which divide by the old value through the captured
            // this.
            m_nRemainingTime -= elapsed;
        }
        // Landing on the stored targets drops rounding errors and any overshoot from a long tick.
        // Negative durations end here as well.
        if (m_nRemainingTime <= 0) {
            SetX(m_nTargetX);
            SetY(m_nTargetY);
            SetDepth(m_nTargetDepth);
            SetScale(m_nTargetScale);
            m_nState = kMoveEnded;
        } else {
            SetX(m_nTargetX - m_nDx);
            SetY(m_nTargetY - m_nDy);
            SetDepth(m_nTargetDepth - m_nDDepth);
            SetScale(m_nTargetScale - m_nDScale);
        }
        break;
    case kMoveEnded:
        OnMoveDone();
        m_nState = kIdle;
        break;
    default:
        break;
    }
}

// An attached handle gets the new value in place of the animation; the other setters choose the
// same way.
void SAnimationCels::Mover::SetX(int32_t x) {
    if (APIAnimation *h = m_Owner.m_pHandle)
        h->SetX(x);
    else
        m_Owner.SetX(x);
}

void SAnimationCels::Mover::SetY(int32_t y) {
    if (APIAnimation *h = m_Owner.m_pHandle)
        h->SetY(y);
    else
        m_Owner.SetY(y);
}

// Update calls this throughout a timed move, even one that keeps its depth, and a depth set on the
// animation takes its listed sprites out of the compositor and back in.
void SAnimationCels::Mover::SetDepth(int32_t depth) {
    if (depth == m_Owner.m_nDepth) return;  // re-ordering the same depth changes nothing
    if (APIAnimation *h = m_Owner.m_pHandle)
        h->SetDepth(depth);
    else
        m_Owner.SetDepth(depth);
}

void SAnimationCels::Mover::SetScale(int32_t scale) {
    if (APIAnimation *h = m_Owner.m_pHandle)
        h->SetScale(scale);
    else
        m_Owner.SetScale(scale);
}

void SAnimationCels::Mover::OnMoveDone() {
    if (m_Owner.m_pMoveEvent) {
        if (m_Owner.m_pEvents)
            m_Owner.m_pEvents->Post(m_Owner.m_pMoveEvent);
        else
            delete m_Owner.m_pMoveEvent;
        // Posting gives the event away, so the pointer must go, or the destructor would delete it
        // a second time.
        m_Owner.m_pMoveEvent = nullptr;
    }
}

// A drag breaks off a timed move, whose event is deleted unposted because the target was not
// reached.
void SAnimationCels::Mover::StartDrag(int32_t offsetX, int32_t offsetY, const SRect &limit) {
    delete m_Owner.m_pMoveEvent;
    m_Owner.m_pMoveEvent = nullptr;
    SMover::StartDrag(offsetX, offsetY, limit);
}

// ---- cel animations -----------------------------------------------------------------------

SAnimationCels::SAnimationCels(const SString &name, int32_t first, int32_t last, SEventManager *events,
                               APIAnimation *handle, SResourceManager *resources, SPaletteTable *palette,
                               int32_t autoRelease)
    : m_Mover(*this),
      m_pHandle(handle),
      m_pEvents(events),
      m_pResources(resources),
      m_pPalette(palette),
      m_sName(name),
      m_pBase(new SSprite),
      m_pFrame(new SSprite),
      m_bAutoRelease(autoRelease),
      m_nLoadedFirst(first),
      m_nLoadedLast(last) {}

SAnimationCels::~SAnimationCels() {
    // After Release both sprites are null and this part is skipped. Otherwise they must leave the
    // compositor first, since it would go on drawing deleted objects.
    if (!m_bReleased || m_pBase || m_pFrame) {
        SCompositor *compositor = GetAppCompositor();
        if (compositor && m_bBaseListed && m_pBase) compositor->Remove(m_pBase);
        if (compositor && m_bFrameListed && m_pFrame) compositor->Remove(m_pFrame);
        delete m_pBase;
        delete m_pFrame;
        m_pBase = m_pFrame = nullptr;
    }
    // Follows the sprites, which were given pointers to these cels.
    Unload();
    if (m_pHandle) m_pHandle->Detach();
    delete m_pEvent;
    delete m_pMoveEvent;
}

// Builds a table with cel 0 in entry 0 and the frames from m_nLoadedFirst on after it: for 3 to 5,
// entries 0 to 3 hold cels 0, 3, 4 and 5. Does nothing when already loaded or without a resource
// manager.
void SAnimationCels::Load() {
    if (m_bLoaded || !m_pResources) return;
    m_pResources->AddSearchPath(m_sName);
    if (m_nLoadedLast == kAllCels) m_nLoadedLast = m_pResources->GetPodEntryCount(m_sName) - 1;
    int64_t entries = int64_t(m_nLoadedLast) - m_nLoadedFirst + 2;
    // At least 1, so that entry 0 exists even for an empty range, and at most 1048576.
    m_nCelCount = static_cast<int32_t>(std::clamp<int64_t>(entries, 1, 1 << 20));
    // The parentheses set all entries to null, which GetCel and Unload take as "no cel".
    m_pCels = new CCelData *[m_nCelCount]();
    m_pCels[0] = CCelData::Load(*m_pResources, m_sName, "0");
    char number[16];
    // Starts at 1 because cel 0 is already in entry 0. In a range from 0, entry 1 therefore stays
    // null and cel 0 appears through the base sprite alone.
    for (int64_t frame = std::max(m_nLoadedFirst, 1); frame <= m_nLoadedLast; ++frame) {
        int64_t entry = frame - m_nLoadedFirst + 1;
        if (entry >= m_nCelCount) break;
        std::snprintf(number, sizeof number, "%ld", static_cast<long>(frame));
        m_pCels[entry] = CCelData::Load(*m_pResources, m_sName, number);
    }
    m_pResources->RemoveSearchPath(m_sName);
    m_bLoaded = 1;
}

void SAnimationCels::Unload() {
    if (m_pCels) {
        for (int32_t i = 0; i < m_nCelCount; ++i) {
            if (!m_pCels[i]) continue;
            // The handle is read from the cel, so the asset is released before the cel is deleted.
            if (m_pResources) m_pResources->ReleaseAsset(m_pCels[i]->GetHandle());
            delete m_pCels[i];
        }
        delete[] m_pCels;
    }
    m_pCels = nullptr;
    m_nCelCount = 0;
    // Lets a later Play load the cels again.
    m_bLoaded = 0;
}

CCelData *SAnimationCels::GetCel(int32_t frame) {
    if (!m_pCels) return nullptr;
    // With first 3, frame 4 is entry 4 - 3 + 1 = 2 and frame 0 is entry 0. The sum is done in 64
    // bits, so far-off frames fail the range test instead of wrapping into it.
    int64_t entry = frame == 0 && m_nLoadedFirst > 0 ? 0 : int64_t(frame) - m_nLoadedFirst + 1;
    if (entry < 0 || entry >= m_nCelCount) return nullptr;
    return m_pCels[entry];
}

void SAnimationCels::Play(int32_t first, int32_t last, int32_t count, int32_t mode, int32_t scale, int32_t x,
                          int32_t y, int32_t depth, int32_t group, float fps, VEvent *event) {
    // Must precede the kAllCels test below, as Load is what finds the real last frame.
    if (!m_bLoaded) Load();
    // An event from an earlier play that did not finish is dropped unposted.
    delete m_pEvent;
    m_pEvent = event;
    if (last == kAllCels) last = m_nLoadedLast;
    VAnimation::Start(first, last, count, mode, group, fps);
    SetScale(scale);
    SetX(x);
    SetY(y);
    // Depth is set before the sprites are listed, because the compositor sorts by it on Add.
    SetDepth(depth);
    if (!m_pBase || !m_pFrame) return;
    m_pBase->SetCel(m_pCels ? m_pCels[0] : nullptr);
    m_pFrame->SetCel(m_pCels && m_nCelCount > 1 ? m_pCels[1] : nullptr);
    SCompositor *compositor = GetAppCompositor();
    if (!compositor) return;
    // The flags keep a repeated Play from listing a sprite twice. The base goes in first, so at
    // equal depth the frame is drawn over it.
    if (!m_bBaseListed && m_pBase->GetCel() && m_pBase->GetCel()->HasImage()) {
        compositor->Add(m_pBase);
        m_bBaseListed = 1;
    }
    if (!m_bFrameListed) {
        compositor->Add(m_pFrame);
        m_bFrameListed = 1;
    }
}

void SAnimationCels::ShowFrame() {
    if (!m_pBase || !m_pFrame) return;
    // The base keeps cel 0, so its palette is applied once; the frame sprite's is applied again
    // for each shown cel that has a palette.
    if (!m_bPaletteApplied) {
        if (m_pPalette) m_pBase->ApplyPalette(*m_pPalette);
        m_bPaletteApplied = 1;
    }
    if (!m_pBase->IsVisible()) m_pBase->SetVisible(1);
    CCelData *cel = GetCel(m_nCurrent);
    // A missing cel leaves the previous one on the frame sprite.
    if (!cel) return;
    m_pFrame->SetCel(cel);
    if (cel->GetPaletteCount() > 0 && m_pPalette) m_pFrame->ApplyPalette(*m_pPalette);
    if (!m_pFrame->IsVisible()) m_pFrame->SetVisible(1);
}

void SAnimationCels::Hide() {
    VAnimation::Hide();
    // Runs even when the animation is finished and the base call has ignored the request.
    if (m_pBase && m_pBase->IsVisible()) m_pBase->SetVisible(0);
    if (m_pFrame && m_pFrame->IsVisible()) m_pFrame->SetVisible(0);
}

// Frees sprites and cels at once but not the object: the flag makes its next Tick return 1, and
// the list deletes it then. Callers may still hold the pointer until that tick.
void SAnimationCels::Release() {
    m_bReleased = 1;
    SCompositor *compositor = GetAppCompositor();
    if (compositor && m_bBaseListed && m_pBase) compositor->Remove(m_pBase);
    if (compositor && m_bFrameListed && m_pFrame) compositor->Remove(m_pFrame);
    m_bBaseListed = m_bFrameListed = 0;
    delete m_pBase;
    delete m_pFrame;
    m_pBase = m_pFrame = nullptr;
    Unload();
    if (m_pHandle) {
        APIAnimation *handle = m_pHandle;
        // Cleared so that the destructor does not detach the same handle again.
        m_pHandle = nullptr;
        handle->Detach();
    }
}

void SAnimationCels::OnFinished() {
    if (m_pEvent) {
        if (m_pEvents)
            m_pEvents->Post(m_pEvent);
        else
            delete m_pEvent;
        m_pEvent = nullptr;
    }
    // Last, because it tears down the sprites and cels.
    if (m_bAutoRelease) Release();
}

int32_t SAnimationCels::Tick(uint32_t now, int32_t elapsed) {
    if (!m_bReleased) {
        int32_t state = m_Mover.GetState();
        if (state == SMover::kMoveRequested) {
            // A move asked for before the first tick, or again at the same tick time, waits for a
            // later one. The elapsed time is passed as 0, since it passed before the move began.
            if (m_nLastTick != 0 && m_nLastTick != now) m_Mover.Update(APIMouse::GetSceneX(), APIMouse::GetSceneY(), 0);
        } else if (state != SMover::kIdle) {
            m_Mover.Update(APIMouse::GetSceneX(), APIMouse::GetSceneY(), elapsed);
        }
        // After the mover, so the hotspot gets this tick's position and not the last one.
        if (!m_sHotspot.IsEmpty())
            if (SHotspotManager *hotspots = GetAppHotspotManager())
                hotspots->MoveHotspot(m_nHotspotSet, m_sHotspot, m_nX, m_nY);
        m_nLastTick = now;
    }
    return VAnimation::Tick(now, elapsed);
}

void SAnimationCels::SetScale(int32_t scale) {
    m_nScale = scale;
    // Release leaves the sprites null; the value is still stored.
    if (m_pBase) m_pBase->SetScale(scale);
    if (m_pFrame) m_pFrame->SetScale(scale);
}

void SAnimationCels::SetX(int32_t x) {
    m_nX = x;
    if (m_pBase) m_pBase->SetX(x);
    if (m_pFrame) m_pFrame->SetX(x);
}

void SAnimationCels::SetY(int32_t y) {
    m_nY = y;
    if (m_pBase) m_pBase->SetY(y);
    if (m_pFrame) m_pFrame->SetY(y);
}

void SAnimationCels::SetDepth(int32_t depth) {
    m_nDepth = depth;
    if (m_pBase) m_pBase->SetDepth(depth);
    if (m_pFrame) m_pFrame->SetDepth(depth);
    ReinsertSprites();
}

// Removing marks the old place for redrawing and adding marks the new one. Base goes back before
// frame, which keeps it underneath at equal depth.
void SAnimationCels::ReinsertSprites() {
    SCompositor *compositor = GetAppCompositor();
    if (!compositor) return;
    if (m_bBaseListed && m_pBase) compositor->Remove(m_pBase);
    if (m_bFrameListed && m_pFrame) compositor->Remove(m_pFrame);
    if (m_bBaseListed && m_pBase) compositor->Add(m_pBase);
    if (m_bFrameListed && m_pFrame) compositor->Add(m_pFrame);
}

void SAnimationCels::MoveTo(int32_t x, int32_t y, int32_t depth, int32_t scale, int32_t duration, VEvent *event) {
    // A new move replaces an unfinished one, whose event is never posted.
    delete m_pMoveEvent;
    m_pMoveEvent = event;
    m_Mover.MoveTo(m_nX, m_nY, m_nDepth, m_nScale, x, y, depth, scale, duration);
}

void SAnimationCels::AttachHotspot(const SString &name, int32_t setId) {
    // An empty name keeps whatever hotspot was attached before.
    if (name.IsEmpty()) return;
    m_sHotspot = name;
    m_nHotspotSet = setId;
}

int32_t SAnimationCels::GetLeft(int32_t frame) {
    CCelData *base = m_pCels ? m_pCels[0] : nullptr, *cel = GetCel(frame);
    if (!base || !cel) {
        DebugTrace("SAnimationCels::GetLeft: no cel\n");
        return 0;
    }
    SRect a, b;
    base->GetRect(a);
    cel->GetRect(b);
    return ClampToInt32(int64_t(m_nX) - std::min(a.left, b.left));
}

int32_t SAnimationCels::GetTop(int32_t frame) {
    CCelData *base = m_pCels ? m_pCels[0] : nullptr, *cel = GetCel(frame);
    if (!base || !cel) {
        DebugTrace("SAnimationCels::GetTop: no cel\n");
        return 0;
    }
    SRect a, b;
    base->GetRect(a);
    cel->GetRect(b);
    return ClampToInt32(int64_t(m_nY) - std::min(a.top, b.top));
}

namespace {
// The extent of two pictures each placed by its own origin; a picture of
// no extent adds nothing.
int32_t UnionExtent(int32_t size0, int32_t origin0, int32_t sizeF, int32_t originF) {
    if (size0 == 0) return sizeF;
    if (sizeF == 0) return size0;
    // Each picture spans from minus its origin to size minus origin. Size 40 with origin 10 covers
    // -10 to 30, size 50 with origin 0 covers 0 to 50: the union is 50 - (-10) = 60.
    int64_t s0 = size0, o0 = origin0, sF = sizeF, oF = originF;
    return ClampToInt32(std::max(s0 - o0, sF - oF) - std::min(-o0, -oF));
}
}  // namespace

int32_t SAnimationCels::GetUnionWidth(int32_t frame) {
    CCelData *base = m_pCels ? m_pCels[0] : nullptr, *cel = GetCel(frame);
    if (!base || !cel) {
        DebugTrace("SAnimationCels::GetUnionWidth: no cel\n");
        return 0;
    }
    SRect a, b;
    base->GetRect(a);
    cel->GetRect(b);
    return UnionExtent(base->GetWidth(), a.left, cel->GetWidth(), b.left);
}

int32_t SAnimationCels::GetUnionHeight(int32_t frame) {
    CCelData *base = m_pCels ? m_pCels[0] : nullptr, *cel = GetCel(frame);
    if (!base || !cel) {
        DebugTrace("SAnimationCels::GetUnionHeight: no cel\n");
        return 0;
    }
    SRect a, b;
    base->GetRect(a);
    cel->GetRect(b);
    return UnionExtent(base->GetHeight(), a.top, cel->GetHeight(), b.top);
}

// ---- the list ---------------------------------------------------------------------------------

SAnimationList::~SAnimationList() {
    while (!m_List.IsEmpty()) delete m_List.PopHead();
    // Another list may have been registered meanwhile; that one stays.
    if (sAppAnimationList == this) sAppAnimationList = nullptr;
}

void SAnimationList::Add(VAnimation *animation) { m_List.AddTail(animation); }

void SAnimationList::Tick(uint32_t now) {
    m_nPrevious = m_nCurrent;
    m_nCurrent = now;
    // The first tick has no previous one: nothing has elapsed yet.
    int32_t elapsed = m_nPrevious ? static_cast<int32_t>(now - m_nPrevious) : 0;
    auto *n = m_List.GetHead();
    while (n) {
        // Read before the tick, as the node may be unlinked below.
        auto *next = n->next;
        VAnimation *animation = n->data;
        if (animation->Tick(now, elapsed) == 1) {
            m_List.RemoveNode(n);
            delete animation;
        }
        n = next;
    }
}

void SAnimationList::GroupControl(int32_t group, int32_t mode) {
    for (auto *n = m_List.GetHead(); n; n = n->next) {
        VAnimation *a = n->data;
        if (a->GetGroup() != group || a->IsReleased()) continue;
        switch (mode) {
        case 0:
            if (!a->IsPaused()) {
                // Marks that the group paused it, so mode 1 leaves alone what was paused
                // individually. Modes 2 and 3 use m_bHiddenByGroup likewise.
                a->m_bPausedByGroup = 1;
                a->Pause();
            }
            break;
        case 1:
            if (a->m_bPausedByGroup) {
                a->m_bPausedByGroup = 0;
                a->Resume();
            }
            break;
        case 2:
            if (a->IsVisible()) {
                a->m_bHiddenByGroup = 1;
                a->Hide();
            }
            break;
        case 3:
            if (a->m_bHiddenByGroup) {
                a->m_bHiddenByGroup = 0;
                a->Show();
            }
            break;
        case 5:
            // The node stays in the list until the next Tick, so this walk can go on.
            a->Release();
            break;
        default:
            break;
        }
    }
}

void SAnimationList::Remove(VAnimation *animation) {
    auto *node = m_List.FindIf([animation](VAnimation *a) { return a->GetId() == animation->GetId(); });
    m_List.RemoveNode(node);
    delete animation;
}
