/*
 * Plays a counting game at a well: a pressed character wishes for a number, the player drags one
 * of several sets onto the well, and five granted wishes end a level. Play runs as a chain of
 * posted steps handled by OnStep, where each step names its successor in the event given to a
 * clip, an animation, a move or a timer. Presses, panel choices and scene events feed into the
 * same chain. The wisher, the wish code, the carried set and the flag that says the sets are on
 * show are shared between steps, so a path that cuts in has to put them right. Setup must load the
 * tables before any character can speak, and Cleanup undoes it.
 */
#include "WishingWell.h"

#include <string>
#include <vector>

#include "APIMovie.h"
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
#include "shell/TableLookup.h"
#include "world/WorldScene.h"

namespace {

constexpr int32_t kNone = APIAnimation::kNotGiven;
// Far longer than the lines it covers. The event held by the skip timer normally comes from
// FireNow at the last line, not from the wait running out.
constexpr uint32_t kSkipWait = 3600000;

// The order here has no meaning for pictures or saved flags: those use the row that CharacterRow
// finds in the names table.
const char *const kCharacterNames[WishingWell::kCharacters] = {"fennick", "pim", "nibbet", "bouncel", "glumbly"};
const char *const kFennick = "fennick";
const char *const kPim = "pim";
const char *const kNibbet = "nibbet";
const char *const kBouncel = "bouncel";
const char *const kGlumbly = "glumbly";

const char *const kSetSoundNames[WishingWell::kSets] = {"ybcs5022", "ybcs5023", "ybcs5024", "ybcs5025", "ybcs5026"};
const char *const kSetPositionTables[3] = {"WiSetCr1.txt", "WiSetCr2.txt", "WiSetCr3.txt"};
// One variant each: the well plays the same movies on a slow machine.
const RewardMovie kLevelMovies[3] = {
    {"ywia2036", "ywia2036", 239, 174}, {"ywia2037", "ywia2037", 239, 172}, {"ywia2038", "ywia2038", 239, 174}};
const RewardMovie kReplayMovie = {"ywia2039", "ywia2039", 239, 174};
const char *const kClues[3] = {"ywis1467", "ywis1468", "ywis1469"};

// Builds the event that names the next step. The second and third values come back as mInt2 and
// mInt3, which is how the farewell carries its destination and its table row.
SAppEvent Step(int32_t id, int32_t second = kNotGiven, int32_t third = kNotGiven) {
    return SAppEvent(id, second, third, kNotGiven, SString());
}

bool IsCharacter(const SString &name) {
    for (const char *c : kCharacterNames)
        if (name == c) return true;
    return false;
}

// The picture names of a level's sets ("ywia" + four digits): two runs of
// ten, null-ended for a clip list.
const char *const *SetPictureNames(int32_t level) {
    // Built once per level and kept for the life of the program, so the returned pointer stays
    // valid. Level 1, for example, gets 1012 to 1021 and then 1042 to 1051.
    static std::vector<std::string> names[3];
    static std::vector<const char *> lists[3];
    if (lists[level].empty()) {
        const int32_t starts[2] = {1002 + 10 * level, 1032 + 10 * level};
        for (int32_t start : starts)
            for (int32_t n = start; n < start + 10; ++n) names[level].push_back("ywia" + std::to_string(n));
        // The pointers are taken after the last name has been added: a vector that grows moves its
        // strings, and earlier c_str pointers would dangle.
        for (const std::string &s : names[level]) lists[level].push_back(s.c_str());
        lists[level].push_back(nullptr);
    }
    return lists[level].data();
}

// A null cell and a blank cell both count as holding no clip.
bool Empty(const char *cell) { return !cell || !*cell; }

}  // namespace

// Centres the wish and the set side by side on x 328, with a gap of 10, and the set's height on y
// 250. A set of 100 by 80 and a wish 60 wide give w = 85: the wish starts at 243 and ends at 303,
// the set starts at 313, and its top is 210. An odd sum rounds down and narrows the gap to 9.
WellPlacement PlaceGrantedSet(int32_t setWidth, int32_t setHeight, int32_t wishWidth) {
    int32_t w = (setWidth + wishWidth + 10) / 2;
    return {328 - w, 328 + w - setWidth, 250 - setHeight / 2};
}

// Tells whether a step must wait until the ambient animation ends. While it runs, that character's
// talk picture is hidden, so a line spoken by the same character would clash with it. The first
// group of steps waits just for the wisher, the second for whichever character is moving, and
// other steps go ahead at once.
bool WellStepWaitsForAmbient(int32_t id, const char *ambientCharacter, const char *wisher) {
    if (Empty(ambientCharacter)) return false;
    switch (id) {
    case kWellSayNumber:
    case kWellHint:
    case kWellSayNumberAgain:
    case kWellClickPrompt:
    case kWellInactiveReminder:
        return wisher && std::string(ambientCharacter) == wisher;
    case kWellPlaceGranted:
    case kWellChooseReminder:
    case kWellCharacterReminder:
        return true;
    default:
        return false;
    }
}

WishingWell::WishingWell() : ActivityScene("Well", 2000) {}

// The flag is cleared when Cleanup has already removed the handler, so it is not removed twice.
// The manager is tested because it may be gone by the time the scene is destroyed.
WishingWell::~WishingWell() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void WishingWell::Serialize() {
    LevelProgress::Serialize();
    // The order of these calls is the layout of the saved data: reading and writing share them, so
    // moving one would misread existing saves.
    SerializeWordBlock(m_nGrantedCount, 3);
    SerializeIntArray(&m_nGranted[0][0], 3 * kCharacters);
    // A count or flag read from a file that no level can hold starts that
    // level afresh (the count ends levels, the flags gate the characters).
    if (IsReading())
        for (int32_t level = 0; level < 3; ++level) {
            int32_t granted = 0;
            for (int32_t &flag : m_nGranted[level]) {
                if (flag != 0 && flag != 1) flag = 0;
                granted += flag;
            }
            // Four is the highest count a level rests at, since the fifth wish leads to
            // FinishLevel, which zeroes it. A count above the number of flags is rejected, such as
            // 3 with two flags set. A count below is accepted: after FinishLevel it is 0 while
            // five flags stay set until the level starts again.
            if (m_nGrantedCount[level] < 0 || m_nGrantedCount[level] > 4 || m_nGrantedCount[level] > granted) {
                m_nGrantedCount[level] = 0;
                for (int32_t &flag : m_nGranted[level]) flag = 0;
            }
        }
}

// ---- set-up ------------------------------------------------------------------

void WishingWell::Setup() {
    // The search paths go in before the first load, so that the names used below can be found in
    // them. Cleanup takes them out in the reverse order.
    for (const char *path : {"Wishing", "Wi"}) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
    gSceneHotspots.Load(SString("actscene.hot"));
    gSceneHotspots.Load(SString("ywiscene.hot"));
    GameTrace::Line("hot + ywiscene.hot");
    gSceneBackground.Set(SString("ywib1000"), 10000);
    gSceneBackground.ShowFrame();
    GameTrace::Line("show ywib1000");
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
    // Must come before the next line: on entry the kind is worked out from m_nFirstVisit, which is
    // then used up.
    SetIntroKind(GetLevel(), 1);
    m_nFirstVisit = 0;
    // Nobody talks, points, fidgets or carries on entry: a jump away may
    // have caught any of them under way, and their ends never came.
    m_sTalking = SString();
    m_sPointing = SString();
    m_sAmbientCharacter = SString();
    m_pTalkEvent.reset();
    m_pPointEvent.reset();
    m_nDeferred = 0;
    m_sWisher = SString();
        m_bWishGranted = 0;
    m_sLastLeft = SString();
    m_bCarrying = 0;
    m_nCarried = -1;
    m_pCarried = nullptr;
    m_nJoin = 0;
    m_bPaused = 0;
    // Comes before the talk pictures, whose file names are read from one of these tables.
    LoadTables();
    // Picture i comes from row i of the talk table, while the rest of the code picks a picture by
    // the character's row in the names table. Both tables must therefore list the characters in
    // the same order.
    for (int32_t i = 0; i < kCharacters; ++i) {
        m_cTalk[i].Set(SString(m_cTalkAnims.GetStr("filename", i)), 110, kNone, kNone, kNone, kNone, kNone, kNone,
                       kNone, -1.0f, 0);
        m_cTalk[i].Load();
        m_cTalk[i].ShowFrame();
    }
    // With the flag down, the next SetUpSets draws new sets and a new wish.
    m_bSetsShown = 0;
    // Done before the markers and the turn order are set up, so that a level finished earlier
    // opens with every character free to wish.
    if (AllGranted(GetLevel())) ClearGranted(GetLevel());
    ShowGrantedMarkers(GetLevel());
    m_cTurnOrder.Fill(GetLevel());
    struct Named {
        APISounds *sound;
        const char *name;
    } sounds[] = {{&m_cWishSound, "ywis2034"}, {&m_cSparkleSound, "ywis2035"}, {&m_cPlacedSound, "ywis5000"},
                  {&m_cGrantedSound, "ynvx006"}};
    for (Named &s : sounds) {
        s.sound->Stop();
        s.sound->SetName(SString(s.name));
    }
    for (APIAnimation *a : {&m_cWishAnimation, &m_cSparkleAnimation}) a->Release();
    m_cWishAnimation.Set(SString("ywia2034"), 130, kNone, kNone, kNone, kNone, kNone, kNone, kNone, -1.0f, 0);
    m_cSparkleAnimation.Set(SString("ywia2035"), 130, kNone, kNone, kNone, kNone, kNone, kNone, kNone, -1.0f, 0);
    m_cWishAnimation.Load();
    m_cSparkleAnimation.Load();
    for (int32_t i = 0; i < kSets; ++i) {
        m_cSetSounds[i].SetName(SString(kSetSoundNames[i]));
        m_nSoundOrder[i] = i;
    }
}

