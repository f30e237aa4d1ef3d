/*
 * Runs the bug-sorting game as a chain of posted events. OnStep acts on one step and usually hands
 * the next one to a clip, movement or timer as its completion event, while commands stay off until
 * a step that gives control back. In between, OnHotspotPress picks up a bug, trays it, sends it
 * home or takes an answer. m_cRound holds the dealt round and m_cBugs shows it, slot for slot.
 * Once all bugs are trayed a question follows, and the right answer leads through kRoundOver to
 * the next deal or the end of the level.
 */
#include "BugCollecting.h"

#include <cstdio>
#include <cstdlib>

#include "APIMovie.h"
#include "APIShuffle.h"
#include "shell/AppGlue.h"
#include "world/ControlPanel.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "Random.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "shell/TableLookup.h"

namespace {

// The values matter outside this enum: BugIdlePrompter tests for 3010 to 3014 by number and posts
// 3030, and it treats 3000 to 3998 as scene steps.
enum : int32_t {
    kIntro = 3001,
    kWelcomeDone = 3002,
    kIntroClipDone = 3003,
    kLevelIntroDone = 3004,
    kBlinkStart = 3005,
    kBlink = 3006,
    kIntroOver = 3007,
    kSayColour = 3008,
    kIntroEnd = 3009,
    kSortingStarts = 3010,
    kFirstSorted = 3011,
    kOneBugLeft = 3012,
    kAllSorted = 3013,
    kQuestionAsked = 3014,
    kPopUp = 3015,
    kStrayHome = 3016,
    kWrongHome = 3017,
    kWrongAnswer = 3018,
    kCountPim = 3019,
    kCountBouncel = 3020,
    kCountCue = 3021,
    kCountingDone = 3022,
    kReAsk = 3023,
    kLanded = 3024,
    kLandingClip = 3025,
    kLandingRemark = 3026,
    kRightAnswer = 3027,
    kAfterLanding = 3028,
    kQuestionDone = 3029,
    kAskAgain = 3030,
    kComparisonDone = 3031,
    kRoundOver = 3032,
    kSlideOut = 3033,
    kSlidOut = 3034,
    kLevelDone = 3035,
    kCertificateClosed = 3036,
    kTraysIn = 3037,
    kTraysInDone = 3038,
    kChangeLevel = 3039,
    kChangeLevelOut = 3040,
};

// Each use is a separate lambda with its own static array, so the pointer stays valid after the
// constructor has returned. The closing nullptr marks the end of the list.
#define CLIPS(...) \
    [] { \
        static const char *const names[] = {__VA_ARGS__, nullptr}; \
        return names; \
    }()

// These tables are indexed by level, 0 to 2. kLevelNew also serves as the spoken instructions when
// the player asks how to play.
const char *const kLevelNew[3] = {"ybcs8004", "ybcs8006", "ybcs8008"};
const char *const kLevelVisited[3] = {"ybcs8005", "ybcs8007", "ybcs8009"};
const char *const kHint[3] = {"ybcs1294", "ybcs1294", "ybcs1295"};
const int32_t kReward[3] = {14, 15, 16};
const char *const kMovie[3] = {"ybca2000", "ybca2001", "ybca2002"};

const char *TrayPictureName(int32_t level) { return level == 0 ? "ybce1601" : "ybce1602"; }
const char *CountPictureName(int32_t level) { return level == 0 ? "ybca1800" : "ybca1801"; }

SAppEvent Step(int32_t id, int32_t second = kNotGiven, const char *name = "") {
    return SAppEvent(id, second, kNotGiven, kNotGiven, SString(name));
}

// "bug" followed by a decimal slot number; -1 for anything else.
int32_t BugSlotOf(const SString &name) {
    // The caller checks the prefix with StartsWithBug; here only the length and the digits count.
    // At most two digits fit, so "bug12" gives 12, while "bug" and "bug1x" give -1.
    const char *text = name.c_str();
    if (name.GetLength() < 4 || name.GetLength() > 5) return -1;
    int32_t n = 0;
    for (const char *p = text + 3; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        n = n * 10 + (*p - '0');
    }
    return n;
}

bool StartsWithBug(const SString &name) {
    const char *text = name.c_str();
    return name.GetLength() >= 3 && text[0] == 'b' && text[1] == 'u' && text[2] == 'g';
}

}  // namespace

