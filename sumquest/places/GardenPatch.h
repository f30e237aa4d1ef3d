#pragma once
// One flower patch of the Garden: a seed packet and three plants. Each
// click on the packet plants one seed (the packet flies to the next plant,
// sprinkles and flies back); watering grows the seedlings; a patch of three
// grown flowers is harvested when the child comes back. Configured from a
// row of "soupplnt.txt".
#include <cstdint>

#include "APIAnimation.h"
#include "APISounds.h"
#include "GardenPlant.h"
#include "MPersistent.h"
#include "SEventManager.h"
#include "SSimpleTable.h"
#include "SString.h"

enum : int32_t {
    kEventPatchUnregister = 2104,
    kEventPatchPlanted = 2103,
    kEventPatchPanned = 2105,
    kEventPatchShake = 2106,
    kEventPatchFly = 2107,
    kEventPatchSprinkle = 2108,
    kEventPatchSeedling = 2109,
    kEventPatchBack = 2110,
    kEventHarvest1 = 2113,
    kEventHarvest2 = 2114,
    kEventHarvestStart = 2115,
    kEventHarvestDone = 2116,
    kEventHarvestEnd = 2117,
};

// Looped while a packet shakes its seeds.
extern APISounds gPlantSound;

class GardenPatch : public VEventHandler, public MPersistent {
public:
    enum : int32_t { kNoSeeds = 0, kSeeds = 1, kAllPlanted = 2 };

    GardenPatch() = default;
    ~GardenPatch() override;
    int32_t HandleEvent(VEvent &event) override;
    void Serialize() override;

    void Configure(const char *name, const SSimpleTable &table);
    void GiveSeeds();
    void Show();
    // Plants the next seed; only a patch with seeds left plants one.
    void PlantSeed();
    void Harvest(const SAppEvent *event);
    void AddSeedling();
    void SetPlantGrown(int32_t i) { m_cPlants[i].SetGrown(); }
    void GrowPlant(int32_t i, const SAppEvent *event) { m_cPlants[i].Grow(event); }
    // Ends a sequence under way at once, posting nothing (the Garden is
    // being left).
    void Stop();

    int32_t HasNoSeeds() const { return m_nState == kNoSeeds; }
    int32_t HasSeeds() const { return m_nState == kSeeds; }
    int32_t GetState() const { return m_nState; }
    int32_t GetPlanted() const { return m_nPlanted; }
    int32_t IsPlantSeedling(int32_t i) const { return m_cPlants[i].IsSeedling(); }
    int32_t IsPlantGrown(int32_t i) const { return m_cPlants[i].IsGrown(); }
    int32_t IsBusy() const;
    const SString &GetPanLocation() const { return m_sPanLocation; }
    int32_t GetStopX(int32_t i) const { return m_cPlants[i].GetX() + m_nSeedOffsetX; }
    int32_t GetStopY(int32_t i) const { return m_cPlants[i].GetY() + m_nSeedOffsetY; }
    const SString &GetSeedsHotspot() const { return m_sSeedsHotspot; }
    GardenPlant &Plant(int32_t i) { return m_cPlants[i]; }
    APIAnimation &Packet() { return m_cPacket; }
    static void SetUpPlantingSound();

private:
    void Register();
    void Unregister();
    void Next(int32_t id, int32_t second);

    SString m_sPatchHotspot;
    SString m_sSeedsHotspot;
    GardenPlant m_cPlants[3];
    int32_t m_nSeedlingsAdded = 0;
    int32_t m_nPacketX = 0, m_nPacketY = 0, m_nPacketDepth = 0;
    int32_t m_nSeedOffsetX = 0, m_nSeedOffsetY = 0;
    int32_t m_nPlanted = 0;
    SString m_sPanLocation;
    APIAnimation m_cPacket;
    APISounds m_cPacketSound;
    SString m_sSeedVoice;
    APIAnimation m_cHarvest;
    APISounds m_cHarvestSound;
    SString m_sHarvestVoice1, m_sHarvestVoice2;
    SString m_sEatHarvestVoice;
    SString m_sWaterVoice1, m_sWaterVoice2;
    int32_t m_nState = kNoSeeds;
    SAppEvent *m_pDoneEvent = nullptr;
    int32_t m_nSoundDone = 0, m_nAnimationDone = 0;
    SString m_sPacketName;
    SString m_sHarvestName;
    bool m_bRegistered = false;
};
