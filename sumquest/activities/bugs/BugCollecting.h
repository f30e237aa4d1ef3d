/*
 * Holds the whole sorting game in one scene object: the deal, the bugs, the trays, the voice clips
 * and the idle prompter are all members. Input arrives through the private overrides for hotspots,
 * steps and app events, while the round operations are public and can be called directly. How many
 * bugs of each colour were dealt comes from the round object; how many have reached a tray is
 * tallied here as separate state.
 */
#pragma once
// Bug Collecting: Pim and Bouncel each collect bugs of one colour. A round
// lays 3 to 17 bugs on the ground; the child carries each to the tray (or
// head) of the character of its colour, then says which tray holds more
// bugs, or fewer. Five rounds make a level; a level completed brings a
// certificate, a reward movie and the replay overlay.
#include <cstdint>

#include "APIResources.h"
#include "BugIdlePrompter.h"
#include "BugRound.h"
#include "CertificatePrinter.h"
#include "CollectedBug.h"
#include "activities/common/ActivityScene.h"

class BugCollecting : public ActivityScene {
public:
    BugCollecting();
    ~BugCollecting() override;
    void Setup() override;
    void Cleanup() override;
    void Serialize() override;

    // Progress is kept per level, so a change of level switches counters without losing the old
    // one. At level 1, SetRound(3) writes m_nRoundsDone[1] and leaves entries 0 and 2 alone.
    // GetLevel() has to be 0 to 2, since the index is used as it comes.
    int32_t GetRound() const { return m_nRoundsDone[GetLevel()]; }
    void SetRound(int32_t n) { m_nRoundsDone[GetLevel()] = n; }
    int32_t IsCorrectAnswer(const char *character) const;

    // The round operations.
    void ChooseQuestions();
    void ShuffleRemainingQuestions();
    void DealBugs();
    void PopUpBugs(const SAppEvent &event);
    void ReleaseBugs();
    void SetUpTrays();
    void SendBugToTray(const char *character);
    void SlideTraysOut(const SAppEvent *event);
    void SetUpRoundPicture();
    void ShowRoundPicture();

    // What tests look at.
    int32_t GetHeldBug() const { return m_nHeldBug; }
    int32_t GetTotal() const { return m_cRound.Total(); }
    int32_t GetPimCount() const { return m_cRound.PimCount(); }
    int32_t GetBouncelCount() const { return m_cRound.BouncelCount(); }
    int32_t GetPimTrayed() const { return m_nPimTrayed; }
    int32_t GetBouncelTrayed() const { return m_nBouncelTrayed; }
    // Rounds count from 0 here, so the argument must stay below BugRound::kRounds; a tally of
    // finished rounds that equals kRounds is already past the end.
    int32_t GetAskMore(int32_t round) const { return m_nAskMore[round]; }
    int32_t IsOverlayOpen() const { return m_bOverlayOpen; }
    // Returns the bug itself, not a copy, so changes reach the scene. Slots run from 0 to kMaxBugs
    // - 1; GetHeldBug() starts at -1, so check it before using it as a slot.
    CollectedBug &Bug(int32_t slot) { return m_cBugs[slot]; }
    CertificatePrinter &Certificate() { return m_cCertificate; }
    BugIdlePrompter &Prompter() { return m_cPrompter; }
    APIAnimation &RoundPicture() { return m_cRoundPicture; }
    APIAnimation &CountPicture() { return m_cCountPicture; }
    APIAnimation &TrayPicture() { return m_cTrayPicture; }

private:
    void OnHotspotPress(const SString &name, int32_t x, int32_t y) override;
    void OnCharacterPress(const char *character, bool head);
    void SendHeldBugHome(int32_t id, int32_t side);
    void OnStep(SAppEvent &a) override;
    void OnAppEvent(SAppEvent &a) override;
    void OnHotspotOver(SHotspotEvent &h) override;
    void OnOverlayClosed(int32_t choice, int32_t value);
    bool OnTypedSkip() override;
    void StartCounting(const char *character, int32_t trayed, const SAppEvent &completion);
    void KillCountCues();
    bool EveryBugTrayed() const;
    const char *ColourClip(const char *character) const;
    void Register();
    void Unregister();

    int32_t m_nRoundsDone[3] = {0, 0, 0};
    APIAnimation m_cBack;
    APIAnimation m_cFront;
    BugIdlePrompter m_cPrompter;
    int32_t m_bOverlayOpen = 0;
    // Five values are spelled out, so a kRounds below 5 will not compile, and a larger one leaves
    // the added rounds at 0 instead of 1.
    int32_t m_nAskMore[BugRound::kRounds] = {1, 1, 1, 1, 1};
    ClipList m_cPop, m_cStray, m_cWrongPim, m_cWrongBouncel, m_cRemarkA, m_cRemarkB, m_cLanding;
    ClipList m_cAskMore0, m_cAskMore1, m_cAskFewer0, m_cAskFewer1, m_cHintMore, m_cHintFewer, m_cTryAgain;
    ClipList m_cCountBouncel, m_cCountPim, m_cReAskMoreBouncel, m_cReAskFewerBouncel, m_cReAskMorePim,
        m_cReAskFewerPim;
    APICResourceList m_cNumbers;
    int32_t m_nHeldBug = -1;
    int32_t m_nLandings = 0, m_nStrays = 0, m_nWrongAnswers = 0;
    int32_t m_nTurn = 0;
    int32_t m_bReward = 0;
    ClipList m_cLevelDone;
    APICResourceList m_cComparisons;
    ClipList m_cExit;
    APICResourceList m_cColours;
    APICResourceList m_cPositions;
    BugRound m_cRound;
    CollectedBug m_cBugs[BugRound::kMaxBugs];
    // Sized by kMaxBugs like m_cBugs, so the two grow together. It starts as all zeros, which is
    // not yet an order of distinct slots.
    int32_t m_nPopUpOrder[BugRound::kMaxBugs] = {};
    SAppEvent *m_pRoundEvent = nullptr;
    CertificatePrinter m_cCertificate;
    APIAnimation m_cTrayPicture;
    APIAnimation m_cCountPicture;
    int32_t m_nPimTrayed = 0, m_nBouncelTrayed = 0;
    APIAnimation m_cPimMark, m_cBouncelMark;
    int32_t m_nJoin = 0;
    APITimer m_cCountCues[10];
    APITimer m_cLandingTimer;
    APIAnimation m_cRoundPicture;
    bool m_bRegistered = false;
    bool m_bTablesLoaded = false;
};
