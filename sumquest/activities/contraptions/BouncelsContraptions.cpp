/*
 * Runs a building game as a chain of posted application events: the child carries parts from the
 * table to a funnel in build order. OnStep takes each event, does one stage of work and posts the
 * next, or hands it to a clip, animation or timer as its end event. A right part leads through
 * kRight, kTick and kPartIn to the next step prompt; the last part leads through the movie and
 * showing to the next stage or the level's end. Commands are off while such a chain runs, and each
 * chain must end by allowing them again.
 */
#include "BouncelsContraptions.h"

#include <cstring>
#include <string>

#include "APIMovie.h"
#include "APIShuffle.h"
#include "activities/common/LevelReward.h"
#include "shell/AppGlue.h"
#include "shell/CheatMode.h"
#include "world/ControlPanel.h"
#include "shell/GameTrace.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;

// The scene's own steps. kIntro carries the introduction's step (and that
// of each step prompt) as its second int.
enum : int32_t {
    kIntro = 3001,
    kSong = 3002,
    kGreeting = 3003,
    kInstructions = 3004,
    kPointerA = 3005,
    kPointerB = 3006,
    kExplain = 3007,
    kBlink = 3008,
    kIntroOver = 3009,
    kIntroEnd = 3010,
    kStepPrompt = 3011,
    kStepName = 3012,
    kStepPromptOver = 3013,
    kStepPromptEnd = 3014,
    kPlay = 3015,
    kPartIn = 3016,
    kNextStep = 3017,
    kComplete = 3018,
    kSwept = 3019,
    kFade = 3020,
    kRunMovie = 3021,
    kBuild = 3022,
    kBuildShown = 3023,
    kBuildMoved = 3024,
    kBuildBack = 3025,
    kSaid = 3026,
    kTakeAway = 3027,
    kTakenUp = 3028,
    kTakenOff = 3029,
    kTakenAway = 3030,
    kNextStage = 3031,
    kLevelEnd = 3033,
    kLevelOver = 3034,
    kRight = 3035,
    kTick = 3036,
    kTicked = 3037,
    kWrong = 3038,
    kRepeat = 3039,
    kRepeatName = 3040,
    kRepeatOver = 3041,
    kRepeatEnd = 3042,
    kHover = 3043,
    kHoverName = 3044,
    kHoverOver = 3045,
    kHoverEnd = 3046,
    kFunnelReject = 3047,
    kFunnelOpen = 3048,
    kFunnelClose = 3049,
    kFunnelClosed = 3050,
    kGag = 3051,
    kGagDone = 3052,
    kIdle = 3053,
    kSweep = 3054,
    kReveal = 3055,
    // OnStep has no case for this number, so an end event that carries it does nothing. It serves
    // calls that need an event but have no next step.
    kNoOne = 3056,
    // Tell the two halves of a joined step apart. Only kFromAnimation is tested, to put up the
    // still picture once the animation has ended.
    kFromAnimation = 3057,
    kFromSound = 3058,
    kChoiceSaid = 3059,
};

// The clip lists end in nullptr. The plain tables further down have no such end and are indexed by
// level or step, so their sizes must match the limits used in the code.
const char *const kRunClips[] = {"ybns6002", "ybns6003", "ybns6004", "ybns6005", "ybns6006", nullptr};
const char *const kDoneClips[] = {"ybns1302", "ybns1303", "ybns1304", "ybns1305",
                                  "ybns1306", "ybns1307", "ybns1308", "ybns1309", nullptr};
const char *const kLevelDoneClips[] = {"ybns1083", "ybns1084", "ybns1086", "ybns1087", "ybns1090", "ybns1091", nullptr};
const char *const kPraiseClips[] = {"ybns1071", "ybns1072", "ybns1073", "ybns1075", "ybns1076",
                                    "ybns1077", "ybns1078", "ybns1079", "ybns1081", nullptr};
const char *const kFirstStepWrong0[] = {"ybns1310", "ybns1311", nullptr};
const char *const kFirstStepWrong1[] = {"ybns1312", "ybns1313", nullptr};
const char *const kFirstStepWrong2[] = {"ybns1314", "ybns1315", nullptr};
const char *const kLaterStepWrong0[] = {"ybns1049", "ybns1050", "ybns1051", "ybns1052", nullptr};
const char *const kLaterStepWrong1[] = {"ybns1053", "ybns1061", "ybns1054", "ybns1056", nullptr};
const char *const kLaterStepWrong2[] = {"ybns1057", "ybns1058", "ybns1059", "ybns1060", nullptr};
const char *const kIdleClipsA[] = {"ybns1046", "ybns1048", nullptr};
const char *const kIdleClipsB[] = {"ybns1034", "ybns1035", "ybns1036", "ybns1038",
                                   "ybns1040", "ybns1041", "ybns1042", "ybns1044", nullptr};
const char *const kExitClips[] = {"ybns1092", "ybns1093", "ybns1094", "ybns1095", nullptr};

const char *const kLongInstructions[3] = {"ybns1006", "ybns1008", "ybns1010"};
const char *const kShortInstructions[3] = {"ybns1007", "ybns1009", "ybns1011"};
const char *const kClues[3] = {"ybns1108", "ybns1109", "ybns1110"};
// Five, seven and eight entries: StepPrompt clamps to these lengths, so a prompt added here needs
// its limit changed there too.
const char *const kStepPrompts0[] = {"ybns1200", "ybns1201", "ybns1202", "ybns1203", "ybns1204"};
const char *const kStepPrompts1[] = {"ybns1012", "ybns1013", "ybns1014", "ybns1015", "ybns1016", "ybns1500", "ybns1501"};
const char *const kStepPrompts2[] = {"ybns1017", "ybns1018", "ybns1019", "ybns1020",
                                     "ybns1021", "ybns1022", "ybns1023", "ybns1024"};
const char *const kStepHints[8] = {"ybns1316", "ybns1062", "ybns1063", "ybns1064",
                                   "ybns1065", "ybns1066", "ybns1067", "ybns1068"};
// Milliseconds from the start of the instructions to each pointer, by level. Pointer B has entries
// for levels 0 and 1 only, which is why StartIntroPointers arms it just below level 2.
const int32_t kPointerALong[3] = {19000, 2000, 6000}, kPointerBLong[2] = {21500, 10000};
const int32_t kPointerAShort[3] = {3000, 1500, 1500}, kPointerBShort[2] = {6000, 7000};
const char *const kRunMovies[5] = {"ybna2050", "ybna2051", "ybna2052", "ybna2053", "ybna2054"};
const char *const kRunMoviesSlow[5] = {"ybnl2050", "ybnl2051", "ybnl2052", "ybnl2053", "ybnl2054"};
// One variant each: the contraptions play the same movies on a slow machine.
const RewardMovie kLevelMovies[3] = {
    {"ybna2001", "ybna2001", 210, 206}, {"ybna2002", "ybna2002", 210, 206}, {"ybna2003", "ybna2003", 206, 206}};
const RewardMovie kReplayMovie = {"ybna2004", "ybna2004", 210, 206};
const int32_t kRewards[3] = {6, 7, 8};
struct Gag {
    const char *animation, *sound;
};
// Setup gives the gag pickers the ranges 0..8 and 0..4 for these nine and five entries. A change
// in either table needs the matching range changed, or the index can run past the end.
const Gag kGagsFast[9] = {{"ybna2022", "ybns2022"}, {"ybna2023", "ybns2023"}, {"ybna2024", "ybns2024"},
                          {"ybna2025", "ybns2025"}, {"ybna2026", "ybns2026"}, {"ybna2027", "ybns2027"},
                          {"ybna2028", "ybns2028"}, {"ybna2031", "ybns2031"}, {"ybna2019", "ybns2019"}};
