#pragma once
// The order in which the five wishes of a Wishing Well level ask for their
// numbers: one shuffled pass over the level's numbers (2..5 and a repeat of
// one of the first three at the first level, 1..5 once at the others).
#include <cstdint>

class WishingWellTurnOrder {
public:
    void Fill(int32_t level);
    void Step();
    int32_t Current() const { return m_nValues[m_nIndex]; }

    int32_t GetValue(int32_t i) const { return m_nValues[i]; }
    int32_t GetCount() const { return m_nCount; }
    int32_t GetIndex() const { return m_nIndex; }

private:
    int32_t m_nValues[5] = {0, 0, 0, 0, 0};
    int32_t m_nCount = -1;
    int32_t m_nIndex = 0;
};
