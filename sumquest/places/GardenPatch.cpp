/*
 * Plays out planting and harvesting for one flower patch as a chain of timed steps. PlantSeed or
 * Harvest registers the patch as an event handler and starts the chain; HandleEvent then runs one
 * step per event. Each step loads the shared gWorkEvent with the id of the step to follow and
 * hands it to a voice clip, animation or move, or posts it directly. These events carry a step id
 * and sometimes a plant index, but not which patch they belong to, so only one patch should be
 * registered at a time. The last step unregisters the patch.
 */
#include "GardenPatch.h"

#include <string>

#include "shell/AppGlue.h"
#include "Garden.h"
#include "shell/GameTrace.h"
#include "Random.h"
#include "SHotspots.h"
#include "shell/SceneMedia.h"
#include "shell/TableLookup.h"

// One sound shared by all patches: SetUpPlantingSound names it, the shake step starts it and the
// planted step stops it.
APISounds gPlantSound;

GardenPatch::~GardenPatch() {
    delete m_pDoneEvent;
    Unregister();
}

void GardenPatch::Register() {
    APIEvents::AddHandler(this, 300);
    m_bRegistered = true;
}

void GardenPatch::Unregister() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

// Registration doubles as the sign that a sequence is running, so a patch stays busy through its
// closing voice clip even when no plant is growing.
int32_t GardenPatch::IsBusy() const {
    return m_bRegistered || m_cPlants[0].IsGrowing() || m_cPlants[1].IsGrowing() || m_cPlants[2].IsGrowing();
}

// Reading and writing take the same path, so the order of state, count and plants is the saved
// layout. State and count are accepted or refused together: a read count of 4 leaves both as they
// were, yet the three plants are still read.
void GardenPatch::Serialize() {
    int32_t state = m_nState, planted = m_nPlanted;
    SerializeInt(state);
    SerializeInt(planted);
    // Values no patch can hold keep what it had.
    if (!IsReading() || (state >= kNoSeeds && state <= kAllPlanted && planted >= 0 && planted <= 3)) {
        m_nState = state;
        m_nPlanted = planted;
    }
    SerializeObjectArray(&m_cPlants[0], sizeof(GardenPlant), 3);
}

void GardenPatch::SetUpPlantingSound() { gPlantSound.SetName(SString("ygns5041")); }

void GardenPatch::Configure(const char *name, const SSimpleTable &table) {
    delete m_pDoneEvent;
    m_pDoneEvent = nullptr;
    int32_t row = FindRowChecked(table, "soupplnt.txt", "name", name);
    // A null cell becomes an empty string, so SString is never built from a null pointer.
    auto text = [&](const char *column) {
        const char *cell = table.GetStr(column, row);
        return SString(cell ? cell : "");
    };
    m_sPacketName = text("seedAnim");
    m_nPacketX = table.GetInt("sX", row);
    m_nPacketY = table.GetInt("sY", row);
    m_nPacketDepth = table.GetInt("sZ", row);
    m_cPacket.Set(m_sPacketName, m_nPacketDepth, kNotGiven, kNotGiven, kNotGiven, kNotGiven, m_nPacketX, m_nPacketY);
    m_cPacketSound.SetName(text("seedSound"));
    m_sSeedVoice = text("seedVO");
    m_sHarvestName = text("harvestAnim");
    m_cHarvest.Set(m_sHarvestName);
    m_cHarvestSound.SetName(text("harvestSound"));
    m_sWaterVoice1 = text("waterVO1");
    m_sWaterVoice2 = text("waterVO2");
    m_sHarvestVoice1 = text("harvestVO1");
    m_sHarvestVoice2 = text("harvestVO2");
    m_sEatHarvestVoice = text("eatHarvestVO");
    m_sPanLocation = text("pan");
    m_nSeedOffsetX = table.GetInt("seedOffsetX", row);
    m_nSeedOffsetY = table.GetInt("seedOffsetY", row);
    SString grow = text("growAnim"), sound = text("growSound");
    static const char *const kPlaces[3][3] = {{"x1", "y1", "z1"}, {"x2", "y2", "z2"}, {"x3", "y3", "z3"}};
    for (int32_t i = 0; i < 3; ++i)
        m_cPlants[i].Configure(grow.c_str(), sound.c_str(), table.GetInt(kPlaces[i][0], row),
                               table.GetInt(kPlaces[i][1], row), table.GetInt(kPlaces[i][2], row));
    m_sPatchHotspot = SString(name);
    m_sPatchHotspot.AppendText(" Patch");
    m_sSeedsHotspot = SString(name);
    m_sSeedsHotspot.AppendText(" Seeds");
    gSceneHotspots.DisableHotspot(m_sPatchHotspot);
}

