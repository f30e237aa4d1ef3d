#include "RaindanceLevelRecord.h"

void RaindanceLevelRecord::Serialize() {
    SerializeInt(m_nRound);
    // A round no level has (from a damaged file) would never reach the
    // level's end: the level starts afresh.
    if (IsReading() && (m_nRound < 1 || m_nRound > 5)) m_nRound = 1;
}
