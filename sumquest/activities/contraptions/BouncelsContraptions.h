#pragma once
// Bouncel's Contraptions: putting parts in a given order. The blueprint
// lists a contraption's parts (5, 7 or 8 by level) one a line; the child
// carries the part of the next line to the machine's funnel, where right
// parts fall in and are ticked and wrong ones are spat out. Decoys lie on
// the table too (none, 2, 4 or 5) and are swept away once the contraption
// is complete; the machine then runs in a movie. Five contraptions make a
// level, which ends in its reward movie and the replay overlay.
#include <cstdint>

#include "APIAnimation.h"
#include "APIResources.h"
#include "APISounds.h"
#include "Blueprint.h"
#include "ContraptionPart.h"
#include "ContraptionTables.h"
#include "ContraptionsLevelRecord.h"
#include "activities/common/ActivityScene.h"
#include "STimers.h"

class BouncelsContraptions : public ActivityScene {
public:
    BouncelsContraptions();
    ~BouncelsContraptions() override;

    void Setup() override;
    void Cleanup() override;
    void Serialize() override;

    ContraptionsLevelRecord &CurrentRecord() { return m_cLevelRecords[GetLevel()]; }
    ContraptionsLevelRecord &Record(int32_t level) { return m_cLevelRecords[level]; }
    void ResetLevelRecord(int32_t level);
    bool IsLastStage() { return CurrentRecord().m_nStage == 5; }

    // Content side: the level's tables, the next contraption and its parts.
    void LoadLevelTables();
    void UnloadLevelTables();
    void PickContraption();
    void StartContraption(int32_t stage);
    void SetUpBlueprints();
    void ShowBlueprints();
    int32_t PartCount() { return ContraptionPartCount(GetLevel()); }
    int32_t DecoyCount() { return ContraptionDecoyCount(GetLevel(), CurrentRecord().m_nStage); }
    int32_t PartsOnTable() { return ContraptionPartsOnTable(GetLevel(), CurrentRecord().m_nStage); }
    bool IsTablePart(const SString &name);
    ContraptionPart *FindPartByName(const SString &name);
    Blueprint *FindBlueprintByName(const SString &name);
    void ReleaseAll();

    // What tests look at.
    int32_t GetStep() const { return m_nStep; }
    const SString &GetHeldPart() const { return m_sHeldPart; }
    const SString &ContraptionPartName(int32_t i) const { return m_sContraptionParts[i]; }
    const SString &DecoyName(int32_t i) const { return m_sDecoys[i]; }
    const SString &TablePartName(int32_t i) const { return m_sTableParts[i]; }
    int32_t GetPartsOnTable() const { return m_nPartsOnTable; }
    int32_t GetIntroMode() const { return m_nIntroMode; }
    int32_t GetWrongAttempts() const { return m_nWrongAttempts; }
    int32_t IsOverlayOpen() const { return m_bOverlayOpen; }
    ContraptionPart &Part(int32_t i) { return m_cParts[i]; }
    Blueprint &Line(int32_t i) { return m_cBlueprints[i]; }
    APIAnimation &StageIndicator() { return m_cStageIndicator; }
    APIAnimation &Sweeper() { return m_cSweeper; }
    APICResourceList &PartsTable() { return m_cPartsTable; }
    APICResourceList &ContraptionTable() { return m_cContraptionTable; }
    const SString &ContraptionElement() const { return m_sElement; }

private:
    void ChooseIntroMode();
    void PlayGreeting();
    void PlayInstructions();
    void StartIntroPointers();
    void PlayStepPrompt(int32_t id, int32_t int2);
    void SayPartName(int32_t id, int32_t int2);
    void ReleasePointers();
    void ShowStage(int32_t frame);
    void ShowAllParts();
    void NewContraption(int32_t stage);
    void LeaveFor(const char *scene);

