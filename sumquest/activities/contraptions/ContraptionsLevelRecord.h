#pragma once
// What Bouncel's Contraptions keeps of each level in the player's game:
// the contraption being built (stage 1..5) and the contraption table row
// used last, so that the next contraption comes from the row after it.
#include <cstdint>

#include "MPersistent.h"

class ContraptionsLevelRecord : public MPersistent {
public:
    ContraptionsLevelRecord();
    void Serialize() override;

    int32_t m_nStage = 1;
    int32_t m_nContraptionRow = 0;
};