const Gag kGagsSlow[5] = {{"ybna2025", "ybns2025"}, {"ybna2027", "ybns2027"}, {"ybna2028", "ybns2028"},
                          {"ybna2031", "ybns2031"}, {"ybna2019", "ybns2019"}};
struct Decoration {
    const char *name;
    int32_t depth;
};
const Decoration kDecorations[8] = {{"ybna2006", 440}, {"ybna2008", 600}, {"ybna2014", 599}, {"ybna2016", 600},
                                    {"ybna2012", 700}, {"ybna2010", 750}, {"ybna2020", 600}, {"ybna2018", 500}};

SAppEvent Step(int32_t id, int32_t second = kNotGiven, int32_t third = kNotGiven) {
    return SAppEvent(id, second, third, kNotGiven, SString());
}

// Keeps the step within the level's list: at level 0, step 6 gives entry 4, the last one, and a
// negative step gives entry 0.
const char *StepPrompt(int32_t level, int32_t step) {
    if (step < 0) step = 0;
    switch (level) {
    case 0: return kStepPrompts0[step < 5 ? step : 4];
    case 1: return kStepPrompts1[step < 7 ? step : 6];
    default: return kStepPrompts2[step < 8 ? step : 7];
    }
}

void ShowStill(APIAnimation &picture, int32_t depth = kNone, int32_t frame = kNone) {
    picture.ShowFrame(depth, frame);
}

}  // namespace

BouncelsContraptions::BouncelsContraptions()
    : ActivityScene("Contraptions"),
      m_cRunClips(kRunClips),
      m_cDoneClips(kDoneClips),
      m_cLevelDoneClips(kLevelDoneClips),
      m_cPraiseClips(kPraiseClips),
      m_cFirstStepWrongClips{ClipList(kFirstStepWrong0), ClipList(kFirstStepWrong1), ClipList(kFirstStepWrong2)},
      m_cLaterStepWrongClips{ClipList(kLaterStepWrong0), ClipList(kLaterStepWrong1), ClipList(kLaterStepWrong2)},
      m_cIdleClipsA(kIdleClipsA),
      m_cIdleClipsB(kIdleClipsB),
      m_cExitClips(kExitClips) {}

// Cleanup takes the handler out and clears the flag, so this acts only when the scene is destroyed
// while still registered. The event manager may already be gone by then, hence the second test.
BouncelsContraptions::~BouncelsContraptions() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void BouncelsContraptions::Serialize() {
    LevelProgress::Serialize();
    // The three records follow the shared progress as one array of fixed-size elements, so the
    // order of the calls and the size of a record both belong to the saved form.
    SerializeObjectArray(&m_cLevelRecords[0], sizeof(ContraptionsLevelRecord), 3);
}

// Puts the level back to its first stage. The row of the last contraption stays in the record, so
// the next pick still receives it.
void BouncelsContraptions::ResetLevelRecord(int32_t level) {
    SetLevel(level);
    CurrentRecord().m_nStage = 1;
}

// Joins two end events that may come in either order. The first raises the counter to 1 and
// answers false; the second reaches 2, sets it back to 0 and answers true. The caller clears the
// counter before starting the two halves, so that a join cut short earlier cannot count as the
// first arrival.
bool BouncelsContraptions::SecondArrival(int32_t &join) {
    if (++join < 2) return false;
    join = 0;
    return true;
}

// ---- set-up ------------------------------------------------------------------

void BouncelsContraptions::Setup() {
    // The search paths come before the loads below, which look for their files there. Cleanup
    // removes them last and in the reverse order.
    for (const char *path : {"contrap", "bn"}) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
    gSceneHotspots.Load(SString("extscene.hot"));
    gSceneHotspots.Load(SString("ybnscene.hot"));
    GameTrace::Line("hot + ybnscene.hot");
    LoadContraptionHotspots();
    gSceneBackground.Set(SString("ybnb1000"), 1000);
    gSceneBackground.ShowFrame();
    GameTrace::Line("show ybnb1000");
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
    // The tables must be loaded before StartContraption, which picks its row and its parts from
    // them.
    LoadLevelTables();
    m_cGagPickerFast.Init(0, 8, 1);
    m_cGagPickerSlow.Init(0, 4, 1);
    m_cIntroPointerA.Set(SString("ybne0011"), 600);
    m_cIntroPointerB.Set(SString("ybne0012"), 600);
    m_cStageBlink.Set(SString("ybna1005"), 500, 7, 7);
    m_cStaticPicture.Set(SString("ybne1000"), 550);
    m_cBuildAnimationB.Set(SString("ybna1008"), 800);
    m_cBuildAnimationA.Set(SString("ybna1001"), 550);
    m_cFunnelAnimation.Set(SString("ybna1002"), 550);
    m_cBuildLayer.Set(SString("ybna2045"), 700);
    m_sHeldPart = SString();
    m_nStep = m_nWrongAttempts = m_nCorrectCount = 0;
    m_nIdleAlternate = m_nIdleListAlternate = m_nBlinkCount = 0;
    m_nGagJoin = m_nGagCount = m_nRevealIndex = m_nRevealJoin = 0;
    m_nSweeperX = m_nSweepStep = 0;
    m_nBuildJoinA = m_nBuildJoinB = m_nBuildJoinC = m_nBuildJoinD = m_nBuildJoinE = m_nFunnelJoin = 0;
    m_nPointerShownA = m_nPointerShownB = 0;
    // Full volume doubles as the mark that no fade is running; Fade tests for exactly 100.
    m_nFadeVolume = 100;
    m_bRevealing = m_bSweepArmed = m_bFadeArmed = m_bGagRunning = false;
    m_bOverlayOpen = 0;
    // Reads m_nFirstVisit, so it has to run before the next line clears it.
    ChooseIntroMode();
    m_nFirstVisit = 0;
    m_bJustEntered = 1;
    m_cStageIndicator.Set(SString("ybna1005"), 500);
    ShowStage(CurrentRecord().m_nStage);
    StartContraption(CurrentRecord().m_nStage);
    ShowBlueprints();
    for (APIAnimation *picture :
         {&m_cStaticPicture, &m_cFunnelAnimation, &m_cBuildAnimationA, &m_cBuildAnimationB, &m_cBuildLayer})
        ShowStill(*picture);
    for (int32_t i = 0; i < 8; ++i) {
        m_cDecorations[i].Set(SString(kDecorations[i].name), kDecorations[i].depth);
        ShowStill(m_cDecorations[i], kDecorations[i].depth, 1);
    }
    // StartContraption leaves the parts hidden. On entry they all appear at once, while later
    // contraptions bring them in one by one through kReveal.
    ShowAllParts();
}

