/*
 * Drives a scene built round a quilt of portraits as a chain of numbered events. Setup loads the
 * media, builds the round's pattern and registers the handler; from then on a case of OnAppEvent
 * does one step and names the event that its sound, picture or timer sends at its end. Event 3001
 * carries a step number for OnStep, and the quilt's own events go to OnQuiltEvent. A full quilt
 * leads from 3034 through the dances, the call-out and the exits to 3050, which goes on to the
 * next round or to the reward movie. The steps share m_cSound, m_nDanceStep and the sync counters,
 * so each stretch resets them for the next.
 */
#include "LopkinsRaindance.h"

#include <string>

#include "activities/common/LevelReward.h"
#include "shell/AppGlue.h"
#include "shell/CheatMode.h"
#include "world/ControlPanel.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "Random.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;

// The quilt's cells: where a portrait sits ("x", "y") and where the marker
// goes ("hx", "hy"), row by row.
const char *const kGridCells[] = {
    "hotspot", "x", "y", "hx", "hy", nullptr,
    "q0", "212", "63", "0", "0",       "q1", "272", "63", "60", "0",
    "q2", "332", "63", "120", "0",     "q3", "392", "63", "180", "0",
    "q4", "212", "127", "0", "64",     "q5", "272", "127", "60", "64",
    "q6", "332", "127", "120", "64",   "q7", "392", "127", "180", "64",
    "q8", "212", "191", "0", "128",    "q9", "272", "191", "60", "128",
    "q10", "332", "191", "120", "128", "q11", "392", "191", "180", "128",
    "q12", "212", "255", "0", "192",   "q13", "272", "255", "60", "192",
    "q14", "332", "255", "120", "192", "q15", "392", "255", "180", "192",
    nullptr};

// Clip lists, by index.
const char *const kAfterLevel2Instructions[] = {"yrds1169", "yrds1170", "yrds1174", nullptr};
const char *const kEndOfReading[] = {"yrds1036", "yrds1044", "yrds1045", "yrds1046", nullptr};
const char *const kReminder[] = {"yrds1037", "yrds1038", "yrds1039", nullptr};
const char *const kReminderLevel2[] = {"yrds1040", "yrds1041", nullptr};
const char *const kSecondReminderLevel2[] = {"yrds1042", "yrds1043", nullptr};
const char *const kOwnFirstRow[] = {"yrds1106", "yrds1107", "yrds1108", "yrds1109",
                                    "yrds1110", "yrds1111", "yrds1121", "yrds1122", nullptr};
const char *const kFirstCompletedRow[] = {"yrds1094", "yrds1095", "yrds1096", "yrds1097", "yrds1098",
                                          "yrds1099", "yrds1101", "yrds1102", "yrds1103", "yrds1104", nullptr};
const char *const kQuiltFull[] = {"yrds1177", "yrds1178", "yrds1179", "yrds1180",
                                  "yrds1181", "yrds1182", "yrds1183", nullptr};
const char *const kEndOfRound[] = {"yrds1161", "yrds1162", "yrds1163", "yrds1164",
                                   "yrds1165", "yrds1166", "yrds1167", "yrds1168", nullptr};
const char *const kEndOfLevel[] = {"yrds8010", "yrds8011", "yrds8012", "yrds8013", "yrds8014", nullptr};
const char *const kAfterRoundSpeech[] = {"yrds1131", "yrds1132", "yrds1133", "yrds1134", "yrds1136", nullptr};
const char *const kIdlePrompts[] = {"yrds1209", "yrds1213", "yrds1214", "yrds1215", "yrds1216", "yrds1219",
                                    "yrds1220", "yrds1222", "yrds1226", "yrds1233", "yrds1238", nullptr};
const char *const kFirstWrongPortrait[] = {"yrds1055", "yrds1058", "yrds1060", "yrds1061", "yrds1063",
                                           "yrds1065", "yrds1066", "yrds1070", "yrds1074", "yrds1075", nullptr};
const char *const kLeaving[] = {"yrds1241", "yrds1242", "yrds1243", nullptr};
const char *const kFilledCell[] = {"yrds1051", "yrds1049", nullptr};
const char *const kBeforeRereading[] = {"yrds1076", "yrds1077", "yrds1078", nullptr};
const char *const kWrongCell[] = {"yrds1048", "yrds1049", nullptr};
// The order is the index by which the code picks a list, for instance 7 for a full quilt, 11 for
// the idle prompts and 13 on leaving, so inserting a list in the middle would shift the others.
// The size 17 is repeated in the constructor's loop and must change with it.
const char *const *const kClipLists[17] = {
    kAfterLevel2Instructions, kEndOfReading, kReminder,  kReminderLevel2, kSecondReminderLevel2, kOwnFirstRow,
    kFirstCompletedRow,       kQuiltFull,    kEndOfRound, kEndOfLevel,    kAfterRoundSpeech,     kIdlePrompts,
    kFirstWrongPortrait,      kLeaving,      kFilledCell, kBeforeRereading, kWrongCell};

