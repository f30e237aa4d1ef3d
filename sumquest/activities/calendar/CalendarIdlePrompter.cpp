/*
 * Decides when the waiting calendar speaks and what happens around each clip. Scene steps reach
 * OnSceneStep, which picks a prompt kind and starts its wait. Due events arrive in Prompt, which
 * either posts a request for the scene or plays a reminder itself. A reminder runs with commands
 * off, and its done event turns them on again and asks for the next wait.
 */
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

// The still-mouse wait is the prompter's reminder wait, the navigation
// reminder its ambient turn.
constexpr uint32_t kNavigationMs = 10000, kStillMs = 40000;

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

// The ids go by position and not in enum order: each due id stands before its restart id.
CalendarIdlePrompter::CalendarIdlePrompter()
    : IdlePrompter({kPrompt, kStillDue, kStillRestart, kIdleDue, kIdleRestart, kStillFixed, kIdleTurn, kStillDone,
                    kIdleDone},
                   {kStillMs, Reset::kMouseMove, kNavigationMs, Reset::kAnyInput}),
      m_cStay(kStayClips),
      m_cNavigation(kNavigationClips) {}

void CalendarIdlePrompter::StartPrompt(int32_t kind) {
    RestartTimers();
    ArmPrompt(kind);
}

void CalendarIdlePrompter::SetCommandsKeepCursor(int32_t allowed) {
    // The push and pop bracket the switch so that the cursor in use before it comes back
    // afterwards.
    APICursor::Push();
    SetCommandsAllowed(allowed);
    APICursor::Pop();
}

void CalendarIdlePrompter::OnSceneStep(int32_t id, int32_t second) {
    if (id == 2014 || id == 2018) {
        if (second == 2030) StartPrompt(kPromptStart);
        else if (second == 2066) StartPrompt(kPromptOnPath);
    } else if (id == 3003) {
        StartPrompt(kPromptOffPath);
    } else if (id == 3004) {
        StartPrompt(kPromptOnPath);
    }
}

void CalendarIdlePrompter::Prompt(const SAppEvent &event) {
    GameTrace::Line("prompt %d %d", event.mInt1, event.mInt2);
    switch (event.mInt1) {
    case kPrompt:
        if (int32_t request = SceneRequest(event.mInt2)) {
            // The requests 3002, 3005 and 3006 lie in the scene step range too, but OnSceneStep
            // has no branch for them, so it arms no further prompt.
            gCalendarEvent.Set(request);
            APIEvents::Post(gCalendarEvent);
        }
        break;
    case kStillRestart:
        ArmIdle(static_cast<uint32_t>(event.mInt2), event.mInt3);
        break;
    case kStillDue:
        if (event.mInt2 == kStillFixed) {
            SetCommandsKeepCursor(0);
            // The done event carries the next turn. After the fixed clip its second int is
            // kStillList; kStillDone passes that on as the third int of kStillRestart, and ArmIdle
            // receives it with the 40000 ms wait. The other branch names kStillFixed, which makes
            // the two alternate.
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
        ArmAmbient();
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
