#pragma once
// The Wishing Well: five characters stand around a well. The child clicks
// one, who wishes for a number; a row of pictures of sets of things comes
// up one by one (three, four or five sets by level) and the child drags the
// set with that many things into the well. Five granted wishes end a level
// with a reward movie and the replay overlay. Characters talk, point and
// fidget; whatever concerns a fidgeting character waits for it to finish.
#include <cstdint>
#include <memory>

#include "APIAnimation.h"
#include "APIResources.h"
#include "APISounds.h"
#include "activities/common/ActivityScene.h"
#include "STimers.h"
#include "WishingWellTurnOrder.h"

// The well's own steps.
enum : int32_t {
    kWellIntroMovie = 2001,
    kWellIntroShown = 2002,
    kWellIntroFirst = 2003,
    kWellInstructions = 2009,
    kWellSkipNow = 2012,
    kWellFirstVisitLines = 2013,
    kWellInstructionsAgainDone = 2017,
    kWellChoosePrompt = 2018,
    kWellSayChoose = 2019,
    kWellChooseSaid = 2020,
    kWellAfterWishPrompted = 2021,
    kWellSetUpSets = 2022,
    kWellPresentSet = 2023,
    kWellWish = 2024,
    kWellWishShown = 2025,
    kWellSayNumber = 2026,
    kWellHint = 2027,
    kWellSayNumberAgain = 2028,
    kWellPlaceGranted = 2029,
    kWellReaction = 2030,
    kWellSparkle = 2031,
    kWellSparkleOn = 2032,
    kWellSparkleDone = 2033,
    kWellClearSets = 2034,
    kWellMarkGranted = 2035,
    kWellNextWish = 2036,
    kWellAfterWish = 2037,
    kWellThanks = 2038,
    kWellFinish = 2039,
    kWellLevelMovieDone = 2040,
    kWellChooseReminder = 2041,
    kWellCharacterReminder = 2042,
    kWellClickPrompt = 2043,
    kWellInactive = 2044,
    kWellInactiveReminder = 2045,
    kWellPromptDone = 2046,
    kWellTalkDone = 2047,
    kWellPointSoundDone = 2048,
    kWellPointAnimDone = 2049,
    kWellAmbientStart = 2050,
    kWellAmbientEnd = 2051,
    kWellSaid = 2052,
    kWellFarewell = 2053,
    kWellFarewellAnswer = 2054,
    kWellFarewellDone = 2055,
    kWellToEastWoods = 2056,
    kWellToGarden = 2057,
};

// Where a granted set and the wish picture end up: side by side, centred
// on x 328 with 10 pixels between them.
struct WellPlacement {
    int32_t wishX;
    int32_t setX, setY;
};
WellPlacement PlaceGrantedSet(int32_t setWidth, int32_t setHeight, int32_t wishWidth);

// Whether a step that a character should answer waits while an ambient
// animation plays: some wait only when the fidgeting character is the
// wisher, others whenever anyone fidgets.
bool WellStepWaitsForAmbient(int32_t id, const char *ambientCharacter, const char *wisher);

class WishingWell : public ActivityScene {
public:
    static constexpr int32_t kCharacters = 5;
    static constexpr int32_t kSets = 5;

    WishingWell();
    ~WishingWell() override;

    void Setup() override;
    void Cleanup() override;
    void Serialize() override;

    void SetIntroKind(int32_t level, int32_t onEntry);
    void StartLevel(int32_t level);
    void OnHotspotPress(const SString &name, int32_t x, int32_t y) override;
    void SetUpSets(int32_t level, int32_t next);
    void LoadTables();
    void UnloadTables();
    void DisableSetHotspots();
    // The five set pictures let go of; none is shown.
    void ReleaseSets();
    void ShowGrantedMarkers(int32_t level);
    void ReleaseGrantedMarkers();
    void ClearGranted(int32_t level);
    int32_t AllGranted(int32_t level) const;
    void FinishLevel(int32_t level);
    void CharacterSays(const char *character, const char *clip, const SAppEvent &event, int32_t useVoice);
    void EndTalk();
    void PointAndSay(const char *character, const char *clip, const SAppEvent &event, int32_t useVoice);
    void PointSoundDone();
    void PointAnimDone();
    void StartAmbient();
    void EndAmbient();
    // A wisher is named and still waits for the set with the wished number.
    bool IsWishPending() const { return m_sWisher.GetLength() > 0 && !m_bWishGranted; }

