/*
 * Holds the whole state of the sums scene in one object: operands, phase, a solved tally for each
 * level, and the pictures, trays and clips shown with them. The stored level steers it, as it
 * selects both the tally the solved count uses and the operands that make up the answer. Input
 * comes in through the hotspot and event overrides, while the accessors let tests read the same
 * live state. Pictures, trays and clips are direct members, so they are built and destroyed with
 * the scene.
 */
#pragma once
// Nibbet's Kitchen: adding (levels 1 and 2, stored 0 and 1) and taking away
// (level 3, stored 2) with cupcakes. The child counts the cupcakes of each
// tray, the equation is built on screen, the child picks the shaker with
// the result and tops every cupcake. Five solved problems end a level with
// a reward movie and the replay overlay.
#include <cstdint>

#include "APIAnimation.h"
#include "APIResources.h"
#include "APISounds.h"
#include "CupcakeTray.h"
#include "KitchenIdlePrompter.h"
#include "activities/common/ActivityScene.h"
#include "activities/common/KitchenProblems.h"
#include "KitchenSnap.h"
#include "shell/LevelProgress.h"
#include "STimers.h"

class NibbetsKitchen : public ActivityScene {
public:
    NibbetsKitchen();
    ~NibbetsKitchen() override;

    void Setup() override;
    void Cleanup() override;
    void Serialize() override;

    // The stored level indexes the tally directly, so it has to be 0, 1 or 2 before this is
    // called.
    int32_t GetSolvedCount() const { return m_nSolved[GetLevel()]; }
    // Writes the current level's tally and leaves the other two alone, so set the level first when
    // restoring a count for another one.
    void SetSolvedCount(int32_t value) { m_nSolved[GetLevel()] = value; }
    // Takes the stored level, not the spoken one: pass 2 to read level 3.
    int32_t GetSolvedCountOf(int32_t level) const { return m_nSolved[level]; }
    void OnHotspotPress(const SString &name, int32_t x, int32_t y) override;
    void NextProblem();
    bool IsPhaseComplete() const;

    // What tests look at.
    int32_t GetPhase() const { return m_nPhase; }
    // Returns the four operands by value, so a caller keeps the old numbers when the next problem
    // replaces them.
    KitchenCounts GetCounts() const { return {m_nA, m_nB, m_nC, m_nD}; }
    int32_t GetClicks() const { return m_nClicks; }
    int32_t IsPaused() const { return m_bPaused; }
    // Hands out the live tray, not a copy; kind must be 0 to 2.
    CupcakeTray &Tray(int32_t kind) { return m_cTrays[kind]; }
    KitchenSnap &Card() { return m_cCard; }
    KitchenIdlePrompter &Prompter() { return m_cPrompter; }
    APIAnimation &CarriedShaker() { return m_cShaker; }
    // Zero-based: n runs from 0 to 11, the bounds of the array behind it.
    APIAnimation &WrongPick(int32_t n) { return m_cWrong[n]; }
    APIAnimation &Progress() { return m_cProgress; }
    // 0 gives plus and 1 gives minus; any other index, 2 included, falls through to equals.
    APIAnimation &Sign(int32_t i) { return i == 0 ? m_cPlus : i == 1 ? m_cMinus : m_cEquals; }
    // The answer a right shaker shows: a + b, or c - d at level 3.
    int32_t Answer() const;

private:
    bool Level3() const { return GetLevel() == 2; }
    // One solved problem is enough even without a recorded visit: a tally of 1 makes this true.
    bool VisitedOrSolved() const { return WasVisited(GetLevel()) || GetSolvedCount() > 0; }
    void SetUpCursorSprite();
    void SetUpShakers();
    void HideShakers();
    void EnableShaker(int32_t n);
    void DisableShaker(int32_t n);
    void SetUpProgressPicture();
    void ShowProgress();
    void ChooseProblem();
    void ShowPointer();
    void HidePointers();
    void StartSign(const char *animation, APIAnimation &picture, const char *clip, int32_t shown, int32_t said);
    void PlayEquation();
    void PlayRewardMovie();
    void LeaveFor(const char *scene);
    void OnChoice(int32_t choice, int32_t value);
    void OnStep(SAppEvent &a) override;
    void OnHotspotOver(SHotspotEvent &h) override;
    void OnAppEvent(SAppEvent &a) override;
    bool OnTypedSkip() override;

    APIAnimation m_cCursor;
    KitchenIdlePrompter m_cPrompter;
    int32_t m_bFirstProblem = 0;
    int32_t m_bLevel3Intro = 0;
    int32_t m_bSolvedFlag = 0;
    int32_t m_nJoin3010 = 0;
    ClipList m_cLevel3Counting, m_cAfterEating, m_cCountRest, m_cLevel3CountingBack, m_cCountFirstBack,
        m_cAfterEatingBack, m_cCountSecondBack, m_cCountRestBack, m_cPickBack;
    APIAnimation m_cProgress;
    ClipList m_cTooFew, m_cTooMany, m_cOtherTray, m_cTopThem, m_cNextProblem;
    KitchenSnap m_cCard;
    int32_t m_bPaused = 0;
    APITimer m_cHoverTimer;
    APICResourceList m_cAddition;
    APICResourceList m_cSubtraction;
    APIAnimation m_cPlus, m_cMinus, m_cEquals;
    ClipList m_cPlusClips, m_cMinusClips, m_cPraise12, m_cPraise3, m_cDone12, m_cDone3, m_cEatingVoiceClips;
    int32_t m_nJoin3045 = 0;
    APISounds m_cEatingVoice;
    ClipList m_cExitClips;
    // With m_nA 3 and m_nB 4 the answer at levels 1 and 2 is 7; with m_nC 9 and m_nD 4 it is 5 at
    // level 3.
    int32_t m_nA = 0, m_nB = 0, m_nC = 0, m_nD = 0;
    CupcakeTray m_cTrays[3];
    int32_t m_nClicks = 0;
    APIAnimation m_cTakenAway;
    int32_t m_nJoinStart = 0;
    int32_t m_nPhase = 0;
    int32_t m_nSolved[3] = {0, 0, 0};
    KitchenProblemChooser m_cChooser;
    APIAnimation m_cShaker;
    APIAnimation m_cWrong[12];
    APIAnimation m_cPick[12];
    int32_t m_nJoin3058 = 0;
    bool m_bRegistered = false;
};