void WishingWell::Cleanup() {
    UnloadTables();
    KillGroup(2);
    // Picking up a set hides the cursor. Leaving in the middle of a drag would otherwise take the
    // hidden cursor into the next scene.
    if (m_bCarrying && IsGameCursorHidden()) ShowGameCursor();
    m_bCarrying = 0;
    m_nCarried = -1;
    m_pCarried = nullptr;
    gWorldHotspots.EnableHotspot(SString("CHP"));
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    gSceneHotspots.Unload();
    GameTrace::Line("hot - ywiscene.hot");
    for (const char *path : {"Wi", "Wishing"}) {
        GameTrace::Line("path - %s", path);
        gAPIResources.RemoveSearchPath(SString(path));
    }
}

// Chooses which introduction the level gets. On entry, kind 1 means some wishes are already
// granted, 0 a first visit and 2 a return with none granted. For a level started inside the scene,
// 3 means not yet visited and 4 visited, while a level with wishes granted keeps the kind it had.
// Call it before StartLevel, whose event marks the level as visited and would turn a 3 into a 4.
void WishingWell::SetIntroKind(int32_t level, int32_t onEntry) {
    if (onEntry) {
        m_nIntroKind = m_nGrantedCount[level] != 0 ? 1 : m_nFirstVisit ? 0 : 2;
    } else if (m_nGrantedCount[level] == 0) {
        m_nIntroKind = WasVisited(level) ? 4 : 3;
    }
}

// Puts the hotspots and markers into their opening state, then posts the same event that scene
// entry reacts to, so both ways in share one introduction path. It doesn't release sets on show: a
// caller that cuts a wish short has to call ResetWish first.
void WishingWell::StartLevel(int32_t level) {
    gSceneHotspots.DisableHotspot(SString("well"));
    for (const char *c : kCharacterNames) gSceneHotspots.EnableHotspot(SString(c));
    DisableSetHotspots();
    if (AllGranted(level)) ClearGranted(level);
    ShowGrantedMarkers(level);
    m_cTurnOrder.Fill(level);
    PostAppEvent(kEventTransitionDone);
}

// ---- tables ------------------------------------------------------------------

void WishingWell::LoadTables() {
    // UnloadTables keeps its own list of the same tables, so a table added here must be added
    // there too.
    struct Entry {
        APICResourceList *table;
        const char *name;
    } entries[] = {
        {&m_cNames, "WiChNams.txt"},     {&m_cTalkAnims, "WiTalkAn.txt"},  {&m_cChoosePrompts, "WiCOACTS.txt"},
        {&m_cSetPositions, "WiSetCr1.txt"}, {&m_cPointAnims, "WiPntAnm.txt"}, {&m_cNumberClips, "WiNumAnn.txt"},
        {&m_cAmbients, "WiAmbAnm.txt"},  {&m_cClickPrompts, "WiPTPVOs.txt"}, {&m_cReminders, "DudeWIRV.txt"},
        {&m_cWrongClips, "DudeWIER.txt"}, {&m_cNumberAgain, "WiNumVOs.txt"}, {&m_cReactions, "DudeWIAC.txt"},
        {&m_cOtherPrompts, "DudeWICP.txt"}, {&m_cRefusals, "DudeWiRe.txt"}, {&m_cThanks, "DudeWiTh.txt"},
        {&m_cFarewells, "WiExitVO.txt"},
    };
    for (Entry &e : entries) e.table->Load(SString(e.name));
    m_bTablesLoaded = true;
    // Every character must be found, and every column a clip is drawn from
    // "again until the cell is not empty" must hold one: a thin table would
    // draw for ever.
    for (int32_t i = 0; i < kCharacters; ++i) {
        const char *name = m_cNames.GetStr("name", i);
        CheckTableColumns(m_cRefusals, "DudeWiRe.txt", name, 0, 3);
        CheckTableColumns(m_cThanks, "DudeWiTh.txt", name, 0, 2);
        CheckTableColumns(m_cOtherPrompts, "DudeWICP.txt", name, 0, 2);
    }
    // These are the wish codes, the number plus five for each level: 2 to 5 on the first level, 6
    // to 10 on the second and 11 to 15 on the third. Code 1 can't occur because the first level
    // starts at two.
    for (int32_t code = 2; code <= 15; ++code)
        CheckTableColumns(m_cReactions, "DudeWIAC.txt", std::to_string(code).c_str(), 0, 4);
    // Looks each name up now, so that a missing or misplaced character is reported at set-up and
    // not at the first press.
    for (const char *c : kCharacterNames) CharacterRow(c);
}

void WishingWell::UnloadTables() {
    if (!m_bTablesLoaded) return;
    for (APICResourceList *t : {&m_cNames, &m_cTalkAnims, &m_cChoosePrompts, &m_cSetPositions, &m_cPointAnims,
                                &m_cNumberClips, &m_cAmbients, &m_cClickPrompts, &m_cReminders, &m_cWrongClips,
                                &m_cNumberAgain, &m_cReactions, &m_cOtherPrompts, &m_cRefusals, &m_cThanks,
                                &m_cFarewells})
        t->Unload();
    m_bTablesLoaded = false;
}

// Returns quietly at the first filled cell between the two rows. A missing column and a column of
// empty cells end in the same fatal message. The rows given should lie within those the drawing
// code picks from, or the check proves nothing about the draw.
void WishingWell::CheckTableColumns(const SSimpleTable &table, const char *tableName, const char *column, int32_t lo,
                                    int32_t hi) const {
    bool found = HasColumn(table, column);
    for (int32_t row = lo; found && row <= hi; ++row)
        if (!Empty(table.GetStr(column, row))) return;
    std::string text = std::string("Table ") + tableName + " has no clip in column \"" + column + "\" (rows " +
                       std::to_string(lo) + ".." + std::to_string(hi) + ")";
    ShowFatalError(0, text.c_str());
}

// The row is used as an index into the talk pictures, the markers and the saved flags, which have
// one entry per character. A row past the fifth would reach outside them, hence the range test
// after the lookup.
int32_t WishingWell::CharacterRow(const char *name) const {
    int32_t row = FindRowChecked(m_cNames, "WiChNams.txt", "name", name);
    if (row < 0 || row >= kCharacters) {
        std::string text = std::string("Table WiChNams.txt holds \"") + name + "\" past its five characters";
        ShowFatalError(0, text.c_str());
    }
    return row;
}

// Draws again whenever the cell is empty, so columns may have gaps. It ends only if the range
// holds a clip, which LoadTables has checked for the columns drawn here.
const char *WishingWell::DrawClip(const SSimpleTable &table, const char *column, int32_t lo, int32_t hi) const {
    for (;;) {
        const char *clip = table.GetStr(column, PickRandom(lo, hi));
        if (!Empty(clip)) return clip;
    }
}