void GardenPatch::GiveSeeds() {
    for (GardenPlant &plant : m_cPlants) plant.SetBare();
    m_nState = kSeeds;
}

void GardenPatch::Show() {
    if (m_nState != kNoSeeds) {
        m_cPacket.ShowFrame(m_nPacketDepth);
        m_cPacket.AttachHotspot(m_sSeedsHotspot, gSceneHotspots);
    }
    for (GardenPlant &plant : m_cPlants) plant.Show();
}

// Fills plants 0, 1, 2 in turn and ignores a fourth call. It leaves m_nState and m_nPlanted alone.
void GardenPatch::AddSeedling() {
    if (m_nSeedlingsAdded == 3) return;
    m_cPlants[m_nSeedlingsAdded++].SetSeedling();
}

// Abandons a running sequence: the pending done event is deleted without being posted, so its
// receiver never hears of it.
void GardenPatch::Stop() {
    Unregister();
    for (GardenPlant &plant : m_cPlants) plant.Stop();
    delete m_pDoneEvent;
    m_pDoneEvent = nullptr;
}

// Only loads gWorkEvent and sends nothing; the caller must still post it or pass it to something
// that reports its end, or the chain stops.
void GardenPatch::Next(int32_t id, int32_t second) { gWorkEvent.SetTwoInts(id, second, SString()); }

void GardenPatch::PlantSeed() {
    // A patch whose three seeds are in (or that has none) has no plant for
    // another: only the typed "seed" could ask, and nothing happens.
    if (m_nState != kSeeds) return;
    // The count rises before the animation runs, so later steps read it as including this seed.
    // The third seed also closes the packet's hotspot.
    if (++m_nPlanted >= 3) {
        m_nState = kAllPlanted;
        gSceneHotspots.DisableHotspot(m_sSeedsHotspot);
    }
    GameTrace::Line("plant %s %d", m_sSeedsHotspot.c_str(), m_nPlanted);
    HideGameCursor();
    SetCommandsAllowed(0);
    if (gGarden) gGarden->Ambient().Pause();
    Register();
    m_nSoundDone = m_nAnimationDone = 0;
    SAppEvent panned(kEventPatchPanned, SString());
    if (gGarden) gGarden->PanToLocation(m_sPanLocation, &panned);
    else APIEvents::Post(panned);
}

// Keeps its own clone of the event, so the caller's copy need not outlive the call; a null event
// means nobody is told at the end.
void GardenPatch::Harvest(const SAppEvent *event) {
    Register();
    delete m_pDoneEvent;
    m_pDoneEvent = event ? static_cast<SAppEvent *>(event->Clone()) : nullptr;
    m_nSoundDone = m_nAnimationDone = 0;
    GameTrace::Line("harvest %s", m_sPatchHotspot.c_str());
    gWorkEvent.Set(kEventHarvestStart, SString());
    StreamClip(gVoiceSound, (PickRandom(0, 1) == 1 ? m_sHarvestVoice1 : m_sHarvestVoice2).c_str(), &gWorkEvent);
    // The state itself changes only at kEventHarvestStart, after the voice clip, so until then
    // PlantSeed still turns away a patch in kAllPlanted.
    m_nPlanted = 0;
    gSceneHotspots.EnableHotspot(m_sSeedsHotspot);
}

