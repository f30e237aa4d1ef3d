/*
 * Speaks up when play stalls, using three separate strands: a prompt that fits the current stage,
 * a pair of alternating idle reminders, and ambient clips. Scene steps restart the timers and
 * choose the stage prompt; when a timer runs out, its event comes to Prompt, which plays a clip or
 * posts an event. The idle strand keeps itself going by handing each clip the event that arms the
 * next wait.
 */
#include "BugIdlePrompter.h"

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "shell/SceneMedia.h"

namespace {
// The closing nullptr ends each of these tables, so a new clip name goes before it.
const char *const kDuringSorting[] = {"ybcs1109", "ybcs1110", "ybcs1113", "ybcs1117", "ybcs1118", nullptr};
const char *const kOneBugLeft[] = {"ybcs1104", "ybcs1105", "ybcs1106", "ybcs1107", nullptr};
const char *const kStillThere[] = {"ybcs1541", "ybcs1542", "ybcs1543", "ybcs1544", "ybcs1545", "ybcs1546", nullptr};
const char *const kBeforeSorting[] = {"ybcs1046", "ybcs1050", "ybcs1054", "ybcs1056", "ybcs1044", nullptr};
const char *const kAmbient[] = {"ynvs5050", "ynvs5051", "ynvs5052", "ynvs5053",
                                "ynvs5054", "ynvs5055", "ynvs5056", "ynvs5057", nullptr};

// The idle arm event carries the wait (second) and the reminder (third).
SAppEvent IdleArm(uint32_t ms, int32_t which) {
    // The wait is cast to a signed field here and cast back to unsigned in Prompt before it
    // reaches ArmIdle.
    return SAppEvent(kEventBugIdleArm, static_cast<int32_t>(ms), which, kNotGiven, SString());
}
}  // namespace

// The event ids given to the base class must be the ones Prompt switches on, or a due timer would
// fall through to its default case.
BugIdlePrompter::BugIdlePrompter()
    : IdlePrompter({kEventBugPromptDue, kEventBugIdleDue, kEventBugIdleArm, kEventBugAmbientDue, kEventBugAmbientArm,
                    kIdleFirstReminder, kAmbientClip, 0, 0},
                   {kIdleMs, Reset::kMouseMove, kAmbientMs, Reset::kClick}),
      m_cDuringSorting(kDuringSorting),
      m_cOneBugLeft(kOneBugLeft),
      m_cStillThere(kStillThere),
      m_cBeforeSorting(kBeforeSorting),
      m_cAmbient(kAmbient) {}

void BugIdlePrompter::OnSceneStep(int32_t id, int32_t) {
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
    // This step stops the stage prompt, yet the timers still restart, so it is not a full silence.
    case 3013:
        RestartTimers();
        KillPrompt();
        break;
    case 3014:
        RestartTimers();
        ArmPrompt(kPromptQuestion);
        break;
    default:
        break;
    }
}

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
        ArmIdle(static_cast<uint32_t>(event.mInt2), event.mInt3);
        break;
    case kEventBugIdleDue:
        if (event.mInt2 == kIdleFirstReminder) {
            // The follow-up wait is kPromptMs, not kIdleMs. When this event comes back, the arm
            // case sets the idle timer for kIdleStillThere, whose clip in turn carries an event
            // for kIdleFirstReminder after kIdleMs, closing the loop.
            SAppEvent next = IdleArm(kPromptMs, kIdleStillThere);
            StreamClip(gVoiceSound, "ybcs6005", &next);
        } else if (event.mInt2 == kIdleStillThere) {
            SAppEvent next = IdleArm(kIdleMs, kIdleFirstReminder);
            m_cStillThere.PlayNext(&next);
        }
        break;
    case kEventBugAmbientArm:
        ArmAmbient();
        break;
    case kEventBugAmbientDue:
        if (event.mInt2 == kAmbientClip) PlayAmbientClip(m_cAmbient);
        break;
    default:
        break;
    }
}