void WishingWell::LoadSetPositions(int32_t level) {
    // LoadTables has loaded the first level's positions into this same table, so the old rows go
    // before the level's own are read.
    m_cSetPositions.Unload();
    m_cSetPositions.Load(SString(kSetPositionTables[level]));
}

// ---- sets --------------------------------------------------------------------

void WishingWell::DisableSetHotspots() {
    // Five numbers for each of three levels: the hotspots of the other levels are switched off as
    // well, whatever level was played before.
    for (int32_t n = 1; n <= 15; ++n) {
        SString name;
        name.Format("set of %d", n);
        gSceneHotspots.DisableHotspot(name);
    }
}

void WishingWell::ReleaseSets() {
    for (APIAnimation &set : m_cSets) set.Release();
    m_bSetsShown = 0;
}

// Runs twice at the start of a level: first for the instructions, when sets are drawn and shown
// without hotspots, then when a character is pressed. The second time the sets are already on
// show, so their numbers and the wish are kept and just the hotspots are added. For later wishes
// the sets have been cleared and a single call does both.
void WishingWell::SetUpSets(int32_t level, int32_t next) {
    // A set-up that was cut short can leave pictures behind although the flag was never raised.
    if (!m_bSetsShown)
        for (APIAnimation &set : m_cSets) set.Release();
    DisableSetHotspots();
    // Once a wish is under way, the wisher and the well stay pressable and the other characters
    // don't. During the instructions nobody has been chosen yet, so the characters are left alone.
    if (next != kWellInstructions) {
        for (const char *c : kCharacterNames)
            if (!(m_sWisher == c)) gSceneHotspots.DisableHotspot(SString(c));
        gSceneHotspots.EnableHotspot(SString("well"));
    }
    // Three, four or five sets, by level.
    const int32_t n = level + 3;
    if (m_bSetsShown) {
        for (int32_t t = 0; t < n; ++t) {
            SString name;
            // The hotspot numbers run on through the levels: a set of 3 on the second level is
            // "set of 8".
            name.Format("set of %d", m_nSetValues[t] + 5 * level);
            gSceneHotspots.EnableHotspot(name);
            m_cSets[t].AttachHotspot(name, gSceneHotspots);
        }
    } else {
        // The first level offers the numbers 2 to 5 and shows three of them. The others offer 1 to
        // 5, of which the second level shows four and the third all five.
        const int32_t offered = level == 0 ? 4 : 5;
        const int32_t low = level == 0 ? 2 : 1;
        for (int32_t i = 0; i < offered; ++i) m_nSetValues[i] = low + i;
        const int32_t wished = m_cTurnOrder.Current();
        // A wished number outside the offered ones could never come to the front, and the loop
        // below would not end.
        if (wished < low || wished >= low + offered) {
            std::string text = "Wishing Well: no set of " + std::to_string(wished) + " at this level";
            ShowFatalError(0, text.c_str());
        }
        // Shuffles until the wished number is first. From here on entry 0 is the right set and the
        // entries after it are random others, and kWellClearSets relies on that.
        do {
            APIShuffle(m_nSetValues, offered, 1);
        } while (m_nSetValues[0] != wished);
        m_cTurnOrder.Step();
        // Identifies number and level in one value: a wish for 4 on the third level is 14. It also
        // picks the wish picture's frame and the rows and columns of the clip tables.
        m_nWishCode = m_nSetValues[0] + 5 * level;
        ClipList pictures(SetPictureNames(level));
        const char *picture = pictures.NextName();
        // Gives each set a random row of the position table. The row is kept because a set dropped
        // in the wrong place has to go back to it.
        for (int32_t i = 0; i < n; ++i) m_nHomeRows[i] = i;
        APIShuffle(m_nHomeRows, n, 1);
        for (int32_t t = 0; t < n; ++t) {
            // On the first level the sets share one picture and differ in number alone. On the
            // later levels each set takes the next picture.
            if (t > 0 && level > 0) picture = pictures.NextName();
            m_cSets[t].Set(SString(picture), 100, m_nSetValues[t], m_nSetValues[t], kNone, kNone, 640, 480);
            m_cSets[t].ShowFrame();
            if (next != kWellInstructions) {
                SString name;
                name.Format("set of %d", m_nSetValues[t] + 5 * level);
                gSceneHotspots.EnableHotspot(name);
                m_cSets[t].AttachHotspot(name, gSceneHotspots);
            }
            m_nPresentation[t] = t;
        }
        // A separate shuffle for the order of appearance. Without it the right set, at entry 0,
        // would be the first to appear each time.
        APIShuffle(m_nPresentation, n, 1);
        GameTrace::Line("wish %d", m_nSetValues[0]);
    }
    m_nPosition = 0;
    LoadSetPositions(level);
    for (int32_t i = 0; i < kSets; ++i) m_nSoundOrder[i] = i;
    APIShuffle(m_nSoundOrder, kSets, 1);
    for (APISounds &s : m_cSetSounds) s.LoadResource();
    // The value of next travels with each presented set and decides at the last one whether the
    // instructions or the wish follows.
    PostAppEvent(kWellPresentSet, next);
}

void WishingWell::SetHotspotsForNextWish() {
    // The well stays off until a character has been pressed, as there is no wish to drop a set on.
    gSceneHotspots.DisableHotspot(SString("well"));
    for (const char *c : kCharacterNames) gSceneHotspots.EnableHotspot(SString(c));
    DisableSetHotspots();
}

// ---- markers and level end ------------------------------------------------------

void WishingWell::ShowGrantedMarkers(int32_t level) {
    for (int32_t i = 0; i < kCharacters; ++i) {
        // Released even when the flag is not set, so that markers of the level played before
        // disappear.
        m_cMarkers[i].Release();
        if (m_nGranted[level][i]) {
            // One picture holds the five markers, frame 1 for the character in row 0 and so on.
            m_cMarkers[i].Set(SString("ywia1001"), 120, i + 1, i + 1);
            m_cMarkers[i].ShowFrame();
        }
    }
}

void WishingWell::ReleaseGrantedMarkers() {
    for (APIAnimation &m : m_cMarkers) m.Release();
}

void WishingWell::ClearGranted(int32_t level) {
    // Leaves the count alone: FinishLevel zeroes that one.
    for (int32_t &flag : m_nGranted[level]) flag = 0;
}

int32_t WishingWell::AllGranted(int32_t level) const {
    for (int32_t flag : m_nGranted[level])
        if (!flag) return 0;
    return 1;
}

void WishingWell::FinishLevel(int32_t level) {
    // The zero count is what lets SetIntroKind choose a new kind when the level is replayed. The
    // flags stay set until StartLevel or Setup finds them full and clears them.
    m_nGrantedCount[level] = 0;
    // The level's reward flag is the level itself.
    const LevelEndChoice end = CompleteLevel(*this, level, kLevelMovies[level], kReplayMovie, level);
    gMovie.Set(SString(end.movie), 130, kNone, end.x, end.y, kNone, 0, kNone, -1);
    GameTrace::Line("movie %s", end.movie);
    gMovie.Play(Step(kWellLevelMovieDone));
}

// ---- characters --------------------------------------------------------------

void WishingWell::CharacterSays(const char *character, const char *clip, const SAppEvent &event, int32_t useVoice) {
    // Starts the talk picture and the clip, and keeps the event until EndTalk posts it at the
    // clip's end. One talk at a time is remembered: a second call replaces the kept event, so
    // steps that may cut in call EndTheTalk first.
    int32_t row = CharacterRow(character);
    m_sTalking = SString(character);
    // The caller's event is often a temporary, so a copy is held.
    m_pTalkEvent.reset(static_cast<SAppEvent *>(event.Clone()));
    m_cTalk[row].Start(gNoneEvent, 110, kNone, kNone, 0, 16);
    GameTrace::Line("%s says %s", character, clip);
    SAppEvent done = Step(kWellTalkDone);
    // Lines on gVoiceSound hold back the timed prompts, which test whether that sound is done. The
    // introduction and farewell lines use the scene's own sound.
    StreamClip(useVoice ? gVoiceSound : m_cTalkVoice, clip, &done);
}