void BouncelsContraptions::Cleanup() {
    // The timers go first, so that none of them comes due on parts and pictures that are released
    // below.
    KillGroup(2);
    gWorldHotspots.EnableHotspot(SString("CHP"));
    // Carrying a part hides the cursor; leaving with one in hand would otherwise leave the next
    // scene without a cursor.
    if (IsGameCursorHidden()) ShowGameCursor();
    ReleaseAll();
    for (APIAnimation &decoration : m_cDecorations) decoration.Release();
    UnloadLevelTables();
    m_cGagPickerFast.Release();
    m_cGagPickerSlow.Release();
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    UnloadContraptionHotspots();
    gSceneHotspots.Unload();
    GameTrace::Line("hot - ybnscene.hot");
    for (const char *path : {"bn", "contrap"}) {
        GameTrace::Line("path - %s", path);
        gAPIResources.RemoveSearchPath(SString(path));
    }
}

void BouncelsContraptions::ChooseIntroMode() {
    int32_t level = GetLevel();
    // The modes set how much is said. 0 is the first visit: song, greeting, long instructions and
    // the explanation with the blinking stage. 1 is a level resumed past its first stage, 2 a
    // level visited before, both with short instructions. 4 is a level new to the child, with long
    // instructions but no greeting. Mode 3 is set by playing again, and 5 once play has begun.
    if (CurrentRecord().m_nStage != 1) m_nIntroMode = 1;
    else if (m_nFirstVisit) m_nIntroMode = 0;
    else if (WasVisited(level)) m_nIntroMode = 2;
    else m_nIntroMode = 4;
    // Marked only after WasVisited was asked above; marked earlier, mode 4 could not occur.
    MarkVisited(level);
}

void BouncelsContraptions::ShowStage(int32_t frame) { ShowStill(m_cStageIndicator, 500, frame); }

void BouncelsContraptions::ShowAllParts() {
    for (int32_t i = 0; i < m_nPartsOnTable; ++i) m_cParts[i].Show();
}

// ---- contraptions ------------------------------------------------------------

void BouncelsContraptions::LoadLevelTables() {
    // Makes a repeated call harmless: tables still loaded are unloaded before the new ones come
    // in.
    UnloadLevelTables();
    const char *partsName = ContraptionPartsTableName(GetLevel());
    m_cPartsTable.Load(SString(partsName));
    m_cContraptionTable.Load(SString(ContraptionTableName(GetLevel())));
    m_bTablesLoaded = true;
    // A thin parts table would leave the decoy draw looking for ever.
    CheckContraptionPartsTable(m_cPartsTable, partsName, GetLevel());
}

void BouncelsContraptions::UnloadLevelTables() {
    if (!m_bTablesLoaded) return;
    m_cPartsTable.Unload();
    m_cContraptionTable.Unload();
    m_bTablesLoaded = false;
}

void BouncelsContraptions::PickContraption() {
    int32_t level = GetLevel();
    ContraptionsLevelRecord &record = CurrentRecord();
    ContraptionChoice c =
        PickContraptionRow(m_cPartsTable, ContraptionPartsTableName(level), m_cContraptionTable,
                           ContraptionTableName(level), level, record.m_nStage, record.m_nContraptionRow);
    // The picker got the previous row as an argument and now its answer replaces it, so the next
    // pick at this level starts from this one.
    record.m_nContraptionRow = c.row;
    const char *element = m_cContraptionTable.GetStr("element", c.row);
    const char *audio = m_cContraptionTable.GetStr("audio", c.row);
    m_sElement = SString(element ? element : "");
    m_cContraptionPicture.Set(m_sElement);
    m_cContraptionSound.SetName(SString(audio ? audio : ""));
    for (int32_t i = 0; i < kContraptionMaxParts; ++i) m_sContraptionParts[i] = c.parts[i];
    for (int32_t i = 0; i < kContraptionMaxDecoys; ++i) m_sDecoys[i] = c.decoys[i];
    GameTrace::Line("contraption level %d stage %d row %d", level, record.m_nStage, c.row);
}

void BouncelsContraptions::StartContraption(int32_t stage) {
    // The stage is kept in 1..5, so a request for 6 gives 5. The movie tables are indexed with
    // stage - 1 and rely on this.
    CurrentRecord().m_nStage = stage < 1 ? 1 : stage > 5 ? 5 : stage;
    m_nStep = 0;
    m_nCorrectCount = 0;
    PickContraption();
    int32_t parts = PartCount(), onTable = PartsOnTable();
    // The table holds the build parts followed by the decoys: with 5 parts and 7 on the table,
    // places 5 and 6 take decoys 0 and 1. Only this copy is shuffled; m_sContraptionParts keeps
    // the build order, because m_nStep indexes it.
    for (int32_t i = 0; i < parts; ++i) m_sTableParts[i] = m_sContraptionParts[i];
    for (int32_t i = parts; i < onTable; ++i) m_sTableParts[i] = m_sDecoys[i - parts];
    ShuffleNames(m_sTableParts, onTable, 1);
    for (int32_t i = 0; i < onTable; ++i) {
        ContraptionPlace place = ContraptionPlaceAt(GetLevel(), CurrentRecord().m_nStage, i);
        ContraptionPart &part = m_cParts[i];
        part.SetUp(m_sTableParts[i], m_cPartsTable, ContraptionPartsTableName(GetLevel()), place.x, place.y, i,
                   GetLevel());
        part.Show();
        part.AttachHotspot();
        // Each part ends hidden; ShowAllParts or Reveal brings it into view.
        part.Hide();
    }
    // Set once the parts are ready, since the lookups by name search just this many entries.
    m_nPartsOnTable = onTable;
    SetUpBlueprints();
}

void BouncelsContraptions::SetUpBlueprints() {
    int32_t lines[kContraptionMaxParts];
    int32_t count = PartCount();
    for (int32_t i = 0; i < count; ++i) lines[i] = i;
    // Only the place on the sheet is shuffled; m_cBlueprints stays in build order. If lines[0] is
    // 3, the first part's picture stands in the fourth place and still carries number 1.
    if (GetLevel() == 2) APIShuffle(lines, count, 1);
    for (int32_t i = 0; i < count; ++i)
        m_cBlueprints[i].SetUp(m_sContraptionParts[i], m_cPartsTable, ContraptionPartsTableName(GetLevel()), i,
                               lines[i], GetLevel());
}

void BouncelsContraptions::ShowBlueprints() {
    for (int32_t i = 0; i < PartCount(); ++i) m_cBlueprints[i].Show();
}

// Asks the list of names rather than the part objects, so hotspots such as the funnel or the exit
// answer false.
bool BouncelsContraptions::IsTablePart(const SString &name) {
    for (int32_t i = 0; i < m_nPartsOnTable; ++i)
        if (m_sTableParts[i] == name) return true;
    return false;
}

// The pointer leads into m_cParts, whose entries are set up again for each contraption, so it must
// not be kept. It is null for a name that is not on the table.
ContraptionPart *BouncelsContraptions::FindPartByName(const SString &name) {
    for (int32_t i = 0; i < m_nPartsOnTable; ++i)
        if (m_cParts[i].GetName() == name) return &m_cParts[i];
    return nullptr;
}

// Searches the build parts only, so a decoy's name gives null.
Blueprint *BouncelsContraptions::FindBlueprintByName(const SString &name) {
    for (int32_t i = 0; i < PartCount(); ++i)
        if (m_cBlueprints[i].GetName() == name) return &m_cBlueprints[i];
    return nullptr;
}

void BouncelsContraptions::ReleaseAll() {
    for (ContraptionPart &part : m_cParts) part.Release();
    for (Blueprint &line : m_cBlueprints) line.Release();
    // A carried part has gone with the rest: its name must not outlive it.
    if (!m_sHeldPart.IsEmpty() && IsGameCursorHidden()) ShowGameCursor();
    m_sHeldPart = SString();
    // With a count of 0, the lookups by name find nothing until StartContraption has filled the
    // table again.
    m_nPartsOnTable = 0;
}

