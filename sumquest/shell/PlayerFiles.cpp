/*
 * Keeps the player list and the saved games on disk, with file-wide statics for the save folder,
 * the current slot file and the current player name. InitProfiles must run first, because the
 * paths are joined from the folder it sets. Choosing or adding a player points sSlotFile at that
 * player's numbered file, and SaveCurrentGame and LoadCurrentGame work on whatever it holds. One
 * Serialize routine per class serves both reading and writing, so the order of its calls is the
 * file layout.
 */
#include "PlayerFiles.h"

#include <cstdlib>

#include "AppGlue.h"
#include "GameTrace.h"
#include "PFile.h"
#include "PlatformServices.h"
#include "SOSFile.h"
#include "SceneNames.h"
#include "SceneSwitcher.h"

namespace {

SString sSaveFolder;
SString sSlotFile;
SString sPlayerName;
int32_t sPlayerNameSet = 0;
SaveSlots sSlots;
GameStateSaver sSaver;

bool IsNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || c == ' ' || c == '-'; }

// Writes object over path by way of a temporary file; the save folder is
// made first when missing. A failure is told once, with the path.
int32_t WriteSafely(MPersistent &object, const SString &path) {
    if (sSaveFolder.GetLength() > 0) PFile::MakeFolder(sSaveFolder.c_str());
    if (SaveAtomically(object, path)) return 1;
    GameTrace::Line("write failed %s", path.c_str());
    ShowAlert(kStrCouldntWrite, path.c_str());
    return 0;
}

}  // namespace

void SaveSlot::Serialize() {
    SerializeIntUnswapped(m_nUsed);
    SerializeInt(m_nFileNumber);
    SerializeString(m_sName);
}

SaveSlots::SaveSlots() { Reset(); }

void SaveSlots::Reset() {
    for (int32_t i = 0; i < kSlotCount; ++i) {
        m_cSlots[i].m_nUsed = 0;
        m_cSlots[i].m_nFileNumber = i;
        m_cSlots[i].m_sName = SString();
    }
    m_nCount = 0;
}

// All 99 slots are stored, used or not, because the free ones carry the file numbers that later
// players will get.
void SaveSlots::Serialize() {
    SerializeInt(m_nCount);
    SerializeObjectArray(&m_cSlots[0], sizeof(SaveSlot), kSlotCount);
}

// Used slots must form an unbroken run from index 0: with m_nCount 2, slots 0 and 1 are used and 2
// to 98 are not. Names are checked in the free slots too, and one bad name is enough to refuse the
// list.
bool SaveSlots::IsConsistent() const {
    if (m_nCount < 0 || m_nCount > kSlotCount) return false;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        // The used flag is only compared with 0 (a file of the other byte
        // order holds 0x01000000).
        if ((m_cSlots[i].m_nUsed != 0) != (i < m_nCount)) return false;
        const SString &name = m_cSlots[i].m_sName;
        if (name.GetLength() > kMaxNameLength) return false;
        for (int32_t k = 0; k < name.GetLength(); ++k)
            if (!IsNameCharacter(name.GetAt(k))) return false;
    }
    return true;
}

void SaveSlots::Load() {
    Reset();
    SString path = GetNamesFilePath();
    if (!SOSFile::CanOpen(path)) return;
    SOSFile file;
    if (!file.OpenQuietly(path, 1)) return;
    SetFile(file);
    // The base class is named because SaveSlots::Load hides it; a bare Load() would call this
    // method again without end.
    int32_t ok = MPersistent::Load();
    file.Close();
    // What a short or damaged file left behind is not kept.
    if (!ok || !IsConsistent()) {
        GameTrace::Line("names file refused");
        Reset();
    }
}

int32_t SaveSlots::Write() { return WriteSafely(*this, GetNamesFilePath()); }

void SaveSlots::Add(SString name) {
    name.MakeUpper();
    int32_t i = 0;
    while (i < kSlotCount && m_cSlots[i].m_nUsed) ++i;
    if (i == kSlotCount) ShowFatalError(kStrNoSaveSlots, "");
    // The slot file has to be set before SaveCurrentGame, which writes the game now in memory as
    // the new player's first save.
    SetSlotFile(m_cSlots[i].m_nFileNumber);
    SetPlayerName(name);
    m_cSlots[i].m_nUsed = 1;
    m_cSlots[i].m_sName = name;
    ++m_nCount;
    Write();
    SaveCurrentGame();
}

