#pragma once
// Keeps the child going while the calendar waits: a spoken prompt 9.5
// seconds after a stroke's start is awaited or the crayon entered or left
// the path (the scene picks the clip), a navigation reminder after 10
// seconds without mouse activity, and every 40 seconds of a still mouse
// alternately "ygcs6003" and a "stay" clip. Nothing plays while commands
// are off or the voice speaks: the prompt waits one more period.
#include <cstdint>

#include "shell/LevelProgress.h"
#include "SEventManager.h"
#include "STimers.h"

class CalendarIdlePrompter : public VEventHandler {
public:
    CalendarIdlePrompter();
    int32_t HandleEvent(VEvent &event) override;

    void Enable() { m_bEnabled = 1; }
    void Disable() { m_bEnabled = 0; }
    int32_t IsEnabled() const { return m_bEnabled; }
    void StopTimers();

private:
    void ArmPrompt(int32_t id, int32_t int2);
    void FirePrompt(const SAppEvent &event);
    void DeferPrompt(const SAppEvent &event);
    void RestartLongTimers();
    void StartPrompt(int32_t kind);
    static void SetCommandsKeepCursor(int32_t allowed);

    ClipList m_cStay;
    ClipList m_cNavigation;
    APITimer m_cStillTimer;
    APITimer m_cPromptTimer;
    APITimer m_cIdleTimer;
    int32_t m_bEnabled = 1;
};
