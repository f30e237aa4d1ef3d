/*
 * Conducts the pantry: three levels of three wagons, each wagon with ten baskets whose goods
 * belong in ten jars. Nearly everything runs as a chain of numbered steps in OnStep, where a step
 * starts a clip, timer or slide and names the next step as its completion event. A press or choice
 * that starts such a chain turns commands off, and a later step turns them on again. Two rows take
 * turns as front and waiting wagon, and the count of finished wagons decides the numbers, songs
 * and markers.
 */
#include "TumbosPantry.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "APIMovie.h"
#include "APIResources.h"
#include "APIShuffle.h"
#include "shell/AppGlue.h"
#include "activities/common/LevelReward.h"
#include "world/ControlPanel.h"
#include "shell/GameTrace.h"
#include "activities/common/KitchenProblems.h"
#include "PlatformServices.h"
#include "Random.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;

const char *const kIdleClipsA[] = {"ytps1024", "ytps1025", "ytps1026", "ytps1027", nullptr};
const char *const kIdleClipsB[] = {"ytps1012", "ytps1015", "ytps1016", "ytps1017",
                                   "ytps1021", "ytps1022", "ytps1023", "ytps1009", nullptr};
const char *const kReminderClips[] = {"ytps1101", "ytps1102", nullptr};
const char *const kWrongClips[3][5] = {
    {"ytps1028", "ytps1029", "ytps1030", "ytps1031", nullptr},
    {"ytps1110", "ytps1112", "ytps1032", "ytps1034", nullptr},
    {"ytps1036", "ytps1037", "ytps1115", "ytps1039", nullptr},
};
const char *const kPraiseClips[] = {"ytps1040", "ytps1041", "ytps1042", "ytps1045", "ytps1046",
                                    "ytps1048", "ytps1049", "ytps1050", "ytps1051", nullptr};
const char *const kWagonEndClips[3][3] = {
    {"ytps1052", "ytps1053", nullptr}, {"ytps1055", "ytps1056", nullptr}, {"ytps1058", "ytps1060", nullptr}};
const char *const kLevelEndClips[3][3] = {
    {"ytps1119", "ytps1120", nullptr}, {"ytps1123", "ytps1057", nullptr}, {"ytps1125", "ytps1128", nullptr}};
const char *const kEndMovies[] = {"ytpa2010", "ytpa2011", "ytpa2012", "ytpa2013", "ytpa2014", "ytpa2015", nullptr};
const char *const kClueClips[3][4] = {
    {"ytps1069", "ytps1071", "ytps1070", nullptr}, {"ytps1072", "ytps1074", nullptr}, {"ytps1073", "ytps1075", nullptr}};
const char *const kExitClips[] = {"ytps1131", "ytps1132", "ytps1133", nullptr};

const char *const kWagonSongs[3] = {"ytps6007", "ytps6008", "ytps6009"};
const char *const kLongInstructions[3] = {"ytps1003", "ytps1005", "ytps1007"};
const char *const kShortInstructions[3] = {"ytps1004", "ytps1100", "ytps1008"};
const int32_t kMarkerX[3] = {33, 37, 38};
const int32_t kMarkerY[3] = {163, 201, 239};
const RewardMovie kLevelMovies[3] = {
    {"ytpa2001", "ytpl2001", 0, 218}, {"ytpa2002", "ytpl2002", 0, 176}, {"ytpa2003", "ytpl2003", 0, 218}};
const RewardMovie kReplayMovie = {"ytpa2004", "ytpl2004", 0, 240};
const int32_t kRewards[3] = {20, 21, 22};

// Row positions: in front, waiting within a level, waiting for a replay,
// gone to the right.
constexpr int32_t kRowFront = -192;
constexpr int32_t kRowWaiting = -1024;
constexpr int32_t kRowReplay = -832;
constexpr int32_t kRowGone = 640;
constexpr int32_t kSlideMs = 4000;
// An hour, so an introduction ends by the timer being fired early rather than by running out.
constexpr uint32_t kSkipMs = 3600000;

// Numbers left out are sent as kNotGiven, which steps 3009 and 3012 treat as 0.
SAppEvent Step(int32_t id, int32_t second = kNotGiven, int32_t third = kNotGiven) {
    return SAppEvent(id, second, third, kNotGiven, SString());
}

bool StartsWith(const SString &s, const char *prefix) {
    return std::string_view(s.c_str()).starts_with(prefix);
}

}  // namespace

// Basket places for a row standing at kRowFront: four along the back, then six in front of them.
// For a row elsewhere its distance from there is added to x.
const int32_t kPantryPlaceX[10] = {87, 209, 328, 463, 51, 121, 192, 320, 395, 470};
const int32_t kPantryPlaceY[10] = {284, 286, 285, 285, 344, 344, 346, 345, 334, 345};

TumbosPantry::TumbosPantry()
    : ActivityScene("Pantry"),
      m_cIdleClipsA(kIdleClipsA),
      m_cIdleClipsB(kIdleClipsB),
      m_cReminderClips(kReminderClips),
      m_cPraiseClips(kPraiseClips),
      m_cEndMovies(kEndMovies),
      m_cExitClips(kExitClips) {
    for (int32_t level = 0; level < 3; ++level) {
        m_cWrongClips[level].SetNames(kWrongClips[level]);
        m_cWagonEndClips[level].SetNames(kWagonEndClips[level]);
        m_cLevelEndClips[level].SetNames(kLevelEndClips[level]);
        m_cClueClips[level].SetNames(kClueClips[level]);
    }
}

