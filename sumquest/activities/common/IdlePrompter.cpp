#include "IdlePrompter.h"

#include "shell/AppGlue.h"
#include "shell/SceneMedia.h"

SAppEvent IdlePrompter::Due(int32_t id, int32_t which) {
    return SAppEvent(id, which, kNotGiven, kNotGiven, SString());
}

void IdlePrompter::RestartTimers() {
    ArmAmbient();
    ArmIdle(kIdleMs, m_sEvents.firstReminder);
}

void IdlePrompter::KillTimers() {
    m_cPromptTimer.Kill();
    m_cAmbientTimer.Kill();
    m_cIdleTimer.Kill();
}

void IdlePrompter::ArmPrompt(int32_t which) {
    m_cPromptTimer.StartClickReset(kPromptMs, Due(m_sEvents.prompt, which));
}

void IdlePrompter::ArmIdle(uint32_t ms, int32_t which) { StartIdleTimer(ms, Due(m_sEvents.idleDue, which)); }

void IdlePrompter::StartIdleTimer(uint32_t ms, const SAppEvent &due) {
    if (m_eIdleReset == IdleReset::kMouseMove) m_cIdleTimer.StartMoveReset(ms, due);
    else m_cIdleTimer.StartIdle(ms, due);
}

void IdlePrompter::ArmAmbient() {
    m_cAmbientTimer.StartClickReset(kAmbientMs, Due(m_sEvents.ambientDue, m_sEvents.ambientTurn));
}

void IdlePrompter::PlayAmbientClip(ClipList &clips) {
    SAppEvent next(m_sEvents.ambientRearm, SString());
    PlayClip(gVoiceSound, clips.NextName(), &next);
    gVoiceSound.SetVolume(60);
}

void IdlePrompter::Defer(const SAppEvent &event) {
    if (event.mInt1 == m_sEvents.prompt) {
        m_cPromptTimer.StartClickReset(kPromptMs, event);
    } else if (event.mInt1 == m_sEvents.idleRearm || event.mInt1 == m_sEvents.ambientRearm) {
        // Re-arming plays nothing: it never waits.
        Prompt(event);
    } else if (event.mInt1 == m_sEvents.idleDue) {
        StartIdleTimer(kIdleMs, event);
    } else if (event.mInt1 == m_sEvents.ambientDue) {
        m_cAmbientTimer.StartClickReset(kAmbientMs, event);
    }
}

int32_t IdlePrompter::HandleEvent(VEvent &event) {
    if (!m_bEnabled) return 1;
    if (event.GetType() != kEventApp) {
        OnInput(event);
        return 1;
    }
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
