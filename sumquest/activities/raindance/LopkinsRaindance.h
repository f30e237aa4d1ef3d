#pragma once
// Lopkin's Raindance: patterns on a quilt of 4 x 4 cells, each showing one
// of the four dancers' portraits. Level 0 fills the gaps of a pattern,
// level 1 continues one, level 2 makes up a first row that the quilt then
// repeats. A full quilt brings the dance of the first row's dancers, the
// call-out walk along the first row and the dancers' exit; five rounds
// make a level, which ends in a reward movie and the replay overlay.
#include <cstdint>

#include "APIAnimation.h"
#include "APIMovie.h"
#include "APIResources.h"
#include "APISounds.h"
#include "activities/common/ActivityScene.h"
#include "RaindanceDancer.h"
#include "RaindanceLevelRecord.h"
#include "STimers.h"

enum : int32_t { kQuiltCells = 16, kPortraitKinds = 4, kRaindanceRounds = 5 };

// The cell of a hotspot "quilt" + number, or the kind of "portrait" +
// number; -1 when the name is not one of them or its number selects none.
int32_t RaindanceCellFromHotspot(const char *name);
int32_t RaindanceKindFromHotspot(const char *name);
// The clip that names a portrait kind.
const char *RaindanceNameClip(int32_t kind);

class LopkinsRaindance : public ActivityScene {
public:
    LopkinsRaindance();
    ~LopkinsRaindance() override;

    void Setup() override;
    void Cleanup() override;
    void Serialize() override;

    void ResetLevel(int32_t level);
    RaindanceLevelRecord &CurrentLevelRecord() { return m_cLevelRecords[GetLevel()]; }
    int32_t GetRound() const { return m_cLevelRecords[GetLevel()].GetRound(); }
    int32_t GetRoundOf(int32_t level) const { return m_cLevelRecords[level].GetRound(); }

    // The quilt.
    void BuildPattern(int32_t round);
    void RepeatFirstRow();
    void ShowFilledCells();
    void ReleaseCells();
    void MarkNextCell();
    int32_t IsQuiltFull() const;
    int32_t IsLevelDone() const;
    int32_t IsRowComplete() const;
    int32_t IsFirstCompletedRow() const;
    void OnHotspotPress(const SString &name, int32_t x, int32_t y) override;

    // What tests look at and set.
    int32_t GetPattern(int32_t cell) const { return m_nPattern[cell]; }
    int32_t IsShown(int32_t cell) const { return m_nShown[cell]; }
    void SetCell(int32_t cell, int32_t kind, int32_t shown) {
        m_nPattern[cell] = kind;
        m_nShown[cell] = shown;
    }
    int32_t GetExpectedCell() const { return m_nExpectedCell; }
    int32_t GetHeldKind() const { return m_nHeldKind; }
    int32_t GetWrongPieceCount() const { return m_nWrongPieceCount; }
    int32_t GetWrongCellCount() const { return m_nWrongCellCount; }
    int32_t GetIntroKind() const { return m_nIntroKind; }
    int32_t GetDancerCount() const { return m_nDancerCount; }
    int32_t IsPaused() const { return m_bPaused; }
    RaindanceDancer &Dancer(int32_t i) { return m_cDancers[i]; }
    APIAnimation &Cell(int32_t i) { return m_cCells[i]; }
    APIAnimation &Piece() { return m_cPiece; }
    APIAnimation &Marker() { return m_cMarker; }
    APIAnimation &RoundCounter() { return m_cRoundCounter; }
    APIAnimation &QuiltCover() { return m_cQuiltCover; }

private:
    void ChooseIntroKind();
    void StartIntroSpeech();
    void StartInstructions();
    void PlayRewardMovie();
    void ShowRoundCounter();
    // Steps and the other application events take one road here; a step
    // writes its own trace line.
    void OnStep(SAppEvent &a) override { OnAppEvent(a); }
    void OnAppEvent(SAppEvent &a) override;
    void TraceStep(const SAppEvent &) override {}
    void OnStep(int32_t step);
    void OnQuiltEvent(SAppEvent &a);
    void OnPanelCommand(int32_t command, int32_t value);
    void OnText(STextEvent &event) override;
    void CoverAtFirstFrame();
    void SendPieceHome(int32_t id);
    void MovePieceTo(int32_t cell, int32_t id, int32_t third = kNotGiven);
    void PrepareCell(int32_t cell, int32_t kind);
    void DropElsewhere();
    void PickUp(int32_t kind, int32_t x, int32_t y);
    void OnQuiltClick(int32_t cell);
    void JumpToRound(int32_t round);
    void StartSequence(int32_t id, int32_t second = kNotGiven);
    void Speak(const char *clip, int32_t id, int32_t second = kNotGiven);
    void PlayOnSceneSound(const char *clip, int32_t id, int32_t second = kNotGiven);
    void LineUpPerformers();
    void ShowMarkerAt(int32_t cell);
    void CoverBackwards(int32_t id, int32_t third = kNotGiven);
    bool FadeOrFinish(int32_t &sync, const SAppEvent &a);
    int32_t PerformerOfKind(int32_t kind) const;

    RaindanceDancer m_cDancers[4];
    RaindanceLevelRecord m_cLevelRecords[3];
    int32_t m_nIdlePromptToggle = 0;
    int32_t m_nHeldKind = -1;
    int32_t m_nExpectedCell = -1;
    int32_t m_nDancerCount = 0;
    int32_t m_nDancerKinds[4] = {0, 0, 0, 0};
    int32_t m_nDancerPositions[4] = {0, 0, 0, 0};
    int32_t m_nAskedCell = 0;
    int32_t m_nFadeVolume = 100;
    int32_t m_nPattern[kQuiltCells];
    int32_t m_nShown[kQuiltCells];
    int32_t m_nFlashStep = 0;
    int32_t m_nPointStep = 0;
    int32_t m_nDanceStep = 0;
    int32_t m_nReadStep = 0;
    int32_t m_nWrongPieceCount = 0;
    int32_t m_nRereadStep = 0;
    int32_t m_nBlinkCount = 0;
    int32_t m_nChangeSync = 0;
    int32_t m_nWrongCellCount = 0;
    int32_t m_nRightSync = 0;
    int32_t m_nWrongPieceSync = 0;
    int32_t m_nWrongCellSync = 0;
    int32_t m_nDropSync = 0;
    int32_t m_nPairSync = 0;
    int32_t m_nExitSync = 0;
    int32_t m_nDanceSync = 0;
    APIAnimation m_cRoundCounter;
    APIAnimation m_cBlinkPicture;
    APIAnimation m_cCells[kQuiltCells];
    APIAnimation m_cPiece;
    APIAnimation m_cMarker;
    APIAnimation m_cPortraitLight;
    APIAnimation m_cQuiltCover;
    APISounds m_cUncoverSound;
    APISounds m_cCoverSound;
    APISounds m_cCallOutSound;
    APIMovie m_cIntroMovie;
    APIMovie m_cInterludeMovie;
    APITimer m_cTimers[12];
    ClipList m_cClipLists[17];
    int32_t m_nIntroKind = 0;
    int32_t m_bIntroPending = 0;
    int32_t m_bIntroSpeechRunning = 0;
    int32_t m_bWiggleRunning = 0;
    int32_t m_bInstructionsRunning = 0;
    int32_t m_bCallOutPlaying = 0;
    APICResourceList m_cGrid;
    // An overlay (panel or replay) is open over the scene.
    int32_t m_bPaused = 0;
    bool m_bRegistered = false;
};
