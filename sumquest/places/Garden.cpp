/*
 * Runs the garden scene as a chain of numbered events. Setup builds the picture, the clickable
 * things and the patches, and registers the handler; Cleanup takes it all down again. HandleEvent
 * turns hotspots, typed lines and scene events into actions, and an action starts a movie, sound,
 * move or pan that carries the number of the next step. OnStep and WateringStep receive that
 * number and start what follows, until a last step allows commands again. Commands stay off during
 * most sequences, so a chain that loses its end event leaves the player unable to click.
 */
#include "Garden.h"

#include <cstdlib>
#include <cstring>

#include "APIMovie.h"
#include "APIPrintJob.h"
#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "shell/CheatMode.h"
#include "world/ControlPanel.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "shell/PlayerFiles.h"
#include "Random.h"
#include "SCamera.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"

// ConfigurePatches points this at the garden in use, and the destructor clears it only if it still
// points at the object being destroyed.
Garden *gGarden = nullptr;

namespace {

// HandleEvent passes 3000 to 3998 to OnStep, so a new step needs a free number in that range. 3027
// to 3042 belong to WateringStep, which uses most of them as plain numbers, and 3023 to 3025 are
// taken by the signpost events as their second number.
enum : int32_t {
    kPanToRewardDone = 3001,
    kHarvestDone = 3002,
    kPanDelay = 3003,
    kArrivalDone = 3004,
    kPanEnded = 3006,
    kWelcomeMoviesDone = 3007,
    kWelcomeMovies = 3008,
    kArrivalMovies = 3009,
    kWelcomeSign = 3010,
    kWelcomeMovie2 = 3014,
    kWelcomeMovie3 = 3015,
    kArrivalMovie2 = 3016,
    kArrivalMovie3 = 3017,
    kWelcomeMovie4 = 3018,
    kArrivalMovie4 = 3019,
    kWelcomeMovie5 = 3020,
    kArrivalMovie5 = 3021,
    kChainsEnd = 3022,
    kSignpostRest = 3026,
    kCanPutDown = 3027,
    kTopiaryClipped = 3043,
    kLineEnded = 3044,
    kArrivalSpeechEnded = 3045,
    kCanHint = 3046,
    kPaintBack = 3047,
    kPaintLast = 3048,
    kPaintFront = 3049,
    kPaintDone = 3050,
    kPaintSoundDone = 3051,
    kPaintEnd = 3052,
    kScarecrowEnd = 3053,
    kScarecrowSecond = 3054,
    kScarecrowSoundA = 3055,
    kScarecrowSoundB = 3056,
    kScarecrowDone = 3057,
    kPrint = 3058,
    kWelcomeIdle = 3059,
    kWelcomePromptEnded = 3060,
    kTrimEnded = 3061,
};

// Indexed by reward number and copied whole into m_nRewardPan, so the two must have the same
// length. Reward 2 holds 2 and pans right; reward 0 holds 1 and pans left.
const int32_t kRewardPanTable[26] = {1, 0, 2, 1, 0, 1, 2, 0, 0, 0, 0, 0, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The names must match the hotspot file to the letter. Only Petunia, Pansy and Sunflower have a
// GardenPatch behind them.
const char *const kPatchHotspots[9] = {"Zucchini Patch", "Carrot Patch", "Corn Patch",
                                       "Petunia Patch",  "Pansy Patch",  "Sunflower Patch",
                                       "Tomato Patch",   "Strawberry Patch", "Grape Patch"};
const char *const kNeverEnabled[] = {"Scales",      "Clock",          "Spider Web",    "Mirrored Ball",
                                     "Umbrella",    "Can of Worms",   "Ladybug",       "Thermometer",
                                     "Praying Mantis", "Ruler",       "Measuring Cup", "Fountain",
                                     "Windmill",    "Tomato Seeds",   "Carrot Seeds",  "Grape Seeds",
                                     "Zucchini Seeds", "Strawberry Seeds", "Corn Seeds"};

// The wheelbarrow's letters: A..Z, the blank and the hyphen.
const char *const kLetterCells[] = {
    "letter", "anim", nullptr,
    "A", "ywbe0008", "B", "ywbe0009", "C", "ywbe0010", "D", "ywbe0011", "E", "ywbe0012", "F", "ywbe0013",
    "G", "ywbe0014", "H", "ywbe0015", "I", "ywbe0016", "J", "ywbe0017", "K", "ywbe0018", "L", "ywbe0019",
    "M", "ywbe0020", "N", "ywbe0021", "O", "ywbe0022", "P", "ywbe0023", "Q", "ywbe0024", "R", "ywbe0025",
    "S", "ywbe0026", "T", "ywbe0027", "U", "ywbe0028", "V", "ywbe0029", "W", "ywbe0030", "X", "ywbe0031",
    "Y", "ywbe0032", "Z", "ywbe0033", " ", "ywbe0034", "-", "ywbe0035", nullptr};

bool IsPatchHotspot(const SString &name) {
    for (const char *patch : kPatchHotspots)
        if (name == patch) return true;
    return false;
}

bool IsWaterable(const SString &name) { return IsPatchHotspot(name) || name == "Topiary" || name == "Thistle"; }

// Gives the place to pan to: 0 left, 1 centre, 2 right, or -1 for any other hotspot. The plain
// names are enabled at the two ends and lead back to the centre; the "More" names are enabled at
// the centre and lead out to an end.
int32_t PanHotspot(const SString &name) {
    if (name == "Pan Right" || name == "Pan Left") return 1;
    if (name == "Pan Left More") return 0;
    if (name == "Pan Right More") return 2;
    return -1;
}

SAppEvent Event(int32_t id) { return SAppEvent(id, SString()); }

void EnableHotspot(const SString &name, bool on) {
    if (on) gSceneHotspots.EnableHotspot(name);
    else gSceneHotspots.DisableHotspot(name);
}

// The movie chains of the arrival and of the welcome visit: each movie's
// end event starts the next; the last ends the chains.
struct ChainMovie {
    // The event number that starts this movie; next is the number its end sends.
    int32_t step;
    const char *fast, *slow;  // the slow machine's movie, or null: the same
    int32_t x, y, depth, offscreen;
    int32_t next;
};
// The welcome chain makes a detour: the first movie leads to kWelcomeSign, which removes the
// overlay and then posts kWelcomeMovie2. From there each row leads to the next until kChainsEnd,
// and the arrival rows run straight through.
const ChainMovie kChainMovies[] = {
    {kWelcomeMovies, "ywla2000", nullptr, 427, 0, 100, 0, kWelcomeSign},
    {kWelcomeMovie2, "ywla2005", nullptr, 438, 181, 100, 0, kWelcomeMovie3},
    {kWelcomeMovie3, "ywla2007", "ywll2007", 467, 180, 100, 1, kWelcomeMovie4},
    {kWelcomeMovie4, "ywla2008", nullptr, 574, 272, 100, 0, kWelcomeMovie5},
    {kWelcomeMovie5, "ywla2009", "ywll2009", 494, 240, 98, 1, kChainsEnd},
    {kArrivalMovies, "ygna2137", "ygnl2137", 435, 0, 100, 1, kArrivalMovie2},
    {kArrivalMovie2, "ygna2141", "ygnl2141", 463, 184, 100, 1, kArrivalMovie3},
    {kArrivalMovie3, "ygna2138", "ygnl2138", 576, 285, 100, 1, kArrivalMovie4},
    {kArrivalMovie4, "ygna2139", "ygnl2139", 575, 274, 100, 1, kArrivalMovie5},
    {kArrivalMovie5, "ygna2140", "ygnl2140", 494, 240, 98, 1, kChainsEnd},
};

// OnStep uses the result without a null test, so each movie number it lists needs a row in the
// table.
const ChainMovie *FindChainMovie(int32_t step) {
    for (const ChainMovie &m : kChainMovies)
        if (m.step == step) return &m;
    return nullptr;
}

}  // namespace

Garden::Garden()
    : m_cSignpostEvents{SAppEvent(kSignpostRest, 3023, kNotGiven, kNotGiven, SString()),
                        SAppEvent(kSignpostRest, 3024, kNotGiven, kNotGiven, SString()),
                        SAppEvent(kSignpostRest, 3025, kNotGiven, kNotGiven, SString())},
      m_cClickables(4) {
    // The clickable things are addressed by number throughout: 0 the flower pots, 1 the sprinkler,
    // 2 the topiary and 3 the thistle. Their names must first appear in the click table in that
    // order, and the capacity of 4 leaves no room for a fifth.
    std::memcpy(m_nRewardPan, kRewardPanTable, sizeof m_nRewardPan);
}

Garden::~Garden() {
    delete m_pPanEvent;
    Unregister();
    if (gGarden == this) gGarden = nullptr;
}

// The flag is up from Setup to Cleanup, so a garden destroyed after a normal Cleanup has nothing
// left to remove.
void Garden::Unregister() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

void Garden::Serialize() {
    // One routine both saves and loads, so the order of these calls is the layout of the saved
    // data; moving one would misread existing games.
    SerializeObject(m_cClickables);
    int32_t rewards[kRewardCount];
    for (int32_t i = 0; i < kRewardCount; ++i) rewards[i] = IsRewardEarned(i);
    SerializeIntArray(rewards, kRewardCount);
    // Plain numbers pass through locals, so that a value read back can be checked before it
    // reaches the garden.
    int32_t visits = m_nVisitCount, thistle = m_nThistleWatered;
    SerializeInt(visits);
    SerializeInt(thistle);
    SerializeObjectArray(&m_cPatches[0], sizeof(GardenPatch), 3);
    int32_t paint = m_nPaintState, scarecrow = m_nScarecrowStep;
    SerializeInt(paint);
    SerializeInt(scarecrow);
    // Saving ends here. After a failed read the locals are dropped as well, and the garden keeps
    // its own values.
    if (!IsReading() || HasFailed()) return;
    // Values no garden can hold keep what it had.
    for (int32_t i = 0; i < kRewardCount; ++i)
        if (rewards[i] == 0 || rewards[i] == 1) SetRewardFlag(i, rewards[i]);
    if (visits >= 0 && visits <= 2) m_nVisitCount = visits;
    if (thistle == 0 || thistle == 1) m_nThistleWatered = thistle;
    if (paint >= 0 && paint <= 3) m_nPaintState = paint;
    if (scarecrow >= 0 && scarecrow <= 3) m_nScarecrowStep = scarecrow;
}

// ---- entering and leaving ------------------------------------------------

void Garden::Setup() {
    // The paths come first because the files loaded below are looked up through them; Cleanup
    // removes them in the opposite order.
    for (const char *path : {"Garden", "GN"}) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
    gSceneHotspots.Load(SString("ygnscene.hot"));
    GameTrace::Line("hot + ygnscene.hot");
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
    m_bOverlayOpen = 0;

    // An empty name (set, with no characters) brings the welcome visit; the
    // name is then a blank, so that it comes once.
    SString name = GetPlayerName();
    bool welcome = IsPlayerNameSet() && name.GetLength() == 0;
    SetPlayerName(SString(" "));
    const char *background = "ygnb1000";
    if (welcome) {
        ShowWelcomeSign();
        background = "ywlb1000";
        m_nWelcomeMode = 1;
        m_cWelcomeOverlay.Set(SString("ywla2020"), 101);
        m_cWelcomeOverlay.ShowFrame();
        // Cleanup turns this 0 into 1, and StartArrivalVoiceOver speaks only at 1, so the speech
        // belongs to the visit after the welcome.
        m_nVisitCount = 0;
    } else {
        m_nWelcomeMode = 0;
    }
    GameTrace::Line("garden %s", welcome ? "welcome" : "normal");

    // The background: every frame of the picture at once, one handle each.
    m_cBackground[0].Set(SString(background));
    // Loaded once only to learn how many frames the picture has, then released. The count is cut
    // to the handles there are, and frame i goes to handle i - 1.
    m_cBackground[0].Load();
    int32_t layers = m_cBackground[0].GetLastFrame();
    m_cBackground[0].Release();
    if (layers > kBackgroundLayers) layers = kBackgroundLayers;
    for (int32_t i = 1; i <= layers; ++i) {
        m_cBackground[i - 1].Set(SString(background), 5000, 1, i);
        m_cBackground[i - 1].ShowFrame(5000, i);
    }
    GameTrace::Line("show %s", background);
    APICamera::SetSceneSize(960, 480);
    // The view opens on the side the player came from: the left end from the West Woods, the right
    // end from the East Woods, the centre from anywhere else.
    SString previous = GetPreviousSceneName();
    if (previous == SCENE_WEST_WOODS) PanLeft(0, nullptr);
    else if (previous == SCENE_EAST_WOODS) PanRight(0, nullptr);
    else PanCentre(0, nullptr);

    m_cSignpostHighlight.Set(SString("ygna1018"), 520);
    // Started and hidden at once, so that pointing at a way out later needs only a frame number
    // and Show.
    m_cSignpostHighlight.Start(gNoneEvent, kNotGiven, kNotGiven, kNotGiven, 0);
    m_cSignpostHighlight.Hide();
    // Has to come before UpdateClickables and the topiary's step below: ShowFirstFrame indexes the
    // loaded things without a range test.
    m_cClickables.LoadTable("soupgncl.txt");
    for (const char *hotspot : kNeverEnabled) gSceneHotspots.DisableHotspot(SString(hotspot));
    if (!m_nWelcomeMode) m_cAmbient.LoadTable("DudeGNAm.txt");
    m_cScarecrowStill.Set(SString("ygna2047"), m_nScarecrowDepth);
    // The thistle can be pressed only while the can is carried; PickUpCan turns it on and the put
    // down turns it off.
    gSceneHotspots.DisableHotspot(SString("Thistle"));
    m_cPaintPot.Set(SString("ygna1004"), m_nPaintPotDepth);
    m_cPaintAction.Set(SString("ygna1004"), 50);
    // The 24 pieces are three sets of eight, each piece with its own frame and depth. All are
    // placed now and hidden, so ShowPaintedSet only has to switch sets on and off.
    for (int32_t i = 1; i <= 24; ++i) {
        m_cPaintedPieces[i - 1].Set(SString("ygna1017"), 1000, i, i);
        m_cPaintedPieces[i - 1].ShowFrame(1000, i);
        m_cPaintedPieces[i - 1].Hide();
    }
    if (m_nPaintState != 0) ShowPaintedSet();
    ConfigurePatches();
    GardenPatch::SetUpPlantingSound();
    m_cPutDownSound.SetName(SString("ygns5006"));
    m_cCarrySound.SetName(SString("ygns5041"));
    // After the intro, movies play first, so this group stays hidden until EndChains shows it.
    if (previous == SCENE_INTRO) APIAnimations::HideGroup(3);
    else APIAnimations::ShowGroup(3);
    if (!m_nWelcomeMode) {
        // Granted before SetUpNormalVisit, which reads them: 10 brings the scarecrow, and 23, 24
        // and 25 the petunia, pansy and sunflower seeds.
        for (int32_t reward : {10, 23, 24, 25}) SetRewardFlag(reward, 1);
        SetUpNormalVisit();
    }
    // The world's hotspots stay off for the whole visit; Cleanup turns them on again.
    gWorldHotspots.Disable();
    m_nCarryingCan = 0;
    int32_t topiary = m_cClickables.GetStep(2);
    // Clipping leaves the cycle at 1, 3 or 5, the steps that have a trim line in OnStep. A cycle
    // restored there shows a clipped topiary, which must be watered before it can be clipped
    // again.
    if (topiary == 1 || topiary == 3 || topiary == 5) m_nTopiaryGrown = 0;
    m_nPickedPatch = -1;
    if (!(previous == SCENE_INTRO)) {
        PickGrownPatch();
        // A fully grown patch has already moved the view, so the last reward decides only when
        // none was picked. -1 stands for no reward.
        if (m_nPickedPatch < 0 && GetLastReward() != -1) PanToRewardPlace(GetLastReward(), 0, nullptr);
    }
}

void Garden::SetUpNormalVisit() {
    LayOutWheelbarrowName();
    UpdateClickables();
    UpdateSeedPackets();
    // The can is drawn before its hotspot is attached to it, and the hotspot then follows this
    // animation.
    m_cWateringCan.Set(SString("ygna2134"), 135, kNotGiven, kNotGiven, kNotGiven, kNotGiven, m_nCanHomeX, m_nCanHomeY,
                       kNotGiven, -1.0f, 0);
    m_cWateringCan.ShowFrame();
    m_cWateringCan.AttachHotspot(SString("Watering Can"), gSceneHotspots);
    // The scene's hotspot file keeps the can's hotspot off until the can
    // stands in the picture: only a normal visit shows it, and only the put
    // down at the end of a carrying would turn it on, which no carrying can
    // reach without it.
    gSceneHotspots.EnableHotspot(SString("Watering Can"));
    m_cPourSound.SetName(SString("ygns2060"));
    m_cNoteGraphic.Set(SString("ygna2220"), 101);
    m_cNoteGraphic.ShowFrame();
    gSceneHotspots.DisableHotspot(SString("Gardener's Note"));
}

void Garden::UpdateClickables() {
    // Switches the hotspot to match the reward and hands the same answer back, so each line below
    // draws its picture only for a reward that was earned.
    auto show = [](const char *hotspot, bool earned) {
        EnableHotspot(SString(hotspot), earned);
        return earned;
    };
    if (show("Flower Pots", IsRewardEarned(0))) m_cClickables.ShowFirstFrame(0);
    if (show("Paints", IsRewardEarned(2))) m_cPaintPot.ShowFrame(m_nPaintPotDepth, 1);
    if (show("Sprinkler", IsRewardEarned(1))) m_cClickables.ShowFirstFrame(1);
    if (show("Scarecrow", IsRewardEarned(10))) m_cScarecrowStill.ShowFrame(m_nScarecrowDepth, 1);
    // The topiary and the thistle depend on no reward, but the welcome visit does without them.
    if (!m_nWelcomeMode) {
        m_cClickables.ShowFirstFrame(2);
        m_cClickables.ShowFirstFrame(3);
    }
}

void Garden::ConfigurePatches() {
    APICResourceList table;
    table.Load(SString("soupplnt.txt"));
    gGarden = this;
    // The numbers 0 pansy, 1 sunflower and 2 petunia are relied on by the watering, the seed
    // packets, the typed commands and the saved game, so the order must not change.
    m_cPatches[0].Configure("Pansy", table);
    m_cPatches[1].Configure("Sunflower", table);
    m_cPatches[2].Configure("Petunia", table);
    table.Unload();
}

void Garden::UpdateSeedPackets() {
    // Seeds are given only to a patch that has none, so calling this again after another reward
    // does not start a packet over.
    if (IsRewardEarned(23) && m_cPatches[2].HasNoSeeds()) m_cPatches[2].GiveSeeds();
    if (IsRewardEarned(24) && m_cPatches[0].HasNoSeeds()) m_cPatches[0].GiveSeeds();
    if (IsRewardEarned(25) && m_cPatches[1].HasNoSeeds()) m_cPatches[1].GiveSeeds();
    for (GardenPatch &patch : m_cPatches) patch.Show();
    UpdateSeedPacketHotspots();
}

void Garden::UpdateSeedPacketHotspots() {
    // A packet can be pressed only while its patch reports seeds.
    for (int32_t i : {2, 0, 1}) EnableHotspot(m_cPatches[i].GetSeedsHotspot(), m_cPatches[i].HasSeeds() != 0);
}

void Garden::Cleanup() {
    // Goes straight to the camera instead of through Pan, so no kPanEnded arrives for a garden
    // that is being left.
    APICamera::PanTo(0, 0, 0, gNoneEvent);
    m_cClickables.Unload();
    if (!m_nWelcomeMode) {
        m_cAmbient.Stop();
        m_cAmbient.UnloadTable();
    }
    // A cheat jump may leave mid-sequence: patches, plants and the note stop
    // where they are, posting nothing, so that the next visit finds none of
    // them registered.
    for (GardenPatch &patch : m_cPatches) patch.Stop();
    m_cNote.Cleanup();
    delete m_pPanEvent;
    m_pPanEvent = nullptr;
    // Leaving with the can in hand must end the drag, or the can would still follow the mouse in
    // the next scene.
    if (m_nCarryingCan) m_cWateringCan.EndDrag();
    m_nCarryingCan = 0;
    Unregister();
    KillGroup(2);
    gSceneHotspots.Unload();
    GameTrace::Line("hot - ygnscene.hot");
    gWorldHotspots.Enable();
    for (const char *path : {"GN", "Garden"}) {
        GameTrace::Line("path - %s", path);
        gAPIResources.RemoveSearchPath(SString(path));
    }
    // 0 becomes 1 and everything else becomes 2, so the count tells apart no visit yet, one visit
    // and more than one.
    m_nVisitCount = m_nVisitCount == 0 ? 1 : 2;
}

// ---- panning, arrival and the wheelbarrow ------------------------------

void Garden::Pan(int32_t percent, int32_t ms, const SAppEvent *event, int32_t line) {
    // The copy waits in m_pPanEvent until kPanEnded reaches OnStep. A new event replaces one still
    // waiting, while a null event leaves it there to be posted when this pan ends.
    if (event) {
        delete m_pPanEvent;
        m_pPanEvent = static_cast<SAppEvent *>(event->Clone());
        if (!m_pPanEvent) ShowAssertion(0, "m_pPanEvent", "Garden", line);
    }
    gWorkEvent.Set(kPanEnded, SString());
    GameTrace::Line("pan %d %d", percent, ms);
    APICamera::PanTo(percent, 0, ms, gWorkEvent);
    // 0, 50 and 100 percent become the places 0, 1 and 2. The pan hotspots change as the pan
    // starts, so the ones for the new place are ready when the view gets there.
    m_nRestingPlace = percent == 0 ? 0 : percent == 100 ? 2 : 1;
    EnableHotspot(SString("Pan Right"), m_nRestingPlace == 0);
    EnableHotspot(SString("Pan Left More"), m_nRestingPlace == 1);
    EnableHotspot(SString("Pan Right More"), m_nRestingPlace == 1);
    EnableHotspot(SString("Pan Left"), m_nRestingPlace == 2);
}

// The last number serves only as the line shown by the assertion in Pan.
void Garden::PanLeft(int32_t ms, const SAppEvent *event) { Pan(0, ms, event, 1996); }
void Garden::PanCentre(int32_t ms, const SAppEvent *event) { Pan(50, ms, event, 2012); }
void Garden::PanRight(int32_t ms, const SAppEvent *event) { Pan(100, ms, event, 1979); }

// Any other word pans nowhere, and an event given with it is not posted.
void Garden::PanToLocation(const SString &location, const SAppEvent *event) {
    if (location == "center") PanCentre(1000, event);
    else if (location == "left") PanLeft(1000, event);
    else if (location == "right") PanRight(1000, event);
}

void Garden::PanToLastReward() {
    gWorkEvent.Set(kPanToRewardDone, SString());
    int32_t last = GetLastReward();
    if (last < 0 || last >= kRewardCount) {
        // With no reward to show, the event is posted at once, so the arrival goes on as if the
        // pan had ended.
        APIEvents::Post(gWorkEvent);
        return;
    }
    SAppEvent done = Event(kPanToRewardDone);
    PanToRewardPlace(last, 1000, &done);
}

void Garden::PanToRewardPlace(int32_t reward, int32_t ms, const SAppEvent *event) {
    // The table holds 0 for the centre, 1 for the left end, 2 for the right.
    int32_t where = m_nRewardPan[reward];
    if (where == 0) PanCentre(ms, event);
    else if (where == 2) PanRight(ms, event);
    else PanLeft(ms, event);
}

// A patch counts only if all three of its plants are grown. If patches 0 and 2 qualify, the list
// holds two entries and the draw is between 0 and 1. The patch picked is harvested once the
// arrival speech is over.
void Garden::PickGrownPatch() {
    m_nPickedPatch = -1;
    int32_t candidates[3], count = 0;
    for (int32_t i = 0; i < 3; ++i)
        if (m_cPatches[i].IsPlantGrown(0) && m_cPatches[i].IsPlantGrown(1) && m_cPatches[i].IsPlantGrown(2))
            candidates[count++] = i;
    if (count == 0) return;
    m_nPickedPatch = candidates[PickRandom(0, count - 1)];
    PanToLocation(m_cPatches[m_nPickedPatch].GetPanLocation(), nullptr);
}

void Garden::LayOutWheelbarrowName() {
    for (const char *path : {"Wheel", "WB"}) gAPIResources.AddSearchPath(SString(path));
    APICResourceList letters;
    letters.SetCells(kLetterCells);
    SString name = GetPlayerName();
    // The old letters go first, because the name is laid out again after the welcome sign and at
    // the end of the movie chains.
    for (APIAnimation &letter : m_cWheelbarrowLetters) letter.Release();
    // At most thirteen letters; a character the table lacks takes no place.
    int32_t rows[kWheelbarrowLetters];
    int32_t count = 0;
    for (int32_t i = 0; i < name.GetLength() && count < kWheelbarrowLetters; ++i) {
        char text[2] = {name.GetAt(i), 0};
        int32_t row = letters.FindRow("letter", text, 1);
        if (row >= 0) rows[count++] = row;
    }
    // The first pass adds up the width of the whole name. Each glyph is shown off the picture at
    // -100, -100 so that its frame width can be asked for; a blank counts 9.
    int32_t w = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char *letter = letters.GetStr("letter", rows[i]);
        if (letter[0] == ' ') {
            w += 9;
            continue;
        }
        m_cWheelbarrowLetters[i].Set(SString(letters.GetStr("anim", rows[i])));
        m_cWheelbarrowLetters[i].ShowFrame(99, kNotGiven, kNotGiven, -100, -100);
        w += m_cWheelbarrowLetters[i].GetFrameWidth(1) + 1;
    }
    // The name is centred on x 450 and climbs one pixel in eight. A width of 160 gives x0 = 370
    // and y0 = 10 + 436 = 446; after 80 pixels, at the middle, the line has risen 10 and stands at
    // 436.
    int32_t x0 = 450 - w / 2;
    int32_t y0 = static_cast<int32_t>(w * 0.0625 + 436);
    int32_t x = x0, y = y0;
    for (int32_t i = 0; i < count; ++i) {
        const char *letter = letters.GetStr("letter", rows[i]);
        APIAnimation &glyph = m_cWheelbarrowLetters[i];
        if (letter[0] == ' ') {
            x += 9;
            y -= 1;
        } else if (letter[0] == '-') {
            // The hyphen sits 5 lower than the line of the letters. The rise is cut towards zero:
            // a width of 12 gives -1.5 and moves y by -1.
            glyph.ShowFrame(99, kNotGiven, kNotGiven, x, y + 5);
            int32_t width = glyph.GetFrameWidth(1);
            x += width + 1;
            y += static_cast<int32_t>(width * -0.125);
        } else {
            glyph.ShowFrame(99, kNotGiven, kNotGiven, x, y);
            x += glyph.GetFrameWidth(1) + 1;
            // Worked out from the start of the name and not from the last y, so the rounding done
            // at blanks and hyphens does not add up.
            y = static_cast<int32_t>(y0 - (x - x0) * 0.125);
        }
    }
    for (const char *path : {"WB", "Wheel"}) gAPIResources.RemoveSearchPath(SString(path));
}