// Closes the gap by moving later players down one, each with its file number, since the saved
// games on disk are not renamed. Removing index 0 from numbers 0, 1, 2 leaves 1, 2 in use and
// hands 0 to the freed third slot, where the next Add picks it up.
void SaveSlots::Remove(int32_t i) {
    if (i < 0 || i >= m_nCount) return;
    if (i == m_nCount - 1) {
        m_cSlots[i].m_nUsed = 0;
    } else {
        int32_t removedNumber = m_cSlots[i].m_nFileNumber;
        for (int32_t j = i; j < m_nCount - 1; ++j) {
            m_cSlots[j].m_sName = m_cSlots[j + 1].m_sName;
            m_cSlots[j].m_nFileNumber = m_cSlots[j + 1].m_nFileNumber;
        }
        SaveSlot &last = m_cSlots[m_nCount - 1];
        last.m_nUsed = 0;
        last.m_nFileNumber = removedNumber;
        last.m_sName = SString();
    }
    --m_nCount;
    Write();
}

void GameStateSaver::Serialize() {
    int32_t printer = GetPrinterKind();
    int32_t reward = GetLastReward();
    SerializeInt(printer);
    SerializeInt(reward);
    if (IsReading() && !HasFailed()) {
        // Values a file cannot hold keep what the game had.
        if (printer >= 0 && printer <= 2) SetPrinterKind(printer);
        if (reward >= -1 && reward < kRewardCount) SetLastReward(reward);
    }
    // The parts are stored in table order and an empty slot is skipped, so a file has to be read
    // with the same scenes present, in the same order, as when it was written.
    for (const char *name : kSceneNames)
        if (GameScene *scene = FindScene(SString(name))) SerializeObject(scene->GetPersistentPart());
}

void InitProfiles(const SString &saveFolder, const SString &) {
    sSaveFolder = saveFolder;
    sSlots.Load();
}

SString GetSaveFolder() { return sSaveFolder; }

// An empty variable counts as unset. The closing slash is needed because file names are joined
// straight onto the folder.
SString DefaultSaveFolder() {
    const char *data = std::getenv("XDG_DATA_HOME");
    SString folder;
    if (data && *data) {
        folder = SString(data);
    } else {
        const char *home = std::getenv("HOME");
        folder = SString(home && *home ? home : ".");
        folder.AppendText("/.local/share");
    }
    folder.AppendText("/sumquest/");
    return folder;
}

SString GetNamesFilePath() { return ConcatText(sSaveFolder, "YTumboNam.Sav"); }

void SetSlotFile(int32_t n) {
    SString number;
    number.Format("%d", n);
    sSlotFile = ConcatText(ConcatText(sSaveFolder, "YTumbo"), number.c_str());
    sSlotFile.AppendText(".sav");
}

SString GetSlotFile() { return sSlotFile; }
void SetPlayerName(const SString &name) {
    sPlayerName = name;
    sPlayerNameSet = 1;
}
SString GetPlayerName() { return sPlayerName; }
int32_t IsPlayerNameSet() { return sPlayerNameSet; }
void ClearPlayerName() {
    sPlayerName = SString();
    sPlayerNameSet = 0;
}
SaveSlots &GetSaveSlots() { return sSlots; }

void SelectSlot(int32_t i) {
    SetSlotFile(sSlots.GetFileNumber(i));
    SetPlayerName(sSlots.GetName(i));
    LoadCurrentGame();
}

void SaveCurrentGame() {
    if (sSlotFile.GetLength() > 0) SaveGameState(sSlotFile);
}

void LoadCurrentGame() { LoadGameState(sSlotFile); }

int32_t SaveGameState(const SString &path) {
    DebugTrace("Saving to: %s", path.c_str());
    return WriteSafely(sSaver, path);
}

void LoadGameState(const SString &path) {
    if (!SOSFile::CanOpen(path)) return;
    SOSFile file;
    if (!file.OpenQuietly(path, 1)) return;
    DebugTrace("Loading from: %s", path.c_str());
    sSaver.SetFile(file);
    // Unlike with the names file, nothing is reset after a short read, so values taken in before
    // the end stay.
    if (!sSaver.Load()) GameTrace::Line("game state short %s", path.c_str());
    file.Close();
}
