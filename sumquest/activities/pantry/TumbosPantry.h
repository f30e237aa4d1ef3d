#pragma once
// Tumbo's Pantry: matching the numbers 1 to 30. Ten jars stand on the
// shelves; a wagon brings ten numbered baskets of goods, and the child
// carries each onto the jar of its number: the goods pour in, the lid
// closes and the number is spoken. Three wagons (1-10, 11-20, 21-30) make a
// level, ending in a movie, the printable number strip and the replay
// overlay. Level 1 guides the child basket by basket; level 3 hides the
// jars' numbers until they are filled.
#include <cstdint>

#include "APIAnimation.h"
#include "activities/common/ActivityScene.h"
#include "NumberStripOverlay.h"
#include "PantryBasket.h"
#include "PantryJar.h"
#include "PantryLayeredAnimation.h"
#include "PantrySlidingRow.h"
#include "STimers.h"

// Where the baskets of a wagon stand, by place 0..9.
extern const int32_t kPantryPlaceX[10];
extern const int32_t kPantryPlaceY[10];

class TumbosPantry : public ActivityScene {
public:
    TumbosPantry();
    ~TumbosPantry() override;

    void Setup() override;
    void Cleanup() override;
    void Serialize() override;

    void HandleHotspot(const SString &name, int32_t x, int32_t y);
    PantryBasket &BasketAt(int32_t slot) { return m_cBaskets[m_nFrontRow][slot]; }
    int32_t GetWagonsDone() const { return m_nWagonsDone[GetLevel()]; }
    void SetWagonsDone(int32_t n) { m_nWagonsDone[GetLevel()] = n; }
    int32_t GetWagonsDoneOf(int32_t level) const { return m_nWagonsDone[level]; }
    void SetUpJars();
    void SetUpFirstWagon();
    void SetUpNextWagon();
    void StartLidPlay();
    void StopLidPlay();
    void SetUpWagonMarkers();
    void ShowWagonMarkers();

    // What tests look at.
    PantryJar &Jar(int32_t slot) { return m_cJars[slot]; }
    PantryBasket &WaitingBasket(int32_t slot) { return m_cBaskets[m_nWaitingRow][slot]; }
    PantrySlidingRow &FrontRow() { return m_cRows[m_nFrontRow]; }
    PantrySlidingRow &WaitingRow() { return m_cRows[m_nWaitingRow]; }
    PantryLayeredAnimation &Layers() { return m_cLayers; }
    NumberStripOverlay &NumberStrip() { return m_cNumberStrip; }
    APIAnimation &Marker(int32_t i) { return m_cWagonMarkers[i]; }
    int32_t GetMarkerFrame(int32_t i) const { return m_nMarkerFrame[i]; }
    int32_t GetHeldBasket() const { return m_nHeldBasket; }
    int32_t GetJarsFilled() const { return m_nJarsFilled; }
    int32_t GetWrongDrops() const { return m_nWrongDrops; }
    bool IsWagonInPlay() const { return m_bWagonInPlay; }
    bool IsOverlayOpen() const { return m_bOverlayOpen; }

private:
    void SetUpJarNumbers();
    void ShowJarNumbers(int32_t wagon);
    void HideJarNumbers();
    void SetUpPourAnimation();
    int32_t CountGoodsKinds();
    void SetUpBaskets(int32_t row, int32_t offsetX);
    void SetMarker(int32_t i, int32_t frame);
    void LeaveFor(const char *scene);
    void DropCarried(const SAppEvent *event, int32_t dropSound);
    void OnHotspotPress(const SString &name, int32_t x, int32_t y) override { HandleHotspot(name, x, y); }
    void OnHotspotOver(SHotspotEvent &h) override;
    void OnStep(SAppEvent &a) override;
    void OnAppEvent(SAppEvent &a) override;
    // The hover's and the reminder's steps repeat too often to trace.
    void TraceStep(const SAppEvent &a) override;
    void OnChoice(int32_t choice, int32_t value);
    void OnSlidDone(int32_t g);
    void StartReplay();
    bool OnTypedSkip() override;
    void Unregister();

    PantryLayeredAnimation m_cLayers;
    int32_t m_nFrontRow = 0;
    int32_t m_nWaitingRow = 1;
    APIAnimation m_cWagonMarkers[3];
    int32_t m_nMarkerFrame[3] = {1, 1, 1};
    APITimer m_cLidTimers[10];
    ClipList m_cIdleClipsA;
    ClipList m_cIdleClipsB;
    APITimer m_cIdleTimer;
    APITimer m_cReminderTimer;
    ClipList m_cReminderClips;
    int32_t m_nWagonsDone[3] = {0, 0, 0};
    int32_t m_nJarGoods[10] = {};
    int32_t m_bLidsQuiet = 1;
    ClipList m_cWrongClips[3];
    ClipList m_cPraiseClips;
    int32_t m_nJarsFilled = 0;
    int32_t m_nHeldBasket = -1;
    APITimer m_cHoverTimer;
    PantryJar m_cJars[10];
    PantryBasket m_cBaskets[2][10];
    int32_t m_nPourJoin = 0;
    int32_t m_nWrongDrops = 0;
    ClipList m_cWagonEndClips[3];
    ClipList m_cLevelEndClips[3];
    ClipList m_cEndMovies;
    PantrySlidingRow m_cRows[2];
    APIAnimation m_cClosingAnimation;
    APIAnimation m_cFinalePicture;
    NumberStripOverlay m_cNumberStrip;
    ClipList m_cClueClips[3];
    ClipList m_cExitClips;
    APIAnimation m_cJarNumbers;
    APIAnimation m_cPourAnimation;
    bool m_bWagonInPlay = false;
    bool m_bOverlayOpen = false;
    bool m_bRegistered = false;
};