void Garden::StartArrivalVoiceOver() {
    // The speech is for the second visit. On the others its end event is posted directly, because
    // the harvest and the pan to the last reward hang on it.
    if (m_nVisitCount != 1) {
        PostAppEvent(kArrivalSpeechEnded);
        return;
    }
    m_cCanHighlight.Set(SString("ygna2134"), 135, 33, 33, kNotGiven, kNotGiven, 502, 294);
    m_cCanHighlight.Load();
    SAppEvent next = Event(kArrivalSpeechEnded);
    StreamClip(gVoiceSound, GetPreviousSceneName() == SCENE_INTRO ? "ywls9000" : "ygns8000", &next);
    // If the speech is still running when the timer ends, the can is highlighted; the end of the
    // speech kills the timer and releases the picture.
    m_cCanHintTimer.Start(23800, Event(kCanHint));
}

void Garden::PlayMovie(const char *fast, const char *slow, int32_t x, int32_t y, int32_t depth, int32_t offscreen,
                       int32_t next) {
    // A null slow name means one movie serves both machines. kWelcomeMovie3 plays ywll2007 on a
    // slow machine and ywla2007 on a fast one.
    const char *name = slow && !IsFastMachine() ? slow : fast;
    GameTrace::Line("movie %s", name);
    gMovie.Set(SString(name), depth, kNotGiven, x, y, kNotGiven, offscreen, kNotGiven, -1);
    gMovie.Play(Event(next));
}