TumbosPantry::~TumbosPantry() { Unregister(); }

void TumbosPantry::Unregister() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

void TumbosPantry::Serialize() {
    LevelProgress::Serialize();
    // Markers and the wagon's numbers are picked by the count.
    SerializeLevelCounts(m_nWagonsDone, 2);
}

// ---- set-up ------------------------------------------------------------------

void TumbosPantry::Setup() {
    PostAppEvent(kEventMoveTab, 0, 15);
    AddScenePaths("Pantry", "TP");
    gSceneHotspots.Load(SString("actscene.hot"));
    gSceneHotspots.Load(SString("pantry.hot"));
    GameTrace::Line("hot + pantry.hot");
    gSceneBackground.Set(SString("ytpb1000"), 10000);
    gSceneBackground.ShowFrame();
    GameTrace::Line("show ytpb1000");
    SetUpWagonMarkers();
    ShowWagonMarkers();
    m_nHeldBasket = -1;
    m_bWagonInPlay = false;
    m_bOverlayOpen = false;
    SetUpJarNumbers();
    SetUpPourAnimation();
    m_nFrontRow = 0;
    m_cRows[0].Load();
    m_cRows[0].SetX(kRowFront);
    // The second row is loaded only when a wagon change or replay first needs it.
    m_nWaitingRow = 1;
    m_cClosingAnimation.Set(SString("ytpa2017"), 200);
    m_cFinalePicture.Set(SString("ytpa2009"));
    m_cLayers.SetUp();
    // Built from the number of wagons done, so a visit in the middle of a level goes on with the
    // wagon it had reached.
    SetUpFirstWagon();
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
}

void TumbosPantry::Cleanup() {
    // A cheat jump may leave in the middle of anything: nothing the pantry
    // started may stay registered (it would act twice on the next visit)
    // and an open number strip closes without posting (left open, it would
    // take the next panel's events).
    m_cNumberStrip.CloseQuietly();
    // Releasing the items also unregisters them and drops their kept events, so no sequence
    // reports to a scene that has been left.
    for (auto &row : m_cBaskets)
        for (PantryBasket &basket : row) basket.Release();
    for (PantryJar &jar : m_cJars) jar.Release();
    for (PantrySlidingRow &row : m_cRows) row.Release();
    m_cLayers.Stop();
    KillGroup(2);
    Unregister();
    // PickUp hides the cursor; leaving with a basket in hand has to bring it back, as no drop will
    // follow.
    if (m_nHeldBasket >= 0 && IsGameCursorHidden()) ShowGameCursor();
    m_nHeldBasket = -1;
    m_bWagonInPlay = false;
    m_bOverlayOpen = false;
    gSceneHotspots.Unload();
    GameTrace::Line("hot - pantry.hot");
    RemoveScenePaths("Pantry", "TP");
    PostAppEvent(kEventMoveTab, 0, -15);
}

void TumbosPantry::SetUpWagonMarkers() {
    for (int32_t i = 0; i < 3; ++i) {
        m_cWagonMarkers[i].Set(SString("ytpa1008"), 300);
        m_cWagonMarkers[i].ShowFrame(300, 1, kNone, kMarkerX[i], kMarkerY[i]);
        m_nMarkerFrame[i] = 1;
    }
}

// Also records the frame, which the blinking in step 3009 reads to know whether to switch on or
// off.
void TumbosPantry::SetMarker(int32_t i, int32_t frame) {
    if (i < 0 || i > 2) return;
    m_cWagonMarkers[i].ShowFrame(300, frame, kNone, kMarkerX[i], kMarkerY[i]);
    m_nMarkerFrame[i] = frame;
}

// With one wagon done the markers show frames 2, 1 and 1.
void TumbosPantry::ShowWagonMarkers() {
    for (int32_t i = 0; i < 3; ++i) SetMarker(i, i < GetWagonsDone() ? 2 : 1);
}

void TumbosPantry::SetUpJarNumbers() {
    m_cJarNumbers.Set(SString("ytpa1011"));
    m_cJarNumbers.Start(gNoneEvent, 499, kNone, kNone, 0);
    // Held at zero frames a second, so it stands on the frame ShowJarNumbers picks: wagon 0 shows
    // frame 1, the numbers of the first ten jars.
    m_cJarNumbers.SetFps(0);
}

void TumbosPantry::ShowJarNumbers(int32_t wagon) {
    if (!m_cJarNumbers.GetObject()) SetUpJarNumbers();
    m_cJarNumbers.SetFrame(wagon + 1);
    m_cJarNumbers.Show();
}

void TumbosPantry::HideJarNumbers() { m_cJarNumbers.Hide(); }

void TumbosPantry::SetUpPourAnimation() {
    m_cPourAnimation.Set(SString("ytpa1015"), 200);
    PantryBasket::SetPourAnimation(&m_cPourAnimation);
}

