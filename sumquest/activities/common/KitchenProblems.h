#pragma once
// The kitchen's arithmetic, apart from its pictures and sounds: which
// problems a level may show and in what order, which cupcakes the level-3
// helper eats, which hotspot numbers a press may name, and when a counting
// or topping phase is complete.
//
// Kitchen levels are the stored levels 0, 1, 2 (shown to the child as 1, 2
// and 3): adding up to 6, adding up to 12, taking away from up to 10.
#include <cstdint>

#include "shell/LevelProgress.h"
#include "SSimpleTable.h"

enum : int32_t { kKitchenLevels = 3, kKitchenTraySlots = 12, kKitchenShakers = 12 };

struct KitchenProblem {
    // Levels 0 and 1: first + second. Level 2: first - second.
    int32_t first = 0;
    int32_t second = 0;
};

// The largest sum (levels 0, 1) or starting count (level 2) of a level.
int32_t KitchenLimit(int32_t level);
// Whether the pair is one the level may show.
bool KitchenProblemValid(int32_t level, KitchenProblem problem);

// Checks an equation table before play: every row the level's picker can
// name exists with an "i" of 1..11 (adding) or 2..12 (taking away), and at
// least one of its pairs is a valid problem. Anything else is a broken
// installation and ends in the fatal box naming the table; left unchecked,
// it would choose forever or fill a tray past its twelve places.
void CheckEquationTable(const SSimpleTable &table, const char *tableName, int32_t level);

// One picker per level over every (table row, second number) pair; pairs
// that break the level's limit are skipped, so the valid problems come in a
// shuffled order, none twice until all have been shown.
class KitchenProblemChooser {
public:
    void Init();
    void Release();
    KitchenProblem Next(int32_t level, const SSimpleTable &table);

private:
    NoRepeatPicker m_cPickers[kKitchenLevels];
};

// Level-3 eating: count distinct cupcakes of 0..trayCount-1, drawn at
// random; from a tray of nine or more, cupcake 0 (the one in front) is never
// eaten. count must be below trayCount.
void ChooseEatenCupcakes(int32_t trayCount, int32_t count, int32_t *out);

// The number after prefix in a hotspot name ("cupcake7" -> 7, two digits at
// most), or -1 when the name does not start with prefix, no digits follow,
// or the number is not below limit. Numbers outside the tray or shelf would
// index past the scene's twelve slots, so such names are ignored.
int32_t HotspotIndex(const char *name, const char *prefix, int32_t limit);

// Which tray a cupcake number belongs to: 2 at level 2; else 1 when it is
// one of the second tray's (n >= first), 0 otherwise.
int32_t KitchenTrayOf(int32_t level, int32_t cupcake, int32_t first);

// Phases of a problem.
enum KitchenPhase : int32_t {
    kCountFirst = 0,
    kCountSecond = 1,
    kCountTray = 2,
    kCountAll = 3,
    kCountLeft = 4,
    kTopSum = 5,
    kTopLeft = 6,
};

struct KitchenCounts {
    int32_t a = 0, b = 0, c = 0, d = 0;
};

bool KitchenPhaseComplete(int32_t phase, int32_t clicks, const KitchenCounts &counts);