void WishingWell::EndTalk() {
    // The end of a clip can arrive after its talk was already ended, and then there is nothing to
    // do.
    if (m_sTalking.GetLength() == 0) return;
    int32_t row = CharacterRow(m_sTalking.c_str());
    m_cTalk[row].Release();
    m_cTalk[row].ShowFrame();
    m_cTalkVoice.Stop();
    gVoiceSound.Stop();
    // The event is moved out and the name cleared before the post, so the step that follows finds
    // no talk under way and can start its own.
    std::unique_ptr<SAppEvent> kept = std::move(m_pTalkEvent);
    m_sTalking = SString();
    if (kept && !kept->Equals(gNoneEvent)) APIEvents::Post(*kept);
}

// Ends the talk without going on to its next step: the kept event is replaced by the empty one,
// which EndTalk doesn't post. The skip timer goes too, because its event would lead on from the
// lines just cut off.
void WishingWell::EndTheTalk() {
    if (m_pTalkEvent) m_pTalkEvent.reset(static_cast<SAppEvent *>(gNoneEvent.Clone()));
    EndTalk();
    gSkipTimer.Kill();
}

// Like CharacterSays, but with a gesture that has its own end. PointSoundDone and PointAnimDone
// each raise a flag, and the one that completes the pair posts the kept event.
void WishingWell::PointAndSay(const char *character, const char *clip, const SAppEvent &event, int32_t useVoice) {
    int32_t row = CharacterRow(character);
    m_sPointing = SString(character);
    m_pPointEvent.reset(static_cast<SAppEvent *>(event.Clone()));
    m_bPointVoiceDone = 0;
    m_bPointAnimDone = 0;
    // The gesture is a separate picture of the same character, who would otherwise be seen twice.
    if (m_cTalk[row].GetObject()) m_cTalk[row].Hide();
    m_cPoint.Release();
    m_cPoint.Set(SString(m_cPointAnims.GetStr("filename", row)), 110);
    m_cPoint.Start(Step(kWellPointAnimDone));
    // With the voice sound the gesture counts as finished from the start, so the end of the clip
    // is enough to go on, even in the middle of the movement.
    if (useVoice) m_bPointAnimDone = 1;
    GameTrace::Line("%s points and says %s", character, clip);
    SAppEvent done = Step(kWellPointSoundDone);
    StreamClip(useVoice ? gVoiceSound : m_cPointVoice, clip, &done);
}

void WishingWell::PointSoundDone() {
    if (m_sPointing.GetLength() == 0) return;
    m_bPointVoiceDone = 1;
    m_cPointVoice.Stop();
    gVoiceSound.Stop();
    // The gesture is still running, so PointAnimDone will finish the job.
    if (!m_bPointAnimDone) return;
    int32_t row = CharacterRow(m_sPointing.c_str());
    m_cPoint.Release();
    m_cTalk[row].Release();
    m_cTalk[row].ShowFrame();
    std::unique_ptr<SAppEvent> kept = std::move(m_pPointEvent);
    m_sPointing = SString();
    if (kept && !kept->Equals(gNoneEvent)) APIEvents::Post(*kept);
}

void WishingWell::PointAnimDone() {
    if (m_sPointing.GetLength() == 0) return;
    m_bPointAnimDone = 1;
    m_cPoint.Release();
    int32_t row = CharacterRow(m_sPointing.c_str());
    if (m_cTalk[row].GetObject()) m_cTalk[row].Show();
    if (m_bPointVoiceDone) {
        std::unique_ptr<SAppEvent> kept = std::move(m_pPointEvent);
        m_sPointing = SString();
        if (kept && !kept->Equals(gNoneEvent)) APIEvents::Post(*kept);
    } else {
        // The gesture ended before the voice: the character goes on with the talk picture until
        // PointSoundDone puts it back at rest.
        m_cTalk[row].Start(gNoneEvent, 110, kNone, kNone, 0, 16);
    }
}

void WishingWell::StartAmbientTimer() { m_cAmbientTimer.Start(PickRandom(5000, 10000), Step(kWellAmbientStart)); }

// Plays a random small animation for one character. If commands are off or someone is talking or
// pointing, it sets the timer again and tries later.
void WishingWell::StartAmbient() {
    if (!AreCommandsAllowed() || m_sTalking.GetLength() > 0 || m_sPointing.GetLength() > 0) {
        StartAmbientTimer();
        return;
    }
    int32_t row = PickRandom(0, 18);
    const char *character = m_cAmbients.GetStr("character", row);
    int32_t talk = CharacterRow(character);
    m_sAmbientCharacter = SString(character);
    m_nDeferred = 0;
    if (m_cTalk[talk].GetObject()) m_cTalk[talk].Hide();
    m_cAmbient.Release();
    m_cAmbient.Set(SString(m_cAmbients.GetStr("anim", row)), 110);
    m_cAmbient.Start(Step(kWellAmbientEnd));
    GameTrace::Line("well ambient %s %s", character, m_cAmbients.GetStr("anim", row));
    const char *sound = m_cAmbients.GetStr("sound", row);
    // The sound cell may be empty: some animations can be silent.
    if (!Empty(sound)) PlayClip(m_cAmbientSound, sound, nullptr);
}

void WishingWell::EndAmbient() {
    if (m_sAmbientCharacter.GetLength() == 0) return;
    m_cAmbient.Release();
    int32_t row = CharacterRow(m_sAmbientCharacter.c_str());
    m_cTalk[row].Release();
    m_cTalk[row].ShowFrame();
    m_cAmbientSound.Stop();
    // Brings back the step that Defer held. It is posted with its id alone, so a step that needs a
    // second or third value must not be deferred. A caller that wants the held step dropped sets
    // m_nDeferred to 0 first.
    if (m_nDeferred) {
        GameTrace::Line("deferred %d", m_nDeferred);
        APIEvents::Post(Step(m_nDeferred));
    }
    m_nDeferred = 0;
    m_sAmbientCharacter = SString();
    // Every ended animation sets up the next one. A caller that wants quiet must therefore kill
    // the ambient timer after calling EndAmbient, not before.
    StartAmbientTimer();
}

// When it returns true the caller must stop at once, as the step will come again from EndAmbient.
// There is room for one step: a later one replaces an earlier one.
bool WishingWell::Defer(int32_t id) {
    if (!WellStepWaitsForAmbient(id, m_sAmbientCharacter.c_str(), m_sWisher.c_str())) return false;
    m_nDeferred = id;
    GameTrace::Line("defer %d", id);
    return true;
}

void WishingWell::SayRow(const SSimpleTable &table, const char *clipColumn, const char *characterColumn, int32_t row,
                         const SAppEvent &event, int32_t useVoice) {
    // Speaker and clip come from the same row, so a line is spoken by the character it belongs to.
    CharacterSays(table.GetStr(characterColumn, row), table.GetStr(clipColumn, row), event, useVoice);
}

// ---- presses -----------------------------------------------------------------

void WishingWell::DropCarried() {
    m_cAmbientSound.Stop();
    PlayNavEffect001NoEvent();
    m_nCarried = -1;
    m_pCarried = nullptr;
    m_bCarrying = 0;
}

// Sends the set back to its own place and forgets it. The position is looked up and the move
// started before DropCarried, which clears the index and the pointer they need.
void WishingWell::ReturnCarriedSet(bool withHint) {
    ShowGameCursor();
    const int32_t row = m_nHomeRows[m_nCarried];
    const int32_t x = m_cSetPositions.GetInt("x", row), y = m_cSetPositions.GetInt("y", row);
    // The hint is the event of the move, so the wisher speaks when the set is back in place.
    if (withHint) m_pCarried->MoveTo(x, y, 100, kNone, Step(kWellHint));
    else m_pCarried->MoveTo(x, y, 100, kNone, gNoneEvent);
    DropCarried();
}