int32_t GardenPatch::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 < 2101 || a.mInt1 > 2117) return 1;
    // The second number is used as an index into m_cPlants, so anything outside 0 to 2 falls back
    // to plant 0.
    int32_t i = a.mInt2 >= 0 && a.mInt2 <= 2 ? a.mInt2 : 0;
    switch (a.mInt1) {
    case kEventPatchPanned:
        // The plant index is one less than the count, so the second seed gives index 1, and it
        // travels in the event up to kEventPatchPlanted. Only the first seed has a voice clip to
        // wait for; later ones post the step at once.
        Next(kEventPatchShake, m_nPlanted - 1);
        if (m_nPlanted == 1) StreamClip(gVoiceSound, m_sSeedVoice.c_str(), &gWorkEvent);
        else APIEvents::Post(gWorkEvent);
        break;
    case kEventPatchShake:
        Next(kEventPatchFly, i);
        m_cPacket.Start(gWorkEvent, m_nPacketDepth, 2, 5, 1);
        gPlantSound.PlayWithoutEvent(kNotGiven, kNotGiven, 0);
        break;
    case kEventPatchFly: {
        Next(kEventPatchSprinkle, i);
        int32_t target = m_nPlanted == 1 ? 0 : m_nPlanted == 2 ? 1 : 2;
        m_cPacket.Start(gNoneEvent, 50, 6, 7, 0);
        // The move carries gWorkEvent while the animation gets gNoneEvent, so the chain advances
        // when the packet arrives, not when its frames end.
        m_cPacket.MoveTo(GetStopX(target), GetStopY(target), 50, kNotGiven, gWorkEvent, 1000);
        break;
    }
    case kEventPatchSprinkle:
        Next(kEventPatchSeedling, i);
        m_cPacket.Start(gWorkEvent, 50, 8, 29, 1);
        m_cPacketSound.PlayWithoutEvent();
        break;
    case kEventPatchSeedling:
        m_cPlants[i].SetSeedling();
        Next(kEventPatchBack, i);
        m_cPacket.Start(gNoneEvent, 50, 29, 30, 0);
        m_cPacket.MoveTo(m_nPacketX, m_nPacketY, 50, kNotGiven, gWorkEvent, 1000);
        break;
    case kEventPatchBack:
        Next(kEventPatchPlanted, i);
        m_cPacket.Start(gWorkEvent, m_nPacketDepth, 31, 35, 1);
        break;
    case kEventPatchPlanted: {
        if (gGarden) gGarden->Ambient().Resume();
        if (m_pDoneEvent) {
            // The member is cleared before posting, so nothing set off by the event can find or
            // delete the same pointer again.
            SAppEvent *done = m_pDoneEvent;
            m_pDoneEvent = nullptr;
            APIEvents::Post(*done);
            delete done;
        }
        gPlantSound.Stop();
        gWorkEvent.Set(kEventPatchUnregister, SString());
        // Plant 0 gets the first watering voice and plant 2 the second; plant 1 has none, so its
        // closing step is posted directly.
        if (i == 0) StreamClip(gVoiceSound, m_sWaterVoice1.c_str(), &gWorkEvent);
        else if (i == 2) StreamClip(gVoiceSound, m_sWaterVoice2.c_str(), &gWorkEvent);
        else APIEvents::Post(gWorkEvent);
        Show();
        ShowGameCursor();
        break;
    }
    case kEventPatchUnregister:
        Unregister();
        // Matches the SetCommandsAllowed(0) in PlantSeed; typed commands return only after the
        // watering voice, later than the cursor.
        SetCommandsAllowed(1);
        break;
    case kEventHarvestStart:
        gWorkEvent.Set(kEventHarvest1, SString());
        m_cHarvestSound.PlayWithoutEvent();
        m_cHarvest.Start(gWorkEvent, m_cPlants[0].GetDepth(), kNotGiven, kNotGiven, 1, kNotGiven, kNotGiven,
                         m_cPlants[0].GetX(), m_cPlants[0].GetY());
        m_nState = kSeeds;
        m_cPlants[0].SetBare();
        break;
    case kEventHarvest1:
    case kEventHarvest2: {
        // Plant 0 was cleared in the start step, so kEventHarvest1 clears plant 1 and leads to
        // kEventHarvest2, which clears plant 2 and leads to kEventHarvestDone.
        int32_t plant = a.mInt1 == kEventHarvest1 ? 1 : 2;
        gWorkEvent.Set(a.mInt1 == kEventHarvest1 ? kEventHarvest2 : kEventHarvestDone, SString());
        m_cHarvestSound.PlayWithoutEvent();
        m_cHarvest.Start(gWorkEvent, 50, kNotGiven, kNotGiven, 1);
        m_cHarvest.SetX(m_cPlants[plant].GetX());
        m_cHarvest.SetY(m_cPlants[plant].GetY());
        m_cHarvest.SetDepth(m_cPlants[plant].GetDepth());
        m_cPlants[plant].SetBare();
        break;
    }
    case kEventHarvestDone:
        Show();
        gWorkEvent.Set(kEventHarvestEnd, SString());
        StreamClip(gVoiceSound, m_sEatHarvestVoice.c_str(), &gWorkEvent);
        break;
    case kEventHarvestEnd: {
        // Unregisters before posting, so this patch's registration no longer makes IsBusy true
        // when the receiver acts.
        Unregister();
        SAppEvent *done = m_pDoneEvent;
        m_pDoneEvent = nullptr;
        if (done) {
            APIEvents::Post(*done);
            delete done;
        }
        break;
    }
    default:
        break;
    }
    event.SetHandled();
    return 1;
}