void Garden::ShowWelcomeSign() {
    m_cWelcomeSign.Set(SString("ywla2011"), 100);
    m_cWelcomeSign.ShowFrame();
}

// Both chains meet here. The welcome visit goes on by a short timer to a pan left, while a normal
// visit starts its background sounds and the speech; either way the group hidden by Setup is
// shown.
void Garden::EndChains() {
    LayOutWheelbarrowName();
    UpdateClickables();
    UpdateSeedPacketHotspots();
    if (m_nWelcomeMode) {
        for (const char *name : {"Watering Can", "Topiary", "Gardener's Note"})
            gSceneHotspots.DisableHotspot(SString(name));
        m_cWelcomeEndTimer.Start(250, Event(kWelcomeMoviesDone));
        APIAnimations::ShowGroup(3);
    } else {
        m_cAmbient.Start();
        StartArrivalVoiceOver();
        APIAnimations::ShowGroup(3);
    }
}

// ---- the watering can ---------------------------------------------------

void Garden::CanPlays(int32_t first, int32_t last, int32_t depth, int32_t count, const SAppEvent *event) {
    // Kept so that the put down can freeze the can on the first frame of whatever it played last:
    // PutCanDown starts at 23, so the can comes to rest on 23.
    m_nCanFirstFrame = first;
    m_cWateringCan.Start(event ? *event : gNoneEvent, depth, first, last, count);
}

