/*
 * Lays a printable number strip over the running scene, speaks two clips, then repeats a reminder
 * until a press closes it. Open keeps a copy of the caller's event and registers a handler; speech
 * steps and presses then arrive in HandleEvent. Close tears the overlay down and posts the kept
 * event, which is how the caller learns it may go on. CloseQuietly does the same teardown but
 * drops the event.
 */
#include "NumberStripOverlay.h"

#include "APIPrintJob.h"
#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "shell/SceneMedia.h"

namespace {

// Clip and timer events drive these in a loop: 1001, 1002, then 1004 and 1003 in turn. New ids
// must stay within 1000 to 1999, or HandleEvent passes them by.
enum : int32_t {
    kFirstSaid = 1001,
    kSecondSaid = 1002,
    kArm = 1003,
    kRemind = 1004,
};

SAppEvent Step(int32_t id) { return SAppEvent(id, SString()); }

}  // namespace

// The kept event is dropped unposted. The manager is checked because it may already be gone when
// the overlay is destroyed.
NumberStripOverlay::~NumberStripOverlay() {
    delete m_pKept;
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void NumberStripOverlay::Open(const SAppEvent &event) {
    // Printer kind 2 shows no overlay, so the event is posted at once and the caller's flow still
    // continues.
    if (GetPrinterKind() == 2) {
        GameTrace::Line("number strip skipped");
        APIEvents::Post(event);
        return;
    }
    // Opened twice, the first opening is forgotten without its event.
    CloseQuietly();
    m_pKept = static_cast<SAppEvent *>(event.Clone());
    if (!m_pKept) ShowAssertion(0, "mEvent", "TumbosPantry", __LINE__);
    GameTrace::Line("number strip open");
    m_cHotspots.Load(SString("TPNumStr.hot"));
    // Must be read before the switch to group 0, since CloseQuietly restores this value.
    m_nSavedGroup = APIAnimations::GetDefaultGroup();
    SetCurrentGroup(0);
    m_cPicture.Set(SString("ytpe0247"), 80);
    m_cPicture.ShowFrame();
    ShowPrintingAnimation(79, 299, 346);
    SAppEvent next = Step(kFirstSaid);
    StreamClip(gVoiceSound, "ytpd1134", &next);
    APIEvents::AddHandler(this, 200);
    m_bRegistered = true;
}

void NumberStripOverlay::CloseQuietly() {
    // Makes a second call harmless: the flag is set only at the end of Open and cleared here.
    if (!m_bRegistered) return;
    KillGroup(0);
    m_cPicture.Release();
    HidePrintingAnimation();
    SetCurrentGroup(m_nSavedGroup);
    m_cHotspots.Unload();
    APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    delete m_pKept;
    m_pKept = nullptr;
    GameTrace::Line("number strip closed");
}

void NumberStripOverlay::Close() {
    // Taken out first, because CloseQuietly would delete it. Posting waits until the handler is
    // removed and the old group is back.
    SAppEvent *kept = m_pKept;
    m_pKept = nullptr;
    CloseQuietly();
    SetCommandsAllowed(0);
    if (kept) {
        APIEvents::Post(*kept);
        delete kept;
    }
}

void NumberStripOverlay::Print() {
    const int32_t kind = GetPrinterKind();
    if (kind == 2) return;
    const char *name = kind == 0 ? "ytpe0245" : "ytpe0246";
    GameTrace::Line("print %s", name);
    APIAnimation strip;
    strip.Set(SString(name), APIAnimation::kNotGiven, 1, 1);
    strip.Start(gNoneEvent);
    // The strip lies at 0, 0: its right and bottom edges are its size.
    const int32_t width = strip.GetFrameWidth(1), height = strip.GetFrameHeight(1);
    // A frame without a positive width and height starts no print job, but the strip is still
    // released below.
    if (width > 0 && height > 0) {
        APIPrintJob job(width, height, 2);
        job.DrawAnimationFrame(SString(name), 0, 0, 1);
        job.Print();
    }
    strip.Release();
}

void NumberStripOverlay::HandleHotspot(const SString &name) {
    // A press on the overlay itself keeps it open; any other name closes it, and "print" prints
    // first.
    if (name == "overlay") return;
    if (name == "print") Print();
    Close();
}

int32_t NumberStripOverlay::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventHotspot) {
        auto &h = static_cast<SHotspotEvent &>(event);
        if (h.mKind == kHotspotPressed) {
            // Drops queued hotspot events, so a quick second press is not acted on after this one
            // closes the strip.
            APIEvents::CancelPending(kEventHotspot);
            SString name = h.mName;
            GameTrace::Line("press %s on number strip", name.c_str());
            // The press is the strip's: the scene under it never sees it.
            event.SetHandled();
            HandleHotspot(name);
        }
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    // An unused id in the range, such as 1005, reaches the default case and is still marked
    // handled.
    if (a.mInt1 < 1000 || a.mInt1 > 1999) return 1;
    switch (a.mInt1) {
    case kFirstSaid: {
        SAppEvent next = Step(kSecondSaid);
        StreamClip(gVoiceSound, "ytpd1135", &next);
        break;
    }
    case kSecondSaid:
        // Commands open up only after both clips; reminders re-enter at kArm and skip this line.
        SetCommandsAllowed(1);
        [[fallthrough]];
    case kArm:
        m_cPromptTimer.StartClickReset(10000, Step(kRemind));
        break;
    case kRemind: {
        SAppEvent next = Step(kArm);
        StreamClip(gVoiceSound, "ynvs832", &next);
        break;
    }
    default:
        break;
    }
    event.SetHandled();
    return 1;
}
