#pragma once
// One sortable bug of Bug Collecting: a big picture behind the background
// (seen only under the two magnifying glasses) and a little one in front of
// it, both of one shape of the bug's colour. The child picks a bug up (it
// follows the mouse), and the scene sends it home or into its character's
// tray; a move ends when both its picture and its clip have finished, and
// only then the scene hears of it through the event the move was given.
#include <cstdint>

#include "APIAnimation.h"
#include "APIResources.h"
#include "SEventManager.h"
#include "STimers.h"
#include "SString.h"

enum : int32_t {
    kEventBugTrack = 2001,
    kEventBugBigHome = 2002,
    kEventBugLittleInTray = 2003,
    kEventBugClipDone = 2004,
    kEventBugMoveDone = 2005,
};

// "BCColor.txt", loaded while Bug Collecting is the current scene: the bugs
// read their pictures from it.
extern APICResourceList gBugColorTable;
void LoadBugColorTable();
void ReleaseBugColorTable();

class CollectedBug : public VEventHandler {
public:
    CollectedBug();
    ~CollectedBug() override;
    int32_t HandleEvent(VEvent &event) override;

    void Init(const char *character, const char *colour, int32_t shape, int32_t homeX, int32_t homeY);
    void InitForPim(const char *colour, int32_t shape, int32_t homeX, int32_t homeY) {
        Init("pim", colour, shape, homeX, homeY);
    }
    void InitForBouncel(const char *colour, int32_t shape, int32_t homeX, int32_t homeY) {
        Init("bouncel", colour, shape, homeX, homeY);
    }
    // Lays the bug at home with its hotspot "bug" + slot.
    void Show(int32_t slot);
    void PickUp();
    void ReturnHome(const SAppEvent &event);
    void MoveToTray(int32_t x, int32_t y, const SAppEvent &event);
    void MoveDown(int32_t dy, int32_t ms);
    void SetX(int32_t x);
    void SetY(int32_t y);
    void Release();

    int32_t IsInTray() const { return m_bInTray; }
    int32_t BelongsToPim() const { return m_sCharacter == "pim"; }
    int32_t BelongsToBouncel() const { return m_sCharacter == "bouncel"; }
    // Lying at home, ready to be picked up: shown, not in a tray, not
    // carried or on its way.
    int32_t IsAtHome() const { return m_sCharacter.GetLength() > 0 && m_sHotspot.GetLength() > 0 && !m_bInTray &&
                                      !m_bRegistered; }
    int32_t IsRegistered() const { return m_bRegistered; }
    int32_t GetHomeX() const { return m_nHomeX; }
    int32_t GetHomeY() const { return m_nHomeY; }
    const SString &GetCharacter() const { return m_sCharacter; }

    APIAnimation m_cBig;
    APIAnimation m_cLittle;

private:
    void Register();
    void Unregister();
    void Track();
    void Arrived();
    void KeepEvent(const SAppEvent &event, int32_t line);

    SString m_sCharacter;
    SAppEvent *m_pPending = nullptr;
    APITimer m_cTrackTimer;
    SString m_sHotspot;
    int32_t m_nHomeX = 0, m_nHomeY = 0;
    int32_t m_bRegistered = 0;
    int32_t m_nArrivals = 0;
    int32_t m_bInTray = 0;
    int32_t m_nId;
};
