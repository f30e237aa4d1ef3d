#pragma once
// One part lying on the table of Bouncel's Contraptions. The child carries
// it to the funnel; the part then runs its own short sequence (in and down
// the funnel, or spat out and back home) as application events named by
// the part, and posts the event the scene gave it when the sequence ends.
// Its hotspot, of the part's name, lies in the hotspot set of its level and
// rides on its picture.
#include <cstdint>

#include "APIAnimation.h"
#include "APISounds.h"
#include "shell/LevelProgress.h"
#include "SEventManager.h"
#include "SHotspots.h"
#include "SSimpleTable.h"
#include "SString.h"

// A part's own steps: application events whose name is the part's name.
enum : int32_t {
    kPartIntoFunnel = 2001,
    kPartDownFunnel = 2002,
    kPartSwallowed = 2003,
    kPartWrongIntoFunnel = 2004,
    kPartRejected = 2005,
    kPartSpatOut = 2006,
    kPartBackOut = 2007,
    kPartGoHome = 2008,
    kPartHome = 2009,
    kPartReturned = 2010,
    kPartLastStep = 2012,
};

// The three part hotspot sets, one a level ("ybnscnl1.hot" ..), loaded while
// the contraptions are the current scene.
void LoadContraptionHotspots();
void UnloadContraptionHotspots();
APIHotspotSet &ContraptionHotspots(int32_t level);
void EnableContraptionHotspots(bool on);

// How far ahead of the sweeper a part is pushed: parts lying further back
// (a higher centre) are reached later. c is the centre's y.
int32_t ContraptionSweepOffset(int32_t centreY);

class ContraptionPart : public VEventHandler {
public:
    ContraptionPart();
    ~ContraptionPart() override;
    ContraptionPart(const ContraptionPart &) = delete;
    ContraptionPart &operator=(const ContraptionPart &) = delete;
    int32_t HandleEvent(VEvent &event) override;

    // The part of the parts table's row named name, at table place index
    // whose centre is (x, y); registers for its steps.
    void SetUp(const SString &name, const SSimpleTable &table, const char *tableName, int32_t x, int32_t y,
               int32_t index, int32_t level);
    void Show();
    void Hide();
    void AttachHotspot();
    void PickUp();
    void ReturnHome(int32_t id, int32_t int2);
    void DropInFunnel(int32_t id, int32_t int2);
    void DropInFunnelWrong(int32_t id, int32_t int2);
    void Release();

    const SString &GetName() const { return m_sName; }
    int32_t IsSetUp() const { return m_bRegistered; }
    int32_t GetX() { return m_cPicture.GetX(); }
    void SetX(int32_t x) { m_cPicture.SetX(x); }
    int32_t GetRight() { return m_cPicture.GetRight(); }
    int32_t SweepOffset() { return ContraptionSweepOffset(m_cPicture.GetY() + 60); }
    int32_t GetHomeX() const { return m_nHomeX; }
    int32_t GetHomeY() const { return m_nHomeY; }
    int32_t GetDepth() const { return m_nDepth; }
    APIAnimation &Picture() { return m_cPicture; }

private:
    SAppEvent Step(int32_t id) const;
    void EnableWayOut();
    // A two-way join: true on the second arrival, which also resets it.
    static bool SecondArrival(int32_t &join);

    SString m_sName;
    int32_t m_nLevel = 0;
    int32_t m_nDepth = 350;
    int32_t m_nHomeX = 0, m_nHomeY = 0;
    int32_t m_nDoneId = 0, m_nDoneInt2 = 0;
    int32_t m_nFunnelJoin = 0, m_nRejectJoin = 0, m_nReturnJoin = 0;
    APIAnimation m_cPicture;
    APISounds m_cSound;
    ClipList m_cRejectClips;
    int32_t m_bRegistered = 0;
};