void Garden::CanMoves(int32_t x, int32_t y, int32_t depth, int32_t ms, const SAppEvent *event) {
    m_cWateringCan.MoveTo(x, y, depth, kNotGiven, event ? *event : gNoneEvent, ms);
}

void Garden::CanGoesHome(int32_t depth, const SAppEvent *event) {
    CanMoves(m_nCanHomeX, m_nCanHomeY, depth, 1000, event);
}

// The end of this animation sends kCanPutDown, the single place where a carrying is closed.
void Garden::PutCanDown(int32_t depth) {
    SAppEvent next = Event(kCanPutDown);
    CanPlays(23, 32, depth, 1, &next);
    m_cPutDownSound.PlayWithoutEvent();
}

void Garden::PourWater(const SAppEvent *event) {
    CanPlays(6, 27, 50, 1, event);
    m_cPourSound.PlayWithoutEvent();
    GameTrace::Line("pour");
}

void Garden::PickUpCan(int32_t x, int32_t y) {
    m_nCarryingCan = 1;
    // The background sounds rest while the can is out and come back in WateringStep.
    m_cAmbient.Pause();
    // These are the targets of the can. The can's own hotspot goes off in exchange, since it would
    // otherwise lie under the pointer during the drag.
    for (const char *name : {"Petunia Patch", "Pansy Patch", "Sunflower Patch", "Topiary", "Thistle"})
        gSceneHotspots.EnableHotspot(SString(name));
    gSceneHotspots.DisableHotspot(SString("Watering Can"));
    CanPlays(26, 27, 50, 0, nullptr);
    m_cCarrySound.PlayWithoutEvent(kNotGiven, kNotGiven, 0);
    m_cWateringCan.StartDrag(x, y);
    HideGameCursor();
    GameTrace::Line("can picked up");
}