// A new contraption for the stage, its parts revealed one by one before
// the step prompt (or next).
void BouncelsContraptions::NewContraption(int32_t stage) {
    // Timers of the old contraption go before its parts do, so that a late tick cannot act on the
    // new one.
    APITimers::KillGroup(2);
    ReleaseAll();
    StartContraption(stage);
    ShowBlueprints();
}

// ---- prompts -----------------------------------------------------------------

void BouncelsContraptions::PlayGreeting() {
    const char *greeting = nullptr;
    if (m_bJustEntered) {
        if (m_nIntroMode == 0) greeting = "ybns1003";
        else if (m_nIntroMode == 2) greeting = "ybns1004";
        else if (m_nIntroMode == 1) greeting = "ybns1005";
    }
    // Modes 3, 4 and 5, and a level begun without entering the scene anew, have no greeting. The
    // step that would follow the clip is then posted at once, so the chain goes on either way.
    if (!greeting) {
        PostAppEvent(kIntro, kInstructions);
        return;
    }
    SAppEvent next = Step(kIntro, kInstructions);
    StreamClip(m_cPromptVoice, greeting, &next);
}

void BouncelsContraptions::PlayInstructions() {
    int32_t level = GetLevel();
    // Mode 5 means play has already begun, so the instructions are passed over.
    if (m_nIntroMode == 5) {
        PostAppEvent(kIntro, kExplain);
        return;
    }
    bool longOnes = m_nIntroMode == 0 || m_nIntroMode == 4;
    SAppEvent next = Step(kIntro, kExplain);
    StreamClip(m_cPromptVoice, longOnes ? kLongInstructions[level] : kShortInstructions[level], &next);
}

void BouncelsContraptions::StartIntroPointers() {
    if (m_nIntroMode == 5) return;
    int32_t level = GetLevel();
    bool longOnes = m_nIntroMode == 0 || m_nIntroMode == 4;
    // Each counter tells a pointer's first timer event, which shows it, from its second, which
    // removes it.
    m_nPointerShownA = m_nPointerShownB = 0;
    m_cPointerTimerA.Start(static_cast<uint32_t>(longOnes ? kPointerALong[level] : kPointerAShort[level]),
                           Step(kIntro, kPointerA));
    if (level < 2)
        m_cPointerTimerB.Start(static_cast<uint32_t>(longOnes ? kPointerBLong[level] : kPointerBShort[level]),
                               Step(kIntro, kPointerB));
}

void BouncelsContraptions::ReleasePointers() {
    // The timers are killed along with the pictures; a timer left running would bring its pointer
    // back later.
    m_cPointerTimerA.Kill();
    m_cPointerTimerB.Kill();
    m_cIntroPointerA.Release();
    m_cIntroPointerB.Release();
}

// The given event comes back when the clip ends, so the caller decides what follows the prompt.
void BouncelsContraptions::PlayStepPrompt(int32_t id, int32_t int2) {
    SAppEvent next = Step(id, int2);
    StreamClip(m_cPromptVoice, StepPrompt(GetLevel(), m_nStep), &next);
}

// The spoken name of the part the present step wants (level 0).
void BouncelsContraptions::SayPartName(int32_t id, int32_t int2) {
    int32_t row = m_cPartsTable.FindRow("name", m_sContraptionParts[m_nStep].c_str(), 1);
    const char *audio = row >= 0 ? m_cPartsTable.GetStr("prtaudio", row) : nullptr;
    SAppEvent next = Step(id, int2);
    // A part without a spoken name posts the end event straight away; otherwise the chain would
    // stop here with commands still off.
    if (audio) StreamClip(m_cPromptVoice, audio, &next);
    else APIEvents::Post(next);
}

// ---- introduction and step prompts ---------------------------------------------

void BouncelsContraptions::HandleIntroStep(int32_t step) {
    // The skip timer runs for as long as a prompt may be cut short. Its event is the prompt's end
    // step, and its hour only has to outlast the speech. Once it has fired, end events of the
    // abandoned clips and timers still arrive, and the tests of this flag drop them, so that they
    // cannot restart the chain.
    const bool skipping = !gSkipTimer.IsDone();
    int32_t level = GetLevel();
    switch (step) {
    case kSong:
        if (m_nIntroMode == 0 || (m_nIntroMode == 2 && m_bJustEntered)) {
            SAppEvent next = Step(kIntro, kGreeting);
            StreamClip(gVoiceSound, "ybns6000", &next);
        } else {
            PostAppEvent(kIntro, kGreeting);
        }
        break;
    case kGreeting:
        // From here the introduction has a single way out: a skip and the normal end both fire
        // this timer, and both arrive at kIntroEnd.
        gSkipTimer.Start(3600000, Step(kIntro, kIntroEnd));
        PlayGreeting();
        break;
    case kInstructions:
        if (!skipping) break;
        PlayInstructions();
        StartIntroPointers();
        break;
    case kPointerA:
    case kPointerB: {
        if (!skipping) break;
        bool a = step == kPointerA;
        APIAnimation &pointer = a ? m_cIntroPointerA : m_cIntroPointerB;
        int32_t &shown = a ? m_nPointerShownA : m_nPointerShownB;
        // The first arrival shows the pointer and arms the same step 2 seconds ahead; the second
        // takes it away.
        if (shown++ == 0) {
            ShowStill(pointer, 400);
            (a ? m_cPointerTimerA : m_cPointerTimerB).Start(2000, Step(kIntro, step));
        } else {
            pointer.Release();
        }
        break;
    }
    case kExplain:
        if (!skipping) break;
        // The instructions are over, so a pointer still showing or still due has nothing left to
        // point out.
        ReleasePointers();
        if (m_nIntroMode != 0) {
            PostAppEvent(kIntro, kIntroOver);
        } else {
            SAppEvent next = Step(kIntro, kIntroOver);
            PlayClip(m_cPromptVoice, "ybns1029", &next);
            // The stage begins to blink 5 seconds into the explanation.
            m_cStepTimer.Start(5000, Step(kIntro, kBlink));
        }
        break;
    case kBlink:
        if (!skipping) break;
        // Odd counts show the picture and even ones remove it, half a second apart: on at 1, 3 and
        // 5, off at 2 and 4, and at 6 it goes for good. That makes three flashes.
        if (++m_nBlinkCount == 6) {
            m_nBlinkCount = 0;
            m_cStageBlink.Release();
            break;
        }
        if (m_nBlinkCount % 2) ShowStill(m_cStageBlink);
        else m_cStageBlink.Release();
        GameTrace::Line("blink %s", m_nBlinkCount % 2 ? "on" : "off");
        m_cStepTimer.Start(500, Step(kIntro, kBlink));
        break;
    case kIntroOver:
    case kStepPromptOver:
        // The normal end goes through the skip timer as well. Its event is kIntroEnd or
        // kStepPromptEnd, depending on which prompt started it.
        if (skipping) gSkipTimer.FireNow();
        break;
    case kIntroEnd:
        m_cPromptVoice.Stop();
        m_cStepTimer.Kill();
        ReleasePointers();
        m_cStageBlink.Release();
        // Presses queued while the introduction was talking are dropped, so that they do not act
        // once it is over.
        APIEvents::CancelPending(kEventHotspot);
        PostAppEvent(kIntro, kStepPrompt);
        break;
    case kStepPrompt:
        // The timer still holds the introduction's end step, so it is killed and started again
        // with the step prompt's own.
        gSkipTimer.Kill();
        gSkipTimer.Start(3600000, Step(kIntro, kStepPromptEnd));
        m_cStepTimer.Kill();
        m_cStageBlink.Release();
        m_nBlinkCount = 0;
        if (level == 0) m_cBlueprints[m_nStep].ShowPointer();
        // At level 0 the prompt is followed by the spoken name of the wanted part; the other
        // levels go straight to the end of the prompt.
        PlayStepPrompt(kIntro, level == 0 ? kStepName : kStepPromptOver);
        break;
    case kStepName:
        if (skipping) SayPartName(kIntro, kStepPromptOver);
        break;
    case kStepPromptEnd:
        m_cPromptVoice.Stop();
        if (level == 0) m_cBlueprints[m_nStep].ShowPointer();
        APIEvents::CancelPending(kEventHotspot);
        PostAppEvent(kIntro, kPlay);
        break;
    // The prompts are over and the child may act. Mode 5 and the cleared entry flag keep greeting
    // and instructions from coming again, and the idle and gag waits start now, so that neither
    // cuts into a prompt.
    case kPlay:
        m_nIntroMode = 5;
        m_bJustEntered = 0;
        m_cIdleTimer.StartIdle(40000, Step(kIdle), 0);
        m_cGagTimer.StartClickReset(10000, Step(kGag), 0);
        SetCommandsAllowed(1);
        break;
    default:
        break;
    }
}

