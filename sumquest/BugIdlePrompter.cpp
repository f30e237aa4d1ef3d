/*
 * Turns timer events into spoken clips while the player does nothing. Three timers post due events
 * whose id is in mInt1 and whose variant is in mInt2; HandleEvent either lets Prompt play the clip
 * or has Defer start the wait again. Scene steps 3010 to 3014 restart the timers and choose the
 * prompt that fits. The reminder and ambient cycles keep themselves going: a clip is given an
 * "arm" event to post when it is done, and that event starts the next wait.
 */
#include "BugIdlePrompter.h"

#include "AppGlue.h"
#include "GameTrace.h"
#include "SceneMedia.h"

namespace {
// Each list ends in nullptr because ClipList is given no length.
const char *const kDuringSorting[] = {"ybcs1109", "ybcs1110", "ybcs1113", "ybcs1117", "ybcs1118", nullptr};
const char *const kOneBugLeft[] = {"ybcs1104", "ybcs1105", "ybcs1106", "ybcs1107", nullptr};
const char *const kStillThere[] = {"ybcs1541", "ybcs1542", "ybcs1543", "ybcs1544", "ybcs1545", "ybcs1546", nullptr};
const char *const kBeforeSorting[] = {"ybcs1046", "ybcs1050", "ybcs1054", "ybcs1056", "ybcs1044", nullptr};
const char *const kAmbient[] = {"ynvs5050", "ynvs5051", "ynvs5052", "ynvs5053",
                                "ynvs5054", "ynvs5055", "ynvs5056", "ynvs5057", nullptr};

constexpr uint32_t kPromptMs = 9500, kIdleMs = 30000, kAmbientMs = 10000;

SAppEvent Due(int32_t id, int32_t which) { return SAppEvent(id, which, kNotGiven, kNotGiven, SString()); }
}  // namespace

BugIdlePrompter::BugIdlePrompter()
    : m_cDuringSorting(kDuringSorting),
      m_cOneBugLeft(kOneBugLeft),
      m_cStillThere(kStillThere),
      m_cBeforeSorting(kBeforeSorting),
      m_cAmbient(kAmbient) {}

// Leaves the prompt timer alone; OnSceneStep arms or kills it right afterwards.
void BugIdlePrompter::RestartTimers() {
    m_cAmbientTimer.StartClickReset(kAmbientMs, Due(kEventBugAmbientDue, kAmbientClip));
    m_cIdleTimer.StartMoveReset(kIdleMs, Due(kEventBugIdleDue, kIdleFirstReminder));
}

void BugIdlePrompter::KillTimers() {
    m_cPromptTimer.Kill();
    m_cAmbientTimer.Kill();
    m_cIdleTimer.Kill();
}

void BugIdlePrompter::ArmPrompt(int32_t which) {
    m_cPromptTimer.StartClickReset(kPromptMs, Due(kEventBugPromptDue, which));
}

void BugIdlePrompter::OnSceneStep(int32_t id) {
    switch (id) {
    case 3010:
        RestartTimers();
        ArmPrompt(kPromptBeforeSorting);
        break;
    case 3011:
        RestartTimers();
        ArmPrompt(kPromptDuringSorting);
        break;
    case 3012:
        RestartTimers();
        ArmPrompt(kPromptOneBugLeft);
        break;
    // All bugs are sorted but the question is still being spoken, so no prompt may be pending
    // until step 3014 arms the one for the question.
    case 3013:
        RestartTimers();
        m_cPromptTimer.Kill();
        break;
    case 3014:
        RestartTimers();
        ArmPrompt(kPromptQuestion);
        break;
    default:
        break;
    }
}

// The question prompt plays nothing here: it posts 3030, and BugCollecting picks the wording from
// the current round.
void BugIdlePrompter::Prompt(const SAppEvent &event) {
    switch (event.mInt1) {
    case kEventBugPromptDue:
        GameTrace::Line("prompt %d", event.mInt2);
        if (event.mInt2 == kPromptBeforeSorting) m_cBeforeSorting.PlayNext(nullptr);
        else if (event.mInt2 == kPromptDuringSorting) m_cDuringSorting.PlayNext(nullptr);
        else if (event.mInt2 == kPromptOneBugLeft) m_cOneBugLeft.PlayNext(nullptr);
        else if (event.mInt2 == kPromptQuestion) PostAppEvent(3030);
        break;
    case kEventBugIdleArm:
        GameTrace::Line("reminder in %d", event.mInt2);
        // An arm event carries the wait in mInt2 and the next reminder in mInt3. After the first
        // reminder that is 9500 ms and kIdleStillThere; after that one it is 30000 ms and
        // kIdleFirstReminder again, so the two alternate.
        m_cIdleTimer.StartMoveReset(static_cast<uint32_t>(event.mInt2), Due(kEventBugIdleDue, event.mInt3));
        break;
    case kEventBugIdleDue:
        if (event.mInt2 == kIdleFirstReminder) {
            SAppEvent next(kEventBugIdleArm, static_cast<int32_t>(kPromptMs), kIdleStillThere, kNotGiven, SString());
            StreamClip(gVoiceSound, "ybcs6005", &next);
        } else if (event.mInt2 == kIdleStillThere) {
            SAppEvent next(kEventBugIdleArm, static_cast<int32_t>(kIdleMs), kIdleFirstReminder, kNotGiven, SString());
            m_cStillThere.PlayNext(&next);
        }
        break;
    case kEventBugAmbientArm:
        m_cAmbientTimer.StartClickReset(kAmbientMs, Due(kEventBugAmbientDue, kAmbientClip));
        break;
    case kEventBugAmbientDue:
        if (event.mInt2 == kAmbientClip) {
            SAppEvent next(kEventBugAmbientArm, SString());
            PlayClip(gVoiceSound, m_cAmbient.NextName(), &next);
            gVoiceSound.SetVolume(60);
        }
        break;
    default:
        break;
    }
}

void BugIdlePrompter::Defer(const SAppEvent &event) {
    GameTrace::Line("defer %d %d", event.mInt1, event.mInt2);
    switch (event.mInt1) {
    case kEventBugPromptDue:
        m_cPromptTimer.StartClickReset(kPromptMs, event);
        break;
    // Arm events make no sound, they just start a timer, so they run even now. Dropping one would
    // end its cycle.
    case kEventBugIdleArm:
    case kEventBugAmbientArm:
        Prompt(event);
        break;
    case kEventBugIdleDue:
        m_cIdleTimer.StartMoveReset(kIdleMs, event);
        break;
    case kEventBugAmbientDue:
        m_cAmbientTimer.StartClickReset(kAmbientMs, event);
        break;
    default:
        break;
    }
}

// Scene steps are observed and left unhandled, because the scene acts on the same events. Events
// from 5000 to 5999 belong to the prompter and are marked handled.
int32_t BugIdlePrompter::HandleEvent(VEvent &event) {
    if (!m_bEnabled || event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 >= 3000 && a.mInt1 <= 3998) {
        OnSceneStep(a.mInt1);
    } else if (a.mInt1 >= 5000 && a.mInt1 <= 5999) {
        if (AreCommandsAllowed() && gVoiceSound.IsDone()) Prompt(a);
        else Defer(a);
        event.SetHandled();
    }
    return 1;
}
