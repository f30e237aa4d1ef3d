#include "CalendarIdlePrompter.h"

#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "CalendarEvent.h"
#include "shell/GameTrace.h"
#include "shell/SceneMedia.h"

namespace {

enum : int32_t {
    kPrompt = 5001,
    kPromptStart = 5002,
    kPromptOffPath = 5003,
    kPromptOnPath = 5004,
    kStillRestart = 5005,
    kStillDue = 5006,
    kStillFixed = 5007,
    kStillList = 5008,
    kStillDone = 5009,
    kIdleRestart = 5010,
    kIdleDue = 5011,
    kIdleTurn = 5012,
    kIdleDone = 5013,
};

constexpr uint32_t kPromptMs = 9500, kIdleMs = 10000, kStillMs = 40000;

const char *const kStayClips[] = {"ygcs1172", "ygcs1174", "ygcs1175", "ygcs1177",
                                  "ygcs1179", "ygcs1181", "ygcs1182", nullptr};
const char *const kNavigationClips[] = {"ynvs5050", "ynvs5051", "ynvs5052", "ynvs5053",
                                        "ynvs5054", "ynvs5055", "ynvs5056", "ynvs5057", nullptr};

// What the scene asks for when a prompt falls due, by kind.
int32_t SceneRequest(int32_t kind) {
    switch (kind) {
    case kPromptStart: return 3002;
    case kPromptOffPath: return 3005;
    case kPromptOnPath: return 3006;
    default: return 0;
    }
}

}  // namespace

CalendarIdlePrompter::CalendarIdlePrompter() : m_cStay(kStayClips), m_cNavigation(kNavigationClips) {}

void CalendarIdlePrompter::StopTimers() {
    m_cPromptTimer.Kill();
    m_cStillTimer.Kill();
    m_cIdleTimer.Kill();
}

void CalendarIdlePrompter::RestartLongTimers() {
    gCalendarEvent.Set(kIdleDue, kIdleTurn);
    m_cIdleTimer.StartIdle(kIdleMs, gCalendarEvent);
    gCalendarEvent.Set(kStillDue, kStillFixed);
    m_cStillTimer.StartMoveReset(kStillMs, gCalendarEvent);
}

void CalendarIdlePrompter::StartPrompt(int32_t kind) {
    RestartLongTimers();
    gCalendarEvent.Set(kPrompt, kind);
    m_cPromptTimer.StartClickReset(kPromptMs, gCalendarEvent);
}

void CalendarIdlePrompter::SetCommandsKeepCursor(int32_t allowed) {
    APICursor::Push();
    SetCommandsAllowed(allowed);
    APICursor::Pop();
}

int32_t CalendarIdlePrompter::HandleEvent(VEvent &event) {
    if (!m_bEnabled || event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if ((a.mInt1 >= 2000 && a.mInt1 <= 2998) || (a.mInt1 >= 3000 && a.mInt1 <= 3998)) {
        ArmPrompt(a.mInt1, a.mInt2);
    } else if (a.mInt1 >= 5000 && a.mInt1 <= 5999) {
        if (AreCommandsAllowed() && gVoiceSound.IsDone()) FirePrompt(a);
        else DeferPrompt(a);
        event.SetHandled();
    }
    return 1;
}

void CalendarIdlePrompter::ArmPrompt(int32_t id, int32_t int2) {
    if (id == 2014 || id == 2018) {
        if (int2 == 2030) StartPrompt(kPromptStart);
        else if (int2 == 2066) StartPrompt(kPromptOnPath);
    } else if (id == 3003) {
        StartPrompt(kPromptOffPath);
    } else if (id == 3004) {
        StartPrompt(kPromptOnPath);
    }
}

void CalendarIdlePrompter::FirePrompt(const SAppEvent &event) {
    GameTrace::Line("prompt %d %d", event.mInt1, event.mInt2);
    switch (event.mInt1) {
    case kPrompt:
        if (int32_t request = SceneRequest(event.mInt2)) {
            gCalendarEvent.Set(request);
            APIEvents::Post(gCalendarEvent);
        }
        break;
    case kStillRestart:
        gCalendarEvent.Set(kStillDue, event.mInt3);
        m_cStillTimer.StartMoveReset(static_cast<uint32_t>(event.mInt2), gCalendarEvent);
        break;
    case kStillDue:
        if (event.mInt2 == kStillFixed) {
            SetCommandsKeepCursor(0);
            gCalendarEvent.Set(kStillDone, kStillList);
            StreamClip(gVoiceSound, "ygcs6003", &gCalendarEvent);
        } else if (event.mInt2 == kStillList) {
            SetCommandsKeepCursor(0);
            gCalendarEvent.Set(kStillDone, kStillFixed);
            m_cStay.PlayNext(&gCalendarEvent);
        }
        break;
    case kStillDone:
        gCalendarEvent.Set(kStillRestart, static_cast<int32_t>(kStillMs), event.mInt2);
        APIEvents::Post(gCalendarEvent);
        SetCommandsKeepCursor(1);
        break;
    case kIdleRestart:
        gCalendarEvent.Set(kIdleDue, kIdleTurn);
        m_cIdleTimer.StartIdle(kIdleMs, gCalendarEvent);
        break;
    case kIdleDue:
        if (event.mInt2 != kIdleTurn) break;
        SetCommandsKeepCursor(0);
        gCalendarEvent.Set(kIdleDone);
        PlayClip(gVoiceSound, m_cNavigation.NextName(), &gCalendarEvent);
        gVoiceSound.SetVolume(60);
        GameTrace::Line("volume 60");
        break;
    case kIdleDone:
        gCalendarEvent.Set(kIdleRestart);
        APIEvents::Post(gCalendarEvent);
        SetCommandsKeepCursor(1);
        break;
    default:
        break;
    }
}

void CalendarIdlePrompter::DeferPrompt(const SAppEvent &event) {
    switch (event.mInt1) {
    case kPrompt:
        m_cPromptTimer.StartClickReset(kPromptMs, event);
        break;
    case kStillDue:
        m_cStillTimer.StartMoveReset(kStillMs, event);
        break;
    case kIdleDue:
        m_cIdleTimer.StartIdle(kIdleMs, event);
        break;
    case kStillRestart:
    case kStillDone:
    case kIdleRestart:
    case kIdleDone:
        FirePrompt(event);
        break;
    default:
        break;
    }
}
