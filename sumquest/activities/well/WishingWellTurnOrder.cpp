#include "WishingWellTurnOrder.h"

#include "APIShuffle.h"
#include "Random.h"

void WishingWellTurnOrder::Fill(int32_t level) {
    if (level == 0) {
        for (int32_t i = 0; i < 4; ++i) m_nValues[i] = i + 2;
        m_nCount = 4;
    } else {
        for (int32_t i = 0; i < 5; ++i) m_nValues[i] = i + 1;
        m_nCount = 5;
    }
    APIShuffle(m_nValues, m_nCount, 1);
    // Four numbers make five wishes: the last repeats one of the first three.
    if (level == 0) m_nValues[4] = m_nValues[PickRandom(0, 2)];
    m_nIndex = 0;
}

void WishingWellTurnOrder::Step() {
    if (++m_nIndex > 4) m_nIndex = 0;
}
