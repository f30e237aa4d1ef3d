#pragma once
// The quit and replay overlays the World scene opens over the current
// scene. The quit overlay asks whether the child wants to stop (yellow
// balloon: the credits and the end; purple: back to the scene); the replay
// overlay follows a finished level (pink: again, orange: the next level,
// not after the last; blue: back to the woods). Both speak a prompt, repeat
// it after ten still seconds and speak a balloon's name when the mouse
// rests on it; each answers with one application event when it closes.
#include <cstdint>

#include "APIAnimation.h"
#include "APISounds.h"
#include "SEventManager.h"
#include "SHotspots.h"
#include "STimers.h"

class QuitOverlay : public VEventHandler {
public:
    ~QuitOverlay() override;
    int32_t HandleEvent(VEvent &event) override;
    void Open();
    void Close();
    // Closes an open overlay at once, posting nothing.
    void CloseQuietly();
    int32_t IsOpen() const { return m_bRegistered; }
    int32_t GetXOffset() const { return m_nX; }

    APIAnimation m_cQuestion;
    APIAnimation m_cStay;
    APIAnimation m_cQuit;

private:
    void Press(APIAnimation &picture, int32_t event, int32_t choice);
    void Unregister();

    int32_t m_nSavedGroup = 2;
    int32_t m_nChoice = 0;
    int32_t m_nX = 0;
    APIHotspotSet m_cHotspots;
    APISounds m_cPress;
    APITimer m_cIdleTimer;
    APITimer m_cRolloverTimer;
    APITimer m_cRetryTimer;
    APITimer m_cStartTimer;
    bool m_bRegistered = false;
};

class ReplayOverlay : public VEventHandler {
public:
    ~ReplayOverlay() override;
    int32_t HandleEvent(VEvent &event) override;
    void Open(int32_t level);
    void PlayPrompt();
    void Close();
    void CloseQuietly();
    int32_t IsOpen() const { return m_bRegistered; }

    APIAnimation m_cFirst;
    APIAnimation m_cPink;
    APIAnimation m_cOrange;
    APIAnimation m_cBlue;

private:
    void Press(APIAnimation &picture, int32_t choice);
    void Unregister();
    const char *HotspotFile() const { return m_nLevel == 2 ? "Replay3.hot" : "Replay12.hot"; }

    int32_t m_nSavedGroup = 2;
    int32_t m_nLevel = 0;
    int32_t m_nChoice = 0;
    APIHotspotSet m_cHotspots;
    APISounds m_cPress;
    APITimer m_cIdleTimer;
    APITimer m_cRolloverTimer;
    APISounds m_cPrompt;
    APITimer m_cRetryTimer;
    bool m_bRegistered = false;
};
