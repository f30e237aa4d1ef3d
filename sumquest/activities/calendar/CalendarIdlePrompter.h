#pragma once
// Keeps the child going while the calendar waits: a spoken prompt 9.5
// seconds after a stroke's start is awaited or the crayon entered or left
// the path (the scene picks the clip), a navigation reminder after 10
// seconds without mouse activity, and every 40 seconds of a still mouse
// alternately "ygcs6003" and a "stay" clip. Nothing plays while commands
// are off or the voice speaks: the prompt waits one more period. It
// watches the scene's steps (2000..2998) and the scene's own path events
// (3000..3998).
#include <cstdint>

#include "activities/common/IdlePrompter.h"

class CalendarIdlePrompter : public IdlePrompter {
public:
    CalendarIdlePrompter();

private:
    bool IsSceneStep(int32_t id) const override {
        return (id >= 2000 && id <= 2998) || (id >= 3000 && id <= 3998);
    }
    void OnSceneStep(int32_t id, int32_t second) override;
    void Prompt(const SAppEvent &event) override;
    void StartPrompt(int32_t kind);
    static void SetCommandsKeepCursor(int32_t allowed);

    ClipList m_cStay;
    ClipList m_cNavigation;
};