void WishingWell::OnHotspotPress(const SString &name, int32_t x, int32_t y) {
    GameTrace::Line("press %s in Well", name.c_str());
    const int32_t level = GetLevel();
    // With a set in hand, a press is a drop wherever it lands. A drop on the well during a wish is
    // right or wrong, and any other drop just returns the set.
    if (m_bCarrying) {
        m_pCarried->SetDepth(100);
        m_pCarried->EndDrag();
        // On the second level a set of 3 gives 3 + 5 = 8, which must equal the wish code. After a
        // right drop the set stays the carried one and the cursor stays hidden, because the
        // granting steps still move and release it.
        if (name == "well" && IsWishPending() && m_nSetValues[m_nCarried] + 5 * level == m_nWishCode) {
            m_cAmbientSound.Stop();
            SetCommandsAllowed(0);
            // The wish is answered: the well's "say it again" prompt, armed
            // when the mouse came over the well, is over with it.
            m_bWishGranted = 1;
            m_cHoverTimer.Kill();
            GameTrace::Line("granted %s", m_sWisher.c_str());
            PostAppEvent(kWellPlaceGranted);
        } else if (name == "well" && IsWishPending()) {
            ++m_nWrongDrops;
            GameTrace::Line("wrong drop %d", m_nWrongDrops);
            // A hint follows every other wrong drop: the first, the third and so on. Commands are
            // then off until kWellSaid, while a drop without a hint leaves them on.
            const bool hint = m_nWrongDrops % 2 == 1;
            if (hint) SetCommandsAllowed(0);
            ReturnCarriedSet(hint);
        } else {
            ReturnCarriedSet(false);
        }
        return;
    }
    if (IsCharacter(name)) {
        // No wisher yet, so the press chooses one. A character whose wish was granted refuses, and
        // the choice stays open.
        if (m_sWisher.GetLength() == 0) {
            m_cAfterWishTimer.Kill();
            if (m_nGranted[level][CharacterRow(name.c_str())]) {
                const char *clip = DrawClip(m_cRefusals, name.c_str(), 0, 3);
                SetCommandsAllowed(0);
                CharacterSays(name.c_str(), clip, Step(kWellSaid), 1);
            } else {
                // A step still waiting on this timer, such as the next set's appearance, would
                // otherwise run on into the new wish.
                m_cStepTimer.Kill();
                m_sWisher = name;
                m_bWishGranted = 0;
                SetCommandsAllowed(0);
                // Any second value other than kWellInstructions makes SetUpSets add the hotspots
                // and go on to the wish.
                PostAppEvent(kWellSetUpSets, 0);
            }
        } else if (name == m_sWisher && IsWishPending()) {
            SetCommandsAllowed(0);
            PostAppEvent(kWellSayNumber);
        }
        return;
    }
    if (name == "well") {
        if (IsWishPending()) PostAppEvent(kWellSayNumberAgain);
        return;
    }
    if (std::string(name.c_str()).rfind("set", 0) == 0) {
        // Only a number of a set on show: any other would carry nothing.
        int32_t n = HotspotIndex(name.c_str(), "set of ", 16);
        int32_t carried = -1;
        // Finds the set on show that has this number: on the third level "set of 13" is the set
        // with value 3. The test for a picture leaves out a set that has been released.
        for (int32_t t = 0; n > 0 && t < level + 3 && carried < 0; ++t)
            if (m_nSetValues[t] + 5 * level == n && m_cSets[t].GetObject()) carried = t;
        if (carried < 0) return;
        m_nCarried = carried;
        m_pCarried = &m_cSets[carried];
        HideGameCursor();
        m_pCarried->StartDrag(x, y, kNone, kNone, gUnboundedRect);
        // Smaller depths lie in front, as the backdrop's 10000 shows, so 99 lifts the set over the
        // others at 100 until it is dropped.
        m_pCarried->SetDepth(99);
        m_cAmbientSound.Stop();
        PlayNavClip5002NoEvent();
        m_bCarrying = 1;
        return;
    }
    if (name == "exit scene") {
        SetCommandsAllowed(0);
        PostAppEvent(kWellFarewell, kWellToEastWoods);
    } else if (name == "CHP") {
        SetCommandsAllowed(0);
        // The order matters. Clearing the held step keeps EndAmbient from posting it under the
        // panel, and the ambient timer is killed last because EndAmbient starts it again.
        m_nDeferred = 0;
        EndAmbient();
        m_cAmbientTimer.Kill();
        m_cStepTimer.Kill();
        PostAppEvent(kEventPanelOpen, level, IsCompleted(level));
    }
}

void WishingWell::OnHotspotOver(SHotspotEvent &h) {
    switch (h.mKind) {
    case kHotspotLeft:
        // Remembered so that a mouse that leaves the well and comes straight back doesn't start
        // the five-second prompt again. Leaving another hotspot in between makes it possible once
        // more.
        m_sLastLeft = h.mName;
        if (h.mName == "well") m_cHoverTimer.Kill();
        break;
    case kHotspotEntered:
        if (h.mName == "well" && IsWishPending() && !m_bCarrying && !(m_sLastLeft == "well"))
            m_cHoverTimer.Start(5000, Step(kWellSayNumberAgain));
        break;
    default:
        break;
    }
}

// ---- "skip" ------------------------------------------------------------------

// "skip" in cheat mode ends the level at once, but only when a click could
// act: under an overlay it would open a second one over it, and a carried
// set's picture would be let go of mid-drag. The level's characters are
// freed too, so the replayed level can be granted five wishes again.
bool WishingWell::OnTypedSkip() {
    WorldScene *world = GetWorldScene();
    if (!AreCommandsAllowed() || m_bPaused || m_bCarrying ||
        (world && (world->m_cPanel.IsOpen() || world->m_cReplay.IsOpen() || world->m_cQuit.IsOpen())))
        return true;
    GameTrace::Line("well skip");
    SetCommandsAllowed(0);
    EndAmbient();
    for (APITimer *t : {&m_cStepTimer, &m_cAfterWishTimer, &m_cClickTimer, &m_cInactivityTimer, &m_cHoverTimer,
                        &m_cChooseTimer, &m_cCharacterTimer})
        t->Kill();
    m_cWish.Release();
    m_cAmbientSound.Stop();
    // Killed here and not with the timers above for a reason to keep in mind: EndAmbient may just
    // have started it, so it has to come after that call.
    m_cAmbientTimer.Kill();
    ReleaseSets();
    ClearGranted(GetLevel());
    PostAppEvent(kWellFinish);
    return true;
}

// ---- events ------------------------------------------------------------------

void WishingWell::OnAppEvent(SAppEvent &a) {
    switch (a.mInt1) {
    case kEventTransitionDone:
        GameTrace::Line("app %d in Well", a.mInt1);
        // The introduction kind was chosen before this, so a first visit has already been
        // recognised as one.
        MarkVisited(GetLevel());
        // Kind 5 (instructions asked for again) met here is a level started
        // over it: it begins as a visited level does.
        if (m_nIntroKind == 5) m_nIntroKind = 4;
        // Kind 1 skips the movie, kinds 3 and 4 go straight to the sets and instructions, and
        // kinds 0 and 2 start with the movie.
        if (m_nIntroKind == 1) PostAppEvent(kWellIntroFirst);
        else if (m_nIntroKind == 3 || m_nIntroKind == 4) PostAppEvent(kWellSetUpSets, kWellInstructions);
        else PostAppEvent(kWellIntroMovie);
        break;
    case kEventPanelOpen:
    case kEventReplayOverlay:
        m_bPaused = 1;
        PauseGroup(1);
        PauseGroup(2);
        gSceneHotspots.Disable();
        break;
    case kEventOverlayClosed:
        m_bPaused = 0;
        // The scene runs again before the choice is handled, so that steps and clips started by
        // the choice don't begin in a paused scene.
        ResumeGroup(1);
        ResumeGroup(2);
        gSceneHotspots.Enable();
        OnChoice(a.mInt2, a.mInt3);
        break;
    default:
        break;
    }
}

// Takes the current wish off the screen and frees the characters. The wisher's name stays until
// kWellChoosePrompt clears it.
void WishingWell::ResetWish() {
    gSceneHotspots.DisableHotspot(SString("well"));
    for (const char *c : kCharacterNames) gSceneHotspots.EnableHotspot(SString(c));
    ReleaseSets();
    DisableSetHotspots();
    m_cWish.Release();
}