// m_nTurn decides who speaks next, 1 for pim and 0 for bouncel. It starts at random and flips
// after a spoken colour, a question or a repeated question, so the two take turns.
BugCollecting::BugCollecting()
    : ActivityScene("Bug Collecting"),
      m_cPop(CLIPS("ybcs5022", "ybcs5023", "ybcs5024", "ybcs5025", "ybcs5026")),
      m_cStray(CLIPS("ybcs1123", "ybcs1126", "ybcs1127", "ybcs1128")),
      m_cWrongPim(CLIPS("ybcs1081", "ybcs1082", "ybcs1083", "ybcs1085")),
      m_cWrongBouncel(CLIPS("ybcs1086", "ybcs1089", "ybcs1090", "ybcs1091")),
      m_cRemarkA(CLIPS("ybcs1134", "ybcs1136", "ybcs1137", "ybcs1139", "ybcs1140")),
      m_cRemarkB(CLIPS("ybcs1141", "ybcs1142", "ybcs1143")),
      m_cLanding(CLIPS("ybcs5000", "ybcs5001", "ybcs5002", "ybcs5003", "ybcs5004", "ybcs5005", "ybcs5006",
                       "ybcs5007", "ybcs5008", "ybcs5009", "ybcs5010", "ybcs5011", "ybcs5012")),
      m_cAskMore0(CLIPS("ybcs1178", "ybcs1179", "ybcs1180", "ybcs1181", "ybcs1182", "ybcs1185")),
      m_cAskMore1(CLIPS("ybcs1186", "ybcs1188", "ybcs1189", "ybcs1193")),
      m_cAskFewer0(CLIPS("ybcs1196", "ybcs1197", "ybcs1198", "ybcs1199")),
      m_cAskFewer1(CLIPS("ybcs1202", "ybcs1204", "ybcs1205")),
      m_cHintMore(CLIPS("ybcs1210", "ybcs1212", "ybcs1213", "ybcs1216", "ybcs1219", "ybcs1220", "ybcs1222",
                        "ybcs1225")),
      m_cHintFewer(CLIPS("ybcs1227", "ybcs1230", "ybcs1231", "ybcs1235", "ybcs1236", "ybcs1238")),
      m_cTryAgain(CLIPS("ybcs1242", "ybcs1243", "ybcs1245", "ybcs1246", "ybcs1247")),
      m_cCountBouncel(CLIPS("ybcs1510", "ybcs1511", "ybcs1512")),
      m_cCountPim(CLIPS("ybcs1513", "ybcs1514")),
      m_cReAskMoreBouncel(CLIPS("ybcs1252", "ybcs1253", "ybcs1260", "ybcs1262", "ybcs1268", "ybcs1269")),
      m_cReAskFewerBouncel(CLIPS("ybcs1535", "ybcs1536", "ybcs1537", "ybcs1538", "ybcs1539")),
      m_cReAskMorePim(CLIPS("ybcs1257", "ybcs1259", "ybcs1263", "ybcs1266")),
      m_cReAskFewerPim(CLIPS("ybcs1248", "ybcs1249", "ybcs1250", "ybcs1540")),
      m_nTurn(PickRandom(0, 1)),
      m_cLevelDone(CLIPS("ybcs1398", "ybcs1399", "ybcs1400", "ybcs1396", "ybcs1502", "ybcs1501", "ybcs1502")),
      m_cExit(CLIPS("ybcs8010", "ybcs8011", "ybcs8012")) {}

// Frees the event that PopUpBugs may have left waiting, and removes the handlers in case the scene
// goes without a Cleanup.
BugCollecting::~BugCollecting() {
    delete m_pRoundEvent;
    Unregister();
}

void BugCollecting::Register() {
    APIEvents::AddHandler(&m_cPrompter, 300);
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
}

// May be called repeatedly, as Cleanup and the destructor both do. The handlers are removed only
// while an event manager exists.
void BugCollecting::Unregister() {
    if (m_bRegistered && GetAppEventManager()) {
        APIEvents::RemoveHandler(&m_cPrompter);
        APIEvents::RemoveHandler(this);
    }
    m_bRegistered = false;
}

void BugCollecting::Serialize() {
    LevelProgress::Serialize();
    // Goes through a local copy, so a value read from a file reaches m_nRoundsDone only after the
    // range check below.
    int32_t rounds[3] = {m_nRoundsDone[0], m_nRoundsDone[1], m_nRoundsDone[2]};
    SerializeWordBlock(rounds, 3);
    // A round count no level can have keeps the one held before.
    if (IsReading())
        for (int32_t i = 0; i < 3; ++i)
            if (rounds[i] >= 0 && rounds[i] < BugRound::kRounds) m_nRoundsDone[i] = rounds[i];
}

void BugCollecting::Setup() {
    AddScenePaths("Bugs", "BC");
    gSceneHotspots.Load(SString("BCScene.hot"));
    GameTrace::Line("hot + BCScene.hot");
    // These hotspots move 3 to the left to match the trays, count picture and marks, which
    // SetUpTrays places at x -3, and the landing places in SendBugToTray.
    for (const char *name : {"traypim", "traybouncel", "headpim", "headbouncel"})
        gSceneHotspots.MoveHotspot(SString(name), -3, 0);
    gSceneBackground.Set(SString("ybcb1000"), 10000);
    gSceneBackground.ShowFrame();
    GameTrace::Line("show ybcb1000");
    m_cBack.Set(SString("ybcb1001"), 10300);
    m_cBack.ShowFrame();
    m_cFront.Set(SString("ybcb1002"), 70);
    m_cFront.ShowFrame();
    m_cPositions.Load(SString("BCBugXY.txt"));
    m_cNumbers.Load(SString("BCNumber.txt"));
    m_cColours.Load(SString("BCColor.txt"));
    m_cComparisons.Load(SString("BCReForc.txt"));
    m_bTablesLoaded = true;
    m_bReward = 0;
    LoadBugColorTable();
    // The colour picker; a table of under two colours ends in the fatal box
    // here (the deal could never give the two characters different ones).
    m_cRound.Init(m_cColours);
    SetUpRoundPicture();
    ShowRoundPicture();
    for (APIAnimation *mark : {&m_cPimMark, &m_cBouncelMark}) {
        mark->Set(SString("ybca1604"), 395);
        // Started and then held at a frame rate of 0, the picture stands still and SetFrame
        // chooses what it shows. The round and count pictures work the same way.
        mark->Start(gNoneEvent, kNotGiven, kNotGiven, kNotGiven, 0);
        mark->SetFps(0);
        mark->Hide();
    }
    ChooseQuestions();
    SetUpTrays();
    DealBugs();
    // The first deal is simply shown; later ones appear one at a time through PopUpBugs.
    for (int32_t i = 0; i < m_cRound.Total(); ++i) m_cBugs[i].Show(i);
    m_bOverlayOpen = 0;
    m_cPrompter.Enable();
    // Registered last, when the tables, pictures and bugs that the handlers use are all ready.
    Register();
}