void Garden::PressWhileCarrying(const SString &name) {
    // A press ends the carrying wherever it lands, so the patches stop being targets and commands
    // go off until the can is back in its place.
    for (const char *patch : kPatchHotspots) gSceneHotspots.DisableHotspot(SString(patch));
    SetCommandsAllowed(0);
    m_cWateringCan.EndDrag();
    if (IsPatchHotspot(name)) {
        if (name == "Petunia Patch") m_nWateringPatch = 2;
        else if (name == "Pansy Patch") m_nWateringPatch = 0;
        else if (name == "Sunflower Patch") m_nWateringPatch = 1;
        GardenPatch &patch = m_cPatches[m_nWateringPatch];
        // One stop above each of the three plants. The shifts fit the can to the patch: a pansy
        // stop at x 200 becomes 255.
        for (int32_t i = 0; i < 3; ++i) {
            m_nStopX[i] = patch.GetStopX(i);
            m_nStopY[i] = patch.GetStopY(i);
            if (name == "Carrot Patch" || name == "Pansy Patch" || name == "Sunflower Patch") m_nStopX[i] += 55;
            if (name == "Grape Patch" || name == "Tomato Patch" || name == "Strawberry Patch") {
                m_nStopX[i] += 10;
                m_nStopY[i] -= 45;
            }
        }
        GameTrace::Line("water patch %d", m_nWateringPatch);
        PanToLocation(patch.GetPanLocation(), nullptr);
        SAppEvent next = Event(3028);
        CanMoves(m_nStopX[0], m_nStopY[0], 135, 1000, &next);
    } else if (name == "Topiary") {
        GameTrace::Line("water topiary");
        // Watering switches commands itself. Were the topiary left blocking, the end of its
        // animation would allow commands while the can is still on its way home.
        m_cClickables.SetNonBlocking(2);
        SAppEvent next = Event(3033);
        CanMoves(840, 35, 135, 500, &next);
    } else if (name == "Thistle") {
        GameTrace::Line("water thistle");
        m_cClickables.SetNonBlocking(3);
        SAppEvent next = Event(3037);
        CanMoves(m_nThistleX, m_nThistleY, m_nThistleDepth, 500, &next);
    } else {
        // A press on anything else just sends the can home, where the put down ends the sequence.
        m_cSignpostTimer.Kill();
        SAppEvent next = Event(kCanPutDown);
        CanMoves(m_nCanHomeX, m_nCanHomeY, m_nCanHomeDepth, 1000, &next);
    }
}

// A patch runs 3028 to 3032: pour at the first stop, tend plants 0 and 1 while moving on, tend
// plant 2 and fly home, then put the can down. The topiary uses 3033 to 3036, the thistle 3037 to
// 3042, and all of them finish in kCanPutDown.
void Garden::WateringStep(int32_t id) {
    GardenPatch &patch = m_cPatches[m_nWateringPatch];
    switch (id) {
    case 3028: {
        SAppEvent next = Event(3029);
        PourWater(&next);
        break;
    }
    case 3029:
    case 3030: {
        // 3029 is plant 0 and 3030 is plant 1, and the next event is simply one higher.
        int32_t plant = id - 3029;
        SAppEvent next = Event(id + 1);
        // Exactly one of the two carries the next event: the growing if the plant is a seedling,
        // otherwise the pouring. If both carried it, the following step would run twice.
        if (patch.IsPlantSeedling(plant)) {
            patch.GrowPlant(plant, &next);
            PourWater(nullptr);
        } else {
            PourWater(&next);
        }
        CanMoves(m_nStopX[plant + 1], m_nStopY[plant + 1], 135, 500, nullptr);
        break;
    }
    case 3031: {
        SAppEvent next = Event(3032);
        bool grows = patch.IsPlantSeedling(2);
        if (grows) patch.GrowPlant(2, &next);
        CanPlays(26, 27, 50, 0, nullptr);
        // The same rule for the last plant: a growing plant sends the next event, else the flight
        // home does.
        CanGoesHome(50, grows ? nullptr : &next);
        break;
    }
    case 3032:
        PutCanDown(50);
        break;
    case 3033: {
        SAppEvent next = Event(3034);
        PourWater(&next);
        break;
    }
    case 3034:
        CanPlays(26, 27, 135, 0, nullptr);
        // The next step is posted straight away, so the can flies home while the topiary grows.
        PostAppEvent(3035);
        if (m_nTopiaryGrown == 0) {
            m_cClickables.Play(2, nullptr);
            m_nTopiaryGrown = 1;
        }
        break;
    case 3035: {
        SAppEvent next = Event(3036);
        CanGoesHome(135, &next);
        break;
    }
    case 3036:
    case 3039:
        PutCanDown(135);
        break;
    case 3037: {
        SAppEvent next = Event(3038);
        PourWater(&next);
        break;
    }
    case 3038:
        CanPlays(26, 27, 135, 0, nullptr);
        // The thistle reacts once, and the flag is saved with the game. Later waterings skip the
        // animation and the voice and send the can home directly.
        if (m_nThistleWatered == 0) {
            SAppEvent next = Event(3042);
            m_cClickables.Play(3, &next);
            m_nThistleWatered = 1;
        } else {
            SAppEvent next = Event(3039);
            CanGoesHome(135, &next);
        }
        break;
    case 3042: {
        m_cThistleVoice.SetName(SString("ygns1322"));
        GameTrace::Line("play ygns1322");
        m_cThistleVoice.Play(Event(3040));
        // The voice and the flight home run side by side. While the voice is pending, the put down
        // leaves commands and background sounds to step 3040.
        m_nThistleVoicePending = 1;
        SAppEvent next = Event(3039);
        CanGoesHome(135, &next);
        break;
    }
    case 3040:
        m_cAmbient.Resume();
        SetCommandsAllowed(1);
        m_nThistleVoicePending = 0;
        break;
    case kCanPutDown:
        m_cWateringCan.Pause();
        m_cWateringCan.ShowFrame(135, m_nCanFirstFrame);
        m_cCarrySound.Stop();
        m_nCarryingCan = 0;
        ShowGameCursor();
        gSceneHotspots.DisableHotspot(SString("Thistle"));
        gSceneHotspots.EnableHotspot(SString("Watering Can"));
        GameTrace::Line("can put down");
        // Without a pending voice the carrying ends here, and the player may click again.
        if (!m_nThistleVoicePending) {
            SetCommandsAllowed(1);
            m_cAmbient.Resume();
        }
        break;
    default:
        break;
    }
}