// ---- the child's presses -------------------------------------------------------

void BouncelsContraptions::HandleHotspot(const SString &name) {
    GameTrace::Line("press %s in Contraptions", name.c_str());
    ContraptionPart *held = m_sHeldPart.IsEmpty() ? nullptr : FindPartByName(m_sHeldPart);
    // A name without a part behind it is cleared, so that the tests below and the idle conditions
    // do not take the hand for full.
    if (!held) m_sHeldPart = SString();
    if (IsTablePart(name)) {
        // With a part in hand, a press on any table part puts the carried one back and does not
        // pick up the other; that takes a second press.
        if (held) {
            PlayNavEffect001NoEvent();
            held->ReturnHome(kNoOne, kNoOne);
            m_sHeldPart = SString();
            ShowGameCursor();
        } else if (ContraptionPart *part = FindPartByName(name)) {
            PlayNavClip5002NoEvent();
            part->PickUp();
            m_sHeldPart = name;
        }
        return;
    }
    if (name == "Funnel") {
        if (!held) return;
        ShowGameCursor();
        // Commands go off before the drop and come on again at the end of its chain: at kPlay
        // after a right part, at kRepeatEnd after a wrong one. The held name is kept meanwhile,
        // because the tick and the funnel steps still read it.
        SetCommandsAllowed(0);
        // Only the part the present step wants is right; a part that belongs to a later step
        // counts as wrong, like a decoy.
        if (m_sHeldPart == m_sContraptionParts[m_nStep]) {
            // A right part ends the idle and gag waits, and kPlay starts them again after the next
            // prompt. After a wrong part they run on.
            APITimers::KillGroup(2);
            held->DropInFunnel(kRight, 0);
        } else {
            held->DropInFunnelWrong(kWrong, 0);
        }
        return;
    }
    // With a part in hand, a press on anything else only sends the part home. Leaving the scene or
    // opening the panel then takes another press.
    if (held) {
        ShowGameCursor();
        PlayNavEffect001NoEvent();
        held->ReturnHome(kNoOne, kNoOne);
        m_sHeldPart = SString();
        return;
    }
    if (name == "exit scene") {
        SetCommandsAllowed(0);
        LeaveFor(SCENE_EAST_WOODS);
    } else if (name == "CHP") {
        SetCommandsAllowed(0);
        // Commands stay off while the panel is open; the choice made there decides what brings
        // them back.
        PostAppEvent(kEventPanelOpen, GetLevel(), IsCompleted(GetLevel()));
    }
}

void BouncelsContraptions::LeaveFor(const char *scene) { GoToScene(scene, m_cExitClips.NextName()); }

void BouncelsContraptions::OnHotspotPress(const SString &name, int32_t, int32_t) {
    // A press starts the count of gag turns anew, so the next idle turn plays a gag at once.
    m_nGagCount = 0;
    HandleHotspot(name);
}

void BouncelsContraptions::OnHotspotOver(SHotspotEvent &h) {
    switch (h.mKind) {
    case kHotspotEntered:
        // Commands coming back on can report the mouse as entering a hotspot it already rests on.
        // Such an entry starts no wait; otherwise the end of the hover prompt, which allows
        // commands, would lead to the same prompt again.
        if (h.mName == "Bprint" && !(h.mText == "CommandsAllowedChange")) m_cHoverTimer.Start(2000, Step(kHover));
        break;
    case kHotspotLeft:
        m_cHoverTimer.Kill();
        break;
    default:
        break;
    }
}

// Cheat "skip" + n (1..5) starts stage n at once, but only where a click
// could act: not over an open overlay (the new contraption would start in
// the overlay's group, which its closing kills) and not with a part carried.
void BouncelsContraptions::OnText(STextEvent &event) {
    SString text = event.GetText();
    if (!IsCheatMode() || std::strncmp(text.c_str(), "skip", 4) != 0) return;
    if (!AreCommandsAllowed() || !gVoiceSound.IsDone() || m_bOverlayOpen || !m_sHeldPart.IsEmpty()) return;
    // From here the text counts as taken, even when no stage follows: "skip3" starts stage 3,
    // while "skip" and "skip9" do nothing more.
    event.SetHandled();
    int32_t length = text.GetLength();
    char last = length > 4 ? text.GetAt(length - 1) : 0;
    if (last < '1' || last > '5') return;
    int32_t stage = last - '0';
    GameTrace::Line("contraptions skip %d", stage);
    SetCommandsAllowed(0);
    NewContraption(stage);
    ShowStage(stage);
    // kReveal carries the step to post when the last part has appeared, so play resumes at the
    // step prompt and not at the introduction.
    PostAppEvent(kReveal, kIntro, kStepPrompt);
}

// ---- right and wrong parts -----------------------------------------------------

void BouncelsContraptions::RightPart() {
    m_nWrongAttempts = 0;
    ++m_nCorrectCount;
    // Praise comes for every other right part, and not for the last. With five parts, the first
    // and third are praised, the second and fourth pass quietly and set the count back to 0, and
    // the fifth passes quietly because the contraption's own ending follows.
    if (m_nCorrectCount % 2 == 1 && m_nStep != PartCount() - 1) {
        GameTrace::Line("praise");
        SAppEvent next = Step(kTick);
        m_cPraiseClips.PlayNext(&next);
    } else {
        m_nCorrectCount = 0;
        PostAppEvent(kTick);
    }
}