// A row for each portrait kind, 0 to 3, with three clips to draw from. Event 3038 uses the value
// in m_nPattern as the row, so the order of the rows must follow the kinds.
const char *const kCallOuts[4][3] = {{"yrds1194", "yrds1195", "yrds1196"},
                                     {"yrds1185", "yrds1186", "yrds1187"},
                                     {"yrds1191", "yrds1192", "yrds1193"},
                                     {"yrds1188", "yrds1189", "yrds1190"}};
const char *const kDanceMovies[5] = {"yrda2016", "yrda2050", "yrda2051", "yrda2052", "yrda2053"};
// Runs parallel to kDanceMovies: event 3060 draws one index and takes the name from one list or
// the other, so both need the same length and order.
const char *const kDanceMoviesSlow[5] = {"yrdl2016", "yrdl2050", "yrdl2051", "yrdl2052", "yrdl2053"};
const int32_t kRewards[3] = {3, 4, 5};
// One variant each: the raindance plays the same movies on a slow machine.
const RewardMovie kRewardMovies[3] = {
    {"yrda2021", "yrda2021", 419, 180}, {"yrda2022", "yrda2022", 465, 213}, {"yrda2023", "yrda2023", 471, 230}};
const RewardMovie kReplayMovie = {"yrda2024", "yrda2024", 493, 230};

// The dance introduction alternates per line-up size (the whole run).
int32_t sDanceIntroToggles[5] = {0, 0, 0, 0, 0};

SAppEvent Event(int32_t id, int32_t second = kNotGiven, int32_t third = kNotGiven) {
    return SAppEvent(id, second, third, kNotGiven, SString());
}

// Tells whether a sequence is still open. StartSequence arms gSkipTimer with a long delay and the
// event that ends the sequence; FireNow sends that event at once. Steps that arrive after that are
// stale, and the cases that test this drop them, so they cannot restart something the closing
// event has already put away.
bool Running() { return !gSkipTimer.IsDone(); }

}  // namespace

LopkinsRaindance::LopkinsRaindance() : ActivityScene("Raindance") {
    DebugTrace("Setting up Lopkin's Raindance\n");
    for (int32_t i = 0; i < 17; ++i) m_cClipLists[i].SetNames(kClipLists[i]);
    m_cGrid.SetCells(kGridCells);
    for (int32_t i = 0; i < kQuiltCells; ++i) SetCell(i, -1, 0);
    // ResetLevel also makes its level the current one, so counting down leaves level 0 selected,
    // with all three levels at round 1.
    for (int32_t level = 2; level >= 0; --level) ResetLevel(level);
}