// ---- clickable things ---------------------------------------------------

void Garden::Topiary() {
    if (m_nTopiaryGrown == 1) {
        // The clip is followed by a spoken line, so the thing must not allow commands when its
        // animation ends; kTrimEnded does that after the line.
        m_cClickables.SetNonBlocking(2);
        SetCommandsAllowed(0);
        SAppEvent next = Event(kTopiaryClipped);
        m_cClickables.Play(2, &next);
        m_nTopiaryGrown = 0;
    } else {
        // A topiary that has not grown cannot be clipped; one of two lines, drawn at random, plays
        // instead.
        m_cTopiaryHintVoice.SetName(SString(PickRandom(0, 1) == 1 ? "ygnd1259" : "ygnd1260"));
        SetCommandsAllowed(0);
        GameTrace::Line("stream %s", m_cTopiaryHintVoice.GetName().c_str());
        m_cTopiaryHintVoice.Stream(Event(kLineEnded));
    }
}

void Garden::Scarecrow() {
    static const char *const kActions[4] = {"ygna2047", "ygna2048", "ygna2049", "ygna2050"};
    static const char *const kSoundsA[4] = {"ygns2047", "ygns2048", "ygns2049", "ygns2050"};
    static const char *const kSoundsB[4] = {"ygns1202", "ygns1205", "ygns1207", "ygns1209"};
    static const int32_t kSplit[4] = {37, 37, 50, 8};
    SetCommandsAllowed(0);
    // Both marks must be up again before the action is over: the second half of the animation and
    // sound B may end in either order.
    m_nScarecrowActionDone = m_nScarecrowSoundDone = 0;
    int32_t step = m_nScarecrowStep;
    // The action is cut in two at this frame. Step 3 plays frames 1 to 8 beside sound A, and then
    // 9 to the end beside sound B.
    m_nScarecrowSplitFrame = kSplit[step];
    m_cScarecrowAction.Set(SString(kActions[step]), m_nScarecrowDepth, kNotGiven, kNotGiven, kNotGiven, kNotGiven,
                           kNotGiven, kNotGiven, kNotGiven, -1.0f, 0);
    m_cScarecrowSoundB.SetName(SString(kSoundsB[step]));
    m_cScarecrowSoundB.LoadResource();
    m_cScarecrowStill.Hide();
    GameTrace::Line("scarecrow %d", step);
    m_cScarecrowAction.Start(Event(kScarecrowSecond), m_nScarecrowDepth, 1, m_nScarecrowSplitFrame, 1);
    m_cScarecrowSoundA.SetName(SString(kSoundsA[step]));
    m_cScarecrowSoundA.Play(Event(kScarecrowSoundA));
    // After action 3 the cycle returns to 0. The new step is what a saved game keeps.
    m_nScarecrowStep = (step + 1) % 4;
}

void Garden::Paints() {
    static const char *const kActions[4] = {"ygna2121", "ygna2119", "ygna2120", "ygna2118"};
    static const char *const kSounds[4] = {"ygns2121", "ygns2119", "ygns2120", "ygns2118"};
    SetCommandsAllowed(0);
    m_nPaintActionDone = m_nPaintSoundDone = 0;
    // The states follow one another as 0, 3, 1, 2 and back to 0. ShowPaintedSet hides the set of
    // the state before, so the two must agree on this order.
    m_nPaintState = m_nPaintState == 0 ? 3 : m_nPaintState == 3 ? 1 : m_nPaintState == 1 ? 2 : 0;
    m_cPaintAction.Set(SString(kActions[m_nPaintState]), 50);
    m_cPaintSound.SetName(SString(kSounds[m_nPaintState]));
    GameTrace::Line("paint %d", m_nPaintState);
    // The first of four stretches: 1 to 14 at depth 50, 15 to 34 at 999, 35 to 44 at 50 again,
    // then 45 to the end. The pieces change when the stretch at 999 is over.
    m_cPaintAction.Start(Event(kPaintFront), 50, 1, 14, 1);
    m_cPaintPot.ShowFrame(m_nPaintPotDepth, 2);
    m_cPaintSound.Play(Event(kPaintSoundDone));
    HideGameCursor();
}

void Garden::ShowPaintedSet() {
    // Switches eight pieces, counted from the given index: 0 for state 3, 16 for state 1 and 8 for
    // state 2.
    auto set = [this](int32_t from, bool show) {
        for (int32_t i = from; i < from + 8; ++i) {
            if (show) m_cPaintedPieces[i].Show();
            else m_cPaintedPieces[i].Hide();
        }
    };
    // Each state hides the set shown before it in the cycle. State 3 has nothing to hide, since
    // state 0 leaves every set hidden.
    switch (m_nPaintState) {
    case 3:
        set(0, true);
        break;
    case 1:
        set(0, false);
        set(16, true);
        break;
    case 2:
        set(16, false);
        set(8, true);
        break;
    default:
        set(8, false);
        break;
    }
}

// ---- presses and typed lines --------------------------------------------

void Garden::HandleHotspot(const SString &name, int32_t x, int32_t y) {
    // Presses, the entering of a pan hotspot and typed lines all come through here, so a typed
    // hotspot name works like a click on it.
    if (name == "Goto East Woods") {
        SetCommandsAllowed(0);
        GoToScene(SCENE_EAST_WOODS, "ynvs816");
    } else if (name == "Goto West Woods") {
        StreamClip(gVoiceSound, "ydms002", nullptr);
    } else if (name == "Goto North Woods") {
        StreamClip(gVoiceSound, "ydms001", nullptr);
    } else if (name == "CHP") {
        SetCommandsAllowed(0);
        PostAppEvent(kEventPanelOpen, 0, 1);
    } else if (name == "Watering Can") {
        PickUpCan(x, y);
    } else if (name == "Petunia Seeds") {
        m_cPatches[2].PlantSeed();
    } else if (name == "Pansy Seeds") {
        m_cPatches[0].PlantSeed();
    } else if (name == "Sunflower Seeds") {
        m_cPatches[1].PlantSeed();
    } else if (PanHotspot(name) >= 0) {
        // Only the four pan hotspots pan: another name starting "Pan" would
        // turn commands off with no pan to turn them on again.
        SetCommandsAllowed(0);
        // 4003 lies outside the numbers HandleEvent gives to OnStep, so the garden does not act on
        // this event itself.
        SAppEvent back(4003, 1, kNotGiven, kNotGiven, SString());
        int32_t where = PanHotspot(name);
        if (where == 0) PanLeft(1000, &back);
        else if (where == 2) PanRight(1000, &back);
        else PanCentre(1000, &back);
    } else if (name == "Flower Pots") {
        m_cClickables.Play(0, nullptr);
    } else if (name == "Paints") {
        Paints();
    } else if (name == "Sprinkler") {
        m_cClickables.Play(1, nullptr);
    } else if (name == "Scarecrow") {
        Scarecrow();
    } else if (name == "Topiary") {
        Topiary();
    }
}

