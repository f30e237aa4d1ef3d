#pragma once
// What the activities' idle prompters share: three timers (a spoken prompt
// 9.5 s after the last click; a reminder and an ambient turn, each after
// its own wait: by default a reminder after 30 s without the mouse and an
// ambient turn 10 s after the last click), the scene's own steps (by
// default application events 3000..3998) seen as they pass, and the
// prompter's own timer events (5000..5999), which act only with commands
// on and the voice sound silent: otherwise each waits one more period, so
// that a prompt never cuts into a clip or plays while the scene is busy.
#include <cstdint>

#include "shell/LevelProgress.h"
#include "SEventManager.h"
#include "STimers.h"

class IdlePrompter : public VEventHandler {
public:
    static constexpr uint32_t kPromptMs = 9500, kIdleMs = 30000, kAmbientMs = 10000;

    int32_t HandleEvent(VEvent &event) override;

    void Enable() { m_bEnabled = 1; }
    void Disable() { m_bEnabled = 0; }
    int32_t IsEnabled() const { return m_bEnabled; }
    // The ambient and reminder waits start again from now.
    void RestartTimers();
    void KillTimers();

protected:
    // The prompter's event numbers (all in 5000..5999) and the second
    // numbers its due events carry.
    struct Events {
        int32_t prompt;         // a prompt is due; second: which
        int32_t idleDue;        // a reminder is due; second: which
        int32_t idleRearm;      // the reminder wait starts again
        int32_t ambientDue;     // an ambient turn is due
        int32_t ambientRearm;   // the ambient wait starts again
        int32_t firstReminder;  // the reminder armed by RestartTimers
        int32_t ambientTurn;    // the second number of an ambient turn
        // Where a reminder's or an ambient clip's end comes back to the
        // prompter before the wait starts again (0: none); like the
        // re-arming events they never wait.
        int32_t idleDone = 0;
        int32_t ambientDone = 0;
    };
    // What restarts a wait: a mouse press, a mouse move, or any input.
    enum class Reset { kClick, kMouseMove, kAnyInput };
    struct Waits {
        uint32_t idleMs = kIdleMs;
        Reset idleReset = Reset::kMouseMove;
        uint32_t ambientMs = kAmbientMs;
        Reset ambientReset = Reset::kClick;
    };

    IdlePrompter(const Events &events, const Waits &waits) : m_sEvents(events), m_sWaits(waits) {}

    // Whether an application event is one of the scene's steps.
    virtual bool IsSceneStep(int32_t id) const { return id >= 3000 && id <= 3998; }
    // A step of the scene passed by (second: its second number).
    virtual void OnSceneStep(int32_t id, int32_t second) = 0;
    // One of the prompter's own events, with commands on and the voice free.
    virtual void Prompt(const SAppEvent &event) = 0;
    // Every event that is not an application event.
    virtual void OnInput(VEvent &) {}

    void ArmPrompt(int32_t which);
    void KillPrompt() { m_cPromptTimer.Kill(); }
    void ArmIdle(uint32_t ms, int32_t which);
    void ArmAmbient();
    // The next clip of the list on the voice sound, quieter; the ambient
    // wait starts again when it ends.
    void PlayAmbientClip(ClipList &clips);

    static SAppEvent Due(int32_t id, int32_t which);

    const Events m_sEvents;

private:
    // A due event that could not act waits one more period.
    void Defer(const SAppEvent &event);
    static void Start(APITimer &timer, Reset reset, uint32_t ms, const SAppEvent &due);

    const Waits m_sWaits;
    APITimer m_cIdleTimer;
    APITimer m_cPromptTimer;
    APITimer m_cAmbientTimer;
    int32_t m_bEnabled = 1;
};
