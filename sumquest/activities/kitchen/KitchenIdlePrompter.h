#pragma once
// Looks after a child who stops playing in the kitchen: a spoken prompt 9.5
// seconds after control is handed over (count, add, take away, keep
// counting), a reminder after 30 seconds without mouse activity, and every
// 10 seconds without a press an ambient clip (at level 3, before the
// eating, sometimes a character animation with a sound).
#include <cstdint>

#include "APIAnimation.h"
#include "activities/common/IdlePrompter.h"

class KitchenIdlePrompter : public IdlePrompter {
public:
    KitchenIdlePrompter();

    void SetLevel3(int32_t flag) { m_bLevel3 = flag; }
    int32_t IsArmed() const { return m_bArmed; }
    int32_t IsLevel3() const { return m_bLevel3; }

private:
    void OnSceneStep(int32_t id, int32_t second) override;
    void Prompt(const SAppEvent &event) override;
    // The first cupcake pressed after a tray's prompt was armed.
    void OnInput(VEvent &event) override;

    ClipList m_cKeepCounting, m_cAdd, m_cTakeAway, m_cReminders, m_cAmbients;
    NoRepeatPicker m_cPair;
    int32_t m_bLevel3 = 0;
    int32_t m_bArmed = 0;
    APIAnimation m_cAmbient;
};
