#include "ContraptionsLevelRecord.h"

#include "Random.h"

ContraptionsLevelRecord::ContraptionsLevelRecord() : m_nContraptionRow(PickRandom(0, 30)) {}

void ContraptionsLevelRecord::Serialize() {
    int32_t stage = m_nStage;
    SerializeInt(stage);
    // A stage read from a file that no level has (it picks the places and
    // the stage picture's frame) starts the level afresh.
    m_nStage = IsReading() && (stage < 1 || stage > 5) ? 1 : stage;
    SerializeInt(m_nContraptionRow);
}
