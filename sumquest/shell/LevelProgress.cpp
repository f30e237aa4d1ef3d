#include "LevelProgress.h"

#include <cstring>

#include "APIShuffle.h"
#include "AppGlue.h"
#include "GameTrace.h"

void LevelProgress::Serialize() {
    // A level read from a file that no level can be (later code picks
    // entries by it) keeps the level held before.
    int32_t level = m_nLevel;
    SerializeInt(level);
    if (!IsReading() || (level >= 0 && level <= 2)) m_nLevel = level;
    SerializeIntArray(m_nCompleted, 3);
    SerializeIntArray(m_nVisited, 3);
}

void LevelProgress::SerializeLevelCounts(int32_t (&counts)[3], int32_t most) {
    SerializeWordBlock(counts, 3);
    if (IsReading())
        for (int32_t &n : counts)
            if (n < 0 || n > most) n = 0;
}

void NoRepeatPicker::Init(int32_t low, int32_t high, int32_t historyLength) {
    Release();
    m_nLow = low;
    m_nHigh = high;
    m_nHistoryLength = historyLength;
    int32_t count = high - low + 1;
    m_pOrder = new int32_t[count > 0 ? count : 1]();
    m_pHistory = new int32_t[historyLength > 0 ? historyLength : 1]();
    if (count > 0) APIFillShuffled(count, low, high, m_pOrder, 1);
    m_nPosition = 0;
}

int32_t NoRepeatPicker::Next() {
    int32_t count = m_nHigh - m_nLow + 1;
    int32_t n = m_nHistoryLength;
    if (m_nPosition == count) {
        // A new order whose first entries hold none of the recent picks: the
        // value picked k picks ago may not stand among the first n - k.
        bool conflict;
        do {
            APIFillShuffled(count, m_nLow, m_nHigh, m_pOrder, 1);
            conflict = false;
            for (int32_t i = 1; i < n && !conflict; ++i)
                for (int32_t j = 0; j < i; ++j)
                    if (m_pHistory[i] == m_pOrder[j]) {
                        conflict = true;
                        break;
                    }
        } while (conflict);
        m_nPosition = 0;
    }
    if (n > 0) {
        for (int32_t j = 0; j + 1 < n; ++j) m_pHistory[j] = m_pHistory[j + 1];
        m_pHistory[n - 1] = m_pOrder[m_nPosition];
    }
    return m_pOrder[m_nPosition++];
}

void NoRepeatPicker::Release() {
    delete[] m_pOrder;
    delete[] m_pHistory;
    m_pOrder = nullptr;
    m_pHistory = nullptr;
}

void ClipList::SetNames(const char *const *names) {
    m_pNames = names;
    int32_t n = 0;
    while (names && names[n]) ++n;
    m_cPicker.Init(0, n - 1, 1);
}

const char *ClipList::NextName() { return m_pNames[m_cPicker.Next()]; }

void ClipList::PlayNext(const SAppEvent *event) {
    const char *name = NextName();
    gVoiceSound.SetName(SString(name));
    GameTrace::Line("stream %s", name);
    if (event) gVoiceSound.Stream(*event);
    else gVoiceSound.StreamWithoutEvent();
}
