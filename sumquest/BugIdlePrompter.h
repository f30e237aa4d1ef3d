#pragma once
// Looks after a child who stops playing Bug Collecting: a spoken prompt
// 9.5 s after the last click once the scene has handed over (before
// sorting, while sorting, with one bug left), the question asked again
// when it stays unanswered, a reminder after 30 s without the mouse moving
// and a short ambient clip each 10 s without a click. A prompt never cuts
// into a clip on the voice sound and never plays with commands off: it
// waits another period instead.
#include <cstdint>

#include "LevelProgress.h"
#include "SEventManager.h"
#include "STimers.h"

enum : int32_t {
    kEventBugPromptDue = 5001,
    kPromptBeforeSorting = 5002,
    kPromptDuringSorting = 5003,
    kPromptOneBugLeft = 5004,
    kPromptQuestion = 5005,
    kEventBugIdleArm = 5006,
    kEventBugIdleDue = 5007,
    kIdleFirstReminder = 5008,
    kIdleStillThere = 5009,
    kEventBugAmbientArm = 5010,
    kEventBugAmbientDue = 5011,
    kAmbientClip = 5012,
};

class BugIdlePrompter : public VEventHandler {
public:
    BugIdlePrompter();
    int32_t HandleEvent(VEvent &event) override;

    void Enable() { m_bEnabled = 1; }
    void Disable() { m_bEnabled = 0; }
    int32_t IsEnabled() const { return m_bEnabled; }
    void RestartTimers();
    void KillTimers();

private:
    void OnSceneStep(int32_t id);
    void Prompt(const SAppEvent &event);
    void Defer(const SAppEvent &event);
    void ArmPrompt(int32_t which);

    ClipList m_cDuringSorting;
    ClipList m_cOneBugLeft;
    ClipList m_cStillThere;
    ClipList m_cBeforeSorting;
    ClipList m_cAmbient;
    APITimer m_cIdleTimer;
    APITimer m_cPromptTimer;
    APITimer m_cAmbientTimer;
    int32_t m_bEnabled = 1;
};
