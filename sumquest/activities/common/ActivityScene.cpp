/*
 * Sorts each incoming event by its type and passes it to the virtual handlers a concrete scene
 * fills in. The type decides the static_cast, so it must be read first. Each path answers 1; what
 * a later handler can see of the outcome is the mark left by SetHandled.
 */
#include "ActivityScene.h"

#include "SEventManager.h"
#include "shell/CheatMode.h"
#include "shell/GameTrace.h"

int32_t ActivityScene::HandleEvent(VEvent &event) {
    switch (event.GetType()) {
    case kEventHotspot: {
        auto &h = static_cast<SHotspotEvent &>(event);
        if (h.mKind == kHotspotPressed) {
            // One press acts: those queued behind it are dropped.
            APIEvents::CancelPending(kEventHotspot);
            SString name = h.mName;
            OnHotspotPress(name, h.mX, h.mY);
        } else {
            OnHotspotOver(h);
        }
        return 1;
    }
    case kEventText:
        OnText(static_cast<STextEvent &>(event));
        return 1;
    case kEventApp:
        break;
    default:
        return 1;
    }
    auto &a = static_cast<SAppEvent &>(event);
    // With the default first step of 3000, event 3998 is a step and 3999 goes to OnAppEvent.
    if (IsStep(a.mInt1)) {
        TraceStep(a);
        OnStep(a);
        event.SetHandled();
        return 1;
    }
    OnAppEvent(a);
    return 1;
}

void ActivityScene::OnText(STextEvent &text) {
    if (IsCheatMode() && text.GetText() == "skip" && OnTypedSkip()) text.SetHandled();
}

void ActivityScene::TraceStep(const SAppEvent &a) { GameTrace::Line("app %d in %s", a.mInt1, m_pTraceName); }