// Derives the number of goods from the picture itself: leaving out the empty and the highlight
// frame, a last frame of 32 gives 30 kinds. The result is at least 1, so the shuffle range built
// from it stays valid.
int32_t TumbosPantry::CountGoodsKinds() {
    APIAnimation basket;
    basket.Set(SString("ytpa1000"));
    basket.Load();
    int32_t kinds = basket.GetLastFrame() - 2;
    basket.Release();
    return kinds < 1 ? 1 : kinds;
}

// ---- wagons ------------------------------------------------------------------

void TumbosPantry::SetUpJars() {
    // Both counters belong to one wagon and start again with each new set of jars.
    m_nJarsFilled = 0;
    m_nWrongDrops = 0;
    const int32_t done = GetWagonsDone();
    // On the last level the shelves carry no numbers; each jar shows its own once it is filled.
    if (GetLevel() == 2) HideJarNumbers();
    else ShowJarNumbers(done);
    int32_t kinds[10];
    APIFillShuffled(10, 0, 2, kinds, 1);
    // Kept in a member because the baskets set up next must carry the same goods as their jars.
    APIFillShuffled(10, 0, CountGoodsKinds() - 1, m_nJarGoods, 1);
    for (int32_t n = 0; n < 10; ++n) m_cJars[n].SetUp(kinds[n], n + 10 * done, m_nJarGoods[n]);
}

// The jars come first, since the baskets read the goods chosen for them.
void TumbosPantry::SetUpBaskets(int32_t row, int32_t offsetX) {
    SetUpJars();
    int32_t places[10];
    // Must hold each slot exactly once, or one basket would be set up twice and another not at
    // all.
    APIFillShuffled(10, 0, 9, places, 1);
    const int32_t done = GetWagonsDone();
    for (int32_t i = 0; i < 10; ++i) {
        int32_t s = places[i];
        // Place i gets basket s: with one wagon done and places[0] being 7, basket number 17
        // stands at x 87 plus the offset. It is stored under s, not i, so basket and jar of the
        // same index belong together.
        m_cBaskets[row][s].SetUp(s + 10 * done, m_nJarGoods[s], kPantryPlaceX[i] + offsetX, kPantryPlaceY[i],
                                 GetLevel() == 0);
    }
    GameTrace::Line("wagon %d of level %d", done, GetLevel());
}

void TumbosPantry::SetUpFirstWagon() {
    m_cRows[m_nFrontRow].SetX(kRowFront);
    SetUpBaskets(m_nFrontRow, 0);
}

// The baskets are laid out on the row where it waits: at -1024 the offset is -832, so the place at
// x 87 starts at -745.
void TumbosPantry::SetUpNextWagon() {
    SetUpBaskets(m_nWaitingRow, m_cRows[m_nWaitingRow].GetX() - kRowFront);
}

// Starts one chain of wobbling lids, or four to seven on a fast machine. Each timer leads to step
// 3002, and a lid that has settled posts 3002 again, so the number of chains stays the same until
// StopLidPlay.
void TumbosPantry::StartLidPlay() {
    m_bLidsQuiet = 0;
    int32_t k = PickRandom(4, 7);
    int32_t count = IsFastMachine() ? k : 1;
    for (int32_t i = 0; i < count; ++i) {
        m_cJars[i].LoadLid();
        m_cLidTimers[i].Start(static_cast<uint32_t>(PickRandom(500, 2000)), Step(3002));
    }
}

void TumbosPantry::StopLidPlay() {
    // Set before the lids are stopped: a stopped lid still posts its 3002, which would otherwise
    // set another one wobbling.
    m_bLidsQuiet = 1;
    for (APITimer &timer : m_cLidTimers) timer.Kill();
    for (PantryJar &jar : m_cJars)
        if (jar.IsLidBusy()) jar.StopLid();
}

// ---- presses -----------------------------------------------------------------

void TumbosPantry::DropCarried(const SAppEvent *event, int32_t dropSound) {
    // Needs a basket in hand; the held index is cleared last because it is used to find that
    // basket.
    BasketAt(m_nHeldBasket).ReturnHome(event, dropSound);
    ShowGameCursor();
    m_nHeldBasket = -1;
}

