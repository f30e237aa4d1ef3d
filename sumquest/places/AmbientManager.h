#pragma once
// The ambients of a place: ten seconds after the last mouse press a random
// row of the place's ambient table plays (an animation, a sound, or both),
// then the wait starts again. Commands are off while an animated ambient
// plays; the owner may ask for an event when such an ambient starts and
// ends. Table columns: "anim", "sound", "depth".
#include <cstdint>

#include "APIAnimation.h"
#include "APIResources.h"
#include "APISounds.h"
#include "SEventManager.h"
#include "STimers.h"

class AmbientManager : public VEventHandler {
public:
    AmbientManager();
    ~AmbientManager() override;
    AmbientManager(const AmbientManager &) = delete;
    AmbientManager &operator=(const AmbientManager &) = delete;

    void LoadTable(const char *tableName);
    void SetNotifyEvents(int32_t startId, int32_t endId);
    void Start();
    void Stop();
    void UnloadTable();
    void Pause();
    void Resume();
    int32_t HandleEvent(VEvent &event) override;

    int32_t IsRegistered() const { return m_bRegistered; }
    int32_t GetRowCount() const { return m_nRowCount; }
    int32_t GetCurrentRow() const { return m_nCurrentRow; }

private:
    void PlayAmbient();
    void RestartTimeout();

    int32_t m_nRowCount = 0;
    int32_t m_nCurrentRow = 0;
    int32_t m_nPreviousRow = 0;
    int32_t m_nDoneCount = 0;
    int32_t m_bPaused = 0;
    int32_t m_bRegistered = 0;
    APITimer m_cTimeout;
    APIAnimation m_cAnimation;
    APISounds m_cSound;
    SAppEvent m_cAnimDone;
    SAppEvent m_cSoundDone;
    SAppEvent m_cTimeoutEvent;
    APICResourceList m_cTable;
    int32_t m_bSoundDone = 0;
    int32_t m_bAnimDone = 0;
    int32_t m_bNotify = 0;
    int32_t m_nStartId = 0;
    int32_t m_nEndId = 0;
};