void BugCollecting::Cleanup() {
    // A cheat jump may leave mid-sequence: a bug carried or moving, the
    // certificate open, the round's pop-up pending. Nothing of it may post
    // or stay registered into the next visit.
    m_cCertificate.CloseQuietly();
    ReleaseBugs();
    delete m_pRoundEvent;
    m_pRoundEvent = nullptr;
    KillGroup(2);
    Unregister();
    m_cTrayPicture.Release();
    m_cCountPicture.Release();
    m_cRoundPicture.Release();
    m_cPimMark.Release();
    m_cBouncelMark.Release();
    m_cBack.Release();
    m_cFront.Release();
    ReleaseBugColorTable();
    m_cRound.Release();
    // The flag keeps the tables from being unloaded twice or before Setup has loaded them.
    if (m_bTablesLoaded) {
        m_cPositions.Unload();
        m_cNumbers.Unload();
        m_cColours.Unload();
        m_cComparisons.Unload();
    }
    m_bTablesLoaded = false;
    m_nHeldBug = -1;
    gSceneHotspots.Unload();
    GameTrace::Line("hot - BCScene.hot");
    RemoveScenePaths("Bugs", "BC");
}

// ---- the round ----------------------------------------------------------

int32_t BugCollecting::IsCorrectAnswer(const char *character) const {
    // With 3 bugs for pim and 5 for bouncel, "more" tests 5 < 3 and makes bouncel right, while
    // "fewer" tests 3 < 5 and makes pim right.
    int32_t pim = m_cRound.PimCount(), bouncel = m_cRound.BouncelCount();
    bool pimRight = m_nAskMore[GetRound()] ? bouncel < pim : pim < bouncel;
    return SString(character) == (pimRight ? "pim" : "bouncel");
}

void BugCollecting::ChooseQuestions() { BugRound::ChooseQuestions(GetLevel(), GetRound(), m_nAskMore); }

// Reorders the questions from the current round on; those of the finished rounds keep their
// places.
void BugCollecting::ShuffleRemainingQuestions() {
    int32_t round = GetRound();
    APIShuffle(m_nAskMore + round, BugRound::kRounds - round, 1);
}

// Resets the round's counters and copies slot i of m_cRound into m_cBugs[i]. It shows nothing: the
// caller does that, and calls ReleaseBugs first when an earlier deal is still on the screen.
void BugCollecting::DealBugs() {
    m_nPimTrayed = m_nBouncelTrayed = 0;
    m_nHeldBug = -1;
    m_nLandings = m_nStrays = m_nWrongAnswers = 0;
    m_cRound.Deal(GetLevel(), m_cPositions, m_cColours);
    for (int32_t i = 0; i < m_cRound.Total(); ++i) {
        const DealtBug &bug = m_cRound.Bug(i);
        m_cBugs[i].Init(bug.pim ? "pim" : "bouncel", bug.colour, bug.shape, bug.homeX, bug.homeY);
    }
    GameTrace::Line("deal pim %d bouncel %d", m_cRound.PimCount(), m_cRound.BouncelCount());
}

// Keeps a copy of the event to post once all bugs are visible, replacing one still waiting. The
// first kPopUp shows the first bug of a shuffled order, the end of its clip posts the next index,
// and an index equal to Total() releases the kept event.
void BugCollecting::PopUpBugs(const SAppEvent &event) {
    delete m_pRoundEvent;
    m_pRoundEvent = static_cast<SAppEvent *>(event.Clone());
    if (!m_pRoundEvent) ShowAssertion(0, "mpPoppingBugsEvent", "BugCollecting", 2573);
    APIFillShuffled(m_cRound.Total(), 0, m_cRound.Total() - 1, m_nPopUpOrder, 1);
    PostAppEvent(kPopUp, 0);
}

void BugCollecting::ReleaseBugs() {
    for (CollectedBug &bug : m_cBugs) bug.Release();
    // Picking up a bug hides the cursor, so dropping a carried one here has to bring it back. The
    // test must come before m_nHeldBug is cleared.
    if (m_nHeldBug >= 0 && IsGameCursorHidden()) ShowGameCursor();
    m_nHeldBug = -1;
}

void BugCollecting::SetUpTrays() {
    int32_t level = GetLevel();
    m_cTrayPicture.Set(SString(TrayPictureName(level)), 400);
    m_cCountPicture.Set(SString(CountPictureName(level)), 399);
    // The marks share one animation: level 0 uses frames 2 and 1 for pim and bouncel, the other
    // levels 4 and 3.
    m_cPimMark.SetFrame(level == 0 ? 2 : 4);
    m_cBouncelMark.SetFrame(level == 0 ? 1 : 3);
    m_cTrayPicture.ShowFrame();
    m_cTrayPicture.SetX(-3);
    m_cCountPicture.Start(gNoneEvent, kNotGiven, kNotGiven, kNotGiven, 0);
    m_cCountPicture.SetFps(0);
    m_cCountPicture.Hide();
    m_cCountPicture.SetX(-3);
    m_cPimMark.SetX(-3);
    m_cBouncelMark.SetX(-3);
}