// What a press does depends on whether a basket is in hand. If so, its own jar takes the goods,
// another basket or the wagon sends it home without blame, and another jar or any other spot
// counts as a wrong drop.
void TumbosPantry::HandleHotspot(const SString &name, int32_t x, int32_t y) {
    GameTrace::Line("press %s in Pantry", name.c_str());
    const bool carrying = m_nHeldBasket >= 0;
    const int32_t level = GetLevel();
    if (StartsWith(name, "basket")) {
        // Only the ten slots: any other number would index past them.
        int32_t n = HotspotIndex(name.c_str(), "basket", 10);
        if (n < 0) return;
        if (carrying) {
            DropCarried(nullptr, 1);
            return;
        }
        PantryBasket &basket = BasketAt(n);
        // Emptied baskets cannot be picked up, and on the first level only the highlighted one
        // can.
        if (!basket.IsFullShown() || (level == 0 && !basket.IsHighlightShown())) return;
        m_nHeldBasket = n;
        basket.PickUp(nullptr, x, y);
        HideGameCursor();
        return;
    }
    if (StartsWith(name, "jar")) {
        int32_t n = HotspotIndex(name.c_str(), "jar", 10);
        if (n < 0) return;
        if (!carrying) {
            // On the last level jars do not speak their numbers, neither on a press nor under a
            // resting mouse.
            if (level != 2 && m_cJars[n].IsFullShown()) m_cJars[n].SpeakNumber(nullptr);
            return;
        }
        // Turned on again by step 3023 after a wrong drop, or at the end of the pour by 3029 or
        // 3030.
        SetCommandsAllowed(0);
        // Basket and jar of one slot have the same number, so comparing slots is enough.
        if (n == m_nHeldBasket) {
            GameTrace::Line("pour basket %d", BasketAt(n).GetNumber() + 1);
            // The pour point lies 13 below the jar's y: a jar at 70 is poured into at 83. Step
            // 3024 follows the first pass with the jar and basket slots.
            BasketAt(n).PourInto(Step(3024, n, n), m_cJars[n].GetX(), m_cJars[n].GetY() + 13, 0);
            m_cReminderTimer.Kill();
            // The hand is emptied here and not by DropCarried, which would send the basket home
            // instead of to the jar.
            ShowGameCursor();
            m_nHeldBasket = -1;
        } else {
            GameTrace::Line("wrong drop %d on jar %d", BasketAt(m_nHeldBasket).GetNumber() + 1,
                            m_cJars[n].GetNumber() + 1);
            // Sent once the basket is home, so commands come back only when it has landed.
            SAppEvent wrong = Step(3023);
            DropCarried(&wrong, 1);
        }
        return;
    }
    if (name == "wagon") {
        if (carrying) DropCarried(nullptr, 0);
        return;
    }
    if (carrying) {
        // Reached before the exit and panel hotspots are looked at, so pressing those with a
        // basket in hand is a wrong drop too.
        SetCommandsAllowed(0);
        SAppEvent wrong = Step(3023);
        DropCarried(&wrong, 1);
        return;
    }
    if (name == "exit scene") {
        LeaveFor(SCENE_WEST_WOODS);
    } else if (name == "CHP") {
        SetCommandsAllowed(0);
        PostAppEvent(kEventPanelOpen, level, IsCompleted(level));
    }
}

void TumbosPantry::LeaveFor(const char *scene) {
    SetCommandsAllowed(0);
    SwitchScene(scene, m_cExitClips.NextName());
}

void TumbosPantry::OnHotspotOver(SHotspotEvent &h) {
    switch (h.mKind) {
    case kHotspotEntered: {
        // No pointing hand where a press would do nothing.
        bool quiet = false;
        if (StartsWith(h.mName, "basket")) {
            int32_t n = HotspotIndex(h.mName.c_str(), "basket", 10);
            quiet = m_nHeldBasket >= 0 ||
                    (n >= 0 && ((GetLevel() == 0 && !BasketAt(n).IsHighlightShown()) || BasketAt(n).IsEmptied()));
        } else if (StartsWith(h.mName, "jar")) {
            quiet = m_nHeldBasket < 0;
        }
        if (quiet) h.SetHandled();
        // Two seconds of rest on a hotspot lead to step 3022, which speaks the number of the
        // basket or jar named in the event.
        m_cHoverTimer.StartMoveReset(2000, SAppEvent(3022, h.mName));
        break;
    }
    case kHotspotLeft:
        m_cHoverTimer.Kill();
        break;
    default:
        break;
    }
}

// "skip" in cheat mode ends the level at once, but only while a wagon is
// played and a click could act: during the level's end or under an overlay
// it would start a second end (a second strip, a second replay overlay).
bool TumbosPantry::OnTypedSkip() {
    if (!m_bWagonInPlay || !AreCommandsAllowed() || m_nHeldBasket >= 0 || m_bOverlayOpen || m_cNumberStrip.IsOpen())
        return false;
    SetCommandsAllowed(0);
    APITimers::PauseGroup(2);
    m_bWagonInPlay = false;
    SetWagonsDone(2);
    GameTrace::Line("pantry skip");
    // The same steps as after a third wagon: the layers play out, then 3032 with 0 brings the
    // level's end.
    PostAppEvent(3034, 3032, 0);
    return true;
}

// ---- events ------------------------------------------------------------------

void TumbosPantry::TraceStep(const SAppEvent &a) {
    if (a.mInt1 != 3002 && a.mInt1 != 3022) ActivityScene::TraceStep(a);
}

void TumbosPantry::OnAppEvent(SAppEvent &a) {
    switch (a.mInt1) {
    case kEventTransitionDone:
        GameTrace::Line("app %d in Pantry", a.mInt1);
        PostAppEvent(3001);
        break;
    case kEventPanelOpen:
    case kEventReplayOverlay:
        // Also holds off the typed skip while the overlay is shown.
        m_bOverlayOpen = true;
        PauseGroup(2);
        gSceneHotspots.Disable();
        break;
    case kEventOverlayClosed:
        m_bOverlayOpen = false;
        // Timers and hotspots are restored before the choice is carried out, so whatever it starts
        // finds them running.
        ResumeGroup(2);
        gSceneHotspots.Enable();
        OnChoice(a.mInt2, a.mInt3);
        break;
    case 4029:
        GameTrace::Line("app 4029 %d in Pantry", a.mInt2);
        OnSlidDone(a.mInt2);
        break;
    default:
        break;
    }
}

