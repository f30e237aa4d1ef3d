/*
 * Runs the kitchen activity as a chain of numbered steps. Setup loads tables, hotspots and
 * pictures; OnStep then carries a problem from the tray's slide to the answer, with sounds, moves
 * and timers posting the next step as they end and join counters holding a step back until several
 * have ended. Presses enter through OnHotspotPress, which reads m_nPhase and turns commands off
 * until a later step allows them again. Panel and overlay choices come through OnAppEvent to
 * OnChoice. Presses and steps share m_nClicks and m_nPhase, and Cleanup undoes Setup.
 */
#include "NibbetsKitchen.h"

#include <cstdio>
#include <string>

#include "APIMovie.h"
#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "activities/common/LevelReward.h"
#include "world/ControlPanel.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "shell/TableLookup.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;

// Clip lists ("ycks" + four digits).
const char *const kLevel3Counting[] = {"ycks1013", "ycks1017", "ycks1335", "ycks1336", nullptr};
const char *const kAfterEating[] = {"ycks1014", "ycks1018", "ycks1338", "ycks1339", "ycks1340", nullptr};
const char *const kCountRest[] = {"ycks1015", "ycks1016", "ycks1341", "ycks1343", "ycks1344", nullptr};
// The lists with Back in their names take the place of the plain clips when VisitedOrSolved()
// holds.
const char *const kLevel3CountingBack[] = {"ycks1345", "ycks1346", "ycks1347", "ycks1348", "ycks1013", nullptr};
const char *const kCountFirstBack[] = {"ycks1324", "ycks1325", "ycks1326", "ycks1321", nullptr};
const char *const kAfterEatingBack[] = {"ycks1349", "ycks1350", "ycks1351", "ycks1352", "ycks1353", nullptr};
const char *const kCountSecondBack[] = {"ycks1327", "ycks1328", "ycks1329", "ycks1322", "ycks1323", nullptr};
const char *const kCountRestBack[] = {"ycks1354", "ycks1355", "ycks1356", nullptr};
const char *const kPickBack[] = {"ycks1330", "ycks1331", "ycks1332", "ycks1333", "ycks1334", nullptr};
const char *const kTooFew[] = {"ycks1044", "ycks1045", "ycks1048", "ycks1052", "ycks1103", "ycks1104", nullptr};
const char *const kTooMany[] = {"ycks1043", "ycks1046", "ycks1049", "ycks1102",
                                "ycks1106", "ycks1107", "ycks1055", "ycks1057", nullptr};
const char *const kOtherTray[] = {"ycks1357", "ycks1358", "ycks1359", nullptr};
const char *const kTopThem[] = {"ycks1360", "ycks1361", "ycks1362", "ycks1363",
                                "ycks1364", "ycks1365", "ycks1366", "ycks1367", nullptr};
const char *const kNextProblemClips[] = {"ycks1368", "ycks1369", "ycks1370", "ycks1371", nullptr};
const char *const kPlusClips[] = {"ycks1088", "ycks1089", nullptr};
const char *const kMinusClips[] = {"ycks1090", "ycks1091", "ycks1095", nullptr};
const char *const kPraise12[] = {"ycks1059", "ycks1060", "ycks1061", "ycks1062",
                                 "ycks1063", "ycks1064", "ycks1065", nullptr};
const char *const kPraise3[] = {"ycks1066", "ycks1067", "ycks1069", "ycks1070", nullptr};
const char *const kDone12[] = {"ycks1071", "ycks1072", "ycks1073", "ycks1075", nullptr};
const char *const kDone3[] = {"ycks1077", "ycks1078", "ycks1079", nullptr};
const char *const kEatingVoice[] = {"ycks6007", "ycks6008", "ycks6009", nullptr};
const char *const kExitClips[] = {"ycks1080", "ycks1081", "ycks1082", "ycks1083", nullptr};

// Indexed by level, 0 to 2, like the rewards and reward movies below.
const char *const kEqualsClips[3] = {"ycks1094", "ycks1094", "ycks1092"};
const int32_t kRewards[3] = {11, 12, 13};
const RewardMovie kRewardMovies[3] = {
    {"ycka2009", "yckl2009", 94, kNone}, {"ycka2010", "yckl2010", 78, kNone}, {"ycka2011", "yckl2011", 78, kNone}};
const RewardMovie kReplayMovie = {"ycka2012", "yckl2012", 60, kNone};
// The index is the answer less one: the shaker for 7 goes home to x 275.
const int32_t kShakerHomeX[12] = {36, 70, 107, 148, 188, 229, 275, 325, 375, 429, 490, 556};
constexpr int32_t kShakerHomeY = 37;

// The clip that says a tray's count (1..12).
std::string NumberWord(int32_t n) {
    if (n < 1 || n > 12) return "";
    char name[16];
    // The clips for 2 to 12 run from 1300 to 1310 (2 gives 1298 + 2), and 1 stands apart at 1311.
    std::snprintf(name, sizeof name, "ycks%d", n == 1 ? 1311 : 1298 + n);
    return name;
}
// The clip that says the click counter (0..12).
std::string CountingWord(int32_t n) {
    char name[16];
    // A counter out of range is pulled to the nearer end: 3 gives ycks1222, and 15 gives ycks1231
    // just as 12 does.
    std::snprintf(name, sizeof name, "ycks%d", 1219 + (n < 0 ? 0 : n > 12 ? 12 : n));
    return name;
}

// The second and third values arrive as mInt2 and mInt3. Steps use them to hand on a cupcake and
// its tray, or a later step and its value.
SAppEvent Step(int32_t id, int32_t second = kNotGiven, int32_t third = kNotGiven) {
    return SAppEvent(id, second, third, kNotGiven, SString());
}

// A search back from position 0 can match only at the very start.
bool StartsWith(const SString &s, const char *prefix) { return std::string(s.c_str()).rfind(prefix, 0) == 0; }

}  // namespace

NibbetsKitchen::NibbetsKitchen()
    : ActivityScene("Kitchen"),
      m_cLevel3Counting(kLevel3Counting),
      m_cAfterEating(kAfterEating),
      m_cCountRest(kCountRest),
      m_cLevel3CountingBack(kLevel3CountingBack),
      m_cCountFirstBack(kCountFirstBack),
      m_cAfterEatingBack(kAfterEatingBack),
      m_cCountSecondBack(kCountSecondBack),
      m_cCountRestBack(kCountRestBack),
      m_cPickBack(kPickBack),
      m_cTooFew(kTooFew),
      m_cTooMany(kTooMany),
      m_cOtherTray(kOtherTray),
      m_cTopThem(kTopThem),
      m_cNextProblem(kNextProblemClips),
      m_cPlusClips(kPlusClips),
      m_cMinusClips(kMinusClips),
      m_cPraise12(kPraise12),
      m_cPraise3(kPraise3),
      m_cDone12(kDone12),
      m_cDone3(kDone3),
      m_cEatingVoiceClips(kEatingVoice),
      m_cExitClips(kExitClips) {}