void BouncelsContraptions::WrongPart() {
    ++m_nWrongAttempts;
    int32_t level = GetLevel();
    SAppEvent next = Step(kRepeat);
    // The wrong tries at one step go in fours: quiet, a clip, quiet, then the step's hint, after
    // which the count starts again. A right part clears it as well. All three branches lead to
    // kRepeat, which gives the step prompt again.
    switch (m_nWrongAttempts % 4) {
    case 2:
        GameTrace::Line("wrong clip");
        (m_nStep == 0 ? m_cFirstStepWrongClips[level] : m_cLaterStepWrongClips[level]).PlayNext(&next);
        break;
    case 0:
        m_nWrongAttempts = 0;
        GameTrace::Line("wrong hint");
        StreamClip(gVoiceSound, kStepHints[m_nStep < 8 ? m_nStep : 7], &next);
        break;
    default:
        GameTrace::Line("wrong quiet");
        APIEvents::Post(next);
        break;
    }
}

// ---- completion: sweep, fade, run, show and take away ----------------------------

void BouncelsContraptions::Sweep() {
    if (m_nSweepStep == 0) {
        // Only the sweep that 3018 began; a late tick after its end is no
        // new sweep.
        if (!m_bSweepArmed) return;
        m_bSweepArmed = false;
        m_nSweeperX = 640;
        m_nSweepStep = 1;
        m_cSweeper.Set(SString("ybne0013"), 300);
        m_cSweeper.ShowFrame(300, kNone, kNone, 640, 330);
        // This timer sends kSweep again and again until the sweep's last step kills it; each tick
        // makes one move below.
        m_cSweepTimer.Start(83, Step(kSweep), 0);
        m_cSweepSound.SetName(SString("ybns5001"));
        GameTrace::Line("play ybns5001");
        m_cSweepSound.PlayWithoutEvent(kNone, kNone, 0);
        GameTrace::Line("sweep");
        return;
    }
    // 46 ticks of 20 pixels take the sweeper from 640 to -280, out of the picture on the left. The
    // tick after that finishes the sweep.
    if (m_nSweepStep <= 46) {
        ++m_nSweepStep;
        for (int32_t k = 0; k < DecoyCount(); ++k) {
            ContraptionPart *decoy = FindPartByName(m_sDecoys[k]);
            // A decoy starts to move once the sweeper has reached its right edge, give or take its
            // own offset. It then moves by the same 20 pixels a tick, so it stays in front of the
            // sweeper.
            if (decoy && decoy->GetRight() >= m_nSweeperX + decoy->SweepOffset()) decoy->SetX(decoy->GetX() - 20);
        }
        m_nSweeperX -= 20;
        m_cSweeper.SetX(m_nSweeperX);
        return;
    }
    m_cSweeper.Release();
    m_cSweepTimer.Kill();
    m_nSweepStep = 0;
    m_nFadeVolume = 100;
    // Allows exactly one fade; Fade takes the permission back when it starts.
    m_bFadeArmed = true;
    GameTrace::Line("swept");
    PostAppEvent(kSwept);
}

void BouncelsContraptions::Fade(int32_t next, int32_t x) {
    if (m_nFadeVolume == 100) {
        // At full volume a call either starts the armed fade or is a late tick after the end,
        // which must not start another.
        if (!m_bFadeArmed) return;
        m_bFadeArmed = false;
        // Each tick carries the step to post at the end, since the fade keeps no record of it
        // elsewhere.
        m_cFadeTimer.Start(100, Step(kFade, next, x), 0);
        m_nFadeVolume = 95;
        return;
    }
    // The ticks set 95, 90 and so on down to 5; after that nineteenth tick the volume would be 0,
    // so the timer and the sound are stopped and the mark goes back to 100.
    m_cSweepSound.SetVolume(m_nFadeVolume);
    m_nFadeVolume -= 5;
    if (m_nFadeVolume > 0) return;
    m_cFadeTimer.Kill();
    m_cSweepSound.Stop();
    m_nFadeVolume = 100;
    PostAppEvent(next, x);
}

void BouncelsContraptions::Reveal(int32_t next, int32_t x) {
    // The first call starts at part 0 without waiting. Each later part waits for two arrivals of
    // the same event, one from the click sound and one from the timer, so parts follow each other
    // by 125 ms or by the length of the sound, whichever is longer.
    if (!m_bRevealing) {
        m_bRevealing = true;
        m_nRevealIndex = 0;
        m_nRevealJoin = 0;
    } else if (!SecondArrival(m_nRevealJoin)) {
        return;
    }
    // All parts are in view, so the carried step is posted. The flag is cleared first, so that the
    // next kReveal counts as a new start.
    if (m_nRevealIndex >= m_nPartsOnTable) {
        m_bRevealing = false;
        m_nRevealIndex = 0;
        PostAppEvent(next, x);
        return;
    }
    m_cParts[m_nRevealIndex++].Show();
    gVoiceSound.Stop();
    SAppEvent again = Step(kReveal, next, x);
    PlayNavClip5002(again);
    m_cStepTimer.Start(125, again);
}

void BouncelsContraptions::LevelEnd() {
    int32_t level = GetLevel();
    // Completion and reward are recorded before the movie starts, not at its end. A repeat still
    // gets a movie, but no reward.
    const LevelEndChoice end = CompleteLevel(*this, level, kLevelMovies[level], kReplayMovie, kRewards[level]);
    gMovie.Set(SString(end.movie), kNone, kNone, end.x, end.y, kNone, 0, kNone, -1);
    GameTrace::Line("movie %s", end.movie);
    gMovie.Play(Step(kLevelOver));
}

// ---- idle prompts and gags -------------------------------------------------------

bool BouncelsContraptions::IdleConditions() {
    // Asked when a wait ends, not when it starts, since a part may have been picked up or an
    // overlay opened in between.
    return AreCommandsAllowed() && m_sHeldPart.IsEmpty() && gVoiceSound.IsDone() && !m_bGagRunning &&
           !m_bOverlayOpen;
}

void BouncelsContraptions::IdlePrompt() {
    if (!IdleConditions()) return;
    // The fixed clip takes every other turn, and the turns between alternate the two lists: fixed,
    // list A, fixed, list B. A turn refused by the conditions above changes nothing.
    if (m_nIdleAlternate == 0) {
        StreamClip(gVoiceSound, "ybns6001", nullptr);
    } else {
        (m_nIdleListAlternate ? m_cIdleClipsB : m_cIdleClipsA).PlayNext(nullptr);
        m_nIdleListAlternate ^= 1;
    }
    m_nIdleAlternate ^= 1;
}

void BouncelsContraptions::IdleGag() {
    if (!IdleConditions()) return;
    // A gag plays on the first turn and then on every third: turns 1, 4 and 7. The count runs 0,
    // 1, 2, 3, and from 4 it goes back to 1 rather than 0, which keeps the spacing even. Turns
    // refused by the conditions are not counted.
    int32_t before = m_nGagCount++;
    if (m_nGagCount == 4) m_nGagCount = 1;
    if (before != 0 && before != 3) return;
    SetCommandsAllowed(0);
    const Gag &gag = IsFastMachine() ? kGagsFast[m_cGagPickerFast.Next()] : kGagsSlow[m_cGagPickerSlow.Next()];
    GameTrace::Line("gag %s", gag.animation);
    // Animation and sound both end in kGagDone. The flag and the commands stay as set here until
    // the second of them arrives, so the child cannot pick up a part in the middle of a gag.
    m_bGagRunning = true;
    m_nGagJoin = 0;
    SAppEvent done = Step(kGagDone);
    gSkipAnimation.Set(SString(gag.animation), 800);
    gSkipAnimation.Start(done);
    PlayClip(gVoiceSound, gag.sound, &done);
}

// ---- events ------------------------------------------------------------------------

