#pragma once
// Small value classes of the activities: the saved level record, a random
// order that keeps numbers from coming back too soon, and spoken clip lists.
#include <cstdint>

#include "MPersistent.h"
#include "SEvent.h"

class LevelProgress : public MPersistent {
public:
    LevelProgress() = default;
    void Serialize() override;

    // A count per level saved after the record, as one block of three
    // words; a count read from a file that no level can hold (outside
    // 0..most) starts that level afresh (0).
    void SerializeLevelCounts(int32_t (&counts)[3], int32_t most);

    void SetLevel(int32_t level) { m_nLevel = level; }
    int32_t GetLevel() const { return m_nLevel; }
    int32_t NextLevel() { return m_nLevel = (m_nLevel + 1) % 3; }
    void MarkCompleted(int32_t level) { m_nCompleted[level] = 1; }
    int32_t IsCompleted(int32_t level) const { return m_nCompleted[level]; }
    void MarkVisited(int32_t level) { m_nVisited[level] = 1; }
    int32_t WasVisited(int32_t level) const { return m_nVisited[level]; }

private:
    int32_t m_nCompleted[3] = {0, 0, 0};
    int32_t m_nVisited[3] = {0, 0, 0};
    int32_t m_nLevel = 0;
};

class NoRepeatPicker {
public:
    NoRepeatPicker() = default;
    ~NoRepeatPicker() { Release(); }
    NoRepeatPicker(const NoRepeatPicker &) = delete;
    NoRepeatPicker &operator=(const NoRepeatPicker &) = delete;

    // Values low..high; between two picks of one value there are always at
    // least historyLength - 1 others (historyLength must not exceed the count).
    void Init(int32_t low, int32_t high, int32_t historyLength);
    int32_t Next();
    void Release();

private:
    int32_t m_nLow = 0;
    int32_t m_nHigh = -1;
    int32_t *m_pOrder = nullptr;
    int32_t m_nPosition = 0;
    int32_t *m_pHistory = nullptr;
    int32_t m_nHistoryLength = 0;
};

// Spoken clips from a fixed, null-ended list of names (not owned), each
// played once per pass through the list.
class ClipList {
public:
    ClipList() = default;
    explicit ClipList(const char *const *names) { SetNames(names); }
    virtual ~ClipList() = default;
    void SetNames(const char *const *names);
    const char *NextName();
    // Streams the next clip on the voice sound; the event (none for null) is
    // posted when it ends.
    void PlayNext(const SAppEvent *event);

private:
    NoRepeatPicker m_cPicker;
    const char *const *m_pNames = nullptr;
};