// Needs a held bug, and the caller clears m_nHeldBug afterwards. The count goes up before the move
// and then selects the place: a second bug for pim looks up the row for level, "pim" and 2.
// EveryBugTrayed can therefore be true while the last bug is still on its way.
void BugCollecting::SendBugToTray(const char *character) {
    bool pim = SString(character) == "pim";
    int32_t n = pim ? ++m_nPimTrayed : ++m_nBouncelTrayed;
    int32_t row = FindRowByTwoChecked(m_cPositions, "BCBugXY.txt", "level", BugRound::PositionKey(GetLevel()),
                                      "character", character, n);
    gWorkEvent.SetTwoInts(kLanded, m_nHeldBug, SString());
    GameTrace::Line("tray %d %s", m_nHeldBug, character);
    m_cBugs[m_nHeldBug].MoveToTray(m_cPositions.GetInt("tray x", row) - 3, m_cPositions.GetInt("tray y", row),
                                   gWorkEvent);
}

// Bugs lying in a tray move by the same 170 in the same 500 ms, so they appear to travel with the
// picture. A null event means nobody is told when the slide ends.
void BugCollecting::SlideTraysOut(const SAppEvent *event) {
    m_cTrayPicture.MoveTo(kNotGiven, 170, kNotGiven, kNotGiven, event ? *event : gNoneEvent, 500);
    for (int32_t i = 0; i < m_cRound.Total(); ++i)
        if (m_cBugs[i].IsInTray()) m_cBugs[i].MoveDown(170, 500);
}

void BugCollecting::SetUpRoundPicture() {
    m_cRoundPicture.Set(SString("ybca1608"), 500);
    m_cRoundPicture.Start(gNoneEvent, kNotGiven, kNotGiven, kNotGiven, 0);
    m_cRoundPicture.SetFps(0);
}

// The frame number equals the count of finished rounds, so nothing is shown before the first one
// is done.
void BugCollecting::ShowRoundPicture() {
    if (GetRound() <= 0) {
        m_cRoundPicture.Hide();
    } else {
        m_cRoundPicture.Show();
        m_cRoundPicture.SetFrame(GetRound());
    }
}

bool BugCollecting::EveryBugTrayed() const {
    return m_nPimTrayed == m_cRound.PimCount() && m_nBouncelTrayed == m_cRound.BouncelCount();
}

const char *BugCollecting::ColourClip(const char *character) const {
    bool pim = SString(character) == "pim";
    return m_cColours.GetStr(character, pim ? m_cRound.PimColourRow() : m_cRound.BouncelColourRow());
}

// ---- presses ------------------------------------------------------------

void BugCollecting::SendHeldBugHome(int32_t id, int32_t side) {
    GameTrace::Line("home %d", m_nHeldBug);
    // The side comes back in mInt2 when the bug has arrived: for kWrongHome, 1 means pim was
    // pressed and 0 bouncel.
    m_cBugs[m_nHeldBug].ReturnHome(Step(id, side));
    m_nHeldBug = -1;
    ShowGameCursor();
}

// The meaning of a press depends on the state. With a bug held it tries to tray it; with all bugs
// trayed it is the answer to the question; otherwise a head speaks its colour and a tray does
// nothing. Commands go off in the cases that start a sequence, and a later step turns them on
// again.
void BugCollecting::OnCharacterPress(const char *character, bool head) {
    bool pim = SString(character) == "pim";
    if (m_nHeldBug >= 0) {
        SetCommandsAllowed(0);
        SetNetCursor();
        CollectedBug &bug = m_cBugs[m_nHeldBug];
        if (pim ? bug.BelongsToPim() : bug.BelongsToBouncel()) {
            SendBugToTray(character);
            m_nHeldBug = -1;
            ShowGameCursor();
        } else {
            SendHeldBugHome(kWrongHome, pim ? 1 : 0);
        }
    } else if (EveryBugTrayed()) {
        SetCommandsAllowed(0);
        SetNetCursor();
        (pim ? m_cPimMark : m_cBouncelMark).Show();
        GameTrace::Line("answer %s", character);
        if (IsCorrectAnswer(character)) {
            SAppEvent next = Step(kRightAnswer);
            PlayClip(gVoiceSound, "ybcs6001", &next);
        } else {
            PlayNavClip5007(Step(kWrongAnswer, kNotGiven, character));
        }
    } else if (head) {
        SetCommandsAllowed(0);
        SetNetCursor();
        SAppEvent back(4003, 1, kNotGiven, kNotGiven, SString());
        StreamClip(gVoiceSound, ColourClip(character), &back);
    }
}

void BugCollecting::OnHotspotPress(const SString &name, int32_t, int32_t) {
    GameTrace::Line("press %s in Bug Collecting", name.c_str());
    if (StartsWithBug(name)) {
        // With a bug in hand, pressing another bug does not swap them; the held one goes home.
        if (m_nHeldBug >= 0) {
            SetCommandsAllowed(0);
            SetNetCursor();
            SendHeldBugHome(kStrayHome, kNotGiven);
            return;
        }
        // Only a bug of this round that lies at home can be picked up: the
        // name's number is a slot, and a slot past the round's bugs, or a
        // bug in a tray or on its way, holds nothing to carry.
        int32_t slot = BugSlotOf(name);
        if (slot < 0 || slot >= m_cRound.Total() || !m_cBugs[slot].IsAtHome()) return;
        HideGameCursor();
        m_nHeldBug = slot;
        GameTrace::Line("pick %d", slot);
        m_cBugs[slot].PickUp();
        return;
    }
    if (name == "traypim" || name == "headpim") {
        OnCharacterPress("pim", name == "headpim");
        return;
    }
    if (name == "traybouncel" || name == "headbouncel") {
        OnCharacterPress("bouncel", name == "headbouncel");
        return;
    }
    // Tested before the exit and the panel, so neither can be used while a bug is being carried.
    if (m_nHeldBug >= 0) {
        SetCommandsAllowed(0);
        SetNetCursor();
        SendHeldBugHome(kStrayHome, kNotGiven);
    } else if (name == "exit scene") {
        SetCommandsAllowed(0);
        SwitchScene(SCENE_NORTH_WOODS, m_cExit.NextName());
    } else if (name == "CHP") {
        SetCommandsAllowed(0);
        PostAppEvent(kEventPanelOpen, GetLevel(), IsCompleted(GetLevel()));
    }
}

