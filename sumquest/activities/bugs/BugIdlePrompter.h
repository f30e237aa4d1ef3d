#pragma once
// Looks after a child who stops playing Bug Collecting: a spoken prompt
// 9.5 s after the last click once the scene has handed over (before
// sorting, while sorting, with one bug left), the question asked again
// when it stays unanswered, a reminder after 30 s without the mouse moving
// (then, 9.5 s after it ends, a "still there?" clip) and a short ambient
// clip each 10 s without a click.
#include <cstdint>

#include "activities/common/IdlePrompter.h"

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

class BugIdlePrompter : public IdlePrompter {
public:
    BugIdlePrompter();

private:
    void OnSceneStep(int32_t id, int32_t second) override;
    void Prompt(const SAppEvent &event) override;

    ClipList m_cDuringSorting;
    ClipList m_cOneBugLeft;
    ClipList m_cStillThere;
    ClipList m_cBeforeSorting;
    ClipList m_cAmbient;
};
