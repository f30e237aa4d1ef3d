/*
 * Gives jars and baskets their common body: three pictures at one position, a hotspot attached to
 * them, and the bookkeeping for a sequence. Derived classes keep an event, register, and at the
 * end post it and unregister; the item owns the kept copy until it is posted or dropped. The
 * stored position is used whenever there is no picture to ask, and pictures are created when first
 * shown, so moves and drags touch just those that exist.
 */
#include "PantryItem.h"

#include <cstdio>
#include <initializer_list>

#include "shell/AppGlue.h"
#include "PlatformServices.h"
#include "SHotspots.h"
#include "shell/SceneMedia.h"

namespace {
constexpr int32_t kNone = APIAnimation::kNotGiven;
constexpr int32_t kHighlightFrame = 32;
}  // namespace

PantryItem::~PantryItem() {
    DropKept();
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

// Clamps the index to 0..29, so -1 gives "ytps1901" and 45 gives "ytps1930".
SString PantryItem::NumberVoice(int32_t n) {
    char name[16];
    std::snprintf(name, sizeof name, "ytps%d", 1901 + (n < 0 ? 0 : n > 29 ? 29 : n));
    return SString(name);
}

// Takes its own copy, since callers pass events that live on their stack. An event kept earlier is
// dropped without being posted.
void PantryItem::KeepEvent(const SAppEvent &event) {
    DropKept();
    m_pKept = static_cast<SAppEvent *>(event.Clone());
    if (!m_pKept) ShowAssertion(0, "mEvent", "TumbosPantry", __LINE__);
}

void PantryItem::PostKept() {
    SAppEvent *kept = m_pKept;
    // Emptied before posting, so an event kept anew as a result of the post is not the one deleted
    // below.
    m_pKept = nullptr;
    if (kept) {
        APIEvents::Post(*kept);
        delete kept;
    }
}

void PantryItem::DropKept() {
    delete m_pKept;
    m_pKept = nullptr;
}

void PantryItem::Register() {
    if (!m_bRegistered) APIEvents::AddHandler(this, 300);
    m_bRegistered = true;
}

void PantryItem::Unregister() {
    // The handler is removed only while the event manager still exists; the flag is cleared either
    // way.
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

void PantryItem::Place(const char *picture, int32_t fullFrame, int32_t depth, int32_t x, int32_t y,
                       const char *prefix) {
    m_nX = x;
    m_nY = y;
    m_nDepth = depth;
    m_nFullFrame = fullFrame;
    m_cEmpty.Set(SString(picture), depth, 1, 1);
    m_cFull.Set(SString(picture), depth, fullFrame, fullFrame);
    m_cHighlight.Set(SString(picture), depth - 1, kHighlightFrame, kHighlightFrame);
    char name[32];
    // The hotspot is named by the last digit: number 17 with prefix "jar" becomes "jar7", so the
    // wagons of a level use the same ten names. An unset number of -1 counts as 0.
    std::snprintf(name, sizeof name, "%s%d", prefix, static_cast<int>((m_nNumber < 0 ? 0 : m_nNumber) % 10));
    m_sHotspotName = SString(name);
}

// The first showing creates the picture and attaches the hotspot; later ones only put it at the
// stored position and unhide it. The other picture is hidden last, so there is no moment with
// neither.
void PantryItem::ShowPicture(APIAnimation &shown, APIAnimation &hidden, int32_t frame) {
    if (!shown.GetObject()) {
        shown.ShowFrame(kNone, frame, kNone, m_nX, m_nY);
        shown.AttachHotspot(m_sHotspotName, gSceneHotspots);
    } else {
        shown.SetX(m_nX);
        shown.SetY(m_nY);
        shown.Show();
    }
    hidden.Hide();
}

void PantryItem::ShowEmpty() { ShowPicture(m_cEmpty, m_cFull, 1); }
void PantryItem::ShowFull() { ShowPicture(m_cFull, m_cEmpty, m_nFullFrame); }

int32_t PantryItem::IsFullShown() { return m_cFull.GetObject() && m_cFull.IsVisible() ? 1 : 0; }

void PantryItem::HideBody() {
    m_cFull.Hide();
    m_cEmpty.Hide();
}

void PantryItem::ShowHighlight() {
    if (!m_cHighlight.GetObject()) {
        m_cHighlight.ShowFrame(kNone, kHighlightFrame, kNone, m_nX, m_nY);
    } else {
        m_cHighlight.SetX(m_nX);
        m_cHighlight.SetY(m_nY);
        m_cHighlight.Show();
    }
}

void PantryItem::HideHighlight() { m_cHighlight.Hide(); }

int32_t PantryItem::IsHighlightShown() { return m_cHighlight.GetObject() && m_cHighlight.IsVisible() ? 1 : 0; }

void PantryItem::RestoreDepths() {
    m_cFull.SetDepth(m_nDepth);
    m_cEmpty.SetDepth(m_nDepth);
    m_cHighlight.SetDepth(m_nDepth - 1);
}

// Brings a carried item in front of the scene, with the highlight still one depth nearer than the
// body; RestoreDepths undoes it.
void PantryItem::RaiseDepths() {
    m_cFull.SetDepth(50);
    m_cEmpty.SetDepth(50);
    m_cHighlight.SetDepth(49);
}

void PantryItem::StartDrag(int32_t grabX, int32_t grabY) {
    RaiseDepths();
    APIAnimation &body = Body();
    // All three pictures use the body's centre offset, so they stay on top of one another during
    // the drag even if their sizes differ.
    int32_t offsetX = body.GetLeft() + body.GetWidth() / 2 - body.GetX();
    int32_t offsetY = body.GetTop() + body.GetHeight() / 2 - body.GetY();
    for (APIAnimation *picture : {&m_cFull, &m_cEmpty, &m_cHighlight})
        if (picture->GetObject()) picture->StartDrag(grabX, grabY, offsetX, offsetY, gUnboundedRect);
    // Stays off until MoveTo turns it on again, so a dragged item has to be moved somewhere to
    // become pressable.
    gSceneHotspots.DisableHotspot(m_sHotspotName);
}

void PantryItem::MoveTo(int32_t x, int32_t y, const SAppEvent *event, int32_t duration) {
    // A duration of 0 is passed on as not given.
    if (duration == 0) duration = kNone;
    // Just one picture carries the event, the same one Body would choose; given to each, it would
    // arrive up to three times.
    APIAnimation *carrier = m_cFull.GetObject() ? &m_cFull : m_cEmpty.GetObject() ? &m_cEmpty : nullptr;
    for (APIAnimation *picture : {&m_cFull, &m_cEmpty, &m_cHighlight})
        if (picture->GetObject())
            picture->MoveTo(x, y, kNone, kNone, picture == carrier && event ? *event : gNoneEvent, duration);
    // No picture to carry the event: the move is done at once.
    if (!carrier && event) APIEvents::Post(*event);
    // The stored place is the target from the start of the move, not the place on the way.
    m_nX = x;
    m_nY = y;
    gSceneHotspots.EnableHotspot(m_sHotspotName);
}

void PantryItem::SpeakNumber(const SAppEvent *event) {
    PlayClip(gVoiceSound, NumberVoice(m_nNumber).c_str(), event);
}

void PantryItem::ReleaseAnimations() {
    m_cFull.Release();
    m_cEmpty.Release();
    m_cHighlight.Release();
}

// With a body picture these report where it is now, even in mid-move; without one, the stored
// place and a size of 0.
int32_t PantryItem::GetX() { return Body().GetObject() ? Body().GetX() : m_nX; }
int32_t PantryItem::GetY() { return Body().GetObject() ? Body().GetY() : m_nY; }
int32_t PantryItem::GetLeft() { return Body().GetObject() ? Body().GetLeft() : m_nX; }
int32_t PantryItem::GetTop() { return Body().GetObject() ? Body().GetTop() : m_nY; }
int32_t PantryItem::GetWidth() { return Body().GetObject() ? Body().GetWidth() : 0; }
int32_t PantryItem::GetHeight() { return Body().GetObject() ? Body().GetHeight() : 0; }
