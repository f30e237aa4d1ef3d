#pragma once
// Player profiles: the names file of up to 99 players in the save folder,
// each name owning a numbered game-state file that holds every scene's
// saved part. Both are written whole to a temporary file and renamed over
// the old one, so a failed write never loses what was there.
#include <cstdint>

#include "MPersistent.h"
#include "SString.h"

enum { kSlotCount = 99, kMaxNameLength = 13 };

class SaveSlot : public MPersistent {
public:
    void Serialize() override;
    int32_t m_nUsed = 0;
    int32_t m_nFileNumber = 0;
    SString m_sName;
};

class SaveSlots : public MPersistent {
public:
    SaveSlots();
    void Serialize() override;
    // Reads the names file; a missing, short or inconsistent file gives an
    // empty list and is left as it is.
    void Load();
    // 1 when the names file was written; a failure shows alert 109 with the
    // path and keeps the old file.
    int32_t Write();
    int32_t GetCount() const { return m_nCount; }
    SString GetName(int32_t i) const { return m_cSlots[i].m_sName; }
    int32_t GetFileNumber(int32_t i) const { return m_cSlots[i].m_nFileNumber; }
    int32_t IsUsed(int32_t i) const { return m_cSlots[i].m_nUsed; }
    int32_t IsFirstSlotUsed() const { return m_cSlots[0].m_nUsed; }
    void Add(SString name);
    void Remove(int32_t i);
    void Reset();

private:
    bool IsConsistent() const;
    SaveSlot m_cSlots[kSlotCount];
    int32_t m_nCount = 0;
};

class GameStateSaver : public MPersistent {
public:
    void Serialize() override;
};

void InitProfiles(const SString &saveFolder, const SString &startScene);
SString GetSaveFolder();
// $XDG_DATA_HOME/sumquest (default ~/.local/share/sumquest).
SString DefaultSaveFolder();
SString GetNamesFilePath();
void SetSlotFile(int32_t n);
SString GetSlotFile();
void SetPlayerName(const SString &name);
SString GetPlayerName();
// 1 once a name was set (an empty name set differs from none ever set);
// ClearPlayerName goes back to none.
int32_t IsPlayerNameSet();
void ClearPlayerName();
void SelectSlot(int32_t i);
void SaveCurrentGame();
void LoadCurrentGame();
SaveSlots &GetSaveSlots();
// 1 when written; on failure alert 109 and the old file stays.
int32_t SaveGameState(const SString &path);
// A missing file changes nothing; a short or damaged one never stops the
// game, and values out of range keep what was held before.
void LoadGameState(const SString &path);