    // What tests look at and set.
    int32_t GetIntroKind() const { return m_nIntroKind; }
    void SetIntroKindValue(int32_t kind) { m_nIntroKind = kind; }
    int32_t GetGrantedCount(int32_t level) const { return m_nGrantedCount[level]; }
    void SetGrantedCount(int32_t level, int32_t n) { m_nGrantedCount[level] = n; }
    int32_t IsGranted(int32_t level, int32_t character) const { return m_nGranted[level][character]; }
    void SetGranted(int32_t level, int32_t character, int32_t on) { m_nGranted[level][character] = on; }
    const SString &GetWisher() const { return m_sWisher; }
    void SetWisher(const char *name) {
        m_sWisher = SString(name);
        m_bWishGranted = 0;
    }
    int32_t GetWishCode() const { return m_nWishCode; }
    int32_t GetSetValue(int32_t t) const { return m_nSetValues[t]; }
    int32_t GetHomeRow(int32_t t) const { return m_nHomeRows[t]; }
    int32_t GetPresentation(int32_t t) const { return m_nPresentation[t]; }
    int32_t AreSetsShown() const { return m_bSetsShown; }
    int32_t IsCarrying() const { return m_bCarrying; }
    int32_t GetCarriedIndex() const { return m_nCarried; }
    int32_t GetWrongDrops() const { return m_nWrongDrops; }
    int32_t IsPaused() const { return m_bPaused; }
    const SString &GetAmbientCharacter() const { return m_sAmbientCharacter; }
    const SString &GetTalkingCharacter() const { return m_sTalking; }
    int32_t GetDeferred() const { return m_nDeferred; }
    APIAnimation &SetPicture(int32_t t) { return m_cSets[t]; }
    APIAnimation &WishPicture() { return m_cWish; }
    APIAnimation &Marker(int32_t i) { return m_cMarkers[i]; }
    APIAnimation &TalkAnimation(int32_t i) { return m_cTalk[i]; }
    WishingWellTurnOrder &TurnOrder() { return m_cTurnOrder; }
    const SSimpleTable &Names() const { return m_cNames; }
    // The character row of a name ("WiChNams.txt"); a name the table lacks
    // ends in the fatal box naming the table.
    int32_t CharacterRow(const char *name) const;

private:
    void OnStep(SAppEvent &a) override;
    void OnAppEvent(SAppEvent &a) override;
    void OnIntroStep(int32_t id);
    void OnPrompt(SAppEvent &a);
    void OnChoice(int32_t choice, int32_t value);
    void OnHotspotOver(SHotspotEvent &h) override;
    bool OnTypedSkip() override;
    // Ends whatever a character is saying without its event.
    void EndTheTalk();
    void ReturnCarriedSet(bool withHint);
    void DropCarried();
    void ResetWish();
    void SetHotspotsForNextWish();
    void StartAmbientTimer();
    // True when the step must wait for the ambient to end (it is kept).
    bool Defer(int32_t id);
    // A clip of the table's column from rows lo..hi drawn at random, again
    // until the cell is not empty.
    const char *DrawClip(const SSimpleTable &table, const char *column, int32_t lo, int32_t hi) const;
    void CheckTableColumns(const SSimpleTable &table, const char *tableName, const char *column, int32_t lo,
                           int32_t hi) const;
    void SayRow(const SSimpleTable &table, const char *clipColumn, const char *characterColumn, int32_t row,
                const SAppEvent &event, int32_t useVoice);
    void LoadSetPositions(int32_t level);

    int32_t m_nGrantedCount[3] = {0, 0, 0};
    int32_t m_nIntroKind = 0;
    APIAnimation m_cTalk[kCharacters];
    APIAnimation m_cMarkers[kCharacters];
    int32_t m_nGranted[3][kCharacters] = {};
    APISounds m_cGrantedSound;
    SString m_sTalking;
    APISounds m_cTalkVoice;
    std::unique_ptr<SAppEvent> m_pTalkEvent;
    APIAnimation m_cPoint;
    SString m_sPointing;
    APISounds m_cPointVoice;
    std::unique_ptr<SAppEvent> m_pPointEvent;
    int32_t m_bPointVoiceDone = 0;
    int32_t m_bPointAnimDone = 0;
    APIAnimation m_cAmbient;
    SString m_sWisher;
    // The wisher's set has been dropped into the well: the wisher stays
    // named until the next wish (or the level's end) but is asked for
    // nothing more, so the well's prompts are over.
    int32_t m_bWishGranted = 0;
    SString m_sPreviousWisher;
    int32_t m_nWishCode = 0;
    APIAnimation m_cWish;
    int32_t m_nHomeRows[kSets] = {0, 1, 2, 3, 4};
    WishingWellTurnOrder m_cTurnOrder;
    int32_t m_nSetValues[kSets] = {0, 0, 0, 0, 0};
    int32_t m_nPresentation[kSets] = {0, 1, 2, 3, 4};
    APIAnimation m_cSets[kSets];
    int32_t m_bSetsShown = 0;
    APISounds m_cWishSound, m_cSparkleSound, m_cPlacedSound;
    APIAnimation m_cWishAnimation, m_cSparkleAnimation;
    APISounds m_cSetSounds[kSets];
    int32_t m_nSoundOrder[kSets] = {0, 1, 2, 3, 4};
    APITimer m_cChooseTimer;
    APITimer m_cAfterWishTimer;
    APITimer m_cCharacterTimer;
    APITimer m_cClickTimer;
    APITimer m_cInactivityTimer;
    SString m_sAmbientCharacter;
    APISounds m_cAmbientSound;
    int32_t m_nDeferred = 0;
    APITimer m_cAmbientTimer;
    APITimer m_cHoverTimer;
    SString m_sLastLeft;
    int32_t m_nPosition = 0;
    int32_t m_nJoin = 0;
    APIAnimation m_cFirstVisit;
    APITimer m_cStepTimer;
    int32_t m_bCarrying = 0;
    int32_t m_nCarried = -1;
    APIAnimation *m_pCarried = nullptr;
    int32_t m_nWrongDrops = 0;
    APICResourceList m_cWrongClips;
    APICResourceList m_cNames, m_cTalkAnims, m_cChoosePrompts, m_cSetPositions, m_cPointAnims, m_cNumberClips,
        m_cAmbients, m_cClickPrompts, m_cReminders, m_cNumberAgain, m_cReactions, m_cOtherPrompts, m_cRefusals,
        m_cThanks, m_cFarewells;
    int32_t m_bPaused = 0;
    bool m_bTablesLoaded = false;
    bool m_bRegistered = false;
};