void WishingWell::OnChoice(int32_t choice, int32_t value) {
    GameTrace::Line("choice %d in Well", choice);
    const int32_t level = GetLevel();
    switch (choice) {
    case kChoiceWoods:
        PostAppEvent(kWellFarewell, kWellToEastWoods);
        break;
    case kChoiceGarden:
        PostAppEvent(kWellFarewell, kWellToGarden);
        break;
    case kChoiceSong: {
        gVoiceSound.Stop();
        // Ends in kWellSaid, which turns the commands back on.
        SAppEvent next = Step(kWellSaid);
        StreamClip(gVoiceSound, "ywis2041", &next);
        break;
    }
    case kChoiceClue: {
        gVoiceSound.Stop();
        SAppEvent next = Step(kWellSaid);
        StreamClip(gVoiceSound, kClues[level], &next);
        break;
    }
    case kChoiceHowToPlay:
        // Kind 5 plays the full instructions over the game as it stands and returns to it through
        // kWellInstructionsAgainDone, without new sets.
        m_nIntroKind = 5;
        PostAppEvent(kWellInstructions);
        break;
    case kChoiceClear:
        // Cleared before EndAmbient, which would otherwise post the held step of the wish being
        // thrown away.
        m_nDeferred = 0;
        EndAmbient();
        for (APITimer *t : {&m_cAmbientTimer, &m_cClickTimer, &m_cInactivityTimer}) t->Kill();
        ResetWish();
        CharacterSays(kFennick, "ywis1471", Step(kWellChoosePrompt), 1);
        break;
    case kChoiceLevel:
        // A value outside the three levels keeps the current one. The level is set first because
        // the two calls after it work on the new level.
        SetLevel(value >= 0 && value <= 2 ? value : level);
        SetIntroKind(GetLevel(), 0);
        ResetWish();
        StartLevel(GetLevel());
        break;
    case kChoicePlayAgain:
        SetIntroKind(level, 0);
        StartLevel(level);
        break;
    case kChoiceNextLevel:
        NextLevel();
        SetIntroKind(GetLevel(), 0);
        StartLevel(GetLevel());
        break;
    case kChoicePrint:
        // The well prints nothing: the panel closed with commands off, so
        // they come back on here.
        SetCommandsAllowed(1);
        break;
    default:
        break;
    }
}

// The introduction's lines: who says what at each step, by kind.
void WishingWell::OnIntroStep(int32_t id) {
    // Each row is one line for one kind, and its next value leads to the following row. Kind 0 has
    // six lines, kind 2 four and kind 1 two, and the last of each leads to the sets with the
    // instructions.
    struct Line {
        int32_t step, kind;
        const char *character, *clip;
        int32_t next, nextSecond;
    };
    static const Line kLines[] = {
        {2003, 0, kBouncel, "ywis1013", 2004, kNotGiven},
        {2003, 1, kNibbet, "ywis1023", 2004, kNotGiven},
        {2003, 2, kPim, "ywis1019", 2004, kNotGiven},
        {2004, 0, kPim, "ywis1014", 2005, kNotGiven},
        {2004, 1, kFennick, "ywis1025", kWellSetUpSets, kWellInstructions},
        {2004, 2, kBouncel, "ywis1020", 2005, kNotGiven},
        {2005, 0, kGlumbly, "ywis1015", 2006, kNotGiven},
        {2005, 2, kFennick, "ywis1021", 2006, kNotGiven},
        {2006, 0, kNibbet, "ywis1016", 2007, kNotGiven},
        {2006, 2, kGlumbly, "ywis1022", kWellSetUpSets, kWellInstructions},
        {2007, 0, kFennick, "ywis1017", 2008, kNotGiven},
        {2008, 0, kPim, "ywis1018", kWellSetUpSets, kWellInstructions},
    };
    // After a skip the end of the current line must not start the next one. The first step is
    // exempt, since it is the one that starts the timer.
    if (id != kWellIntroFirst && gSkipTimer.IsDone()) return;
    for (const Line &l : kLines)
        if (l.step == id && l.kind == m_nIntroKind)
            CharacterSays(l.character, l.clip, Step(l.next, l.nextSecond), 0);
    // The timer holds the same event as the last line, so skipping and listening to the end meet
    // at the same step.
    if (id == kWellIntroFirst) gSkipTimer.Start(kSkipWait, Step(kWellSetUpSets, kWellInstructions));
}