// Cleanup clears m_bRegistered, so the handlers are removed here only if it has not run.
NibbetsKitchen::~NibbetsKitchen() {
    if (m_bRegistered && GetAppEventManager()) {
        APIEvents::RemoveHandler(&m_cPrompter);
        APIEvents::RemoveHandler(this);
    }
}

void NibbetsKitchen::Serialize() {
    LevelProgress::Serialize();
    // Progress frames and level ends are picked by the count.
    SerializeLevelCounts(m_nSolved, 4);
}

// ---- set-up ------------------------------------------------------------------

void NibbetsKitchen::Setup() {
    // The paths come before the loads below, which name their files without a folder; Cleanup
    // takes them away last.
    AddScenePaths("Kitchen", "CK");
    m_cAddition.Load(SString("CKEqns12.txt"));
    m_cSubtraction.Load(SString("CKEqns3.txt"));
    // A broken table would choose for ever or overfill a tray: it ends here.
    CheckEquationTable(m_cAddition, "CKEqns12.txt", 0);
    // Levels 0 and 1 draw from the same addition table, so it is checked once for each of them.
    CheckEquationTable(m_cAddition, "CKEqns12.txt", 1);
    CheckEquationTable(m_cSubtraction, "CKEqns3.txt", 2);
    m_cChooser.Init();
    gSceneHotspots.Load(SString("actscene.hot"));
    gSceneHotspots.Load(SString("kitchen.hot"));
    GameTrace::Line("hot + kitchen.hot");
    // A sign reacts only once its picture stands in the scene: steps 3033, 3020 and 3050 enable
    // the three hotspots.
    for (const char *name : {"plus", "minus", "equals"}) gSceneHotspots.DisableHotspot(SString(name));
    gSceneBackground.Set(SString("yckb1000"), 10000);
    gSceneBackground.ShowFrame();
    GameTrace::Line("show yckb1000");
    SetUpCursorSprite();
    SetUpShakers();
    m_bPaused = 0;
    m_bSolvedFlag = 0;
    SetUpProgressPicture();
    ShowProgress();
    m_cTakenAway.Set(SString("ycka1005"), 600);
    m_cPrompter.Enable();
    APIEvents::AddHandler(&m_cPrompter, 300);
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
}

void NibbetsKitchen::Cleanup() {
    // Trays and the card let go of a slide a cheat jump caught under way.
    for (CupcakeTray &tray : m_cTrays) tray.Release();
    m_cCard.Release();
    KillGroup(2);
    m_cAddition.Unload();
    m_cSubtraction.Unload();
    m_cChooser.Release();
    if (m_bRegistered) {
        APIEvents::RemoveHandler(&m_cPrompter);
        APIEvents::RemoveHandler(this);
    }
    m_bRegistered = false;
    gSceneHotspots.Unload();
    GameTrace::Line("hot - kitchen.hot");
    RemoveScenePaths("Kitchen", "CK");
}

// The sprite is shown before StartDrag, because its left and bottom edges are passed as the grip.
// It then stays hidden at scale 0 until the scene's transition is over. This runs again after a
// reward movie, as step 3067 releases the sprite.
void NibbetsKitchen::SetUpCursorSprite() {
    m_cCursor.Set(SString("ycke0001"));
    m_cCursor.ShowFrame(0);
    m_cCursor.StartDrag(APIMouse::GetX(), APIMouse::GetY(), m_cCursor.GetLeft(), m_cCursor.GetBottom());
    m_cCursor.SetScale(0);
    m_cCursor.Hide();
}

void NibbetsKitchen::SetUpShakers() {
    m_cShaker.Set(SString("ycka1004"), 0, kNone, kNone, kNone, kNone, kNone, kNone, kNone, -1.0f, 0);
    m_cShaker.ShowFrame();
    m_cShaker.SetScale(0);
    m_cShaker.Hide();
    // Picture n belongs to the answer n + 1 and shows frame n + 1. Elsewhere GetObject() tells a
    // picture not yet shown, which needs ShowFrame(), from one that Show() can bring back.
    for (int32_t n = 0; n < 12; ++n) {
        m_cWrong[n].Set(SString("ycka1007"), 500, n + 1, n + 1);
        m_cPick[n].Set(SString("ycka1008"), 499, n + 1, n + 1);
    }
}

// The hotspots go off too, so a new problem has no shaker to press until step 3018 enables them.
void NibbetsKitchen::HideShakers() {
    for (int32_t n = 0; n < 12; ++n) {
        if (m_cWrong[n].GetObject()) m_cWrong[n].Hide();
        if (m_cPick[n].GetObject()) m_cPick[n].Hide();
        DisableShaker(n);
    }
}

void NibbetsKitchen::EnableShaker(int32_t n) {
    SString name;
    name.Format("shaker%d", n);
    gSceneHotspots.EnableHotspot(name);
}

void NibbetsKitchen::DisableShaker(int32_t n) {
    SString name;
    name.Format("shaker%d", n);
    gSceneHotspots.DisableHotspot(name);
}

void NibbetsKitchen::SetUpProgressPicture() {
    m_cProgress.Set(SString("ycka1009"));
    m_cProgress.Start(gNoneEvent, 500, kNone, kNone, 0);
    // A rate of 0 keeps the picture still, so the frame chosen by ShowProgress stays.
    m_cProgress.SetFps(0);
}

// The frame number is the solved count itself: 3 solved problems show frame 3, and with none the
// picture is hidden.
void NibbetsKitchen::ShowProgress() {
    if (GetSolvedCount() == 0) {
        m_cProgress.Hide();
    } else {
        m_cProgress.SetFrame(GetSolvedCount());
        m_cProgress.Show();
    }
}

// Both 9 - 4 and 2 + 3 give 5, whose hotspot is shaker4, as the shakers count from 0.
int32_t NibbetsKitchen::Answer() const { return GetLevel() == 2 ? m_nC - m_nD : m_nA + m_nB; }

bool NibbetsKitchen::IsPhaseComplete() const {
    return KitchenPhaseComplete(m_nPhase, m_nClicks, GetCounts());
}

