/*
 * Plays one table row at a time, driven by events it sends to itself. A timeout event reaches
 * HandleEvent, which calls PlayAmbient if commands are allowed; the animation and the sound then
 * each report back with their own event. Those completions are counted, and a count of 2 starts
 * the next wait. LoadTable has to come before the first timeout, since with no rows PlayAmbient
 * returns without starting another wait.
 */
#include "AmbientManager.h"

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "Random.h"

namespace {

// These ids must stay within 5000 to 5999, the range HandleEvent marks as handled.
enum : int32_t {
    kDoneAnim = 5001,
    kDoneSound = 5002,
    kDoneSoundOnly = 5003,
    kReleaseAmbient = 5004,
    kAmbientTimeout = 5005,
};

// Turns a null cell into an empty string, so callers can test the first character without a null
// check.
const char *Cell(const SSimpleTable &table, const char *column, int32_t row) {
    const char *text = table.GetStr(column, row);
    return text ? text : "";
}

}  // namespace

AmbientManager::AmbientManager()
    : m_cAnimDone(kDoneAnim, SString()), m_cSoundDone(kDoneSound, SString()), m_cTimeoutEvent(kAmbientTimeout, SString()) {}

AmbientManager::~AmbientManager() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_cTable.Unload();
}

void AmbientManager::LoadTable(const char *tableName) {
    m_cTable.Load(SString(tableName));
    m_nRowCount = m_cTable.GetRowCount();
    DebugTrace("%s [%d records]\n", tableName, m_nRowCount);
    // Seeds the row to avoid, so the first pick already has a valid row to exclude.
    m_nPreviousRow = m_nRowCount > 0 ? PickRandom(0, m_nRowCount - 1) : 0;
}

void AmbientManager::SetNotifyEvents(int32_t startId, int32_t endId) {
    m_nStartId = startId;
    m_nEndId = endId;
    m_bNotify = 1;
}

void AmbientManager::RestartTimeout() { m_cTimeout.StartClickReset(10000, m_cTimeoutEvent); }

void AmbientManager::Start() {
    APIEvents::AddHandler(this, 200);
    m_bRegistered = 1;
    RestartTimeout();
}

void AmbientManager::Stop() {
    if (!m_cAnimation.IsDone()) m_cAnimation.Release();
    if (!m_cSound.IsDone()) m_cSound.Stop();
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = 0;
    // An ambient cut short leaves its halves uncounted: the releases above
    // post no completion. Counted on, the next ambient would pass 2 and the
    // wait would never start again.
    m_nDoneCount = 0;
    m_bAnimDone = m_bSoundDone = 0;
}

void AmbientManager::UnloadTable() { m_cTable.Unload(); }

void AmbientManager::Pause() {
    m_bPaused = 1;
    m_cAnimation.Release();
    m_cSound.Stop();
}

void AmbientManager::Resume() { m_bPaused = 0; }

void AmbientManager::PlayAmbient() {
    if (m_bPaused) {
        // Keeps the timer cycle going while paused; without it nothing would play after Resume.
        RestartTimeout();
        DebugTrace("Restarting Ambient Timeout because we're watering\n");
        return;
    }
    // A place without ambients plays none.
    if (m_nRowCount <= 0) return;
    int32_t row = PickRandomExcept(0, m_nRowCount - 1, m_nPreviousRow);
    m_nCurrentRow = m_nPreviousRow = row;
    const char *anim = Cell(m_cTable, "anim", row);
    const char *sound = Cell(m_cTable, "sound", row);
    GameTrace::Line("ambient %d: %s %s", row, anim, sound);
    if (anim[0]) {
        SetCommandsAllowed(0);
        m_cAnimation.Set(SString(anim));
        m_cAnimation.Load();
    }
    if (sound[0]) m_cSound.SetName(SString(sound));
    // A row with sound only leaves commands on and posts neither the start nor the end event.
    if (!anim[0]) {
        gWorkEvent.Set(kDoneSoundOnly, SString());
        m_cSound.Play(gWorkEvent);
        return;
    }
    m_bSoundDone = m_bAnimDone = 0;
    if (m_bNotify) {
        gWorkEvent.Set(m_nStartId, SString());
        GameTrace::Line("post %d", m_nStartId);
        APIEvents::Post(gWorkEvent);
    }
    m_cAnimation.Start(m_cAnimDone, m_cTable.GetInt("depth", row));
    // A silent row posts the sound's completion itself, otherwise the count would stop at 1 and
    // commands would stay off.
    if (sound[0]) m_cSound.Play(m_cSoundDone);
    else APIEvents::Post(m_cSoundDone);
}

int32_t AmbientManager::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    switch (a.mInt1) {
    case kDoneAnim:
        DebugTrace("Hit kDoneAnim \n");
        m_bAnimDone = 1;
        ++m_nDoneCount;
        // Whichever half ends second finds the other's flag set and posts the release, so it goes
        // out once per ambient in either order.
        if (m_bSoundDone) {
            gWorkEvent.Set(kReleaseAmbient, SString());
            APIEvents::Post(gWorkEvent);
        }
        break;
    case kDoneSound:
        DebugTrace("Hit kDoneSound \n");
        m_bSoundDone = 1;
        ++m_nDoneCount;
        if (m_bAnimDone) {
            gWorkEvent.Set(kReleaseAmbient, SString());
            APIEvents::Post(gWorkEvent);
        }
        break;
    case kDoneSoundOnly:
        // Counts for both halves, as no animation will report.
        m_nDoneCount += 2;
        break;
    case kReleaseAmbient:
        DebugTrace("Releasing Ambient\n");
        if (m_bNotify) {
            gWorkEvent.Set(m_nEndId, SString());
            GameTrace::Line("post %d", m_nEndId);
            APIEvents::Post(gWorkEvent);
        }
        SetCommandsAllowed(1);
        break;
    case kAmbientTimeout:
        if (AreCommandsAllowed()) {
            PlayAmbient();
        } else {
            RestartTimeout();
            DebugTrace("Restarting Ambient Timeout because commands = false\n");
        }
        break;
    default:
        break;
    }
    // With an animation and a sound, the first completion makes the count 1 and the second 2; a
    // sound alone goes from 0 to 2 in one step.
    if (m_nDoneCount == 2) {
        m_nDoneCount = 0;
        RestartTimeout();
        DebugTrace("Restarting Ambient Timeout after playing ambient\n");
    }
    if (a.mInt1 >= 5000 && a.mInt1 <= 5999) event.SetHandled();
    return 1;
}