void WishingWell::OnStep(SAppEvent &a) {
    const int32_t level = GetLevel();
    // Kinds 0, 3 and 5 hear the full instructions of three lines, the others a shorter version of
    // two.
    const bool firstKinds = m_nIntroKind == 0 || m_nIntroKind == 3 || m_nIntroKind == 5;
    switch (a.mInt1) {
    // ---- start and introduction
    case kWellIntroMovie:
        for (APIAnimation &t : m_cTalk)
            if (t.GetObject()) t.Hide();
        gMovie.Set(SString("ywia2041"), 110, kNone, 147, 70, kNone, 0, kNone, -1);
        GameTrace::Line("movie ywia2041");
        gMovie.Play(Step(kWellIntroShown));
        break;
    case kWellIntroShown:
        for (APIAnimation &t : m_cTalk)
            if (t.GetObject()) t.Show();
        PostAppEvent(kWellIntroFirst);
        break;
    case 2003:
    case 2004:
    case 2005:
    case 2006:
    case 2007:
    case 2008:
        OnIntroStep(a.mInt1);
        break;

    // ---- sets and instructions
    case kWellSetUpSets:
        // This step is reached from the last line, from a skip or from a press, so somebody may
        // still be talking.
        EndTheTalk();
        for (APITimer *t : {&m_cChooseTimer, &m_cCharacterTimer, &m_cAmbientTimer}) t->Kill();
        SetUpSets(level, a.mInt2);
        break;
    case kWellPresentSet: {
        // The sets were already placed for the instructions, so the wish can start at once.
        if (m_bSetsShown) {
            PostAppEvent(kWellWish);
            break;
        }
        // The position counts appearances, the presentation order turns it into a set, and the
        // home row gives the place. With presentation 2, 0, 1 and home rows 1, 2, 0, the first to
        // appear is set 2, at row 0.
        int32_t t = m_nPresentation[m_nPosition];
        int32_t row = m_nHomeRows[t];
        if (m_cSets[t].GetObject()) {
            m_cSets[t].SetX(m_cSetPositions.GetInt("x", row));
            m_cSets[t].SetY(m_cSetPositions.GetInt("y", row));
        }
        GameTrace::Line("set %d shown", m_nSetValues[t]);
        m_cSetSounds[m_nSoundOrder[m_nPosition]].PlayWithoutEvent();
        // The last position is one less than the number of sets: 2, 3 or 4 by level.
        if (m_nPosition >= level + 2) {
            m_bSetsShown = 1;
            m_cStepTimer.Start(500, Step(a.mInt2 == kWellInstructions ? kWellInstructions : kWellWish));
        } else {
            ++m_nPosition;
            m_cStepTimer.Start(500, Step(kWellPresentSet, a.mInt2));
        }
        break;
    }
    case kWellInstructions: {
        for (APISounds &s : m_cSetSounds) s.Stop();
        EndTheTalk();
        static const char *const kAgain[3] = {"ywis1029", "ywis1036", "ywis1047"};
        static const char *const kFirst[3] = {"ywis1026", "ywis1033", "ywis1040"};
        CharacterSays(kFennick, firstKinds ? kFirst[level] : kAgain[level], Step(2010), 0);
        // Where the instructions lead: a first visit has extra lines, a request from the panel
        // returns to the game, and the rest go on to choosing a character.
        int32_t after = !firstKinds ? kWellChoosePrompt
                        : m_nIntroKind == 0 ? kWellFirstVisitLines
                        : m_nIntroKind == 3 ? kWellChoosePrompt
                                            : kWellInstructionsAgainDone;
        gSkipTimer.Start(kSkipWait, Step(after));
        break;
    }
    case 2010: {
        if (gSkipTimer.IsDone()) break;
        static const char *const kAgainWho[3] = {kPim, kBouncel, kBouncel};
        static const char *const kAgainClip[3] = {"ywis1030", "ywis1037", "ywis1048"};
        static const char *const kFirstWho[3] = {kBouncel, kBouncel, kPim};
        static const char *const kFirstClip[3] = {"ywis1027", "ywis1034", "ywis1041"};
        if (firstKinds) CharacterSays(kFirstWho[level], kFirstClip[level], Step(2011), 0);
        else CharacterSays(kAgainWho[level], kAgainClip[level], Step(kWellSkipNow), 0);
        break;
    }
    case 2011: {
        if (gSkipTimer.IsDone()) break;
        static const char *const kWho[3] = {kPim, kPim, kNibbet};
        static const char *const kClip[3] = {"ywis1028", "ywis1035", "ywis1042"};
        if (firstKinds) CharacterSays(kWho[level], kClip[level], Step(kWellSkipNow), 0);
        break;
    }
    // Doesn't name a next step itself: FireNow brings on whatever event the timer was started
    // with. That lets the instructions, the first-visit lines and the farewell share it.
    case kWellSkipNow:
    case 2016:
    case kWellFarewellDone:
        gSkipTimer.FireNow();
        break;
    case kWellFirstVisitLines:
        EndTheTalk();
        CharacterSays(kFennick, "ywis1051", Step(2014), 0);
        gSkipTimer.Start(kSkipWait, Step(kWellChoosePrompt));
        break;
    case 2014:
        if (gSkipTimer.IsDone()) break;
        CharacterSays(kGlumbly, "ywis1052", Step(2015), 0);
        break;
    case 2015:
        if (gSkipTimer.IsDone()) break;
        m_cFirstVisit.Set(SString("ywia1062"), 120, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 1.0f);
        m_cFirstVisit.Load();
        m_cFirstVisit.Start(gNoneEvent, 120, kNone, kNone, 3);
        CharacterSays(kNibbet, "ywis1053", Step(2016), 0);
        break;
    case kWellInstructionsAgainDone:
        EndTheTalk();
        SetCommandsAllowed(1);
        break;
    case kWellChoosePrompt:
        EndTheTalk();
        m_cFirstVisit.Release();
        // Without a wisher, the next press on a character chooses one.
        m_sWisher = SString();
        m_bWishGranted = 0;
        SetCommandsAllowed(1);
        PostAppEvent(kWellSayChoose);
        break;
    case kWellSayChoose:
        SetCommandsAllowed(0);
        SayRow(m_cChoosePrompts, "filename", "character", PickRandom(0, 4), Step(kWellChooseSaid), 1);
        break;
    case kWellChooseSaid:
        SetCommandsAllowed(1);
        if (IsFastMachine()) StartAmbientTimer();
        m_cChooseTimer.Start(15000, Step(kWellChooseReminder));
        break;

    // ---- a wish
    case kWellWish:
        for (APISounds &s : m_cSetSounds) s.Stop();
        // First and last frame are both the wish code, so the picture holds still on the wished
        // number.
        m_cWish.Set(SString("ywia1000"), 120, m_nWishCode, m_nWishCode, kNone, kNone, 640, 480);
        m_cWish.ShowFrame();
        m_cWishSound.LoadResource();
        // The animation runs in two parts. It stops at frame 28 so that kWellWishShown can put the
        // wish in place, then goes on from 29.
        m_cWishAnimation.Start(Step(kWellWishShown), 130, kNone, 28);
        m_cWishSound.PlayWithoutEvent();
        if (IsFastMachine()) StartAmbientTimer();
        m_cClickTimer.StartClickReset(31000, Step(kWellClickPrompt));
        m_cInactivityTimer.StartIdle(30000, Step(kWellInactive));
        break;
    case kWellWishShown:
        if (m_cWish.GetObject()) {
            // Just behind the animation at 130, whose second part plays over the wish.
            // kWellSayNumber brings it forward to 120.
            m_cWish.SetDepth(131);
            m_cWish.SetX(300);
            m_cWish.SetY(225);
        }
        m_cWishAnimation.Start(Step(kWellSayNumber), 130, 29, m_cWishAnimation.GetLastFrame());
        break;
    case kWellSayNumber:
        // The wish is tested first, so that a step arriving too late is dropped and not held for
        // later.
        if (!IsWishPending() || Defer(a.mInt1)) break;
        m_cAmbientSound.Stop();
        m_cWish.ShowFrame(120, m_nWishCode);
        // One column per character and one row per wish code, counted from 0: code 8 is row 7.
        PointAndSay(m_sWisher.c_str(), m_cNumberClips.GetStr(m_sWisher.c_str(), m_nWishCode - 1), Step(kWellSaid), 1);
        break;
    case kWellHint:
        if (!IsWishPending() || Defer(a.mInt1)) break;
        m_cAmbientSound.Stop();
        // The remainder keeps the row within 0 to 3: a count of 5 uses row 1, as a count of 1
        // does.
        CharacterSays(m_sWisher.c_str(), m_cWrongClips.GetStr(m_sWisher.c_str(), m_nWrongDrops % 4), Step(kWellSaid),
                      1);
        break;
    case kWellSayNumberAgain:
        // Only while the wish waits: once granted, a prompt still on its way
        // would turn the clicks back on in the middle of the granting.
        if (!IsWishPending()) break;
        // Comes before Defer, so the player can't act while the prompt waits for the ambient
        // animation. kWellSaid turns commands on again.
        if (AreCommandsAllowed()) SetCommandsAllowed(0);
        if (Defer(a.mInt1)) break;
        m_cAmbientSound.Stop();
        CharacterSays(m_sWisher.c_str(), m_cNumberAgain.GetStr(m_sWisher.c_str(), m_nWishCode - 1), Step(kWellSaid),
                      1);
        break;
    case kWellSaid:
        SetCommandsAllowed(1);
        gSkipTimer.Kill();
        break;

    // ---- granting a wish
    case kWellPlaceGranted:
        m_cClickTimer.Kill();
        m_cInactivityTimer.Kill();
        // May run twice, once before being deferred and once after. Stopping the timers and
        // clearing the counter does no harm the second time.
        m_nJoin = 0;
        if (Defer(a.mInt1)) break;
        m_cAmbientSound.Stop();
        m_cAmbientTimer.Kill();
        if (m_pCarried && m_pCarried->GetObject() && m_cWish.GetObject()) {
            WellPlacement p = PlaceGrantedSet(m_pCarried->GetWidth(), m_pCarried->GetHeight(),
                                              m_cWish.GetFrameWidth(m_nWishCode));
            // The end of this move and the end of the sound below each post kWellReaction. If
            // there is nothing to move, the step is posted directly, so that two still arrive.
            m_cWish.MoveTo(p.wishX, m_cWish.GetY(), 120, kNone, Step(kWellReaction));
            m_pCarried->MoveTo(p.setX, p.setY, 131, kNone, gNoneEvent);
        } else {
            PostAppEvent(kWellReaction);
        }
        {
            SAppEvent next = Step(kWellReaction);
            PlayClip(m_cPlacedSound, "ywis5000", &next);
        }
        break;
    case kWellReaction: {
        // Acts on the second arrival, when both the move and the sound are over.
        if (++m_nJoin != 2) break;
        std::string column = std::to_string(m_nWishCode);
        int32_t row;
        // DrawClip would not do here, since the row is needed for the speaker as well as the clip.
        // LoadTables has made sure that each code has a filled row.
        do {
            row = PickRandom(0, 4);
        } while (Empty(m_cReactions.GetStr(column.c_str(), row)));
        m_cPlacedSound.Stop();
        CharacterSays(m_cReactions.GetStr("character", row), m_cReactions.GetStr(column.c_str(), row),
                      Step(kWellSparkle), 1);
        m_nJoin = 0;
        break;
    }
    case kWellSparkle:
        // Reached first at the end of the spoken line, which starts a wait, and again when the
        // wait is over. The counter tells the two apart.
        if (++m_nJoin != 2) {
            m_cStepTimer.Start(1000, Step(kWellSparkle));
            break;
        }
        if (m_cWish.GetObject()) m_cWish.SetDepth(131);
        m_cSparkleSound.LoadResource();
        m_cSparkleAnimation.Start(Step(kWellSparkleOn), 130, kNone, 4);
        m_cSparkleSound.PlayWithoutEvent();
        break;
    case kWellSparkleOn:
        // The wish and the set vanish between the two parts of the sparkle, so the change happens
        // while it is on screen.
        m_cWish.Release();
        if (m_pCarried) m_pCarried->Release();
        m_cSparkleAnimation.Start(Step(kWellSparkleDone), 130, 5, m_cSparkleAnimation.GetLastFrame());
        break;
    case kWellSparkleDone:
        // The cursor has been hidden since the set was picked up.
        ShowGameCursor();
        m_nCarried = -1;
        m_pCarried = nullptr;
        m_bCarrying = 0;
        // Entry 0 is the granted set, already released in kWellSparkleOn, so clearing starts with
        // the next one.
        m_nPosition = 1;
        m_cStepTimer.Start(500, Step(kWellClearSets));
        break;
    case kWellClearSets:
        m_cSets[m_nPosition].Release();
        if (m_nPosition == 1) m_cSetSounds[0].PlayWithoutEvent();
        if (m_nPosition >= level + 2) {
            // Lets the next wish draw a new number and new sets.
            m_bSetsShown = 0;
            m_cStepTimer.Start(1000, Step(kWellMarkGranted));
        } else {
            ++m_nPosition;
            PostAppEvent(kWellClearSets);
        }
        break;
    case kWellMarkGranted: {
        int32_t row = CharacterRow(m_sWisher.c_str());
        m_nGranted[level][row] = 1;
        m_cMarkers[row].Set(SString("ywia1001"), 120, row + 1, row + 1);
        m_cMarkers[row].ShowFrame();
        PlayClip(m_cGrantedSound, "ynvx006", nullptr);
        ++m_nGrantedCount[level];
        GameTrace::Line("granted count %d", m_nGrantedCount[level]);
        // The fifth wish goes to the thanks and then to the end of the level. That path skips
        // kWellNextWish, so the wisher's name is still there for kWellThanks.
        m_cStepTimer.Start(1000, Step(m_nGrantedCount[level] < 5 ? kWellNextWish : kWellThanks));
        break;
    }
    case kWellNextWish:
        SetHotspotsForNextWish();
        // Saved before the name is cleared: the previous wisher is the one who invites the player
        // to try somebody else.
        m_sPreviousWisher = m_sWisher;
        m_sWisher = SString();
        m_bWishGranted = 0;
        m_cAfterWishTimer.Start(10000, Step(kWellAfterWish));
        SetCommandsAllowed(1);
        break;
    case kWellAfterWish:
        // Speaks only into silence: with a voice playing or commands off it waits another ten
        // seconds.
        if (gVoiceSound.IsDone() && AreCommandsAllowed() && m_sPreviousWisher.GetLength() > 0) {
            SetCommandsAllowed(0);
            const char *clip = DrawClip(m_cOtherPrompts, m_sPreviousWisher.c_str(), 0, 2);
            CharacterSays(m_sPreviousWisher.c_str(), clip, Step(kWellAfterWishPrompted), 1);
        } else {
            m_cAfterWishTimer.Start(10000, Step(kWellAfterWish));
        }
        break;
    case kWellAfterWishPrompted:
        SetCommandsAllowed(1);
        if (IsFastMachine()) StartAmbientTimer();
        m_cCharacterTimer.StartClickReset(30000, Step(kWellCharacterReminder), 0);
        break;
    case kWellThanks:
        CharacterSays(m_sWisher.c_str(), DrawClip(m_cThanks, m_sWisher.c_str(), 0, 2), Step(kWellFinish), 1);
        break;
    case kWellFinish:
        ReleaseGrantedMarkers();
        FinishLevel(level);
        break;
    case kWellLevelMovieDone:
        m_cStepTimer.Start(1000, Step(kEventReplayOverlay, level));
        break;

    // ---- prompts
    case kWellChooseReminder:
    case kWellCharacterReminder:
    case kWellClickPrompt:
    case kWellInactive:
    case kWellInactiveReminder:
    case kWellPromptDone:
        OnPrompt(a);
        break;

    // ---- character animations and the way out
    case kWellTalkDone:
        EndTalk();
        break;
    case kWellPointSoundDone:
        PointSoundDone();
        break;
    case kWellPointAnimDone:
        PointAnimDone();
        break;
    case kWellAmbientStart:
        StartAmbient();
        break;
    case kWellAmbientEnd:
        EndAmbient();
        break;
    case kWellFarewell: {
        // The timer holds the way out, so a skip leaves at once and the spoken farewell ends at
        // the same place through kWellFarewellDone.
        gSkipTimer.Start(kSkipWait, Step(a.mInt2));
        int32_t row = PickRandom(0, 5);
        SayRow(m_cFarewells, "Proposition", "PropositionCharacter", row, Step(kWellFarewellAnswer, a.mInt2, row), 0);
        break;
    }
    case kWellFarewellAnswer:
        if (gSkipTimer.IsDone()) break;
        // The row was passed on by the first half so that the answer fits the question. A value
        // outside 0 to 5 falls back to row 0.
        SayRow(m_cFarewells, "Response", "ResponseCharacter", a.mInt3 >= 0 && a.mInt3 <= 5 ? a.mInt3 : 0,
               Step(kWellFarewellDone), 0);
        break;
    case kWellToEastWoods:
        GoToScene(SCENE_EAST_WOODS, nullptr);
        break;
    case kWellToGarden:
        GoToScene(SCENE_GARDEN, nullptr);
        break;
    default:
        break;
    }
}