// For an addition only the first tray is set up here; the second waits for step 3035, after the
// first has been counted. A subtraction uses one tray holding the whole first number, from which
// the eaten cupcakes are removed later.
void NibbetsKitchen::ChooseProblem() {
    ShowProgress();
    int32_t level = GetLevel();
    if (level == 2) {
        KitchenProblem p = m_cChooser.Next(level, m_cSubtraction);
        m_nC = p.first;
        m_nD = p.second;
        m_cTrays[kTrayTakeAway].SetUp(kTrayTakeAway, "ycka1005", NumberWord(m_nC).c_str(), m_nC, 0);
        GameTrace::Line("problem %d - %d", m_nC, m_nD);
    } else {
        KitchenProblem p = m_cChooser.Next(level, m_cAddition);
        m_nA = p.first;
        m_nB = p.second;
        m_cTrays[kTrayFirst].SetUp(kTrayFirst, "ycka1005", NumberWord(m_nA).c_str(), m_nA, 0);
        GameTrace::Line("problem %d + %d", m_nA, m_nB);
    }
    HideShakers();
}

void NibbetsKitchen::NextProblem() {
    ShowProgress();
    if (Level3()) {
        m_cTrays[kTrayTakeAway].Release();
    } else {
        m_cTrays[kTrayFirst].Release();
        m_cTrays[kTraySecond].Release();
    }
    // This also clears the card's shown flag, so a panel choice made before the new card is dealt
    // does not slide the old one out.
    m_cCard.Release();
    HideShakers();
    PostAppEvent(Level3() ? 3006 : 3003);
}

// The cursor sprite or, while the child tops cupcakes, the carried shaker.
void NibbetsKitchen::ShowPointer() {
    APIAnimation &pointer = m_nPhase == kTopSum || m_nPhase == kTopLeft ? m_cShaker : m_cCursor;
    pointer.SetScale(100);
    pointer.Show();
}

// Both sprites are hidden without asking the phase; ShowPointer asks it when one of them has to
// come back.
void NibbetsKitchen::HidePointers() {
    for (APIAnimation *p : {&m_cCursor, &m_cShaker}) {
        p->SetScale(0);
        p->Hide();
    }
}

// ---- presses -----------------------------------------------------------------

void NibbetsKitchen::OnHotspotPress(const SString &name, int32_t x, int32_t y) {
    // Presses are told apart by hotspot name, and the phase decides whether a cupcake is popped,
    // marked or topped. A cupcake press that counts turns commands off first, and a later step
    // allows the next one, so clicks cannot run ahead of the sounds.
    GameTrace::Line("press %s in Kitchen", name.c_str());
    const bool level3 = Level3();
    if (StartsWith(name, "cupcake")) {
        // Only numbers of the trays in use: any other would index past them.
        int32_t limit = level3 ? m_nC : m_nPhase == kCountFirst ? m_nA : m_nA + m_nB;
        // For 4 + 3 the limit is 4 while the first tray is counted and 7 afterwards, so cupcake5
        // is refused until the first tray is done.
        int32_t n = HotspotIndex(name.c_str(), "cupcake", limit);
        if (n < 0) return;
        int32_t kind = KitchenTrayOf(GetLevel(), n, m_nA);
        CupcakeTray &tray = m_cTrays[kind];
        switch (m_nPhase) {
        case kCountFirst:
        case kCountSecond:
        case kCountTray:
            // While the second tray is counted, a press on the first gets a spoken hint and does
            // not count.
            if (m_nPhase == kCountSecond && kind == kTrayFirst) {
                m_cOtherTray.PlayNext(nullptr);
                return;
            }
            if (tray.IsCupcakePopped(n)) return;
            SetCommandsAllowed(0);
            // 3017 comes when the popped look ends. The click is counted right below, so that step
            // says the new number.
            tray.PopCupcake(n, Step(3017));
            ++m_nClicks;
            break;
        case kCountAll:
        case kCountLeft:
            // An eaten cupcake's hotspot is off; a press that still names
            // one counts nothing.
            if (tray.IsCupcakeMarked(n) || tray.IsCupcakeEaten(n)) return;
            SetCommandsAllowed(0);
            ++m_nClicks;
            tray.MarkCupcake(n);
            // Marking has no ending to wait for, so 3017 is posted straight away.
            PostAppEvent(3017);
            break;
        case kTopSum:
        case kTopLeft:
            if (tray.HasTopping(n) || tray.IsCupcakeEaten(n)) return;
            SetCommandsAllowed(0);
            // The shaker lets go of the mouse here, so that 3053 can move it to the cupcake.
            m_cShaker.EndDrag();
            PostAppEvent(3053, n, kind);
            break;
        default:
            break;
        }
        return;
    }
    if (StartsWith(name, "shaker")) {
        int32_t n = HotspotIndex(name.c_str(), "shaker", kKitchenShakers);
        if (n < 0) return;
        SetCommandsAllowed(0);
        // Shakers count from 0: for 4 + 3 the right one is shaker6.
        int32_t correct = Answer() - 1;
        if (n == correct) {
            // From here on m_nClicks counts toppings, so it restarts together with the new phase.
            m_nClicks = 0;
            m_nPhase = level3 ? kTopLeft : kTopSum;
            for (int32_t i = 0; i < 12; ++i) DisableShaker(i);
            m_cCursor.SetScale(0);
            m_cCursor.Hide();
            if (!m_cPick[n].GetObject()) m_cPick[n].ShowFrame();
            else m_cPick[n].Show();
            m_cShaker.SetScale(100);
            m_cShaker.Show();
            // The last two numbers are the shaker's centre measured from its own position, so the
            // mouse holds it by the middle. With x 100, left 110 and width 80 the first is 40 +
            // 110 - 100 = 50.
            m_cShaker.StartDrag(x, y, m_cShaker.GetWidth() / 2 + m_cShaker.GetLeft() - m_cShaker.GetX(),
                                m_cShaker.GetHeight() / 2 + m_cShaker.GetTop() - m_cShaker.GetY());
            // The child may have marked cupcakes while working out the answer; those marks go
            // before the topping starts.
            if (level3) {
                m_cTrays[kTrayTakeAway].ClearMarks();
            } else {
                m_cTrays[kTrayFirst].ClearMarks();
                m_cTrays[kTraySecond].ClearMarks();
            }
            m_cCard.ShowAnswer();
            SAppEvent next = Step(3024);
            PlayClip(gVoiceSound, "ycks6010", &next);
        } else {
            if (!m_cWrong[n].GetObject()) m_cWrong[n].ShowFrame();
            else m_cWrong[n].Show();
            // A wrong shaker cannot be pressed again during this problem, and its picture stays
            // until the shakers are hidden. Step 3026 gets the pressed and the right number to
            // choose its hint.
            DisableShaker(n);
            GameTrace::Line("wrong shaker %d", n);
            PlayNavClip5007(Step(3026, n, correct));
        }
        return;
    }
    if (name == "plus") {
        m_cPlusClips.PlayNext(nullptr);
    } else if (name == "minus") {
        m_cMinusClips.PlayNext(nullptr);
    } else if (name == "equals") {
        StreamClip(gVoiceSound, kEqualsClips[GetLevel()], nullptr);
    } else if (name == "exit scene") {
        SetCommandsAllowed(0);
        m_nFirstVisit = 0;
        MarkVisited(GetLevel());
        SwitchScene(SCENE_WEST_WOODS, m_cExitClips.NextName());
    } else if (name == "CHP") {
        SetCommandsAllowed(0);
        PostAppEvent(kEventPanelOpen, GetLevel(), IsCompleted(GetLevel()));
    }
}