void BouncelsContraptions::OnStep(SAppEvent &a) {
    int32_t level = GetLevel();
    const bool skipping = !gSkipTimer.IsDone();
    switch (a.mInt1) {
    case kIntro:
        HandleIntroStep(a.mInt2);
        break;
    case kPartIn:
        m_sHeldPart = SString();
        // m_nStep counts from 0, so with five parts step 4 is the last. It goes back to 0 here,
        // before the showing, as no further part is wanted.
        if (m_nStep >= PartCount() - 1) {
            m_nStep = 0;
            PostAppEvent(kComplete);
        } else {
            PostAppEvent(kNextStep);
        }
        break;
    case kNextStep:
        ++m_nStep;
        PostAppEvent(kIntro, kStepPrompt);
        break;
    case kComplete:
        if (level != 0) {
            // Arms the one sweep that this completion may start. Level 0 has no sweep and goes
            // straight to the movie.
            m_bSweepArmed = true;
            PostAppEvent(kSweep);
        } else {
            PostAppEvent(kRunMovie);
        }
        break;
    case kSwept:
        PostAppEvent(kFade, kRunMovie, 0);
        break;
    case kFade:
        Fade(a.mInt2, a.mInt3);
        break;
    case kRunMovie: {
        int32_t stage = CurrentRecord().m_nStage;
        // Stages count from 1 and the movies from 0; StartContraption has kept the stage in 1..5.
        const char *movie = IsFastMachine() ? kRunMovies[stage - 1] : kRunMoviesSlow[stage - 1];
        gMovie.Set(SString(movie), kNone, kNone, 204, 0, kNone, 0, kNone, -1);
        GameTrace::Line("movie %s", movie);
        gMovie.Play(Step(kBuild));
        break;
    }
    case kBuild:
        // The showing is a row of joined pairs: each step clears a counter, starts two things that
        // end in the same event, and moves on at the second arrival.
        m_nBuildJoinA = 0;
        m_cContraptionPicture.ShowFrame(600, kNone, 80, 470, 240);
        m_cBuildAnimationA.Start(Step(kBuildShown, kFromAnimation), 450, kNone, kNone, 1, 1);
        {
            SAppEvent half = Step(kBuildShown, kFromSound);
            PlayClip(m_cBuildSoundA, "ybns1801", &half);
        }
        break;
    case kBuildShown:
        // When the animation's half arrives, its last frame is put up as a still, so the picture
        // stays in place while the sound plays on.
        if (a.mInt2 == kFromAnimation) ShowStill(m_cBuildAnimationA, 450, m_cBuildAnimationA.GetLastFrame());
        if (!SecondArrival(m_nBuildJoinA)) break;
        m_nBuildJoinB = 0;
        // The picture's move and the voice clip share one end event without a second number, since
        // nothing has to be done for just one of them.
        m_cContraptionPicture.MoveTo(270, 290, 300, 100, Step(kBuildMoved));
        {
            SAppEvent next = Step(kBuildMoved);
            PlayClip(m_cPromptVoice, m_cRunClips.NextName(), &next);
        }
        break;
    case kBuildMoved:
        if (!SecondArrival(m_nBuildJoinB)) break;
        m_nBuildJoinC = 0;
        m_cBuildAnimationA.Start(Step(kBuildBack, kFromAnimation), 450, kNone, kNone, 1, 2);
        {
            SAppEvent half = Step(kBuildBack, kFromSound);
            PlayClip(m_cBuildSoundA, "ybns1802", &half);
        }
        break;
    case kBuildBack:
        // The animation has played its second part, so it rests again on frame 1 at depth 550, as
        // Setup left it.
        if (a.mInt2 == kFromAnimation) ShowStill(m_cBuildAnimationA, 550, 1);
        if (!SecondArrival(m_nBuildJoinC)) break;
        {
            SAppEvent next = Step(kSaid);
            GameTrace::Line("stream %s", m_cContraptionSound.GetName().c_str());
            m_cContraptionSound.Stream(next);
        }
        break;
    case kSaid: {
        SAppEvent next = Step(kTakeAway);
        (IsLastStage() ? m_cLevelDoneClips : m_cDoneClips).PlayNext(&next);
        break;
    }
    case kTakeAway:
        m_nBuildJoinD = 0;
        // The layer changes depth for as long as the contraption is taken up; kTakenOff sets it
        // back to the 700 given in Setup.
        m_cBuildLayer.SetDepth(200);
        m_cBuildAnimationB.Start(Step(kTakenUp, kFromAnimation), 800, kNone, kNone, 1, 1);
        {
            SAppEvent half = Step(kTakenUp, kFromSound);
            PlayClip(m_cBuildSoundB, "ybns1805", &half);
        }
        break;
    case kTakenUp:
        if (a.mInt2 == kFromAnimation) ShowStill(m_cBuildAnimationB, 800, m_cBuildAnimationB.GetLastFrame());
        if (!SecondArrival(m_nBuildJoinD)) break;
        m_cContraptionPicture.MoveTo(335, 540, 600, 0, Step(kTakenOff));
        break;
    case kTakenOff:
        m_nBuildJoinE = 0;
        m_cBuildLayer.SetDepth(700);
        m_cBuildAnimationB.Start(Step(kTakenAway, kFromAnimation), 800, kNone, kNone, 1, 2);
        {
            SAppEvent half = Step(kTakenAway, kFromSound);
            PlayClip(m_cBuildSoundB, "ybns1806", &half);
        }
        break;
    case kTakenAway:
        if (a.mInt2 == kFromAnimation) {
            // The contraption's picture goes only when the animation has ended, not with whichever
            // half comes first.
            m_cContraptionPicture.Release();
            ShowStill(m_cBuildAnimationB, 800, 1);
        }
        if (!SecondArrival(m_nBuildJoinE)) break;
        // The indicator moves on before the record does: after stage 2 it shows frame 3, while the
        // record changes only in NewContraption. After the fifth stage it shows frame 6.
        ShowStage(CurrentRecord().m_nStage + 1);
        PlayNavEffect006(Step(IsLastStage() ? kLevelEnd : kNextStage));
        break;
    case kNextStage:
        NewContraption(CurrentRecord().m_nStage + 1);
        PostAppEvent(kReveal, kIntro, kStepPrompt);
        break;
    case kLevelEnd:
        LevelEnd();
        break;
    case kLevelOver:
        // The finished level goes back to stage 1 before the overlay opens, so a later visit
        // starts it from the beginning.
        ResetLevelRecord(level);
        PostAppEvent(kEventReplayOverlay, level);
        break;
    case kRight:
        RightPart();
        break;
    case kTick:
        // The held name is still set here and finds the line to tick. Without a line, kTicked is
        // posted directly, so the chain does not stop.
        if (Blueprint *line = FindBlueprintByName(m_sHeldPart)) line->MarkDone(kTicked, kNoOne);
        else PostAppEvent(kTicked, kNoOne);
        break;
    case kTicked:
        // Has to happen before kNextStep raises m_nStep, or the pointer of the wrong line would be
        // released.
        m_cBlueprints[m_nStep].HidePointer();
        PostAppEvent(kPartIn);
        break;
    case kWrong:
        WrongPart();
        break;
    case kRepeat:
        // The repeated prompt can be skipped like the first one, but it ends in kRepeatEnd, which
        // returns to play without starting the idle waits anew.
        gSkipTimer.Start(3600000, Step(kRepeatEnd));
        PlayStepPrompt(kRepeatName, kNoOne);
        break;
    case kRepeatName:
        if (!skipping) break;
        if (level == 0) SayPartName(kRepeatOver, kNotGiven);
        else PostAppEvent(kRepeatOver);
        break;
    case kRepeatOver:
    case kHoverOver:
        if (skipping) gSkipTimer.FireNow();
        break;
    case kRepeatEnd:
        m_cPromptVoice.Stop();
        // Cleared only now, since the funnel's events carry this name to the part on its way back.
        m_sHeldPart = SString();
        SetCommandsAllowed(1);
        break;
    case kHover:
        // Two seconds have passed since the mouse came in, so the conditions are tested again: a
        // clip, a carried part or an overlay now takes precedence, and the prompt is dropped
        // rather than delayed.
        if (!AreCommandsAllowed() || !gVoiceSound.IsDone() || !m_sHeldPart.IsEmpty() || m_bOverlayOpen) break;
        SetCommandsAllowed(0);
        PlayStepPrompt(level == 0 ? kHoverName : kHoverOver, kNotGiven);
        gSkipTimer.Start(3600000, Step(kHoverEnd));
        break;
    case kHoverName:
        if (!skipping) break;
        // Something else talks: the hover prompt ends here rather than
        // leave the skip timer waiting an hour.
        if (gVoiceSound.IsDone()) SayPartName(kHoverOver, kNotGiven);
        else PostAppEvent(kHoverOver);
        break;
    case kHoverEnd:
        m_cPromptVoice.Stop();
        SetCommandsAllowed(1);
        break;
    case kFunnelReject:
        // The funnel turns a part away in two halves that share one counter. Opening ends in
        // kPartBackOut and closing in kPartReturned, and both carry the held part's name.
        m_nFunnelJoin = 0;
        m_cFunnelAnimation.Start(Step(kFunnelOpen, kFromAnimation));
        {
            SAppEvent half = Step(kFunnelOpen, kFromSound);
            PlayClip(m_cFunnelSound, "ybns1803", &half);
        }
        break;
    case kFunnelOpen:
        if (a.mInt2 == kFromAnimation) ShowStill(m_cFunnelAnimation, 550, m_cFunnelAnimation.GetLastFrame());
        if (!SecondArrival(m_nFunnelJoin)) break;
        APIEvents::Post(SAppEvent(kPartBackOut, kNotGiven, kNotGiven, kNotGiven, m_sHeldPart));
        break;
    case kFunnelClose:
        m_nFunnelJoin = 0;
        m_cFunnelAnimation.Start(Step(kFunnelClosed, kFromAnimation), 550, kNone, kNone, 1, 2);
        {
            SAppEvent half = Step(kFunnelClosed, kFromSound);
            PlayClip(m_cFunnelSound, "ybns1804", &half);
        }
        break;
    case kFunnelClosed:
        if (a.mInt2 == kFromAnimation) ShowStill(m_cFunnelAnimation, 550, 1);
        if (!SecondArrival(m_nFunnelJoin)) break;
        APIEvents::Post(SAppEvent(kPartReturned, kNotGiven, kNotGiven, kNotGiven, m_sHeldPart));
        break;
    case kGag:
        IdleGag();
        break;
    case kGagDone:
        // One of animation and sound is still running, so commands stay off.
        if (!SecondArrival(m_nGagJoin)) break;
        m_bGagRunning = false;
        SetCommandsAllowed(1);
        break;
    case kIdle:
        IdlePrompt();
        break;
    case kSweep:
        Sweep();
        break;
    case kReveal:
        Reveal(a.mInt2, a.mInt3);
        break;
    case kChoiceSaid:
        SetCommandsAllowed(1);
        break;
    default:
        break;
    }
}