void WishingWell::OnPrompt(SAppEvent &a) {
    const int32_t id = a.mInt1;
    if (id == kWellPromptDone) {
        SetCommandsAllowed(1);
        m_cClickTimer.StartClickReset(31000, Step(kWellClickPrompt));
        // The two idle prompts take turns. kWellInactive sends a second value of 1, which makes
        // the next one a reminder by a character, and that one sends none, which leads back to
        // kWellInactive.
        m_cInactivityTimer.StartIdle(30000, Step(a.mInt2 == kNotGiven ? kWellInactive : kWellInactiveReminder));
        return;
    }
    // A prompt must not talk over a voice or break into a running step. The two reminders about
    // choosing a character start their timers again here, and the others do nothing.
    if (!gVoiceSound.IsDone() || !AreCommandsAllowed()) {
        if (id == kWellChooseReminder) m_cChooseTimer.Start(30000, Step(kWellChooseReminder));
        else if (id == kWellCharacterReminder) m_cCharacterTimer.StartClickReset(30000, Step(kWellCharacterReminder), 0);
        return;
    }
    switch (id) {
    case kWellChooseReminder:
        if (Defer(id)) break;
        SetCommandsAllowed(0);
        m_cAmbientSound.Stop();
        SayRow(m_cChoosePrompts, "filename", "character", PickRandom(0, 4), Step(kWellSaid), 1);
        m_cChooseTimer.Start(30000, Step(kWellChooseReminder));
        break;
    case kWellCharacterReminder: {
        if (Defer(id)) break;
        SetCommandsAllowed(0);
        m_cAmbientSound.Stop();
        int32_t c, k;
        const char *name;
        // Draws character and clip together until the pair has a clip. It ends because LoadTables
        // has found at least one in rows 0 to 2 for each character.
        do {
            c = PickRandom(0, 4);
            k = PickRandom(0, 3);
            name = m_cNames.GetStr("name", c);
        } while (Empty(m_cOtherPrompts.GetStr(name, k)));
        CharacterSays(name, m_cOtherPrompts.GetStr(name, k), Step(kWellSaid), 1);
        break;
    }
    case kWellClickPrompt:
    case kWellInactiveReminder:
        // Both stop before the step may be deferred, so that no second prompt comes up during the
        // wait. kWellPromptDone starts them again.
        m_cClickTimer.Kill();
        m_cInactivityTimer.Kill();
        if (Defer(id)) break;
        SetCommandsAllowed(0);
        m_cAmbientSound.Stop();
        SayRow(id == kWellClickPrompt ? m_cClickPrompts : m_cReminders, "filename", "character", PickRandom(0, 4),
               Step(kWellPromptDone), 1);
        break;
    case kWellInactive: {
        // No Defer here: the clip is played without a character's talk picture, so an ambient
        // animation is not in its way.
        SetCommandsAllowed(0);
        m_cClickTimer.Kill();
        m_cInactivityTimer.Kill();
        m_cAmbientSound.Stop();
        gVoiceSound.Stop();
        SAppEvent next = Step(kWellPromptDone, 1);
        StreamClip(gVoiceSound, "ywis6004", &next);
        break;
    }
    default:
        break;
    }
}