// Runs a sign's animation and its clip side by side. The step "shown" puts up a still picture when
// the animation ends, and the step "said" carries the chain on when the clip ends. The still
// picture takes the animation's last frame, so gSkipAnimation has to be set before it is asked for
// that frame.
void NibbetsKitchen::StartSign(const char *animation, APIAnimation &picture, const char *clip, int32_t shown,
                               int32_t said) {
    gSkipAnimation.Set(SString(animation));
    gSkipAnimation.Start(Step(shown));
    if (!picture.GetObject()) picture.Set(SString(animation), 400, gSkipAnimation.GetLastFrame());
    SAppEvent next = Step(said);
    PlayClip(gVoiceSound, clip, &next);
}

void NibbetsKitchen::PlayEquation() {
    const bool level3 = Level3();
    const SSimpleTable &table = level3 ? m_cSubtraction : m_cAddition;
    const char *tableName = level3 ? "CKEqns3.txt" : "CKEqns12.txt";
    char key[16], column[16];
    // For 4 + 3 the clip stands in row 4, column "i + 3"; for 9 - 4 it is row 9, column "i - 4".
    std::snprintf(key, sizeof key, "%d", level3 ? m_nC : m_nA);
    std::snprintf(column, sizeof column, level3 ? "i - %d" : "i + %d", level3 ? m_nD : m_nB);
    int32_t row = FindRowChecked(table, tableName, "i", key);
    const char *clip = table.GetStr(column, row);
    // The chain goes on only when this clip ends, so a cell without one is reported as a fatal
    // error that names the table, column and row.
    if (!clip) {
        std::string text = std::string("Table ") + tableName + " has no clip in column " + column + " of row i = " + key;
        ShowFatalError(0, text.c_str());
    }
    SAppEvent next = Step(3025);
    StreamClip(gVoiceSound, clip, &next);
}

void NibbetsKitchen::PlayRewardMovie() {
    const int32_t level = GetLevel();
    // CompleteLevel gets both the level's own movie and the replay movie, and its answer says
    // which one to play and where.
    const LevelEndChoice end = CompleteLevel(*this, level, kRewardMovies[level], kReplayMovie, kRewards[level]);
    gMovie.Set(SString(end.movie), kNone, kNone, end.x, end.y, kNone, 0, kNone, -1);
    GameTrace::Line("movie %s", end.movie);
    gMovie.Play(Step(kEventReplayOverlay, level));
}

void NibbetsKitchen::LeaveFor(const char *scene) {
    // The kitchen hides the game cursor in favour of its own sprite, so the cursor is put back
    // before leaving.
    ShowGameCursor();
    SwitchScene(scene, m_cExitClips.NextName());
    m_nFirstVisit = 0;
    MarkVisited(GetLevel());
}

// "skip" in cheat mode ends the level at once, but only when a click could
// act: over the panel or during a level end it would open a second overlay.
bool NibbetsKitchen::OnTypedSkip() {
    if (!AreCommandsAllowed() || m_bPaused) return true;
    SetCommandsAllowed(0);
    // A visible shaker means the child was topping cupcakes; the cursor sprite takes its place
    // again.
    if (m_cShaker.IsVisible()) {
        m_cShaker.SetScale(0);
        m_cShaker.Hide();
        m_cCursor.SetScale(100);
        m_cCursor.Show();
    }
    if (!gVoiceSound.IsDone()) gVoiceSound.Stop();
    MarkVisited(GetLevel());
    m_nFirstVisit = 0;
    // 4 is the count during a level's last problem, so 4029 goes the way of a finished level.
    SetSolvedCount(4);
    GameTrace::Line("kitchen skip");
    PostAppEvent(4029);
    return true;
}

// ---- events ------------------------------------------------------------------

void NibbetsKitchen::OnAppEvent(SAppEvent &a) {
    switch (a.mInt1) {
    case kEventTransitionDone:
        GameTrace::Line("app %d in Kitchen", a.mInt1);
        m_cCursor.SetScale(100);
        m_cCursor.Show();
        HideGameCursor();
        // These two flags give the first problem after arriving its fuller start: 3002 instead of
        // 3004, and the animated opening at level 3.
        m_bFirstProblem = 1;
        m_bLevel3Intro = 1;
        PostAppEvent(Level3() ? 3005 : 3001);
        break;
    case 4003:
        SetCommandsAllowed(a.mInt2);
        a.SetHandled();
        break;
    case kEventPanelOpen:
    case kEventReplayOverlay:
        // Step 3067 released the cursor sprite before the movie, so it is made again for the
        // problems that follow.
        if (a.mInt1 == kEventReplayOverlay) {
            SetUpCursorSprite();
            ShowGameCursor();
        }
        // Timed group 2, the hotspots and the prompter stop together. The closing case starts them
        // again before it calls OnChoice, so a choice acts on a running scene.
        m_bPaused = 1;
        PauseGroup(2);
        gSceneHotspots.Disable();
        m_cPrompter.Disable();
        break;
    case kEventOverlayClosed:
        m_bPaused = 0;
        HideGameCursor();
        ShowPointer();
        ResumeGroup(2);
        gSceneHotspots.Enable();
        m_cPrompter.Enable();
        OnChoice(a.mInt2, a.mInt3);
        if (a.mInt2 == kChoiceNone) a.SetHandled();
        break;
    case 4029: {
        // Keeps a prompt or reminder from falling due over the praise.
        m_cPrompter.KillTimers();
        SAppEvent next = Step(3059);
        // The count is raised only later, in 3060, so 4 here means that the fifth problem has just
        // been solved.
        if (GetSolvedCount() == 4) (Level3() ? m_cDone3 : m_cDone12).PlayNext(&next);
        else (Level3() ? m_cPraise3 : m_cPraise12).PlayNext(&next);
        break;
    }
    default:
        break;
    }
}

