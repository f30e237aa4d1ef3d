/*
 * Keeps three waits going and turns their ends into application events that come back through
 * HandleEvent. A due event acts through Prompt when commands are on and the voice is silent;
 * otherwise Defer arms its timer again with the same event.
 */
#include "IdlePrompter.h"

#include "shell/AppGlue.h"
#include "shell/SceneMedia.h"

SAppEvent IdlePrompter::Due(int32_t id, int32_t which) {
    return SAppEvent(id, which, kNotGiven, kNotGiven, SString());
}

// The prompt timer is left as it is; only ArmPrompt arms it afresh.
void IdlePrompter::RestartTimers() {
    ArmAmbient();
    ArmIdle(m_sWaits.idleMs, m_sEvents.firstReminder);
}

void IdlePrompter::KillTimers() {
    m_cPromptTimer.Kill();
    m_cAmbientTimer.Kill();
    m_cIdleTimer.Kill();
}

void IdlePrompter::ArmPrompt(int32_t which) {
    m_cPromptTimer.StartClickReset(kPromptMs, Due(m_sEvents.prompt, which));
}

void IdlePrompter::ArmIdle(uint32_t ms, int32_t which) {
    Start(m_cIdleTimer, m_sWaits.idleReset, ms, Due(m_sEvents.idleDue, which));
}

void IdlePrompter::Start(APITimer &timer, Reset reset, uint32_t ms, const SAppEvent &due) {
    switch (reset) {
    case Reset::kClick: timer.StartClickReset(ms, due); break;
    case Reset::kMouseMove: timer.StartMoveReset(ms, due); break;
    case Reset::kAnyInput: timer.StartIdle(ms, due); break;
    }
}

void IdlePrompter::ArmAmbient() {
    Start(m_cAmbientTimer, m_sWaits.ambientReset, m_sWaits.ambientMs,
          Due(m_sEvents.ambientDue, m_sEvents.ambientTurn));
}

void IdlePrompter::PlayAmbientClip(ClipList &clips) {
    // The end of the clip comes back as ambientRearm, which reaches Prompt even while the voice is
    // busy.
    SAppEvent next(m_sEvents.ambientRearm, SString());
    PlayClip(gVoiceSound, clips.NextName(), &next);
    gVoiceSound.SetVolume(60);
}

void IdlePrompter::Defer(const SAppEvent &event) {
    if (event.mInt1 == m_sEvents.prompt) {
        // The event itself is armed again, so its second number, which names the prompt, is kept.
        m_cPromptTimer.StartClickReset(kPromptMs, event);
    } else if (event.mInt1 == m_sEvents.idleRearm || event.mInt1 == m_sEvents.ambientRearm ||
               (m_sEvents.idleDone && event.mInt1 == m_sEvents.idleDone) ||
               (m_sEvents.ambientDone && event.mInt1 == m_sEvents.ambientDone)) {
        // Re-arming and a clip's end play nothing: they never wait.
        Prompt(event);
    } else if (event.mInt1 == m_sEvents.idleDue) {
        Start(m_cIdleTimer, m_sWaits.idleReset, m_sWaits.idleMs, event);
    } else if (event.mInt1 == m_sEvents.ambientDue) {
        Start(m_cAmbientTimer, m_sWaits.ambientReset, m_sWaits.ambientMs, event);
    }
}

int32_t IdlePrompter::HandleEvent(VEvent &event) {
    // While disabled, a due event is neither acted on nor deferred.
    if (!m_bEnabled) return 1;
    if (event.GetType() != kEventApp) {
        OnInput(event);
        return 1;
    }
    auto &a = static_cast<SAppEvent &>(event);
    // A scene step is only watched and stays unmarked, so that the scene can still act on it.
    if (IsSceneStep(a.mInt1)) {
        OnSceneStep(a.mInt1, a.mInt2);
    } else if (a.mInt1 >= 5000 && a.mInt1 <= 5999) {
        if (AreCommandsAllowed() && gVoiceSound.IsDone()) Prompt(a);
        else Defer(a);
        event.SetHandled();
    }
    return 1;
}