    void OnStep(SAppEvent &a) override;
    void OnAppEvent(SAppEvent &a) override;
    // A step is traced with its second number when it has one.
    void TraceStep(const SAppEvent &a) override;
    void HandleIntroStep(int32_t step);
    void HandlePanelChoice(int32_t choice, int32_t level);
    void HandleHotspot(const SString &name);
    void OnHotspotPress(const SString &name, int32_t x, int32_t y) override;
    void OnHotspotOver(SHotspotEvent &h) override;
    void OnText(STextEvent &event) override;
    void RightPart();
    void WrongPart();
    void Sweep();
    void Fade(int32_t next, int32_t x);
    void Reveal(int32_t next, int32_t x);
    void IdlePrompt();
    void IdleGag();
    void LevelEnd();
    bool IdleConditions();
    // A two-way join: true on the second arrival, which also resets it.
    static bool SecondArrival(int32_t &join);

    APICResourceList m_cPartsTable;
    APICResourceList m_cContraptionTable;
    bool m_bTablesLoaded = false;
    ContraptionsLevelRecord m_cLevelRecords[3];
    int32_t m_nStep = 0;
    SString m_sHeldPart;
    SString m_sContraptionParts[kContraptionMaxParts];
    SString m_sDecoys[kContraptionMaxDecoys];
    SString m_sTableParts[kContraptionMaxOnTable];
    SString m_sElement;
    ContraptionPart m_cParts[kContraptionMaxOnTable];
    Blueprint m_cBlueprints[kContraptionMaxParts];
    int32_t m_nIntroMode = 0;
    int32_t m_bJustEntered = 0;
    int32_t m_nPartsOnTable = 0;
    int32_t m_nIdleAlternate = 0, m_nIdleListAlternate = 0;
    int32_t m_nBlinkCount = 0;
    int32_t m_nWrongAttempts = 0;
    int32_t m_nCorrectCount = 0;
    int32_t m_nGagJoin = 0, m_nGagCount = 0;
    int32_t m_nRevealIndex = 0, m_nRevealJoin = 0;
    bool m_bRevealing = false;
    bool m_bSweepArmed = false, m_bFadeArmed = false, m_bGagRunning = false;
    int32_t m_nSweeperX = 0, m_nSweepStep = 0;
    int32_t m_nBuildJoinA = 0, m_nBuildJoinB = 0, m_nBuildJoinC = 0, m_nBuildJoinD = 0, m_nBuildJoinE = 0;
    int32_t m_nFunnelJoin = 0;
    int32_t m_nFadeVolume = 100;
    int32_t m_nPointerShownA = 0, m_nPointerShownB = 0;
    int32_t m_bOverlayOpen = 0;
    APIAnimation m_cStageIndicator;
    APIAnimation m_cStageBlink;
    APIAnimation m_cIntroPointerA, m_cIntroPointerB;
    APIAnimation m_cStaticPicture;
    APIAnimation m_cContraptionPicture;
    APIAnimation m_cBuildAnimationB;
    APIAnimation m_cBuildAnimationA;
    APIAnimation m_cFunnelAnimation;
    APIAnimation m_cSweeper;
    APIAnimation m_cBuildLayer;
    APIAnimation m_cDecorations[8];
    APISounds m_cPromptVoice;
    APISounds m_cContraptionSound;
    APISounds m_cBuildSoundA, m_cFunnelSound, m_cBuildSoundB, m_cSweepSound;
    APITimer m_cIdleTimer;
    APITimer m_cGagTimer;
    APITimer m_cStepTimer;
    APITimer m_cHoverTimer;
    APITimer m_cPointerTimerA, m_cPointerTimerB;
    APITimer m_cSweepTimer, m_cFadeTimer;
    ClipList m_cRunClips, m_cDoneClips, m_cLevelDoneClips, m_cPraiseClips;
    ClipList m_cFirstStepWrongClips[3], m_cLaterStepWrongClips[3];
    ClipList m_cIdleClipsA, m_cIdleClipsB, m_cExitClips;
    NoRepeatPicker m_cGagPickerFast, m_cGagPickerSlow;
    bool m_bRegistered = false;
};