LopkinsRaindance::~LopkinsRaindance() {
    for (APITimer &t : m_cTimers) t.Kill();
    // Cleanup clears m_bRegistered, so this matters only when the scene is destroyed while still
    // set up. The handler can be taken out only while the event manager exists.
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void LopkinsRaindance::Serialize() {
    LevelProgress::Serialize();
    for (RaindanceLevelRecord &record : m_cLevelRecords) SerializeObject(record);
}

void LopkinsRaindance::ResetLevel(int32_t level) {
    SetLevel(level);
    m_cLevelRecords[level].SetRound(1);
}

// Picks which speeches open the round: 1 when the level is resumed past round 1, otherwise 0 on
// the first visit to the scene, 2 for a level visited before and 3 for a level that is new. The
// round is tested first, so a first visit that starts at round 2 still gets kind 1. Kind 5, which
// leaves the speeches out, is set elsewhere by hand.
void LopkinsRaindance::ChooseIntroKind() {
    const int32_t level = GetLevel();
    if (GetRound() != 1) m_nIntroKind = 1;
    else if (m_nFirstVisit) m_nIntroKind = 0;
    else if (WasVisited(level)) m_nIntroKind = 2;
    else m_nIntroKind = 3;
    // Comes after the choice, because marking the level earlier would make WasVisited true at once
    // and kind 3 could not occur.
    MarkVisited(level);
    GameTrace::Line("intro kind %d", m_nIntroKind);
}

// ---- set-up ------------------------------------------------------------------

void LopkinsRaindance::Setup() {
    for (const char *path : {"Rain", "rd"}) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
    gSceneHotspots.Load(SString("actscene.hot"));
    gSceneHotspots.Load(SString("yrdscene.hot"));
    GameTrace::Line("hot + yrdscene.hot");
    gSceneBackground.Set(SString("yrdb1000"));
    gSceneBackground.ShowFrame();
    gSceneBackground.SetDepth(1000);
    m_cMarker.Set(SString("yrde0012"));
    m_cPortraitLight.Set(SString("yrde0013"), 500);
    m_cQuiltCover.Set(SString("yrda2020"), 560, 1, 1);
    m_cBlinkPicture.Set(SString("yrde0014"));
    m_cUncoverSound.SetName(SString("yrds2020"));
    m_cCoverSound.SetName(SString("yrds2019"));

    // What belongs to one stay in the scene is reset from here on. Level and round are left as
    // they are, so the child comes back to the round last reached.
    m_bWiggleRunning = m_bInstructionsRunning = m_bIntroSpeechRunning = m_bCallOutPlaying = 0;
    m_nIdlePromptToggle = 0;
    m_nFlashStep = m_nPointStep = m_nReadStep = m_nRereadStep = m_nBlinkCount = 0;
    m_nWrongPieceCount = m_nWrongCellCount = 0;
    m_nChangeSync = m_nRightSync = m_nWrongPieceSync = m_nWrongCellSync = m_nDropSync = 0;
    m_nPairSync = m_nExitSync = m_nDanceSync = 0;
    m_nDancerCount = 0;
    m_nDanceStep = 0;
    m_nHeldKind = -1;
    m_nExpectedCell = -1;
    m_nFadeVolume = 100;
    m_bPaused = 0;

    // Must run before m_nFirstVisit is cleared on the next line, as that flag is what selects kind
    // 0.
    ChooseIntroKind();
    m_nFirstVisit = 0;
    m_bIntroPending = 1;
    m_cQuiltCover.ShowFrame();
    m_cRoundCounter.Set(SString("yrde0001"));
    BuildPattern(GetRound());
    // The counter shows finished rounds, not the current one: in round 3 it stands at frame 2, and
    // in round 1 it is not shown.
    if (GetRound() > 1) m_cRoundCounter.ShowFrame(400, GetRound() - 1);
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
}

void LopkinsRaindance::Cleanup() {
    gWorldHotspots.EnableHotspot(SString("CHP"));
    for (RaindanceDancer &dancer : m_cDancers) dancer.Clear();
    // A portrait carried when the scene is left goes with the scene's group.
    m_nHeldKind = -1;
    KillGroup(2);
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    gSceneHotspots.Unload();
    GameTrace::Line("hot - yrdscene.hot");
    for (const char *path : {"rd", "Rain"}) {
        GameTrace::Line("path - %s", path);
        gAPIResources.RemoveSearchPath(SString(path));
    }
}

// ---- helpers -------------------------------------------------------------------

void LopkinsRaindance::StartSequence(int32_t id, int32_t second) { gSkipTimer.Start(3600000, Event(id, second)); }

// Streams a clip on m_cSound and has (id, second) sent at its end. Spoken steps and the dance
// speeches share this one sound, so stopping m_cSound in a closing event silences whichever of
// them is playing.
void LopkinsRaindance::Speak(const char *clip, int32_t id, int32_t second) {
    SAppEvent next = Event(id, second);
    StreamClip(m_cSound, clip, &next);
}

void LopkinsRaindance::PlayOnSceneSound(const char *clip, int32_t id, int32_t second) {
    SAppEvent next = Event(id, second);
    PlayClip(m_cSound, clip, &next);
}

void LopkinsRaindance::ShowRoundCounter() {
    if (GetRound() < 2) m_cRoundCounter.Release();
    else m_cRoundCounter.ShowFrame(400, GetRound() - 1);
}

// Loads the cover afresh instead of rewinding it. It is used once the backwards play has ended, so
// that the cover rests on its first frame over the quilt.
void LopkinsRaindance::CoverAtFirstFrame() {
    m_cQuiltCover.Release();
    m_cQuiltCover.Set(SString("yrda2020"), 560, 1, 1);
    m_cQuiltCover.ShowFrame();
}

// The cover played backwards closes over the quilt; the picture's end and
// the sound's end both carry (id, 3078/3077, third).
void LopkinsRaindance::CoverBackwards(int32_t id, int32_t third) {
    // Two events with the same id come back, in either order, and the receiving case counts them
    // in m_nPairSync. The callers here set that counter to 0 first; a leftover 1 would let the
    // quilt change while the cover is still closing.
    m_cQuiltCover.Release();
    m_cQuiltCover.Set(SString("yrda2020"), 560);
    m_cQuiltCover.Start(Event(id, 3078, third), 560, kNone, kNone, kNone, 2);
    m_cCoverSound.Stop();
    m_cCoverSound.Play(Event(id, 3077, third));
}

// Finds the place in the line-up of the dancer with this kind. A kind that is not there, such as
// the -1 of an empty cell, gives place 0, so the result can be used as an index without a test.
int32_t LopkinsRaindance::PerformerOfKind(int32_t kind) const {
    for (int32_t m = 0; m < m_nDancerCount; ++m)
        if (m_nDancerKinds[m] == kind) return m;
    return 0;
}

// The dancers of the first row's kinds, in order of first appearance.
void LopkinsRaindance::LineUpPerformers() {
    m_nDancerCount = 0;
    // Collects the distinct kinds of the four cells: a row of 2, 0, 2, 1 gives the dancers 2, 0, 1
    // and a count of 3. An empty cell counts as kind 0. The count therefore lies between 1 and 4,
    // which the speech tables indexed by it rely on.
    for (int32_t c = 0; c < 4; ++c) {
        int32_t kind = m_nPattern[c] >= 0 ? m_nPattern[c] : 0;
        bool seen = false;
        for (int32_t m = 0; m < m_nDancerCount; ++m) seen = seen || m_nDancerKinds[m] == kind;
        if (seen) continue;
        m_nDancerKinds[m_nDancerCount] = kind;
        m_nDancerPositions[m_nDancerCount] = m_nDancerCount;
        ++m_nDancerCount;
    }
    // A second loop is needed because Place takes the size of the whole line-up, which is known
    // only after the last cell has been looked at.
    for (int32_t m = 0; m < m_nDancerCount; ++m) {
        m_cDancers[m].Place(m_nDancerKinds[m], m_nDancerPositions[m], m_nDancerCount, 0);
        m_cDancers[m].LoadDance();
    }
    GameTrace::Line("line-up %d", m_nDancerCount);
}

// A speech that runs past the dancers' end fades out; the second of the
// two arrivals ends the sequence. True on the second arrival.
bool LopkinsRaindance::FadeOrFinish(int32_t &sync, const SAppEvent &a) {
    // The arrivals are the end of the dancers (3078) and the end of the speech. If the dancers end
    // first, event 3074 fades the speech and then posts a.mInt1 again, which counts as the second
    // arrival in place of the speech's own end. For the dances that is 3037 with 3078, the fade,
    // 3037 with 0, and then the timer's event 3039.
    ++sync;
    if (a.mInt2 == 3078 && !m_cSound.IsDone()) PostAppEvent(3074, a.mInt1, 0);
    if (sync < 2) return false;
    sync = 0;
    if (Running()) gSkipTimer.FireNow();
    return true;
}

void LopkinsRaindance::PlayRewardMovie() {
    const int32_t level = GetLevel();
    gWorkEvent.Set(3062, SString());
    const LevelEndChoice end = CompleteLevel(*this, level, kRewardMovies[level], kReplayMovie, kRewards[level]);
    gMovie.Set(SString(end.movie), kNone, kNone, end.x, end.y, kNone, 0, kNone, -1);
    GameTrace::Line("movie %s", end.movie);
    gMovie.Play(gWorkEvent);
}

void LopkinsRaindance::StartIntroSpeech() {
    m_bIntroSpeechRunning = 1;
    // Kinds 0 and 2 greet the child and go on to step 3007, kind 2 only while the introduction is
    // still pending. A fast machine also gets step 3004 at once, while the greeting is being
    // spoken. Kind 1 has a speech of its own before step 3010, and the rest go there directly.
    if (m_nIntroKind == 0 || (m_nIntroKind == 2 && m_bIntroPending)) {
        Speak(m_nIntroKind == 0 ? "yrds1003" : "yrds1006", 3001, 3007);
        if (IsFastMachine()) PostAppEvent(3001, 3004);
    } else if (m_nIntroKind == 1) {
        Speak("yrds1007", 3001, 3010);
    } else {
        PostAppEvent(3001, 3010);
    }
}

void LopkinsRaindance::StartInstructions() {
    m_bInstructionsRunning = 1;
    MarkNextCell();
    m_cMarker.Hide();
    m_cPortraitLight.ShowFrame();
    m_cPortraitLight.Hide();
    const int32_t level = GetLevel();
    static const char *const kLong[3] = {"yrds8001", "yrds8003", "yrds8005"};
    static const char *const kShort[3] = {"yrds8002", "yrds8004", "yrds8006"};
    // Cue times: level 2 (flash, point); levels 0 and 1 (point, mark,
    // flash, end of flashing).
    struct Cues {
        uint32_t flash2, point2;
        uint32_t point[2], mark[2], flash[2], end[2];
    };
    // The times count from the start of the speech and are not tied to its progress, so a clip of
    // another length needs new cues here. With the short instructions on level 1, the steps fall
    // at 4300 (point), 13400 (mark), 16500 (flash) and 19200 (end of flashing).
    static const Cues kLongCues = {9000, 15000, {6000, 8000}, {20000, 22200}, {23000, 25200}, {26000, 28200}};
    static const Cues kShortCues = {7500, 10690, {1170, 4300}, {14200, 13400}, {17500, 16500}, {20090, 19200}};
    const Cues *cues = nullptr;
    // A child new to the level hears the long instructions, one who comes back or resumes hears
    // the short ones. Other kinds, such as 5, start no speech and no cue timers, so step 3017 has
    // to be posted by hand.
    if (m_nIntroKind == 0 || m_nIntroKind == 3) {
        Speak(kLong[level], 3001, 3017);
        cues = &kLongCues;
    } else if (m_nIntroKind == 1 || m_nIntroKind == 2) {
        Speak(kShort[level], 3001, 3017);
        cues = &kShortCues;
    } else {
        m_bInstructionsRunning = 0;
        PostAppEvent(3001, 3017);
        return;
    }
    if (level == 2) {
        m_cTimers[8].Start(cues->flash2, Event(3001, 3012));
        m_cTimers[5].Start(cues->point2, Event(3001, 3013));
    } else {
        m_cTimers[5].Start(cues->point[level], Event(3001, 3013));
        m_cTimers[6].Start(cues->mark[level], Event(3001, 3014));
        m_cTimers[8].Start(cues->flash[level], Event(3001, 3015));
        m_cTimers[7].Start(cues->end[level], Event(3001, 3016));
    }
}

// ---- events ------------------------------------------------------------------

// Cheat mode's round jump: "skip" + n restarts the level at round n. Only
// when a click could act: under an open overlay the new round would start
// in the overlay's media group, which its closing kills; with a portrait
// carried the next click would judge a piece that is gone.
void LopkinsRaindance::OnText(STextEvent &event) {
    // Only the start of the text is compared, so the round number may follow directly, as in
    // "skip3". Text that is refused here or by the next test is not marked as handled.
    const std::string text = event.GetText().c_str();
    if (!IsCheatMode() || text.rfind("skip", 0) != 0) return;
    if (!gVoiceSound.IsDone() || !AreCommandsAllowed() || m_bPaused || m_nHeldKind >= 0) return;
    event.SetHandled();
    // Only the last character counts: "skip3" gives 3, and a bare "skip" gives 0, which the range
    // test turns down. The text has been marked as handled by then, so a bad number is swallowed
    // without effect.
    int32_t n = text.size() > 4 ? text.back() - '0' : 0;
    if (n < 1 || n > kRaindanceRounds) return;
    JumpToRound(n);
}

void LopkinsRaindance::JumpToRound(int32_t round) {
    GameTrace::Line("raindance skip %d", round);
    // Commands go off before anything is taken down, and the group's timers are killed so that no
    // cue of the old round fires into the new one.
    SetCommandsAllowed(0);
    APITimers::KillGroup(2);
    m_cMarker.Release();
    ReleaseCells();
    BuildPattern(round);
    ShowRoundCounter();
    // Kind 5 matches none of the spoken introductions, so the round begins without them. Clearing
    // the quilt (event 3076) restarts a round in the same way.
    m_nIntroKind = 5;
    StartSequence(3001, 3021);
    PostAppEvent(3001, 3010);
}

void LopkinsRaindance::OnAppEvent(SAppEvent &a) {
    if (a.mInt1 == 3001) {
        GameTrace::Line("step %d in Raindance", a.mInt2);
        OnStep(a.mInt2);
        return;
    }
    if (a.mInt1 >= 3000 && a.mInt1 <= 3998) GameTrace::Line("app %d in Raindance", a.mInt1);
    switch (a.mInt1) {
    case 3031: case 3032: case 3064: case 3065: case 3066: case 3067: case 3068: case 3069:
    case 3070: case 3071: case 3072: case 3073: case 3079:
        OnQuiltEvent(a);
        break;
    case 3028:
        m_cTimers[2].Kill();
        m_cTimers[1].Kill();
        // A reminder is dropped, not put off, when a voice is already speaking or commands are
        // off. On level 2 the first clip leads to a second one through 3029, which tests again
        // because things may have changed while the first was playing.
        if (gVoiceSound.IsDone() && AreCommandsAllowed()) {
            SAppEvent next = Event(3029);
            if (GetLevel() == 2) m_cClipLists[3].PlayNext(&next);
            else m_cClipLists[2].PlayNext(nullptr);
        }
        break;
    case 3029:
        if (gVoiceSound.IsDone() && AreCommandsAllowed()) m_cClipLists[4].PlayNext(nullptr);
        break;
    case 3030:
        m_cTimers[1].Kill();
        break;
    case 3034:
        // The round just filled is counted here, before the round number moves on: filling round 2
        // shows frame 2, the same frame that ShowRoundCounter gives for round 3.
        m_cRoundCounter.ShowFrame(400, GetRound());
        PlayNavEffect006(Event(3035));
        break;
    case 3035: {
        SAppEvent next = Event(3036);
        m_cClipLists[7].PlayNext(&next);
        break;
    }
    case 3036:
        // Each dance sends 3036 again at its end, so this case runs once per dancer and once more
        // to finish. With three dancers, steps 0, 1 and 2 start a dance and the fourth pass finds
        // step 3 equal to the count. Step 0 also lines up the dancers and starts the one speech
        // that runs alongside them.
        if (m_nDanceStep == 0) {
            LineUpPerformers();
            StartSequence(3039);
        }
        if (m_nDanceStep == m_nDancerCount) {
            m_nDanceStep = 0;
            PostAppEvent(3037, 3078);
            break;
        }
        if (m_nDanceStep == 0) {
            static const char *const kIntros[5][2] = {{"", ""},
                                                      {"yrds1114", "yrds1114"},
                                                      {"yrds1117", "yrds1118"},
                                                      {"yrds1116", "yrds1119"},
                                                      {"yrds1115", "yrds1120"}};
            int32_t &toggle = sDanceIntroToggles[m_nDancerCount];
            PlayOnSceneSound(kIntros[m_nDancerCount][toggle], 3037, 3077);
            toggle ^= 1;
        }
        m_cDancers[m_nDanceStep].Dance(3036, 0, 0);
        ++m_nDanceStep;
        break;
    case 3037:
        if (!Running()) break;
        FadeOrFinish(m_nDanceSync, a);
        break;
    case 3038: {
        // Draws a cell, not a kind, because 3040 compares it with the cell it has reached; that
        // way exactly one of the four dances gets the call-out, even when a kind occurs twice in
        // the row.
        m_nAskedCell = PickRandom(0, 3);
        int32_t kind = m_nPattern[m_nAskedCell] >= 0 ? m_nPattern[m_nAskedCell] : 0;
        m_cCallOutSound.SetName(SString(kCallOuts[kind][PickRandom(0, 2)]));
        m_cCallOutSound.LoadResource();
        for (int32_t m = 0; m < m_nDancerCount; ++m) m_cDancers[m].LoadSolo();
        // Hotspot events that queued up while the sounds and solos were loading are dropped, so
        // that an old click does not act on the sequence about to start. The later stretches do
        // the same.
        APIEvents::CancelPending(kEventHotspot);
        StartSequence(3045);
        PostAppEvent(3040);
        break;
    }
    case 3039:
        // This point is reached after the last dance or by an early firing of the timer, so it
        // assumes nothing about what is still running: it ends a fade, restores the volume, clears
        // the counters and puts the dancers back in their poses.
        m_cTimers[11].Kill();
        m_nFadeVolume = 100;
        m_nDanceStep = 0;
        m_nDanceSync = 0;
        m_cSound.Stop();
        for (int32_t m = 0; m < m_nDancerCount; ++m) {
            m_cDancers[m].Reset();
            m_cDancers[m].ShowPose();
        }
        APIEvents::CancelPending(kEventHotspot);
        PostAppEvent(3038);
        break;
    case 3040:
        if (!Running()) break;
        // Here m_nDanceStep counts the four cells of the row, not the dancers, so a kind that
        // occurs twice dances twice. A cell goes from 3040 to 3043, the dance's end sends 3044,
        // and that moves to the next cell. At 4 the timer is fired, which sends 3045.
        if (m_nDanceStep == 4) {
            m_cMarker.Release();
            m_nDanceStep = 0;
            gSkipTimer.FireNow();
            break;
        }
        ShowMarkerAt(m_nDanceStep);
        {
            int32_t m = PerformerOfKind(m_nPattern[m_nDanceStep]);
            PostAppEvent(3043, m);
            if (m_nDanceStep == m_nAskedCell) PostAppEvent(3041, m);
        }
        break;
    case 3041:
        if (!Running()) break;
        m_bCallOutPlaying = 1;
        GameTrace::Line("play %s", m_cCallOutSound.GetName().c_str());
        m_cCallOutSound.Play(Event(3042));
        break;
    case 3042:
        if (!Running()) break;
        m_cCallOutSound.Stop();
        m_bCallOutPlaying = 0;
        break;
    case 3043: {
        if (!Running()) break;
        int32_t m = a.mInt2 >= 0 && a.mInt2 < m_nDancerCount ? a.mInt2 : 0;
        // While the call-out is playing, the dance asks again after 250 and keeps doing so until
        // 3042 clears the flag. The dancer's place travels in the event, so nothing else has to
        // remember it.
        if (m_bCallOutPlaying) m_cTimers[4].Start(250, Event(3043, m));
        else m_cDancers[m].DanceWithSound(3044, m, 0);
        break;
    }
    case 3044:
        if (!Running()) break;
        ++m_nDanceStep;
        PostAppEvent(3040);
        break;
    case 3045:
        m_bCallOutPlaying = 0;
        m_cTimers[4].Kill();
        m_cCallOutSound.Stop();
        m_cMarker.Release();
        m_nDanceStep = 0;
        for (int32_t m = 0; m < m_nDancerCount; ++m) {
            m_cDancers[m].Reset();
            m_cDancers[m].ShowPose();
        }
        APIEvents::CancelPending(kEventHotspot);
        PostAppEvent(3046);
        break;
    case 3046:
        StartSequence(3049);
        for (int32_t m = 0; m < m_nDancerCount; ++m) m_cDancers[m].LoadExit();
        APIEvents::CancelPending(kEventHotspot);
        PostAppEvent(3047);
        break;
    case 3047:
        if (!Running()) break;
        if (m_nDanceStep == m_nDancerCount) {
            m_nDanceStep = 0;
            PostAppEvent(3048, 3078);
            break;
        }
        if (m_nDanceStep == 0) {
            static const char *const kExitSpeech[5] = {"", "yrds6015", "yrds6016", "yrds6017", "yrds6018"};
            PlayOnSceneSound(kExitSpeech[m_nDancerCount], 3048, 3077);
        }
        // The dancers leave in reverse order: with three of them, places 2, 1 and 0. As with the
        // dances, one further pass finds the step equal to the count and reports the end of the
        // picture as 3078.
        m_cDancers[m_nDancerCount - 1 - m_nDanceStep].Exit(3047, 0, 0);
        ++m_nDanceStep;
        break;
    case 3048:
        if (!Running()) break;
        FadeOrFinish(m_nExitSync, a);
        break;
    case 3049:
        m_cTimers[11].Kill();
        m_nFadeVolume = 100;
        m_cSound.Stop();
        m_nDanceStep = 0;
        m_nExitSync = 0;
        for (int32_t m = 0; m < m_nDancerCount; ++m) m_cDancers[m].Clear();
        APIEvents::CancelPending(kEventHotspot);
        PostAppEvent(3050);
        break;
    case 3050:
        // A finished level closes the cover and goes on to the movies. Otherwise two more speeches
        // follow the first, and 3054 is both their normal end and the event sent when the timer is
        // fired early.
        if (IsLevelDone()) {
            m_nPairSync = 0;
            CoverBackwards(3058);
        } else {
            APIEvents::CancelPending(kEventHotspot);
            StartSequence(3054);
            Speak(m_cClipLists[8].NextName(), 3051);
        }
        break;
    case 3051: {
        if (!Running()) break;
        static const char *const kClosing[4] = {"yrds5000", "yrds5001", "yrds5002", "yrds5003"};
        int32_t round = GetRound();
        Speak(kClosing[round >= 1 && round <= 4 ? round - 1 : 0], 3052);
        break;
    }
    case 3052:
        if (!Running()) break;
        Speak(m_cClipLists[10].NextName(), 3053);
        break;
    case 3053:
        if (Running()) gSkipTimer.FireNow();
        break;
    case 3054:
        m_cSound.Stop();
        APIEvents::CancelPending(kEventHotspot);
        PostAppEvent(3055);
        break;
    case 3055:
        m_nPairSync = 0;
        CoverBackwards(3056);
        break;
    case 3056:
        if (a.mInt2 == 3078) m_cQuiltCover.ShowFrame();
        // The cover and its sound both have to end before the cells are exchanged, so the change
        // of pattern takes place behind the closed cover. Uncovering then sends 3057 twice and is
        // counted in the same way.
        if (++m_nPairSync < 2) break;
        m_nPairSync = 0;
        ReleaseCells();
        BuildPattern(GetRound() + 1);
        if (GetLevel() != 2) ShowFilledCells();
        m_cQuiltCover.Start(Event(3057), 560, kNone, kNone, kNone, 1);
        m_cUncoverSound.Play(Event(3057));
        break;
    case 3057:
        if (++m_nPairSync < 2) break;
        m_nPairSync = 0;
        PostAppEvent(3001, 3022);
        break;
    case 3058:
        if (a.mInt2 == 3078) CoverAtFirstFrame();
        if (++m_nPairSync < 2) break;
        m_nPairSync = 0;
        m_cSound.SetName(SString("yrds5008"));
        m_cSound.LoadResource();
        // The sound is loaded now but starts 1000 later, under the clip being spoken. Nothing
        // waits for its end: it may run on through the movies until 3062 stops it.
        m_cTimers[3].Start(1000, Event(3059));
        {
            SAppEvent next = Event(3060);
            m_cClipLists[9].PlayNext(&next);
        }
        break;
    case 3059:
        GameTrace::Line("play %s", m_cSound.GetName().c_str());
        m_cSound.PlayWithoutEvent(kNotGiven, kNotGiven, 0);
        break;
    case 3060: {
        int32_t i = PickRandom(0, 4);
        const char *name = IsFastMachine() ? kDanceMovies[i] : kDanceMoviesSlow[i];
        gMovie.Set(SString(name), 300, kNone, 264, 257, kNone, 0, kNone, -1);
        GameTrace::Line("movie %s", name);
        gMovie.Play(Event(3061));
        break;
    }
    case 3061:
        // Should the clip and the dance movie end before the delay is over, the sound must not
        // start any more.
        m_cTimers[3].Kill();
        PlayRewardMovie();
        break;
    case 3062:
        m_cSound.Stop();
        // The level goes back to round 1 before the replay overlay opens, so leaving the scene
        // from there does not keep a finished level.
        ResetLevel(GetLevel());
        PostAppEvent(kEventReplayOverlay, GetLevel());
        break;
    case 3063:
        if (AreCommandsAllowed() && gVoiceSound.IsDone()) {
            // The fixed clip and the list take turns, beginning with the fixed clip. The toggle
            // changes only when a prompt was actually allowed, so a suppressed one does not lose
            // its turn.
            if (m_nIdlePromptToggle == 1) {
                m_cClipLists[11].PlayNext(nullptr);
            } else {
                StreamClip(gVoiceSound, "yrds6002", nullptr);
            }
            m_nIdlePromptToggle ^= 1;
        }
        break;
    case 3074:
        if (m_cSound.IsDone()) {
            m_cTimers[11].Kill();
            // The sound ended by itself during the fade. No event is posted here, since its own
            // end event already serves as the second arrival.
            m_nFadeVolume = 100;
        } else if (m_nFadeVolume == 100) {
            // The first event only starts the timer; the volume changes from the next one on,
            // through 95, 90 and so on down to 5. The event after that finds 0, stops the sound
            // and posts the event the fade was asked to return to. A value of 100 therefore means
            // that no fade is running.
            m_cTimers[11].Start(100, Event(3074, a.mInt2, a.mInt3), 0);
            m_nFadeVolume -= 5;
        } else if (m_nFadeVolume > 0) {
            m_cSound.SetVolume(m_nFadeVolume);
            m_nFadeVolume -= 5;
        } else {
            m_cTimers[11].Kill();
            m_cSound.Stop();
            m_nFadeVolume = 100;
            PostAppEvent(a.mInt2, a.mInt3);
        }
        break;
    case 3075:
    case 3076:
        if (a.mInt2 == 3078) CoverAtFirstFrame();
        if (++m_nPairSync < 2) break;
        m_nPairSync = 0;
        ReleaseCells();
        if (a.mInt1 == 3075) {
            // The wanted level travels as the third value of the cover's events; one outside 0 to
            // 2 keeps the current level. It has to be set before the pattern is built, because
            // each level keeps its own round.
            SetLevel(a.mInt3 >= 0 && a.mInt3 <= 2 ? a.mInt3 : GetLevel());
            BuildPattern(GetRound());
            ShowRoundCounter();
            ChooseIntroKind();
            PostAppEvent(3001, 3002);
        } else {
            BuildPattern(GetRound());
            m_nIntroKind = 5;
            StartSequence(3001, 3021);
            PostAppEvent(3001, 3010);
        }
        break;
    case kEventPanelOpen:
    case kEventReplayOverlay:
        m_bPaused = 1;
        PauseGroup(2);
        gSceneHotspots.Disable();
        break;
    case kEventOverlayClosed:
        m_bPaused = 0;
        ResumeGroup(2);
        gSceneHotspots.Enable();
        // Comes last, so that the command acts on a scene whose group is running and whose
        // hotspots are enabled again.
        OnPanelCommand(a.mInt2, a.mInt3);
        break;
    case kEventRaindanceEntered:
        PostAppEvent(3001, 3002);
        break;
    default:
        break;
    }
}

void LopkinsRaindance::OnPanelCommand(int32_t command, int32_t value) {
    GameTrace::Line("choice %d in Raindance", command);
    switch (command) {
    case kChoiceWoods:
        GoToScene(SCENE_NORTH_WOODS, m_cClipLists[13].NextName());
        break;
    case kChoiceGarden:
        GoToScene(SCENE_GARDEN, m_cClipLists[13].NextName());
        break;
    case kChoiceClue: {
        static const char *const kHelp[3] = {"yrds1250", "yrds1251", "yrds1252"};
        SAppEvent next = Event(3079);
        StreamClip(gVoiceSound, kHelp[GetLevel()], &next);
        break;
    }
    case kChoiceHowToPlay: {
        static const char *const kLong[3] = {"yrds8001", "yrds8003", "yrds8005"};
        SAppEvent next = Event(3079);
        StreamClip(gVoiceSound, kLong[GetLevel()], &next);
        break;
    }
    case kChoiceClear:
        m_nPairSync = 0;
        m_cMarker.Release();
        // The quilt is not touched yet: event 3076 rebuilds the same round once the cover has
        // closed. A change of level works alike through 3075, with the new level passed along.
        CoverBackwards(3076);
        break;
    case kChoiceLevel:
        m_nPairSync = 0;
        APITimers::KillGroup(2);
        m_cMarker.Release();
        CoverBackwards(3075, value);
        break;
    case kChoicePlayAgain:
        APITimers::KillGroup(2);
        ReleaseCells();
        BuildPattern(1);
        m_cRoundCounter.Release();
        ChooseIntroKind();
        PostAppEvent(3001, 3002);
        break;
    case kChoiceNextLevel:
        APITimers::KillGroup(2);
        ReleaseCells();
        CoverAtFirstFrame();
        // The level must move on before GetRound is asked, otherwise the pattern would be built
        // for the round of the level just left. The cover is put in place at once here, without
        // the closing animation.
        NextLevel();
        BuildPattern(GetRound());
        ShowRoundCounter();
        ChooseIntroKind();
        PostAppEvent(3001, 3002);
        break;
    default:
        // The raindance has no song and no page to print: the panel closed
        // with commands off, so they come back on here.
        SetCommandsAllowed(1);
        break;
    }
}