void NibbetsKitchen::OnChoice(int32_t choice, int32_t value) {
    GameTrace::Line("choice %d in Kitchen", choice);
    switch (choice) {
    case kChoiceWoods:
        LeaveFor(SCENE_WEST_WOODS);
        break;
    case kChoiceGarden:
        LeaveFor(SCENE_GARDEN);
        break;
    case kChoiceClue:
        StreamClip(gVoiceSound, !Level3() ? "ycks1084" : m_nPhase == kCountTray ? "ycks1085" : "ycks1086", nullptr);
        SetCommandsAllowed(1);
        break;
    case kChoiceHowToPlay:
        // Repeats the instruction that fits the phase. The topping phases have none here, so for
        // them only the commands come back on.
        switch (m_nPhase) {
        case kCountFirst: StreamClip(gVoiceSound, GetLevel() == 1 ? "ycks8003" : "ycks8001", nullptr); break;
        case kCountSecond: StreamClip(gVoiceSound, "ycks1007", nullptr); break;
        case kCountTray: PlayClip(gVoiceSound, m_cLevel3Counting.NextName(), nullptr); break;
        case kCountAll: StreamClip(gVoiceSound, "ycks1009", nullptr); break;
        case kCountLeft: m_cCountRest.PlayNext(nullptr); break;
        default: break;
        }
        SetCommandsAllowed(1);
        break;
    case kChoiceClear:
    case kChoiceLevel:
        if (m_nPhase == kTopSum || m_nPhase == kTopLeft) {
            m_cShaker.SetScale(0);
            m_cShaker.Hide();
            m_cCursor.SetScale(100);
            m_cCursor.Show();
        }
        // 3061 slides things off the table and hands its two values on. If level 1 is chosen
        // during an addition, 3061 gets (3065, 1), the first tray's slide ends in 3062 with the
        // same pair, and that pair becomes step 3065 with mInt2 = 1, which sets the level.
        PostAppEvent(3061, choice == kChoiceClear ? 3064 : 3065, choice == kChoiceClear ? -1 : value);
        m_nFirstVisit = 0;
        MarkVisited(GetLevel());
        break;
    case kChoiceNone:
        SetCommandsAllowed(1);
        ResumeGroup(3);
        gWorldHotspots.Enable();
        break;
    case kChoicePlayAgain:
        // When a level has ended, 3066 has already sent the trays off through 3061, so the next
        // problem can start without another slide.
        SetSolvedCount(0);
        NextProblem();
        break;
    case kChoiceNextLevel:
        // Level 2 is the last one, so going on from it stays at 2.
        SetLevel(GetLevel() + 1 > 2 ? 2 : GetLevel() + 1);
        ShowProgress();
        NextProblem();
        break;
    default:
        // The kitchen has no song and no page to print: the panel closed
        // with commands off, so they come back on here.
        SetCommandsAllowed(1);
        break;
    }
}

void NibbetsKitchen::OnHotspotOver(SHotspotEvent &h) {
    // Over these two hotspots the game cursor replaces the kitchen's own pointer.
    const bool pointerOwner = h.mName == "CHP" || h.mName == "exit scene";
    switch (h.mKind) {
    case kHotspotEntered:
        if (pointerOwner) {
            HidePointers();
            ShowGameCursor();
        } else if (h.mName == "plus" || h.mName == "minus" || h.mName == "equals") {
            // Resting on a sign for 500 ms lets step 3016 act as a press; leaving the sign kills
            // the timer.
            m_cHoverTimer.StartMoveReset(500, SAppEvent(3016, h.mName));
        }
        break;
    case kHotspotLeft:
        m_cHoverTimer.Kill();
        // While the scene is paused the pointers stay as they are, and the closing event puts them
        // right.
        if (!m_bPaused && pointerOwner) {
            ShowPointer();
            HideGameCursor();
        }
        break;
    default:
        break;
    }
}