bool BugCollecting::OnTypedSkip() {
    // Only where a click could act: with an overlay, the certificate, a
    // carried bug or a sequence under way, ending the level here would end
    // it twice or leave something behind.
    if (!AreCommandsAllowed() || m_nHeldBug >= 0 || m_bOverlayOpen || m_cCertificate.IsOpen()) return true;
    SetCommandsAllowed(0);
    SetNetCursor();
    if (!gVoiceSound.IsDone()) gVoiceSound.Stop();
    if (IsGameCursorHidden()) ShowGameCursor();
    // Round 4 is the last, so kRoundOver takes its end-of-level branch instead of dealing again.
    SetRound(4);
    PostAppEvent(kRoundOver);
    return true;
}

// ---- counting -----------------------------------------------------------

void BugCollecting::StartCounting(const char *character, int32_t trayed, const SAppEvent &completion) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", static_cast<int>(trayed));
    int32_t row = FindRowChecked(m_cNumbers, "BCNumber.txt", "number", number);
    m_cSound.SetName(SString(m_cNumbers.GetStr(character, row)));
    // One timer per counted bug, at most ten, each due when its number is spoken. With 3 bugs the
    // cues post kCountCue with 1, 2 and 3, which become the frames of the count picture.
    for (int32_t i = 1; i <= trayed && i <= 10; ++i)
        m_cCountCues[i - 1].Start(static_cast<uint32_t>(BugRound::CountCueMs(m_cNumbers, row, character, i)),
                                  Step(kCountCue, i));
    GameTrace::Line("count %s %d", character, trayed);
    GameTrace::Line("play %s", m_cSound.GetName().c_str());
    m_cSound.Play(completion);
}

void BugCollecting::KillCountCues() {
    for (APITimer &cue : m_cCountCues) cue.Kill();
}

// ---- events -------------------------------------------------------------

