#pragma once
// Looks after a child who stops playing in the kitchen: a spoken prompt 9.5
// seconds after control is handed over (count, add, take away, keep
// counting), a reminder after 30 seconds without mouse activity, and every
// 10 seconds without a press an ambient clip (at level 3, before the
// eating, sometimes a character animation with a sound). Nothing plays over
// a clip or while commands are off: the prompt waits one more period.
#include <cstdint>

#include "APIAnimation.h"
#include "LevelProgress.h"
#include "SEventManager.h"
#include "STimers.h"

class KitchenIdlePrompter : public VEventHandler {
public:
    KitchenIdlePrompter();
    int32_t HandleEvent(VEvent &event) override;

    void Activate() { m_bActive = 1; }
    void Deactivate() { m_bActive = 0; }
    void SetLevel3(int32_t flag) { m_bLevel3 = flag; }
    void StopTimers();
    void RestartTimers();

    int32_t IsActive() const { return m_bActive; }
    int32_t IsArmed() const { return m_bArmed; }
    int32_t IsLevel3() const { return m_bLevel3; }

private:
    void OnSceneStep(int32_t id);
    void Prompt(const SAppEvent &event);
    void Defer(const SAppEvent &event);
    void StartPrompt(int32_t kind);

    ClipList m_cKeepCounting, m_cAdd, m_cTakeAway, m_cReminders, m_cAmbients;
    NoRepeatPicker m_cPair;
    int32_t m_bLevel3 = 0;
    int32_t m_bArmed = 0;
    int32_t m_bActive = 1;
    APITimer m_cIdleTimer;
    APITimer m_cPromptTimer;
    APITimer m_cAmbientTimer;
    APIAnimation m_cAmbient;
};