// An addition runs 3003, 3002 or 3004, 3027 and 3028, then counts through 3017 and 3018. 3035,
// 3036 and 3029 bring the second tray, and from 3038 on the equation is built until 3030 hands
// over control. A subtraction runs 3006, 3007, 3008, 3010, 3027 and 3028, has its cupcakes eaten
// in 3041 to 3045 and joins the addition's path at 3019. A step that waits for several endings
// counts its arrivals and breaks off until the last one.
void NibbetsKitchen::OnStep(SAppEvent &a) {
    const bool level3 = Level3();
    switch (a.mInt1) {
    // ---- start and introduction
    case 3001:
    case 3005: {
        const char *clip = GetSolvedCount() > 0 ? "ycks1002" : m_nFirstVisit ? "ycks1000" : "ycks1001";
        // Only a first visit with nothing solved goes on to the blinking progress picture;
        // otherwise 3014 ends the introduction after this clip.
        SAppEvent next = Step(m_nFirstVisit && GetSolvedCount() == 0 ? 3011 : 3014);
        StreamClip(m_cSound, clip, &next);
        // An hour is far longer than the introduction: the timer is there to be fired early by
        // 3014, and its step 3015 then starts the first problem.
        gSkipTimer.Start(3600000, Step(3015));
        break;
    }
    case 3011:
        // If the introduction is already over, a step still on its way does nothing, here and in
        // the next two cases.
        if (gSkipTimer.IsDone()) break;
        StreamClip(m_cSound, "ycks1022", nullptr);
        m_cTimer.Start(3000, Step(3012));
        break;
    case 3012:
        if (gSkipTimer.IsDone()) break;
        m_cProgress.SetFrame(5);
        m_cTimer.Start(500, Step(3013, 0));
        break;
    case 3013:
        if (gSkipTimer.IsDone()) break;
        // mInt2 counts how often the picture went off and travels from one step to the next, 500
        // ms apart. The third time off ends the blinking.
        if (m_cProgress.IsVisible()) {
            m_cProgress.Hide();
            ++a.mInt2;
        } else {
            m_cProgress.Show();
        }
        GameTrace::Line("blink %s", m_cProgress.IsVisible() ? "on" : "off");
        if (a.mInt2 == 3) PostAppEvent(3014);
        else m_cTimer.Start(500, Step(3013, a.mInt2));
        break;
    case 3009:
    case 3014:
        // Fires whatever gSkipTimer holds at the time: 3015 during the introduction, 3010 after
        // the level 3 instruction.
        gSkipTimer.FireNow();
        break;
    case 3015:
        // Sound and timer are stopped so that nothing of a cut introduction runs on, and
        // ShowProgress puts the real count back in place of frame 5.
        m_cSound.Stop();
        m_cTimer.Kill();
        ShowProgress();
        PostAppEvent(level3 ? 3006 : 3003);
        break;

    // ---- a problem of levels 1 and 2
    case 3003: {
        m_nJoinStart = 0;
        m_nClicks = 0;
        ChooseProblem();
        m_nPhase = kCountFirst;
        int32_t e = 3004;
        // 3002 serves the first problem after arriving and any problem with nothing solved yet;
        // 3004 serves the others.
        if (GetSolvedCount() == 0 || m_bFirstProblem) {
            m_bFirstProblem = 0;
            e = 3002;
        }
        m_cTrays[kTrayFirst].SlideIn(Step(e));
        if (m_bSolvedFlag) {
            m_bSolvedFlag = 0;
            SAppEvent next = Step(e);
            PlayClip(gVoiceSound, m_cNextProblem.NextName(), &next);
        } else {
            // With no clip to wait for, its arrival is posted at once. Otherwise 3002 or 3004
            // would count only the tray's slide and the chain would stop there.
            PostAppEvent(e);
        }
        break;
    }
    case 3002:
        if (++m_nJoinStart != 2) break;
        {
            SAppEvent next = Step(3027);
            StreamClip(gVoiceSound, VisitedOrSolved() ? "ycks8002" : GetLevel() == 1 ? "ycks8003" : "ycks8001", &next);
        }
        break;
    case 3004:
        if (++m_nJoinStart != 2) break;
        {
            SAppEvent next = Step(3027);
            if (VisitedOrSolved()) m_cCountFirstBack.PlayNext(&next);
            else StreamClip(gVoiceSound, "ycks1006", &next);
        }
        break;
    case 3027:
        // The prompter has to know the level before control is handed over. It listens to 3028 to
        // 3031 as well and arms the prompt that fits.
        m_cPrompter.SetLevel3(level3 ? 1 : 0);
        PostAppEvent(3028);
        break;
    case 3028:
    case 3029:
    case 3030:
    case 3031:
        SetCommandsAllowed(1);
        break;
    case 3017: {
        std::string word = CountingWord(m_nClicks);
        // After the last click of a phase commands stay off, and 3018 waits for the spoken number
        // to end. Otherwise they come back while the number is still being said.
        if (IsPhaseComplete()) {
            SAppEvent next = Step(3018);
            PlayClip(gVoiceSound, word.c_str(), &next);
        } else {
            PlayClip(gVoiceSound, word.c_str(), nullptr);
            SetCommandsAllowed(1);
        }
        break;
    }
    case 3018:
        switch (m_nPhase) {
        case kCountFirst:
            m_cTrays[kTrayFirst].SayCount(Step(3035));
            // The counter restarts so that the second tray is counted from one again.
            m_nClicks = 0;
            m_nPhase = kCountSecond;
            break;
        case kCountSecond:
        case kCountTray:
            // The tray and the next step are chosen from m_nPhase, so this has to come before the
            // phase changes below.
            m_cTrays[m_nPhase == kCountSecond ? kTraySecond : kTrayTakeAway].SayCount(
                Step(m_nPhase == kCountSecond ? 3038 : 3041));
            m_nPhase = m_nPhase == kCountSecond ? kCountAll : kCountLeft;
            m_nClicks = 0;
            // The shakers are enabled early, but commands stay off until 3030 or 3031.
            for (int32_t n = 0; n < 12; ++n) EnableShaker(n);
            break;
        case kCountAll:
            // Marks and clicks are cleared so that the child can count everything again while
            // looking for the right shaker.
            m_nClicks = 0;
            m_cTrays[kTrayFirst].ClearMarks();
            m_cTrays[kTraySecond].ClearMarks();
            SetCommandsAllowed(1);
            break;
        case kCountLeft:
            m_nClicks = 0;
            m_cTrays[kTrayTakeAway].ClearMarks();
            SetCommandsAllowed(1);
            break;
        case kTopSum:
        case kTopLeft: {
            // The toppings are complete: the cursor sprite takes over from the shaker, and the
            // picture of the picked shaker goes before the praise.
            m_cCursor.SetScale(100);
            m_cCursor.Show();
            m_cShaker.SetScale(0);
            m_cShaker.Hide();
            m_cShaker.EndDrag();
            int32_t picked = Answer() - 1;
            if (picked >= 0 && picked < 12 && m_cPick[picked].GetObject()) m_cPick[picked].Hide();
            PostAppEvent(4029);
            break;
        }
        default:
            break;
        }
        break;
    case 3035:
        // The second tray's hotspot numbers go on where the first tray's end: for 4 + 3 they are
        // cupcake4 to cupcake6.
        m_cTrays[kTraySecond].SetUp(kTraySecond, "ycka1005", NumberWord(m_nB).c_str(), m_nB, m_nA);
        m_cTrays[kTraySecond].SlideIn(Step(3036));
        break;
    case 3036: {
        SAppEvent next = Step(3029);
        if (VisitedOrSolved()) m_cCountSecondBack.PlayNext(&next);
        else StreamClip(gVoiceSound, "ycks1007", &next);
        break;
    }
    case 3038:
        m_cTimer.Start(1000, Step(3039));
        break;
    case 3039:
        m_cTrays[kTrayFirst].ShowCountAndSay(Step(3032));
        break;
    case 3032:
        StartSign("ycka2005", m_cPlus, "ycks2005", 3033, 3034);
        break;
    case 3033:
    case 3020:
    case 3050: {
        // Three signs share this case. A sign's hotspot comes on only now, when there is a picture
        // to press.
        APIAnimation &sign = a.mInt1 == 3033 ? m_cPlus : a.mInt1 == 3020 ? m_cEquals : m_cMinus;
        if (!sign.GetObject()) sign.ShowFrame();
        else sign.Show();
        gSceneHotspots.EnableHotspot(SString(a.mInt1 == 3033 ? "plus" : a.mInt1 == 3020 ? "equals" : "minus"));
        break;
    }
    case 3034: {
        SAppEvent next = Step(3040);
        PlayClip(gVoiceSound, "yckd1500", &next);
        break;
    }
    case 3040:
        m_cTrays[kTraySecond].ShowCountAndSay(Step(3019));
        break;
    case 3019:
        StartSign("ycka2006", m_cEquals, "ycks2006", 3020, 3021);
        break;
    case 3021: {
        SAppEvent next = Step(3022);
        PlayClip(gVoiceSound, "yckd1502", &next);
        break;
    }
    case 3022:
        m_cCard.Show("ycka1005", Answer());
        // At level 3 the counting instruction was already given in 3046, so control is handed over
        // as soon as the card is in.
        m_cCard.SnapIn(Step(level3 ? 3031 : 3023));
        break;
    case 3023: {
        SAppEvent next = Step(3030);
        if (VisitedOrSolved()) m_cPickBack.PlayNext(&next);
        else StreamClip(gVoiceSound, "ycks1009", &next);
        // Comes after the clip above was chosen, because that choice asks VisitedOrSolved().
        m_nFirstVisit = 0;
        MarkVisited(GetLevel());
        break;
    }

    // ---- a problem of level 3
    case 3006: {
        m_nJoinStart = 0;
        m_nClicks = 0;
        ChooseProblem();
        m_nPhase = kCountTray;
        m_cTrays[kTrayTakeAway].SlideIn(Step(3007));
        if (m_bSolvedFlag) {
            m_bSolvedFlag = 0;
            SAppEvent next = Step(3007);
            PlayClip(gVoiceSound, m_cNextProblem.NextName(), &next);
        } else {
            PostAppEvent(3007);
        }
        break;
    }
    case 3007:
        if (++m_nJoinStart != 2) break;
        m_nJoin3010 = 0;
        // The instruction is loaded ahead, so that 3008 only has to start it.
        m_cSound.Stop();
        m_cSound.SetName(SString(VisitedOrSolved() ? m_cLevel3CountingBack.NextName() : m_cLevel3Counting.NextName()));
        m_cSound.LoadResource();
        if (m_bLevel3Intro) {
            m_bLevel3Intro = 0;
            gSkipAnimation.Set(SString("ycka2000"), 9000);
            // With the opening, 3010 needs three arrivals: the animation, the voice and
            // gSkipTimer, which 3009 fires when the instruction ends. 3008 starts the instruction
            // one second into the opening.
            gSkipAnimation.Start(Step(3010));
            SAppEvent said = Step(3010);
            PlayClip(gVoiceSound, "ycks2000", &said);
            gSkipTimer.Start(1000, Step(3008));
        } else {
            // Without the opening, two of the three arrivals are counted in advance and the timer
            // alone completes them.
            m_nJoin3010 = 2;
            PostAppEvent(3008);
        }
        break;
    case 3008: {
        SAppEvent next = Step(3009);
        GameTrace::Line("play %s", m_cSound.GetName().c_str());
        m_cSound.Play(next);
        gSkipTimer.Start(3600000, Step(3010));
        break;
    }
    case 3010:
        if (++m_nJoin3010 != 3) break;
        m_cSound.Stop();
        PostAppEvent(3027);
        break;
    case 3041: {
        // The animation is cut into frames 1 to 7, 8 to 9, 10, and 11 to the end, so that the
        // sound can start with frame 8 and the cupcakes can go between 10 and 11. 3045 waits for
        // the voice, that sound and the last run of frames.
        m_nJoin3045 = 0;
        m_cAnimation.Set(SString("ycka2001"));
        m_cAnimation.Load();
        m_cSound.Stop();
        m_cSound.SetName(SString("ycks1250"));
        m_cSound.LoadResource();
        SAppEvent voice = Step(3045);
        StreamClip(m_cEatingVoice, m_cEatingVoiceClips.NextName(), &voice);
        m_cAnimation.Start(Step(3042), 1000, 1, 7);
        break;
    }
    case 3042: {
        SAppEvent next = Step(3045);
        GameTrace::Line("play %s", m_cSound.GetName().c_str());
        m_cSound.Play(next);
        m_cAnimation.Start(Step(3043), 1000, 8, 9);
        break;
    }
    case 3043:
        m_cAnimation.Start(Step(3044), 100, 10, 10);
        break;
    case 3044: {
        int32_t eaten[12];
        ChooseEatenCupcakes(m_nC, m_nD, eaten);
        // Only the first m_nD entries are read: for 9 - 4, four cupcakes are reduced to their
        // empty cups.
        for (int32_t i = 0; i < m_nD; ++i) m_cTrays[kTrayTakeAway].RemoveCupcake(eaten[i]);
        m_cAnimation.Start(Step(3045), 100, 11, m_cAnimation.GetLastFrame());
        // From here the prompter plays ambient clips only, without the character animations.
        m_cPrompter.SetLevel3(0);
        break;
    }
    case 3045:
        if (++m_nJoin3045 != 3) break;
        {
            SAppEvent next = Step(3046);
            (VisitedOrSolved() ? m_cAfterEatingBack : m_cAfterEating).PlayNext(&next);
        }
        break;
    case 3046: {
        SAppEvent next = Step(3047);
        (VisitedOrSolved() ? m_cCountRestBack : m_cCountRest).PlayNext(&next);
        m_nFirstVisit = 0;
        MarkVisited(GetLevel());
        break;
    }
    case 3047:
        m_cTimer.Start(1000, Step(3048));
        break;
    case 3048:
        m_cTrays[kTrayTakeAway].ShowCountAndSay(Step(3049));
        break;
    case 3049:
        StartSign("ycka2004", m_cMinus, "ycks2004", 3050, 3051);
        break;
    case 3051: {
        SAppEvent next = Step(3052);
        PlayClip(gVoiceSound, "yckd1501", &next);
        break;
    }
    case 3052: {
        // The number taken away has a picture of its own, started once at its place and shown
        // again for later problems. Its frames are numbered like the count pictures: 4 is frame 5.
        if (!m_cTakenAway.GetObject()) m_cTakenAway.Start(gNoneEvent, kNone, kNone, kNone, 0, kNone, kNone, 368, 360, kNone, 0.0f);
        else m_cTakenAway.Show();
        m_cTakenAway.SetFrame(m_nD + 1);
        SAppEvent next = Step(3019);
        // 3019 puts up the equals sign, and from there both kinds of problem share the same steps.
        PlayClip(gVoiceSound, NumberWord(m_nD).c_str(), &next);
        break;
    }

    // ---- answer and toppings
    case 3024:
        PlayEquation();
        break;
    case 3025:
        m_cTopThem.PlayNext(nullptr);
        SetCommandsAllowed(1);
        break;
    // mInt2 is the pressed shaker and mInt3 the right one: 2 against 6 is too few, 9 against 6 too
    // many.
    case 3026:
        (a.mInt2 < a.mInt3 ? m_cTooFew : m_cTooMany).PlayNext(nullptr);
        SetCommandsAllowed(1);
        break;
    case 3053: {
        CupcakeTray &tray = m_cTrays[a.mInt3 >= 0 && a.mInt3 < 3 ? a.mInt3 : 0];
        // h is how far the bottom of the frame before the last lies below the shaker's position.
        // Taking it from the cupcake's top sets the shaker right on the cupcake: position 300 and
        // bottom 420 give 120, so a top of 260 moves the shaker to y 140.
        int32_t h = m_cShaker.GetFrameBottom(m_cShaker.GetLastFrame() - 1) - m_cShaker.GetY();
        m_cShaker.MoveTo(tray.GetCupcakeLeft(a.mInt2), tray.GetCupcakeTop(a.mInt2) - h, kNone, kNone,
                         Step(3054, a.mInt2, a.mInt3));
        break;
    }
    case 3054:
        m_cShaker.Start(gNoneEvent);
        // The run stops two frames before the last one. The cupcake and tray numbers travel along,
        // because 3057 needs them for the topping.
        m_cShaker.Start(Step(3055, a.mInt2, a.mInt3), kNone, kNone, m_cShaker.GetLastFrame() - 2);
        break;
    case 3055: {
        m_cShaker.Start(gNoneEvent);
        m_cShaker.Start(gNoneEvent, kNone, m_cShaker.GetLastFrame() - 1, kNone, 0);
        SAppEvent next = Step(3056, a.mInt2, a.mInt3);
        // The sound sets the length of this step, as neither start above posts an event.
        PlayClip(m_cSound, "ycks6006", &next);
        break;
    }
    case 3056:
        m_cShaker.Start(Step(3057, a.mInt2, a.mInt3), kNone, kNone, m_cShaker.GetLastFrame() - 1, kNone, 2);
        break;
    case 3057: {
        m_cTrays[a.mInt3 >= 0 && a.mInt3 < 3 ? a.mInt3 : 0].AddTopping(a.mInt2);
        // Counted before IsPhaseComplete() is asked below, so that the last topping is included.
        ++m_nClicks;
        m_nJoin3058 = 0;
        SAppEvent next = Step(3058);
        PlayClip(gVoiceSound, "ycks6003", &next);
        m_cShaker.ShowFrame();
        int32_t answer = Answer();
        // After the last topping the shaker flies to its home place, x 275 for the answer 7.
        // Before that it flies back to the mouse, centred on it. The sound and the move each post
        // 3058.
        if (IsPhaseComplete() && answer >= 1 && answer <= 12)
            m_cShaker.MoveTo(kShakerHomeX[answer - 1], kShakerHomeY, kNone, kNone, next);
        else
            m_cShaker.MoveTo(APIMouse::GetX() - m_cShaker.GetWidth() / 2, APIMouse::GetY() - m_cShaker.GetHeight() / 2,
                             kNone, kNone, next);
        break;
    }
    case 3058:
        if (++m_nJoin3058 != 2) break;
        // The mouse may have moved during the flight, so the drag starts from where it is now.
        m_cShaker.StartDrag(APIMouse::GetX(), APIMouse::GetY(),
                            m_cShaker.GetWidth() / 2 + m_cShaker.GetLeft() - m_cShaker.GetX(),
                            m_cShaker.GetHeight() / 2 + m_cShaker.GetTop() - m_cShaker.GetY() + 10);
        // After the last topping commands stay off, since 3018 leads on to the praise.
        if (IsPhaseComplete()) PostAppEvent(3018);
        else SetCommandsAllowed(1);
        break;

    // ---- solved problem, level end and next problem
    case 3059:
        m_cProgress.Show();
        // Shows the new total before 3060 stores it: a count of 2 shows frame 3, and the fifth
        // problem shows frame 5.
        m_cProgress.SetFrame(GetSolvedCount() + 1);
        // 3060 is handed to 3061 as the step to follow, so the trays leave before the count goes
        // up and the next problem is called.
        if (GetSolvedCount() == 4) PlayNavEffect006(Step(3066));
        else PlayNavEffect006(Step(3061, 3060));
        break;
    case 3060:
        SetSolvedCount(GetSolvedCount() + 1);
        PostAppEvent(3064, -1);
        m_bSolvedFlag = 1;
        break;
    case 3061: {
        // A panel choice can lead here before a sign has been shown, so each sign is tested first.
        for (int32_t i = 0; i < 3; ++i) {
            APIAnimation &sign = Sign(i);
            if (sign.GetObject()) sign.Hide();
        }
        for (const char *name : {"plus", "minus", "equals"}) gSceneHotspots.DisableHotspot(SString(name));
        m_cTakenAway.Hide();
        if (level3) {
            m_cTrays[kTrayTakeAway].HideCount();
            // mInt2 and mInt3 name the step to run once the table is empty; the slides pass them
            // on unchanged.
            m_cTrays[kTrayTakeAway].SlideOut(Step(3063, a.mInt2, a.mInt3));
        } else {
            m_cTrays[kTrayFirst].SlideOut(Step(3062, a.mInt2, a.mInt3));
        }
        break;
    }
    case 3062: {
        SAppEvent e = Step(a.mInt2, a.mInt3);
        // The second tray may not be set up yet while the first is being counted; the step is then
        // posted directly.
        if (m_cTrays[kTraySecond].IsSetUp()) m_cTrays[kTraySecond].SlideOut(e);
        else APIEvents::Post(e);
        // The card leaves beside the second tray and keeps no event, because the step is already
        // taken care of above.
        if (m_cCard.IsShown())
            m_cCard.SnapOut(nullptr, m_cTrays[kTraySecond].Picture().GetLeft() + m_cTrays[kTraySecond].Picture().GetWidth());
        break;
    }
    case 3063: {
        SAppEvent e = Step(a.mInt2, a.mInt3);
        // At level 3 the card leaves after the tray, so its slide is the one that carries the step
        // on.
        if (m_cCard.IsShown()) m_cCard.SnapOut(&e, 0);
        else APIEvents::Post(e);
        break;
    }
    case 3064:
        NextProblem();
        break;
    case 3065:
        // A value outside 0 to 2 keeps the present level.
        SetLevel(a.mInt2 >= 0 && a.mInt2 <= 2 ? a.mInt2 : GetLevel());
        NextProblem();
        break;
    case 3066:
        SetSolvedCount(0);
        // The phase goes back to counting, so that ShowPointer brings up the cursor sprite and not
        // the shaker when the overlay closes.
        m_nPhase = level3 ? kCountTray : kCountFirst;
        PostAppEvent(3061, 3067);
        break;
    case 3067:
        ShowProgress();
        for (APIAnimation &w : m_cWrong)
            if (w.GetObject()) w.Hide();
        m_cCursor.Release();
        PlayRewardMovie();
        break;
    case 3016:
        // Resting on a sign counts as a press only with commands on and no voice running, so it
        // does not cut off an instruction. Signs make no use of the position, hence the zeros.
        if (AreCommandsAllowed() && gVoiceSound.IsDone()) OnHotspotPress(a.mName, 0, 0);
        break;
    default:
        break;
    }
}