void BugCollecting::OnStep(SAppEvent &a) {
    int32_t level = GetLevel();
    switch (a.mInt1) {
    case kIntro: {
        m_cSound.Stop();
        // A level already under way gets ybcs8013 after a change of level and ybcs8003 otherwise;
        // a level at its start is greeted by whether it was visited before.
        const char *clip = GetRound() > 0 ? (a.mInt2 == 1 ? "ybcs8013" : "ybcs8003")
                                          : (WasVisited(level) ? "ybcs8002" : "ybcs8001");
        SAppEvent next = Step(kIntroClipDone);
        StreamClip(m_cSound, clip, &next);
        // An hour is far longer than the introduction, so in practice this timer ends through
        // FireNow. kIntroOver calls it when the clips have run out, and kIntroEnd then follows by
        // the same path as for an early skip.
        gSkipTimer.Start(3600000, Step(kIntroEnd));
        break;
    }
    case kWelcomeDone:
    case kIntroOver:
        gSkipTimer.FireNow();
        break;
    case kIntroClipDone: {
        // Once the skip timer has fired the introduction is over, and a clip's late completion
        // event must not start the next clip.
        if (gSkipTimer.IsDone()) break;
        bool visited = WasVisited(level) || GetRound() > 0;
        // The extra explanation with the blinking round picture comes just on the first visit,
        // before any round is done.
        SAppEvent next = Step(m_nFirstVisit == 1 && GetRound() == 0 ? kLevelIntroDone : kIntroOver);
        StreamClip(m_cSound, visited ? kLevelVisited[level] : kLevelNew[level], &next);
        break;
    }
    case kLevelIntroDone: {
        if (gSkipTimer.IsDone()) break;
        SAppEvent next = Step(kIntroOver);
        StreamClip(m_cSound, "ybcs1039", &next);
        m_cTimer.Start(4000, Step(kBlinkStart));
        break;
    }
    case kBlinkStart:
        if (gSkipTimer.IsDone()) break;
        m_cRoundPicture.SetFrame(5);
        m_cTimer.Start(500, Step(kBlink), 6);
        break;
    case kBlink:
        if (gSkipTimer.IsDone()) break;
        if (m_cRoundPicture.IsVisible()) m_cRoundPicture.Hide();
        else m_cRoundPicture.Show();
        GameTrace::Line("round picture %s", m_cRoundPicture.IsVisible() ? "shown" : "hidden");
        break;
    case kIntroEnd:
        m_cSound.Stop();
        m_cTimer.Kill();
        m_nFirstVisit = 0;
        MarkVisited(level);
        // The blinking may have been cut off with the picture hidden or on frame 5, so it is set
        // again from the round.
        ShowRoundPicture();
        PostAppEvent(kSayColour);
        break;
    case kSayColour: {
        SAppEvent next = Step(kSortingStarts);
        StreamClip(gVoiceSound, ColourClip(m_nTurn == 1 ? "pim" : "bouncel"), &next);
        m_nTurn = !m_nTurn;
        break;
    }
    case kSortingStarts:
    case kFirstSorted:
    case kOneBugLeft:
    case kQuestionAsked:
        // BugIdlePrompter arms the matching prompt on these same four steps.
        SetCommandsAllowed(1);
        break;
    case kPopUp:
        if (a.mInt2 >= 0 && a.mInt2 < m_cRound.Total()) {
            int32_t slot = m_nPopUpOrder[a.mInt2];
            m_cBugs[slot].Show(slot);
            SAppEvent next = Step(kPopUp, a.mInt2 + 1);
            PlayClip(gVoiceSound, m_cPop.NextName(), &next);
        } else if (m_pRoundEvent) {
            // Taken out of the member before it is posted, so that neither Cleanup nor a new
            // PopUpBugs can delete it a second time.
            SAppEvent *pending = m_pRoundEvent;
            m_pRoundEvent = nullptr;
            APIEvents::Post(*pending);
            delete pending;
        }
        break;
    case kStrayHome:
        // m_nStrays is shared with kWrongHome, so both kinds of return move the count towards the
        // next remark.
        if (++m_nStrays % 3 == 0) m_cStray.PlayNext(nullptr);
        SetCommandsAllowed(1);
        break;
    case kWrongHome: {
        int32_t n = ++m_nStrays;
        // Returns 4 and 8 get a remark from the character pressed, 2 and 6 the colour clip of the
        // character the bug does belong to, and odd ones stay silent.
        if (n % 4 == 0) (a.mInt2 == 1 ? m_cWrongPim : m_cWrongBouncel).PlayNext(nullptr);
        else if (n % 2 == 0) StreamClip(gVoiceSound, ColourClip(a.mInt2 == 1 ? "bouncel" : "pim"), nullptr);
        SetCommandsAllowed(1);
        break;
    }
    case kLanded:
        m_cLandingTimer.Start(100, Step(kLandingClip, a.mInt2));
        break;
    case kLandingClip: {
        SAppEvent next = Step(kLandingRemark, a.mInt2);
        PlayClip(gVoiceSound, m_cLanding.NextName(), &next);
        break;
    }
    case kLandingRemark: {
        int32_t n = ++m_nLandings;
        SAppEvent next = Step(kAfterLanding);
        // Landings 1 and 2 go straight on and the third gets a remark. The remark is left out when
        // the round is complete, because the question follows at once.
        if (n % 3 != 0 || EveryBugTrayed()) PostAppEvent(kAfterLanding);
        else if (a.mInt2 >= 0 && a.mInt2 < BugRound::kMaxBugs && m_cBugs[a.mInt2].BelongsToPim())
            m_cRemarkA.PlayNext(&next);
        else (PickRandom(0, 1) == 1 ? m_cRemarkA : m_cRemarkB).PlayNext(&next);
        break;
    }
    case kAfterLanding: {
        // The end of the question clip leads through kQuestionDone to kQuestionAsked, which turns
        // commands on. kAllSorted, posted below in the same pass, merely stops the prompt timer,
        // so commands stay off while the question is spoken.
        if (EveryBugTrayed()) {
            SAppEvent next = Step(kQuestionDone);
            bool more = m_nAskMore[GetRound()];
            ClipList &list = more ? (m_nTurn == 1 ? m_cAskMore1 : m_cAskMore0)
                                  : (m_nTurn == 1 ? m_cAskFewer1 : m_cAskFewer0);
            list.PlayNext(&next);
            m_nTurn = !m_nTurn;
        }
        if ((m_nPimTrayed == 1 && m_nBouncelTrayed == 0) || (m_nBouncelTrayed == 1 && m_nPimTrayed == 0))
            PostAppEvent(kFirstSorted);
        else if (m_cRound.Total() - m_nPimTrayed - m_nBouncelTrayed == 1)
            PostAppEvent(kOneBugLeft);
        else if (EveryBugTrayed())
            PostAppEvent(kAllSorted);
        else
            SetCommandsAllowed(1);
        break;
    }
    case kRightAnswer: {
        char text[32];
        // The text built from the question and the two counts is the key of the row that names the
        // clip.
        BugRound::ComparisonText(m_nAskMore[GetRound()], m_nPimTrayed, m_nBouncelTrayed, text);
        int32_t row = FindRowChecked(m_cComparisons, "BCReForc.txt", "comparison", text);
        GameTrace::Line("comparison %s", text);
        SAppEvent next = Step(kComparisonDone);
        StreamClip(gVoiceSound, m_cComparisons.GetStr("vo", row), &next);
        break;
    }
    case kWrongAnswer: {
        bool pim = a.mName == "pim";
        (pim ? m_cPimMark : m_cBouncelMark).Hide();
        int32_t n = ++m_nWrongAnswers;
        // Even wrong answers have the bugs counted aloud. Of the odd ones, 1, 5 and 7 get a plain
        // "try again" clip and 3 and 9 a hint. The chosen character travels in the event's name,
        // so that kReAsk can pick the matching voice.
        if (n % 2 == 0) {
            m_cCountPicture.SetY(0);
            SAppEvent next = Step(kCountPim, kNotGiven, pim ? "pim" : "bouncel");
            (pim ? m_cCountPim : m_cCountBouncel).PlayNext(&next);
        } else {
            SetCommandsAllowed(1);
            if (n % 3 != 0) m_cTryAgain.PlayNext(nullptr);
            else (m_nAskMore[GetRound()] ? m_cHintMore : m_cHintFewer).PlayNext(nullptr);
        }
        break;
    }
    case kCountPim:
        StartCounting("pim", m_nPimTrayed, Step(kCountBouncel));
        // The counting can be skipped like the introduction: kCountingDone fires the same timer
        // early, so both ways end in kReAsk.
        gSkipTimer.Start(3600000, Step(kReAsk, kNotGiven, a.mName.c_str()));
        break;
    case kCountBouncel:
        // Hidden until the first cue for bouncel shows it again, now at y 77 instead of 0.
        m_cCountPicture.Hide();
        m_cCountPicture.SetY(77);
        StartCounting("bouncel", m_nBouncelTrayed, Step(kCountingDone));
        break;
    case kCountCue:
        if (!m_cCountPicture.IsVisible()) m_cCountPicture.Show();
        m_cCountPicture.SetFrame(a.mInt2);
        GameTrace::Line("count frame %d", a.mInt2);
        break;
    case kCountingDone:
        KillCountCues();
        gSkipTimer.FireNow();
        break;
    case kReAsk: {
        // A skip can arrive in the middle of either count, so the sound, the remaining cues and
        // the picture's place are all put back here.
        m_cSound.Stop();
        KillCountCues();
        m_cCountPicture.Hide();
        m_cCountPicture.SetY(0);
        bool more = m_nAskMore[GetRound()];
        ClipList &list = a.mName == "pim" ? (more ? m_cReAskMorePim : m_cReAskFewerPim)
                                          : (more ? m_cReAskMoreBouncel : m_cReAskFewerBouncel);
        SAppEvent next = Step(kQuestionDone);
        list.PlayNext(&next);
        break;
    }
    case kQuestionDone:
        PostAppEvent(kQuestionAsked);
        break;
    // Posted by the idle prompter. No completion event is needed, since the prompter acts only
    // while commands are already on.
    case kAskAgain: {
        bool more = m_nAskMore[GetRound()];
        ClipList &list = m_nTurn == 1 ? (more ? m_cReAskMorePim : m_cReAskFewerPim)
                                      : (more ? m_cReAskMoreBouncel : m_cReAskFewerBouncel);
        list.PlayNext(nullptr);
        m_nTurn = !m_nTurn;
        break;
    }
    case kComparisonDone:
        m_cPimMark.Hide();
        m_cBouncelMark.Hide();
        PlayNavEffect006(Step(kSlideOut));
        if (!m_cRoundPicture.IsVisible()) m_cRoundPicture.Show();
        // SetRound follows later, in kRoundOver, so the round just finished is counted here with +
        // 1.
        m_cRoundPicture.SetFrame(GetRound() + 1);
        break;
    case kSlideOut: {
        // The slide and the clip both post kSlidOut. The first arrival finds m_nJoin at 0 and
        // raises it, the second finds 1 and goes on, whichever takes longer. The other tray
        // movements wait in the same way, and each must start from 0.
        m_nJoin = 0;
        SAppEvent next = Step(kSlidOut);
        SlideTraysOut(&next);
        PlayClip(gVoiceSound, "ybcs5013", &next);
        break;
    }
    case kSlidOut:
        if (m_nJoin++ == 1) PostAppEvent(kRoundOver);
        break;
    case kRoundOver:
        m_cPrompter.KillTimers();
        ReleaseBugs();
        // Rounds run from 0 to 4. After round 3 the fifth is dealt; after round 4 the count
        // returns to 0 and the level ends.
        if (GetRound() < 4) {
            SetRound(GetRound() + 1);
            GameTrace::Line("round %d", GetRound());
            DealBugs();
            PopUpBugs(Step(kTraysIn, 0));
        } else {
            SetRound(0);
            GameTrace::Line("level %d done", level);
            APITimers::PauseGroup(2);
            SAppEvent next = Step(kLevelDone);
            m_cLevelDone.PlayNext(&next);
        }
        break;
    case kLevelDone:
        // The reward is given the first time a level is completed. m_bReward lasts until
        // kCertificateClosed, where it selects the level's own movie instead of the general one.
        if (!IsCompleted(level)) {
            MarkCompleted(level);
            EarnReward(kReward[level]);
            GameTrace::Line("reward %d", kReward[level]);
            m_bReward = 1;
        }
        SetBusyCursor();
        m_cCertificate.Show(Step(kCertificateClosed), level);
        break;
    case kCertificateClosed: {
        ShowRoundPicture();
        const char *movie = m_bReward ? kMovie[level] : "ybca2003";
        gMovie.Set(SString(movie), kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 0, kNotGiven, -1);
        m_bReward = 0;
        GameTrace::Line("movie %s", movie);
        gMovie.Play(Step(kEventReplayOverlay, level));
        break;
    }
    case kTraysIn: {
        m_nJoin = 0;
        SAppEvent next = Step(kTraysInDone, a.mInt2);
        m_cTrayPicture.MoveTo(kNotGiven, 0, kNotGiven, kNotGiven, next, 500);
        PlayClip(gVoiceSound, "ybcs5014", &next);
        break;
    }
    case kTraysInDone:
        if (m_nJoin++ == 1) {
            // The 1 comes from a change of level, which needs the introduction again; after an
            // ordinary round the game goes straight to the colour.
            if (a.mInt2 == 1) PostAppEvent(kIntro, 1);
            else PostAppEvent(kSayColour);
        }
        break;
    case kChangeLevel: {
        m_nJoin = 0;
        SAppEvent next = Step(kChangeLevelOut, a.mInt2);
        SlideTraysOut(&next);
        PlayClip(gVoiceSound, "ybcs5013", &next);
        break;
    }
    case kChangeLevelOut:
        if (m_nJoin++ == 1) {
            // A value outside 0 to 2 keeps the current level. The questions, trays and deal below
            // depend on GetLevel, so this has to come first.
            SetLevel(a.mInt2 >= 0 && a.mInt2 <= 2 ? a.mInt2 : GetLevel());
            ChooseQuestions();
            ShowRoundPicture();
            m_cTrayPicture.Release();
            SetUpTrays();
            // The new tray picture starts where the old one slid to, so that kTraysIn can bring it
            // up to 0.
            m_cTrayPicture.SetY(170);
            ReleaseBugs();
            DealBugs();
            PopUpBugs(Step(kTraysIn, 1));
        }
        break;
    default:
        break;
    }
}

