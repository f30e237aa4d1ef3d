#pragma once
// The clickable things of a place: each thing has a cycle of steps (an
// animation with a sound, or a Smacker movie), read from the place's click
// table; every click plays the thing's current step and moves it on, and
// where each cycle stands is saved with the player's game.
//
// Click table columns, one row per step, a thing's rows in cycle order:
// "name", "init" ("random" on a thing's first row starts it at a random
// step), "anim", "sound", "depth", "smacker" (a movie step's movie, "!"
// first for an off-screen buffer), "smackerX", "smackerY", "showfirstframe".
#include <cstdint>

#include "APIAnimation.h"
#include "APIMovie.h"
#include "APIResources.h"
#include "APISounds.h"
#include "MPersistent.h"
#include "SEventManager.h"
#include "SString.h"

enum : int32_t { kEventClickAnimDone = 2900, kEventClickSoundDone = 2901, kEventClickMovieDone = 2902 };

class CyclicAnimationEntry {
public:
    void SetSoundName(const char *name);
    void SetAnimation(const char *name, int32_t preload);

    int32_t m_nDepth = 1;
    APIAnimation m_cAnimation;
    APISounds m_cSound;
    SString m_sName;
    int32_t m_nStepCount = 0;
    int32_t m_nStep = 0;
    int32_t m_bBlocksCommands = 1;
};

class CyclicAnimation : public VEventHandler, public MPersistent {
public:
    explicit CyclicAnimation(int32_t capacity);
    ~CyclicAnimation() override;
    CyclicAnimation(const CyclicAnimation &) = delete;
    CyclicAnimation &operator=(const CyclicAnimation &) = delete;

    // Reads the table; more things than the capacity is a broken table (the
    // assertion box names it).
    void LoadTable(const char *tableName);
    void ShowAllFirstFrames();
    void ShowFirstFrame(int32_t thing);
    // Plays the thing's current step and moves it on; a copy of event (null
    // for none) is posted once the step is over. A thing pressed while a
    // step of this place plays is ignored.
    void Play(int32_t thing, const VEvent *event);
    void SetStep(int32_t thing, int32_t step);
    int32_t GetStep(int32_t thing) const;
    void SetNonBlocking(int32_t thing);
    // Forgets the table and the things; a step still playing ends at once.
    void Unload();

    int32_t HandleEvent(VEvent &event) override;
    void Serialize() override;

    int32_t GetThingCount() const { return m_nThingCount; }
    int32_t GetCapacity() const { return m_nCapacity; }
    int32_t GetSavedStep(int32_t thing) const { return m_pSavedSteps[thing]; }
    void SetSavedStep(int32_t thing, int32_t step) { m_pSavedSteps[thing] = step; }
    int32_t IsPlaying() const { return m_bRegistered; }
    CyclicAnimationEntry *GetThing(int32_t thing) { return thing >= 0 && thing < m_nLoaded ? &m_pThings[thing] : nullptr; }
    // Completion halves of the step playing, shared by every place (one
    // step plays at a time in the whole game).
    static int32_t GetDoneCount() { return sDoneCount; }

private:
    int32_t RowOfStep(int32_t thing) const;
    void LoadStepSound(int32_t thing);
    void LoadStepAnimation(int32_t thing, int32_t preload);
    int32_t PreloadForStep(int32_t thing) const;
    void Unregister();

    int32_t m_nThingCount = 0;
    CyclicAnimationEntry *m_pThings = nullptr;
    int32_t m_nLoaded = 0;
    APICResourceList m_cTable;
    SString m_sTableName;
    APIMovie m_cMovie;
    int32_t *m_pSavedSteps;
    int32_t m_nCapacity;
    VEvent *m_pPlayEvent = nullptr;
    bool m_bGivenEvent = false;
    int32_t m_nPlayingThing = -1;
    bool m_bRegistered = false;

    static int32_t sDoneCount;
};
