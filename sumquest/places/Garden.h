#pragma once
// The Garden, the game's home base: a 960-pixel-wide scene panned through
// the window, with three flower patches to plant and water, a watering
// can, the topiary and the thistle, clickable things that appear as
// rewards are earned, the wheelbarrow with the player's name and the
// signposts to the woods. A player whose name is empty gets the welcome
// visit instead: a chain of movies, the name on the wheelbarrow and idle
// prompts.
#include <cstdint>

#include "AmbientManager.h"
#include "CyclicAnimation.h"
#include "shell/GameScene.h"
#include "GardenPatch.h"
#include "GardenersNote.h"
#include "world/SignInPanel.h"

class Garden : public GameScene, public MPersistent {
public:
    enum : int32_t { kWheelbarrowLetters = 13, kBackgroundLayers = 10 };

    Garden();
    ~Garden() override;
    int32_t HandleEvent(VEvent &event) override;
    void Setup() override;
    void Cleanup() override;
    MPersistent &GetPersistentPart() override { return *this; }
    void Serialize() override;

    // Panning between the three resting places; event (null for none)
    // follows the pan's end.
    void PanLeft(int32_t ms, const SAppEvent *event);
    void PanCentre(int32_t ms, const SAppEvent *event);
    void PanRight(int32_t ms, const SAppEvent *event);
    void PanToLocation(const SString &location, const SAppEvent *event);
    void PanToLastReward();
    // The place the reward's table entry names (centre, left or right end).
    void PanToRewardPlace(int32_t reward, int32_t ms, const SAppEvent *event);
    void PickGrownPatch();
    void LayOutWheelbarrowName();
    void HandleHotspot(const SString &name, int32_t x, int32_t y);
    void HandleTypedCommand(const SString &text);
    void UpdateClickables();
    void UpdateSeedPackets();
    void UpdateSeedPacketHotspots();

    // What tests look at.
    AmbientManager &Ambient() { return m_cAmbient; }
    GardenPatch &Patch(int32_t i) { return m_cPatches[i]; }
    GardenersNote &Note() { return m_cNote; }
    CyclicAnimation &Clickables() { return m_cClickables; }
    APIAnimation &WheelbarrowLetter(int32_t i) { return m_cWheelbarrowLetters[i]; }
    APIAnimation &WateringCan() { return m_cWateringCan; }
    int32_t GetVisitCount() const { return m_nVisitCount; }
    int32_t IsWelcomeVisit() const { return m_nWelcomeMode; }
    int32_t IsCarryingCan() const { return m_nCarryingCan; }
    int32_t GetPickedPatch() const { return m_nPickedPatch; }
    int32_t GetWateringPatch() const { return m_nWateringPatch; }
    int32_t GetPaintState() const { return m_nPaintState; }
    int32_t GetScarecrowStep() const { return m_nScarecrowStep; }
    int32_t IsThistleWatered() const { return m_nThistleWatered; }
    int32_t IsOverlayOpen() const { return m_bOverlayOpen; }
    int32_t GetRestingPlace() const { return m_nRestingPlace; }

private:
    void ConfigurePatches();
    void SetUpNormalVisit();
    void StartArrivalVoiceOver();
    void Pan(int32_t percent, int32_t ms, const SAppEvent *event, int32_t line);
    void PlayMovie(const char *fast, const char *slow, int32_t x, int32_t y, int32_t depth, int32_t offscreen,
                   int32_t next);
    void PickUpCan(int32_t x, int32_t y);
    void PressWhileCarrying(const SString &name);
    void PourWater(const SAppEvent *event);
    void CanPlays(int32_t first, int32_t last, int32_t depth, int32_t count, const SAppEvent *event);
    void CanMoves(int32_t x, int32_t y, int32_t depth, int32_t ms, const SAppEvent *event);
    void CanGoesHome(int32_t depth, const SAppEvent *event);
    void PutCanDown(int32_t depth);
    void WateringStep(int32_t id);
    void Topiary();
    void Scarecrow();
    void Paints();
    void ShowPaintedSet();
    void ShowWelcomeSign();
    void EndChains();
    void OnStep(SAppEvent &a);
    void OnOverlayClosed(int32_t choice);
    void Unregister();

    AmbientManager m_cAmbient;
    GardenPatch m_cPatches[3];
    int32_t m_nPickedPatch = -1;
    APIAnimation m_cSignpostHighlight;
    SAppEvent m_cSignpostEvents[3];
    APITimer m_cSignpostTimer;
    int32_t m_nVisitCount = 0;
    int32_t m_nTopiaryGrown = 1;
    APISounds m_cTopiaryTrimVoice;
    APISounds m_cTopiaryHintVoice;
    APIAnimation m_cScarecrowStill;
    APIAnimation m_cScarecrowAction;
    APISounds m_cScarecrowSoundA, m_cScarecrowSoundB;
    int32_t m_nScarecrowStep = 0;
    int32_t m_nScarecrowActionDone = 0, m_nScarecrowSoundDone = 0;
    int32_t m_nScarecrowSplitFrame = 37;
    int32_t m_nScarecrowDepth = 280;
    int32_t m_nThistleWatered = 0;
    APISounds m_cThistleVoice;
    int32_t m_nThistleX = 490, m_nThistleY = 200, m_nThistleDepth = 150;
    int32_t m_nThistleVoicePending = 0;
    CyclicAnimation m_cClickables;
    int32_t m_nCarryingCan = 0;
    APIAnimation m_cWateringCan;
    APIAnimation m_cCanHighlight;
    APISounds m_cPourSound;
    APISounds m_cPutDownSound;
    APISounds m_cCarrySound;
    int32_t m_nCanHomeX = 502, m_nCanHomeY = 294, m_nCanHomeDepth = 135;
    int32_t m_nWateringPatch = 0;
    int32_t m_nStopX[3] = {}, m_nStopY[3] = {};
    APIAnimation m_cBackground[kBackgroundLayers];
    int32_t m_nWelcomeMode = 0;
    APIAnimation m_cWelcomeOverlay;
    APIAnimation m_cWelcomeSign;
    APIAnimation m_cNoteGraphic;
    APIAnimation m_cPaintPot;
    int32_t m_nPaintPotDepth = 150;
    APIAnimation m_cPaintAction;
    APISounds m_cPaintSound;
    APIAnimation m_cPaintedPieces[24];
    int32_t m_nPaintActionDone = 0, m_nPaintSoundDone = 0;
    int32_t m_nPaintState = 0;
    int32_t m_nIdlePromptToggle = 0;
    APITimer m_cCanHintTimer;
    APITimer m_cPrintTimer;
    APITimer m_cPanDelayTimer;
    APITimer m_cWelcomeEndTimer;
    SignInPanel m_cSignIn;
    APIAnimation m_cWheelbarrowLetters[kWheelbarrowLetters];
    GardenersNote m_cNote;
    int32_t m_nRewardPan[26];
    APITimer m_cIdleTimer;
    SAppEvent *m_pPanEvent = nullptr;
    // The can's last sequence, whose first frame it shows when put down.
    int32_t m_nCanFirstFrame = 1;
    // The panel or another overlay covers the Garden (4010 to 4020): typed
    // lines act only when a click could.
    int32_t m_bOverlayOpen = 0;
    int32_t m_nRestingPlace = 1;  // 0 left, 1 centre, 2 right
    bool m_bRegistered = false;
};

// The Garden while it configures and runs its patches.
extern Garden *gGarden;
