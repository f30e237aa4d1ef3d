#pragma once
// The saved round (1..5) of one level of Lopkin's Raindance.
#include <cstdint>

#include "MPersistent.h"

class RaindanceLevelRecord : public MPersistent {
public:
    void Serialize() override;

    int32_t GetRound() const { return m_nRound; }
    void SetRound(int32_t round) { m_nRound = round; }

private:
    int32_t m_nRound = 1;
};