// First undoes what OnAppEvent did when the overlay opened, then carries out the choice. Choices
// that stay in the round turn commands on directly; those that deal again leave it to the chain of
// steps that PopUpBugs starts.
void BugCollecting::OnOverlayClosed(int32_t choice, int32_t value) {
    m_cFront.SetDepth(70);
    ResumeGroup(2);
    gSceneHotspots.Enable();
    m_bOverlayOpen = 0;
    m_cPrompter.Enable();
    int32_t level = GetLevel();
    switch (choice) {
    case kChoiceWoods:
        SwitchScene(SCENE_NORTH_WOODS, m_cExit.NextName());
        break;
    case kChoiceGarden:
        SwitchScene(SCENE_GARDEN, m_cExit.NextName());
        break;
    case kChoiceSong:
        SetNetCursor();
        StreamClip(gVoiceSound, "ybcs6000", nullptr);
        SetCommandsAllowed(1);
        break;
    case kChoiceClue:
        SetNetCursor();
        StreamClip(gVoiceSound, kHint[level], nullptr);
        SetCommandsAllowed(1);
        break;
    case kChoiceHowToPlay:
        SetNetCursor();
        StreamClip(gVoiceSound, kLevelNew[level], nullptr);
        SetCommandsAllowed(1);
        break;
    case kChoiceClear:
        // The round number is kept, but its question may change along with the bugs.
        ShuffleRemainingQuestions();
        SetNetCursor();
        ReleaseBugs();
        DealBugs();
        PopUpBugs(Step(kSayColour));
        break;
    case kChoiceLevel:
        SetNetCursor();
        m_cCountPicture.Release();
        PostAppEvent(kChangeLevel, value);
        break;
    case kChoicePrint:
        SetNetCursor();
        if (IsCompleted(level)) m_cCertificate.Print(level);
        SetCommandsAllowed(1);
        break;
    case kChoicePlayAgain:
    case kChoiceNextLevel:
        if (choice == kChoiceNextLevel) {
            // Level 2 is the highest and follows itself. The trays slid out when the last round
            // ended, so the new picture is placed at y 170 too; playing again keeps the old one,
            // which is still there.
            SetLevel(level < 2 ? level + 1 : 2);
            m_cCountPicture.Release();
            m_cTrayPicture.Release();
            SetUpTrays();
            m_cTrayPicture.SetY(170);
        }
        ChooseQuestions();
        SetNetCursor();
        ShowRoundPicture();
        ReleaseBugs();
        DealBugs();
        PopUpBugs(Step(kTraysIn, choice == kChoiceNextLevel ? 1 : 0));
        break;
    default:
        break;
    }
}