// Called when the front row has slid away, with the reason given to step 3032: 1 goes on with the
// next wagon and its song, 2 with a fresh wagon without a song, 3 with the instructions of the
// chosen level, and 0 with the level's end.
void TumbosPantry::OnSlidDone(int32_t g) {
    m_cIdleTimer.Kill();
    m_cReminderTimer.Kill();
    m_cSound.Stop();
    switch (g) {
    case 1:
        PostAppEvent(3035, 3012, 1);
        break;
    case 2:
        PostAppEvent(3035, 3012, 0);
        break;
    case 3:
        PostAppEvent(3035, 3005, 0);
        break;
    case 0:
        if (m_cClosingAnimation.GetObject()) m_cClosingAnimation.ShowFrame(kNone, 1, kNone, 0);
        // The finished level starts again at its first wagon if it is replayed.
        SetWagonsDone(0);
        ShowWagonMarkers();
        m_cTimer.Start(250, Step(3037));
        break;
    default:
        break;
    }
    // Except at the level's end, the rows were swapped when the slide began, so the waiting row is
    // the one that just left on the right. It is cleared and put back on the left for the next
    // change.
    PantrySlidingRow &waiting = m_cRows[m_nWaitingRow];
    for (PantryBasket &basket : m_cBaskets[m_nWaitingRow]) basket.Release();
    if (!waiting.IsLoaded()) waiting.Load();
    waiting.SetX(kRowWaiting);
}

// Choices that only speak or print allow commands again right here. Those that bring a new wagon
// leave them off until step 3015.
void TumbosPantry::OnChoice(int32_t choice, int32_t value) {
    GameTrace::Line("choice %d in Pantry", choice);
    const int32_t level = GetLevel();
    switch (choice) {
    case kChoiceWoods:
        LeaveFor(SCENE_WEST_WOODS);
        break;
    case kChoiceGarden:
        LeaveFor(SCENE_GARDEN);
        break;
    case kChoiceSong:
        PlayClip(gVoiceSound, kWagonSongs[GetWagonsDone()], nullptr);
        SetCommandsAllowed(1);
        break;
    case kChoiceClue:
        m_cClueClips[level].PlayNext(nullptr);
        SetCommandsAllowed(1);
        break;
    case kChoiceHowToPlay:
        StreamClip(gVoiceSound, kLongInstructions[level], nullptr);
        SetCommandsAllowed(1);
        break;
    case kChoiceClear:
        m_bWagonInPlay = false;
        PostAppEvent(3034, 3032, 2);
        break;
    case kChoiceLevel:
        m_bWagonInPlay = false;
        // A level out of range is ignored, but the wagon is still exchanged.
        if (value >= 0 && value <= 2) SetLevel(value);
        PostAppEvent(3034, 3032, 3);
        break;
    case kChoicePrint:
        m_cNumberStrip.Print();
        SetCommandsAllowed(1);
        break;
    case kChoiceNextLevel:
        NextLevel();
        ShowWagonMarkers();
        StartReplay();
        break;
    case kChoicePlayAgain:
        StartReplay();
        break;
    default:
        break;
    }
}

// A new wagon of the level comes in from further off, past the finale.
void TumbosPantry::StartReplay() {
    // At the level's end the front row left without a swap, so its old baskets are still there to
    // be released.
    for (PantryBasket &basket : m_cBaskets[m_nFrontRow]) basket.Release();
    PantrySlidingRow &waiting = m_cRows[m_nWaitingRow];
    if (!waiting.IsLoaded()) waiting.Load();
    waiting.SetX(kRowReplay);
    SetUpNextWagon();
    // The finale travels from 0 to 640 and the row from -832 to -192, both 640 in the same time,
    // so they move as one.
    m_cFinalePicture.MoveTo(kRowGone, kNone, kNone, kNone, Step(3041), kSlideMs);
    SAppEvent arrived = Step(3035, 3005, 0);
    waiting.SlideTo(kRowFront, kSlideMs, &arrived);
    // The baskets were laid out 640 to the left of their places and are shifted back by as much:
    // the place at x 87 goes from -553 to 87.
    for (PantryBasket &basket : m_cBaskets[m_nWaitingRow]) basket.Shift(kRowFront, kRowReplay, kSlideMs);
    // Swapped only after the lines above, which still address the arriving row as the waiting one.
    std::swap(m_nFrontRow, m_nWaitingRow);
    m_cSound.Stop();
    m_cSound.SetName(SString("ytps2005"));
    GameTrace::Line("play ytps2005");
    m_cSound.PlayWithoutEvent(kNone, kNone, 0);
}