void Garden::HandleTypedCommand(const SString &text) {
    const char *t = text.c_str();
    size_t length = std::strlen(t);
    // Compares only the start of the line, in all small or all capital letters; "Grow" matches
    // neither.
    auto is = [&](const char *lower, const char *upper) {
        return std::strncmp(t, lower, std::strlen(lower)) == 0 || std::strncmp(t, upper, std::strlen(upper)) == 0;
    };
    auto exactly = [&](const char *lower, const char *upper) {
        return std::strcmp(t, lower) == 0 || std::strcmp(t, upper) == 0;
    };
    // Reads a patch digit from 0 to 2, or gives -1. With the plant letters a to c, "grow1b" means
    // patch 1 and plant 1.
    auto patchAt = [&](size_t i) { return i < length && t[i] >= '0' && t[i] <= '2' ? t[i] - '0' : -1; };
    auto plantAt = [&](size_t i) {
        if (i >= length) return -1;
        char c = t[i];
        return c == 'a' || c == 'A' ? 0 : c == 'b' || c == 'B' ? 1 : c == 'c' || c == 'C' ? 2 : -1;
    };
    // The whole-word commands are tried before the short ones, because "giveall" also starts with
    // "give" and "plantall" with "plant".
    if (exactly("note", "NOTE")) {
        m_cNote.Read(nullptr);
    } else if (exactly("plantall", "PLANTALL")) {
        for (GardenPatch &patch : m_cPatches)
            for (int32_t i = 0; i < 3; ++i) patch.AddSeedling();
    } else if (exactly("growall", "GROWALL")) {
        for (GardenPatch &patch : m_cPatches)
            for (int32_t i = 0; i < 3; ++i) patch.SetPlantGrown(i);
    } else if (exactly("giveall", "GIVEALL")) {
        for (int32_t i = 0; i < kRewardCount; ++i) EarnReward(i);
        UpdateClickables();
        UpdateSeedPackets();
    } else if (is("give", "GIVE")) {
        if (length <= 4) return;
        char *end = nullptr;
        long n = std::strtol(t + 4, &end, 10);
        // strtol leaves end where it began when no digit follows, so "givex" does nothing, while
        // "give12" earns reward 12.
        if (end == t + 4) return;
        if (n >= 0 && n < kRewardCount) EarnReward(static_cast<int32_t>(n));
        UpdateClickables();
        UpdateSeedPackets();
    } else if (is("grow", "GROW")) {
        int32_t p = patchAt(4), l = plantAt(5);
        if (p >= 0 && l >= 0) m_cPatches[p].GrowPlant(l, nullptr);
    } else if (is("plant", "PLANT")) {
        int32_t p = patchAt(5);
        if (p >= 0) m_cPatches[p].AddSeedling();
    } else if (is("hoe", "HOE")) {
        int32_t p = patchAt(3);
        if (p >= 0) m_cPatches[p].GiveSeeds();
    } else if (is("seed", "SEED")) {
        int32_t p = patchAt(4), l = plantAt(5);
        if (p >= 0 && l >= 0) m_cPatches[p].PlantSeed();
    } else if (is("harvest", "HARVEST")) {
        int32_t p = patchAt(7);
        if (p >= 0) m_cPatches[p].Harvest(nullptr);
    }
}

// ---- events -------------------------------------------------------------

void Garden::OnOverlayClosed(int32_t choice) {
    // Undoes what kEventPanelOpen did: the flag, the three paused groups and the hotspots.
    m_bOverlayOpen = 0;
    APIAnimations::ResumeGroup(2);
    APISounds::ResumeGroup(2);
    APITimers::ResumeGroup(2);
    gSceneHotspots.Enable();
    switch (choice) {
    case kChoiceWoods:
    case kChoiceGarden:
    case kChoiceSong:
    case kChoiceClue:
    case kChoiceHowToPlay:
    case kChoiceClear:
    case kChoiceLevel:
        // The Garden has nothing to do for these; the child may click on.
        SetCommandsAllowed(1);
        break;
    case kChoicePrint:
        // Printing waits for a short timer, and commands are left as they are until kPrint has
        // run.
        m_cPrintTimer.Start(250, Event(kPrint));
        break;
    default:
        break;
    }
}