void BugCollecting::OnHotspotOver(SHotspotEvent &h) {
    if (h.mKind == kHotspotEntered) {
        // Over these hotspots the event is left unhandled, so the net cursor is not forced on
        // them.
        static const char *const kOwnCursor[] = {"exit scene", "CHP", "certificate", "print", "cancel"};
        bool own = false;
        for (const char *name : kOwnCursor) own = own || h.mName == name;
        if (AreCommandsAllowed() && !m_bOverlayOpen && !own) {
            SetNetCursor();
            StopCursorAnimation();
            h.SetHandled();
        }
    } else if (h.mKind == kHotspotLeft) {
        h.SetHandled();
    }
}

void BugCollecting::OnAppEvent(SAppEvent &a) {
    switch (a.mInt1) {
    case kEventTransitionDone:
        SetNetCursor();
        // Coming back to a level in progress leaves out the welcome clip. Otherwise kWelcomeDone
        // fires the skip timer, which posts kIntro.
        if (GetRound() > 0) {
            PostAppEvent(kIntro, 0);
        } else {
            SAppEvent next = Step(kWelcomeDone);
            StreamClip(m_cSound, "ybcs6000", &next);
            gSkipTimer.Start(3600000, Step(kIntro, 0));
        }
        break;
    case kEventPanelOpen:
    case kEventReplayOverlay:
        // Larger depths lie further back, as the background's 10000 shows, so the front picture
        // moves back while an overlay is open. OnOverlayClosed restores 70.
        m_cFront.SetDepth(110);
        PauseGroup(2);
        gSceneHotspots.Disable();
        m_bOverlayOpen = 1;
        m_cPrompter.Disable();
        break;
    case kEventOverlayClosed:
        OnOverlayClosed(a.mInt2, a.mInt3);
        break;
    default:
        break;
    }
}
