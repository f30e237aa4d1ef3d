/*
 * Maps shuffled numbers to arithmetic problems and checks the tables they come from.
 * CheckEquationTable has to pass before a chooser's Next is called, because Next draws until it
 * meets a valid pair. The rest are pure helpers that keep no state.
 */
#include "KitchenProblems.h"

#include <string>

#include "APIShuffle.h"
#include "PlatformServices.h"

namespace {

// Second numbers per table row: 5, 11 and 9 by level.
int32_t Span(int32_t level) { return level == 2 ? 9 : KitchenLimit(level) - 1; }
int32_t RowsUsed(int32_t level) { return level == 2 ? 9 : KitchenLimit(level) - 1; }

// The value splits into a row and a second number: at level 0 the span is 5, so 13 gives row 2 and
// second 13 % 5 + 1 = 4.
KitchenProblem PairOf(int32_t level, int32_t value, const SSimpleTable &table) {
    KitchenProblem p;
    p.first = table.GetInt("i", value / Span(level));
    p.second = value % Span(level) + 1;
    return p;
}

[[noreturn]] void BadTable(const char *tableName, const std::string &why) {
    std::string text = std::string("Table ") + tableName + " " + why;
    ShowFatalError(0, text.c_str());
}

}  // namespace

int32_t KitchenLimit(int32_t level) {
    static const int32_t kLimits[kKitchenLevels] = {6, 12, 10};
    return kLimits[level];
}

bool KitchenProblemValid(int32_t level, KitchenProblem p) {
    // At least one must be left over: 5 - 4 passes and 5 - 5 does not.
    if (level == 2) return p.first - p.second > 0 && p.first <= kKitchenTraySlots;
    return p.first >= 1 && p.second >= 1 && p.first + p.second <= KitchenLimit(level);
}

void CheckEquationTable(const SSimpleTable &table, const char *tableName, int32_t level) {
    bool hasColumn = false;
    for (int32_t i = 0; i < table.GetColumnCount(); ++i)
        if (std::string(table.GetColumnName(i)) == "i") hasColumn = true;
    if (!hasColumn) BadTable(tableName, "has no column \"i\"");
    if (table.GetRowCount() < RowsUsed(level))
        BadTable(tableName, "has " + std::to_string(table.GetRowCount()) + " rows, needs " +
                                std::to_string(RowsUsed(level)));
    // Taking away starts at 2, since 1 - 1 leaves nothing; adding ends at 11, since 11 + 1 is
    // already 12.
    const int32_t lo = level == 2 ? 2 : 1;
    const int32_t hi = level == 2 ? 12 : 11;
    bool anyValid = false;
    for (int32_t row = 0; row < RowsUsed(level); ++row) {
        const char *cell = table.GetStr("i", row);
        int32_t i = table.GetInt("i", row);
        if (!cell || i < lo || i > hi)
            BadTable(tableName, "row " + std::to_string(row) + ": \"i\" " + (cell ? cell : "(empty)") +
                                    " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
        // The search stops at the first valid pair, but the range check above still runs for the
        // remaining rows.
        for (int32_t s = 1; s <= Span(level) && !anyValid; ++s) anyValid = KitchenProblemValid(level, {i, s});
    }
    if (!anyValid) BadTable(tableName, "gives level " + std::to_string(level + 1) + " no problem");
}

void KitchenProblemChooser::Init() {
    // The range covers each pair once: 0..24 at level 0, 0..120 at level 1 and 0..80 at level 2.
    for (int32_t level = 0; level < kKitchenLevels; ++level)
        m_cPickers[level].Init(0, RowsUsed(level) * Span(level) - 1, 1);
}

void KitchenProblemChooser::Release() {
    for (NoRepeatPicker &picker : m_cPickers) picker.Release();
}

KitchenProblem KitchenProblemChooser::Next(int32_t level, const SSimpleTable &table) {
    // The table has been checked: each pass of the picker holds a valid pair.
    for (;;) {
        KitchenProblem p = PairOf(level, m_cPickers[level].Next(), table);
        if (KitchenProblemValid(level, p)) return p;
    }
}

void ChooseEatenCupcakes(int32_t trayCount, int32_t count, int32_t *out) {
    if (count <= 0) return;
    for (;;) {
        // The whole draw is repeated until cupcake 0 is absent. If count equalled a trayCount of
        // nine or more, 0 would be in each draw and the loop would not end.
        APIFillShuffled(count, 0, trayCount - 1, out, 1);
        if (trayCount < 9) return;
        bool front = false;
        for (int32_t i = 0; i < count; ++i) front = front || out[i] == 0;
        if (!front) return;
    }
}

int32_t HotspotIndex(const char *name, const char *prefix, int32_t limit) {
    if (!name || !prefix) return -1;
    size_t k = 0;
    // A name shorter than the prefix differs at its terminating zero, so the loop does not read
    // past it.
    for (; prefix[k]; ++k)
        if (name[k] != prefix[k]) return -1;
    int32_t n = 0, digits = 0;
    for (; digits < 2 && name[k + digits] >= '0' && name[k + digits] <= '9'; ++digits)
        n = n * 10 + (name[k + digits] - '0');
    if (digits == 0 || n >= limit) return -1;
    return n;
}

int32_t KitchenTrayOf(int32_t level, int32_t cupcake, int32_t first) {
    if (level == 2) return 2;
    return cupcake >= first ? 1 : 0;
}

bool KitchenPhaseComplete(int32_t phase, int32_t clicks, const KitchenCounts &n) {
    switch (phase) {
    case kCountFirst: return clicks == n.a;
    case kCountSecond: return clicks == n.b;
    case kCountTray: return clicks == n.c;
    case kCountAll:
    case kTopSum: return clicks == n.a + n.b;
    // The clicks make up what d leaves of c: with c 9 and d 4, the fifth click completes the
    // phase.
    case kCountLeft:
    case kTopLeft: return clicks + n.d == n.c;
    default: return false;
    }
}