// The arrival shows how the steps link up: kArrivalSpeechEnded harvests the picked patch,
// kHarvestDone waits a moment, kPanDelay pans to the last reward, and kPanToRewardDone posts
// kArrivalDone, which hands control to the player.
void Garden::OnStep(SAppEvent &a) {
    switch (a.mInt1) {
    case kPanToRewardDone:
        PostAppEvent(kArrivalDone);
        break;
    case kHarvestDone:
        m_cPanDelayTimer.Start(250, Event(kPanDelay));
        break;
    case kPanDelay:
        m_cPanDelayTimer.Kill();
        PanToLastReward();
        break;
    case kArrivalDone:
        // Only the welcome visit prompts a player who does nothing.
        if (m_nWelcomeMode) m_cIdleTimer.StartIdle(10000, Event(kWelcomeIdle));
        SetCommandsAllowed(1);
        break;
    case kPanEnded:
        if (m_pPanEvent) {
            SAppEvent *done = m_pPanEvent;
            // Cleared before posting, so that a pan started in answer can store its own event
            // without touching this one.
            m_pPanEvent = nullptr;
            APIEvents::Post(*done);
            delete done;
        }
        break;
    case kWelcomeMoviesDone: {
        m_cWelcomeEndTimer.Kill();
        SAppEvent next = Event(kArrivalDone);
        PanLeft(1000, &next);
        break;
    }
    case kWelcomeMovies:
    case kWelcomeMovie2:
    case kWelcomeMovie3:
    case kWelcomeMovie4:
    case kWelcomeMovie5:
    case kArrivalMovies:
    case kArrivalMovie2:
    case kArrivalMovie3:
    case kArrivalMovie4:
    case kArrivalMovie5: {
        const ChainMovie *m = FindChainMovie(a.mInt1);
        PlayMovie(m->fast, m->slow, m->x, m->y, m->depth, m->offscreen, m->next);
        // The first two welcome movies play over the sign, shown afresh.
        if (a.mInt1 == kWelcomeMovies || a.mInt1 == kWelcomeMovie2) {
            m_cWelcomeSign.Release();
            ShowWelcomeSign();
        }
        break;
    }
    case kWelcomeSign:
        m_cWelcomeOverlay.Release();
        LayOutWheelbarrowName();
        PostAppEvent(kWelcomeMovie2);
        break;
    case kChainsEnd:
        EndChains();
        break;
    case kSignpostRest:
        // 3023 to 3025 become the frames 1 to 3, one for each way out.
        if (a.mInt2 >= 3023 && a.mInt2 <= 3025) m_cSignpostHighlight.SetFrame(a.mInt2 - 3022);
        m_cSignpostHighlight.Show();
        break;
    case kTopiaryClipped: {
        // Play moved the cycle on when the clip began, so the step read here is the one after it:
        // 1, 3 or 5, each with its own line.
        int32_t step = m_cClickables.GetStep(2);
        if (step == 1) m_cTopiaryTrimVoice.SetName(SString("ygnd1256"));
        else if (step == 3) m_cTopiaryTrimVoice.SetName(SString("ygnd1257"));
        else if (step == 5) m_cTopiaryTrimVoice.SetName(SString("ygnd1258"));
        GameTrace::Line("stream %s", m_cTopiaryTrimVoice.GetName().c_str());
        m_cTopiaryTrimVoice.Stream(Event(kTrimEnded));
        break;
    }
    case kLineEnded:
    case kScarecrowDone:
    case kTrimEnded:
        SetCommandsAllowed(1);
        break;
    case kArrivalSpeechEnded:
        m_cCanHintTimer.Kill();
        m_cCanHighlight.Release();
        if (m_nPickedPatch >= 0 && m_nPickedPatch <= 2 && !(GetPreviousSceneName() == SCENE_INTRO)) {
            SAppEvent next = Event(kHarvestDone);
            m_cPatches[m_nPickedPatch].Harvest(&next);
        } else {
            // With no patch to harvest, the end of the harvest is posted at once, so the pan to
            // the last reward still follows.
            PostAppEvent(kHarvestDone);
        }
        break;
    case kCanHint:
        m_cCanHighlight.ShowFrame(50, 33);
        break;
    case kPaintFront:
        m_cPaintAction.Start(Event(kPaintBack), 999, 15, 34, 1);
        break;
    case kPaintBack:
        m_cPaintAction.Start(Event(kPaintLast), 50, 35, 44, 1);
        ShowPaintedSet();
        break;
    case kPaintLast:
        m_cPaintAction.Start(Event(kPaintDone), 50, 45, kNotGiven, 1);
        break;
    case kPaintDone:
    case kPaintSoundDone:
        if (a.mInt1 == kPaintDone) {
            m_nPaintActionDone = 1;
            m_cPaintPot.ShowFrame(m_nPaintPotDepth, 1);
        } else {
            m_nPaintSoundDone = 1;
        }
        // The animation and the sound end in either order, and the second to arrive closes the
        // painting.
        if (m_nPaintActionDone && m_nPaintSoundDone) PostAppEvent(kPaintEnd);
        break;
    case kPaintEnd:
        ShowGameCursor();
        SetCommandsAllowed(1);
        break;
    case kScarecrowSecond:
        m_cScarecrowSoundB.Play(Event(kScarecrowSoundB));
        m_cScarecrowAction.Start(Event(kScarecrowEnd), m_nScarecrowDepth, m_nScarecrowSplitFrame + 1, kNotGiven, 1);
        break;
    case kScarecrowEnd:
    case kScarecrowSoundB:
        // Sound A is not waited for; only the end of the second half and of sound B count.
        if (a.mInt1 == kScarecrowEnd) {
            m_cScarecrowAction.Release();
            m_cScarecrowStill.Show();
            m_nScarecrowActionDone = 1;
        } else {
            m_nScarecrowSoundDone = 1;
        }
        if (m_nScarecrowActionDone && m_nScarecrowSoundDone) {
            m_nScarecrowActionDone = m_nScarecrowSoundDone = 0;
            PostAppEvent(kScarecrowDone);
        }
        break;
    case kPrint: {
        APIPrintJob job(2);
        GameTrace::Line("print garden");
        job.Print();
        SetCommandsAllowed(1);
        break;
    }
    case kWelcomeIdle:
        if (!AreCommandsAllowed()) break;
        SetCommandsAllowed(0);
        // Flipped before use, so the two prompts take turns.
        m_nIdlePromptToggle = !m_nIdlePromptToggle;
        {
            SAppEvent next = Event(kWelcomePromptEnded);
            StreamClip(gVoiceSound, m_nIdlePromptToggle ? "ywld1008" : "ywld1009", &next);
        }
        break;
    case kWelcomePromptEnded:
        SetCommandsAllowed(1);
        m_cIdleTimer.StartIdle(10000, Event(kWelcomeIdle));
        break;
    default:
        // What is left in this range is the watering, including kCanPutDown.
        if ((a.mInt1 >= 3027 && a.mInt1 <= 3042)) WateringStep(a.mInt1);
        break;
    }
}

int32_t Garden::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventHotspot) {
        auto &h = static_cast<SHotspotEvent &>(event);
        SString name = h.mName;
        if (h.mKind == kHotspotEntered) {
            // Pan hotspots act as soon as the pointer enters them. They are tested before the can,
            // so the view can be moved while carrying it.
            if (PanHotspot(name) >= 0) {
                GameTrace::Line("enter %s in Garden", name.c_str());
                HandleHotspot(name, 0, 0);
                event.SetHandled();
            } else if (m_nCarryingCan && IsWaterable(name)) {
                // The can tips while it is over something to water; leaving the hotspot sets it
                // back to frames 26 and 27.
                CanPlays(6, 7, 50, 0, nullptr);
            } else if (!m_nCarryingCan) {
                for (int32_t i = 0; i < 3; ++i)
                    if (name == (i == 0 ? "Goto North Woods" : i == 1 ? "Goto East Woods" : "Goto West Woods"))
                        m_cSignpostTimer.StartMoveReset(0, m_cSignpostEvents[i]);
            }
        } else if (h.mKind == kHotspotLeft) {
            if (m_nCarryingCan) {
                if (IsWaterable(name)) CanPlays(26, 27, 50, 0, nullptr);
            } else if (name == "Goto North Woods" || name == "Goto East Woods" || name == "Goto West Woods") {
                m_cSignpostHighlight.Hide();
            }
            if (!m_nCarryingCan) m_cSignpostTimer.Kill();
        } else if (h.mKind == kHotspotPressed) {
            // Hotspot events still waiting are dropped, so they do not act after the press has
            // changed what the garden is doing.
            APIEvents::CancelPending(kEventHotspot);
            GameTrace::Line("press %s in Garden", name.c_str());
            if (m_nCarryingCan) {
                PressWhileCarrying(name);
            } else {
                m_cSignpostTimer.Kill();
                HandleHotspot(name, h.mX, h.mY);
            }
        }
        return 1;
    }
    if (event.GetType() == kEventText) {
        // A typed line acts only where a click could: commands on, no
        // overlay over the Garden and the can not carried.
        if (!AreCommandsAllowed() || m_bOverlayOpen || m_nCarryingCan) return 1;
        SString text = static_cast<STextEvent &>(event).GetText();
        HandleHotspot(text, 0, 0);
        if (IsCheatMode()) HandleTypedCommand(text);
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    switch (a.mInt1) {
    case kEventTransitionDone:
        // After the intro the movies come first, and EndChains starts the sounds and the speech
        // later; from any other scene both start now.
        if (GetPreviousSceneName() == SCENE_INTRO) {
            APIApp::FlushInput();
            PostAppEvent(m_nWelcomeMode ? kWelcomeMovies : kArrivalMovies);
        } else {
            if (!m_nWelcomeMode) m_cAmbient.Start();
            StartArrivalVoiceOver();
        }
        return 1;
    case kEventPanelOpen:
        // The flag keeps typed lines from acting under the panel, while the paused groups hold the
        // garden's animations, sounds and timers until the overlay closes.
        m_bOverlayOpen = 1;
        APIAnimations::PauseGroup(2);
        APISounds::PauseGroup(2);
        APITimers::PauseGroup(2);
        gSceneHotspots.Disable();
        return 1;
    case kEventOverlayClosed:
        OnOverlayClosed(a.mInt2);
        return 1;
    default:
        break;
    }
    // Marked as handled after OnStep has acted, whether or not the number has a case there.
    if (a.mInt1 >= 3000 && a.mInt1 <= 3998) {
        GameTrace::Line("app %d in Garden", a.mInt1);
        OnStep(a);
        event.SetHandled();
    }
    return 1;
}