void BouncelsContraptions::HandlePanelChoice(int32_t choice, int32_t value) {
    GameTrace::Line("choice %d in Contraptions", choice);
    int32_t level = GetLevel();
    // The end event of the spoken choices. The panel closed with commands off, and this step
    // allows them again.
    SAppEvent said = Step(kChoiceSaid);
    switch (choice) {
    case kChoiceWoods:
        LeaveFor(SCENE_EAST_WOODS);
        break;
    case kChoiceGarden:
        LeaveFor(SCENE_GARDEN);
        break;
    case kChoiceSong:
        StreamClip(gVoiceSound, "ybns6000", &said);
        break;
    case kChoiceClue:
        StreamClip(gVoiceSound, kClues[level], &said);
        break;
    case kChoiceHowToPlay:
        StreamClip(gVoiceSound, kLongInstructions[level], &said);
        break;
    case kChoiceClear:
        NewContraption(CurrentRecord().m_nStage);
        // Clearing gives a new contraption for the same stage and goes to the step prompt, without
        // song or instructions.
        m_nIntroMode = 5;
        PostAppEvent(kReveal, kIntro, kStepPrompt);
        break;
    case kChoiceLevel:
    case kChoiceNextLevel:
        APITimers::KillGroup(2);
        ReleaseAll();
        UnloadLevelTables();
        if (choice == kChoiceNextLevel) NextLevel();
        else SetLevel(value >= 0 && value <= 2 ? value : level);
        // The tables are named by level, so they are loaded after the level has changed and before
        // StartContraption picks from them. A level outside 0..2 keeps the present one.
        LoadLevelTables();
        StartContraption(CurrentRecord().m_nStage);
        ShowBlueprints();
        ShowStage(CurrentRecord().m_nStage);
        ChooseIntroMode();
        PostAppEvent(kReveal, kIntro, kSong);
        break;
    case kChoicePlayAgain:
        NewContraption(1);
        ShowStage(1);
        // Mode 3 brings neither song nor greeting, only the short instructions, although the chain
        // enters at kSong.
        m_nIntroMode = 3;
        PostAppEvent(kReveal, kIntro, kSong);
        break;
    case kChoicePrint:
        // Nothing to print here: the panel closed with commands off, so
        // they come back on.
        SetCommandsAllowed(1);
        break;
    default:
        break;
    }
}

void BouncelsContraptions::TraceStep(const SAppEvent &a) {
    // A second number is traced too, since many steps, above all kIntro, mean little without it.
    if (a.mInt2 != kNotGiven) GameTrace::Line("app %d %d in Contraptions", a.mInt1, a.mInt2);
    else ActivityScene::TraceStep(a);
}

void BouncelsContraptions::OnAppEvent(SAppEvent &a) {
    switch (a.mInt1) {
    case kEventTransitionDone:
        GameTrace::Line("app %d in Contraptions", a.mInt1);
        // The introduction waits for the end of the transition, so that nothing is said before the
        // scene is in view.
        PostAppEvent(kIntro, kSong);
        break;
    case kEventPanelOpen:
    case kEventReplayOverlay:
        m_bOverlayOpen = 1;
        // The scene's timers stand still under an overlay and go on from there when it closes, so
        // an idle wait cannot end behind it.
        PauseGroup(2);
        gSceneHotspots.Disable();
        EnableContraptionHotspots(false);
        break;
    case kEventOverlayClosed:
        m_bOverlayOpen = 0;
        // The timers and hotspots come back before the choice is carried out, because a choice may
        // kill the timers, build new parts or leave the scene.
        ResumeGroup(2);
        gSceneHotspots.Enable();
        EnableContraptionHotspots(true);
        HandlePanelChoice(a.mInt2, a.mInt3);
        break;
    default:
        break;
    }
}