// The introduction, steps 3001 to 3011, can be cut short through gSkipTimer. Its later steps first
// ask whether that timer is done, because a clip or timer from a skipped part may still report and
// must not carry on.
void TumbosPantry::OnStep(SAppEvent &a) {
    const int32_t level = GetLevel();
    switch (a.mInt1) {
    // ---- arrival and the spoken introduction
    case 3001:
        // In the middle of a level the opening song is left out.
        if (GetWagonsDone() > 0) {
            PostAppEvent(3004);
            break;
        }
        m_cSound.Stop();
        m_cSound.SetName(SString(kWagonSongs[0]));
        m_cSound.LoadResource();
        StartLidPlay();
        GameTrace::Line("play %s", kWagonSongs[0]);
        m_cSound.Play(Step(3003));
        // When the song ends, 3003 fires this timer, so a song heard to the end and one cut short
        // both go on through 3004.
        gSkipTimer.Start(kSkipMs, Step(3004));
        break;
    case 3002: {
        // Drops lid steps that were already on their way when the lids were stopped.
        if (m_bLidsQuiet) break;
        int32_t j = PickRandom(0, 9);
        // At most seven lids wobble at once; the tries are bounded all the
        // same, so that no state of the jars can hold the game here.
        for (int32_t tries = 0; m_cJars[j].IsLidBusy() && tries < 10; ++tries) j = PickRandomExcept(0, 9, j);
        if (m_cJars[j].IsLidBusy()) break;
        GameTrace::Line("lid %d", j);
        // The lid's completion is this same step, which picks the next lid.
        m_cJars[j].PlayLid(Step(3002));
        break;
    }
    case 3003:
    case 3010:
        gSkipTimer.FireNow();
        break;
    case 3004: {
        m_cSound.Stop();
        StopLidPlay();
        // One greeting for returning to a level in progress, one for the very first visit and one
        // for later visits.
        const char *greeting = GetWagonsDone() > 0 ? "ytps1002" : m_nFirstVisit ? "ytps1000" : "ytps1001";
        // From here on the timer leads to 3011, the common end of the introduction.
        gSkipTimer.Start(kSkipMs, Step(3011));
        SAppEvent next = Step(3005, 0);
        StreamClip(m_cSound, greeting, &next);
        break;
    }
    case 3005: {
        if (gSkipTimer.IsDone()) break;
        const bool known = WasVisited(level) || GetWagonsDone() > 0;
        const char *clip = known ? kShortInstructions[level] : kLongInstructions[level];
        // On the first level the first basket lights up while the clip still plays, later in the
        // long version than in the short one.
        if (level == 0) m_cTimer.Start(known ? 19000 : 27000, Step(3006));
        // The explanation of the wagon markers is added on the first visit only.
        SAppEvent next = Step(m_nFirstVisit && GetWagonsDone() == 0 ? 3007 : 3010);
        StreamClip(m_cSound, clip, &next);
        break;
    }
    case 3006:
        if (!gSkipTimer.IsDone()) BasketAt(0).ShowHighlight();
        break;
    case 3007: {
        if (gSkipTimer.IsDone()) break;
        SAppEvent next = Step(3010);
        StreamClip(m_cSound, "ytps1011", &next);
        m_cTimer.Start(5000, Step(3008));
        break;
    }
    case 3008:
        if (gSkipTimer.IsDone()) break;
        for (int32_t i = 0; i < 3; ++i) SetMarker(i, 2);
        m_cTimer.Start(500, Step(3009, 0));
        break;
    case 3009: {
        if (gSkipTimer.IsDone()) break;
        // Counts the times the markers went off. After 3008 lights them they go off with b 1, on,
        // off with b 2, on, and off with b 3, which starts no further timer: three flashes ending
        // on frame 1.
        int32_t b = a.mInt2 == kNotGiven ? 0 : a.mInt2;
        if (m_nMarkerFrame[0] == 2) {
            for (int32_t i = 0; i < 3; ++i) SetMarker(i, 1);
            ++b;
        } else {
            for (int32_t i = 0; i < 3; ++i) SetMarker(i, 2);
        }
        if (b <= 2) m_cTimer.Start(500, Step(3009, b));
        break;
    }
    // Reached both at the natural end and by a skip, so it stops the clip and any pending
    // highlight or blink, and redraws the markers in case they were caught lit.
    case 3011:
        m_cSound.Stop();
        m_cTimer.Kill();
        m_nFirstVisit = 0;
        MarkVisited(level);
        ShowWagonMarkers();
        PostAppEvent(3012, 0);
        break;

    // ---- a wagon's song, then play
    case 3012:
        // A non-zero second number asks for the wagon's song, with the lids wobbling to it;
        // otherwise play begins directly.
        if (a.mInt2 != 0 && a.mInt2 != kNotGiven) {
            StartLidPlay();
            SAppEvent next = Step(3013);
            PlayClip(gVoiceSound, kWagonSongs[GetWagonsDone()], &next);
        } else {
            PostAppEvent(3013);
        }
        break;
    case 3013:
        StopLidPlay();
        // Only the first level waits a second and then points out the first basket.
        if (level != 0) PostAppEvent(3015);
        else m_cTimer.Start(1000, Step(3014));
        break;
    case 3014:
        BasketAt(0).ShowHighlight();
        BasketAt(0).SpeakNumber(nullptr);
        PostAppEvent(3015);
        break;
    case 3015:
        // The one place where a wagon comes into play; until then the typed skip does nothing.
        m_bWagonInPlay = true;
        SetCommandsAllowed(1);
        m_cIdleTimer.StartMoveReset(30000, Step(3019));
        m_cReminderTimer.Start(10000, Step(3017));
        break;

    // ---- reminders and idle prompts
    case 3017: {
        SAppEvent next = Step(3016);
        // If a voice is speaking or commands are off, the reminder is passed over and the next one
        // is due 15 seconds later.
        if (AreCommandsAllowed() && gVoiceSound.IsDone()) {
            if (level == 2) StreamClip(gVoiceSound, "ytps1104", &next);
            else m_cReminderClips.PlayNext(&next);
        } else {
            APIEvents::Post(next);
        }
        break;
    }
    case 3016:
        m_cReminderTimer.Start(15000, Step(3017));
        break;
    // The prompt to come next travels as the second number while the 30 seconds run again.
    case 3018:
        m_cIdleTimer.StartMoveReset(30000, Step(a.mInt2));
        break;
    case 3019:
    case 3020:
    case 3021: {
        // At a bad moment the same prompt is tried again a second later, so its turn is not lost.
        if (!AreCommandsAllowed() || !gVoiceSound.IsDone()) {
            m_cIdleTimer.StartMoveReset(1000, Step(a.mInt1));
            break;
        }
        // The prompts rotate: 3019, 3020, 3021 and back to 3019.
        const int32_t after = a.mInt1 == 3019 ? 3020 : a.mInt1 == 3020 ? 3021 : 3019;
        SAppEvent next = Step(3018, after);
        if (a.mInt1 == 3019) StreamClip(gVoiceSound, "ytps6013", &next);
        else if (a.mInt1 == 3020) m_cIdleClipsA.PlayNext(&next);
        else m_cIdleClipsB.PlayNext(&next);
        break;
    }
    case 3022: {
        if (!AreCommandsAllowed() || !gVoiceSound.IsDone()) break;
        if (StartsWith(a.mName, "basket")) {
            int32_t n = HotspotIndex(a.mName.c_str(), "basket", 10);
            if (n >= 0) BasketAt(n).SpeakNumber(nullptr);
        } else if (StartsWith(a.mName, "jar") && level != 2) {
            int32_t n = HotspotIndex(a.mName.c_str(), "jar", 10);
            if (n >= 0) m_cJars[n].SpeakNumber(nullptr);
        }
        break;
    }

    // ---- drops and pours
    case 3023:
        // Speaks on every second wrong drop of a wagon: the 2nd, the 4th and so on.
        if (++m_nWrongDrops % 2 == 0) m_cWrongClips[level].PlayNext(nullptr);
        SetCommandsAllowed(1);
        break;
    case 3024: {
        int32_t j = a.mInt2, s = a.mInt3;
        if (j < 0 || j > 9 || s < 0 || s > 9) break;
        // The first pass is over: the jar appears full while the basket is still hidden behind the
        // pour picture, and the second pass pours back.
        m_cJars[j].ShowFull();
        BasketAt(s).PourInto(Step(3025, j, s), m_cJars[j].GetX(), m_cJars[j].GetY() + 13, 1);
        break;
    }
    case 3025: {
        int32_t j = a.mInt2, s = a.mInt3;
        if (j < 0 || j > 9 || s < 0 || s > 9) break;
        // Two endings are awaited, both as step 3027: the basket being home, and the jar's number
        // spoken after its lid has closed. The count is cleared before either starts.
        m_nPourJoin = 0;
        BasketAt(s).HideHighlight();
        SAppEvent home = Step(3027, j);
        BasketAt(s).ReturnHome(&home, 0);
        m_cJars[j].CloseLid(Step(3026, j));
        break;
    }
    case 3026: {
        int32_t j = a.mInt2;
        if (j < 0 || j > 9) break;
        // The last level reveals the jar's number only now, with the lid closed.
        if (level == 2) m_cJars[j].ShowNumber();
        SAppEvent said = Step(3027, j);
        m_cJars[j].SpeakNumber(&said);
        break;
    }
    case 3027:
        if (++m_nPourJoin == 2) PostAppEvent(3028, a.mInt2);
        break;
    case 3028:
        // Praise follows the 3rd, 6th and 9th jar. The step after it gets the next slot, used on
        // the first level to light the baskets in order.
        if (++m_nJarsFilled % 3 == 0) {
            SAppEvent next = Step(3029, a.mInt2 + 1);
            m_cPraiseClips.PlayNext(&next);
        } else {
            PostAppEvent(3029, a.mInt2 + 1);
        }
        break;
    case 3029: {
        bool all = true;
        for (PantryBasket &basket : m_cBaskets[m_nFrontRow]) all = all && basket.IsEmptied();
        if (all) {
            m_bWagonInPlay = false;
            APITimers::PauseGroup(2);
            // The count is raised later, in 3032, so it is still the index of the wagon just
            // finished.
            SetMarker(GetWagonsDone(), 2);
            GameTrace::Line("wagon done, markers %d %d %d", m_nMarkerFrame[0], m_nMarkerFrame[1], m_nMarkerFrame[2]);
            SAppEvent next = Step(3031);
            PlayNavClip("ynvx006", &next);
        } else if (level != 0) {
            SetCommandsAllowed(1);
        } else {
            m_cTimer.Start(1000, Step(3030, a.mInt2));
        }
        break;
    }
    case 3030:
        // After slot 9 the next slot would be 10, which this range check leaves out.
        if (a.mInt2 >= 0 && a.mInt2 <= 9) {
            BasketAt(a.mInt2).ShowHighlight();
            BasketAt(a.mInt2).SpeakNumber(nullptr);
        }
        SetCommandsAllowed(1);
        break;

    // ---- between wagons
    case 3031: {
        // With two wagons counted as done, the one just finished is the third, and 0 instead of 1
        // sends the steps to the level's end.
        const bool last = GetWagonsDone() == 2;
        SAppEvent next = Step(3034, 3032, last ? 0 : 1);
        (last ? m_cLevelEndClips : m_cWagonEndClips)[level].PlayNext(&next);
        break;
    }
    case 3032: {
        // 0 ends the level, 1 brings the next wagon, 2 a fresh one after clearing, 3 one for a
        // chosen level. Only 1 raises the wagon count, which stops at 2.
        const int32_t g = a.mInt2;
        for (PantryJar &jar : m_cJars) jar.Release();
        if (g != 0) {
            if (g == 1) SetWagonsDone(GetWagonsDone() + 1 > 2 ? 2 : GetWagonsDone() + 1);
            PantrySlidingRow &waiting = m_cRows[m_nWaitingRow];
            if (!waiting.IsLoaded()) waiting.Load();
            waiting.SetX(kRowWaiting);
            // Has to follow the new count and the row's new position, as the numbers and places
            // are taken from them.
            SetUpNextWagon();
        } else if (!m_cClosingAnimation.GetObject()) {
            // Placed off to the left, ready to slide in behind the departing row.
            m_cClosingAnimation.ShowFrame(200, 1, kNone, kRowReplay, 0);
        }
        PostAppEvent(3033, g);
        break;
    }
    case 3033: {
        const int32_t g = a.mInt2;
        if (g != 0) ShowWagonMarkers();
        PantrySlidingRow &front = m_cRows[m_nFrontRow];
        // Read before the slide begins, since the baskets are shifted by the distance from here:
        // from -192 to 640 is 832.
        const int32_t frontX = front.GetX();
        SAppEvent slid = Step(4029, g);
        front.SlideTo(kRowGone, kSlideMs, &slid);
        for (PantryBasket &basket : m_cBaskets[m_nFrontRow]) basket.Shift(kRowGone, frontX, kSlideMs);
        if (g != 0) {
            PantrySlidingRow &waiting = m_cRows[m_nWaitingRow];
            const int32_t waitingX = waiting.GetX();
            // No event for this row: it covers the same 832 in the same time, and the front row's
            // arrival already reports the change.
            waiting.SlideTo(kRowFront, kSlideMs, nullptr);
            for (PantryBasket &basket : m_cBaskets[m_nWaitingRow]) basket.Shift(kRowFront, waitingX, kSlideMs);
            // From here on the arriving wagon is the front one, the row whose baskets step 3029
            // checks.
            std::swap(m_nFrontRow, m_nWaitingRow);
        } else {
            m_cClosingAnimation.Start(gNoneEvent, kNone, kNone, kNone, 0);
            m_cClosingAnimation.MoveTo(0, kNone, kNone, kNone, gNoneEvent, kSlideMs);
        }
        m_cSound.Stop();
        m_cSound.SetName(SString("ytps2005"));
        GameTrace::Line("play ytps2005");
        m_cSound.PlayWithoutEvent(kNone, kNone, 0);
        break;
    }
    // A detour through the layers: the second and third number are the step to take afterwards and
    // its argument, so 3034 with 3032 and 1 ends in 3032 with 1.
    case 3034:
        m_bWagonInPlay = false;
        m_cLayers.PlayOut(Step(a.mInt2, a.mInt3));
        break;
    case 3035:
        m_cSound.Stop();
        m_cLayers.PlayIn(Step(3036, a.mInt2, a.mInt3));
        break;
    case 3036:
        // Step 3005 does nothing once the skip timer is done, so the timer has to be started anew
        // before the instructions can play.
        if (a.mInt2 == 3005) gSkipTimer.Start(kSkipMs, Step(3011));
        PostAppEvent(a.mInt2, a.mInt3);
        break;

    // ---- the level's end
    case 3037: {
        const char *name = m_cEndMovies.NextName();
        gMovie.Set(SString(name), kNone, kNone, 294, 316, kNone, 0, kNone, -1);
        GameTrace::Line("movie %s", name);
        gMovie.Play(Step(3038));
        break;
    }
    case 3038: {
        // Taken out of view to the left once the closing movie is over, ready for the next level's
        // end.
        m_cClosingAnimation.SetX(kRowReplay);
        const LevelEndChoice end = CompleteLevel(*this, level, kLevelMovies[level], kReplayMovie, kRewards[level]);
        gMovie.Set(SString(end.movie), kNone, kNone, end.x, end.y, kNone, 0, kNone, -1);
        GameTrace::Line("movie %s", end.movie);
        gMovie.Play(Step(3039));
        break;
    }
    case 3039:
        if (!m_cFinalePicture.GetObject()) m_cFinalePicture.ShowFrame(200, kNone, kNone, 0, 0);
        else m_cFinalePicture.SetX(0);
        // The replay overlay waits for the number strip: its closing leads to 3040, which opens
        // the overlay.
        m_cNumberStrip.Open(Step(3040));
        break;
    case 3040:
        PostAppEvent(kEventReplayOverlay, level);
        break;
    case 3041:
        // Parks the finale picture on the left after it slid out; 3039 puts it back at 0 when it
        // is next needed.
        m_cFinalePicture.SetX(kRowReplay);
        break;
    default:
        break;
    }
}
