/*
 * Holds the fixed layout of each level and picks what the next contraption is made of. Counts and
 * places depend on level and stage, with the level clamped to 0..2. CheckContraptionPartsTable has
 * to pass before PickContraptionRow is used, because the decoy draw repeats until it finds an
 * unused name. The pick takes the next row, splits and checks its parts, shuffles them into the
 * build order and then draws the decoys.
 */
#include "ContraptionTables.h"

#include <cstring>
#include <set>
#include <string>

#include "PlatformServices.h"
#include "Random.h"

namespace {

// Parts plus decoys must equal the length of the matching place table: 5 + 0 = 5, 7 + 2 = 9, 8 + 4
// = 12 and 8 + 5 = 13. A change to one count needs the same change in the places and in
// ContraptionPlaceAt.
constexpr int32_t kPartCounts[3] = {5, 7, 8};

// Place tables: level 0, level 1, level 2 stages 1-2, level 2 stages 3-5.
constexpr ContraptionPlace kPlaces0[] = {{160, 370}, {305, 370}, {450, 370}, {232, 430}, {377, 430}};
constexpr ContraptionPlace kPlaces1[] = {{55, 365},  {180, 365}, {305, 365}, {430, 365}, {555, 365},
                                         {112, 425}, {237, 425}, {362, 425}, {487, 425}};
constexpr ContraptionPlace kPlaces2Early[] = {{50, 350},  {200, 350}, {350, 350}, {500, 350},
                                              {125, 395}, {275, 395}, {425, 395}, {585, 380},
                                              {55, 440},  {205, 440}, {355, 440}, {505, 440}};
constexpr ContraptionPlace kPlaces2Late[] = {{112, 350}, {237, 350}, {362, 350}, {487, 350}, {50, 395},
                                             {175, 395}, {300, 395}, {425, 395}, {585, 375}, {112, 440},
                                             {237, 440}, {362, 440}, {495, 440}};

int32_t ClampLevel(int32_t level) { return level < 0 ? 0 : level > 2 ? 2 : level; }

const char *Cell(const SSimpleTable &table, const char *column, int32_t row) {
    const char *s = table.GetStr(column, row);
    return s ? s : "";
}

// Callers have no return after a failed check and would go on with bad data, so this must not come
// back.
[[noreturn]] void ContentError(const std::string &text) { ShowFatalError(0, text.c_str()); }

bool Contains(const SString *names, int32_t count, const SString &name) {
    for (int32_t i = 0; i < count; ++i)
        if (names[i] == name) return true;
    return false;
}

}  // namespace

int32_t ContraptionPartCount(int32_t level) { return kPartCounts[ClampLevel(level)]; }

int32_t ContraptionDecoyCount(int32_t level, int32_t stage) {
    switch (ClampLevel(level)) {
    case 0: return 0;
    case 1: return 2;
    default: return stage <= 2 ? 4 : 5;
    }
}

int32_t ContraptionPartsOnTable(int32_t level, int32_t stage) {
    return ContraptionPartCount(level) + ContraptionDecoyCount(level, stage);
}

// Asking for the last stage is enough, because the count does not fall as the stage rises.
int32_t ContraptionMostDecoys(int32_t level) { return ContraptionDecoyCount(level, kContraptionStages); }

ContraptionPlace ContraptionPlaceAt(int32_t level, int32_t stage, int32_t index) {
    const ContraptionPlace *places;
    int32_t count;
    switch (ClampLevel(level)) {
    case 0: places = kPlaces0, count = 5; break;
    case 1: places = kPlaces1, count = 9; break;
    default:
        if (stage <= 2) places = kPlaces2Early, count = 12;
        else places = kPlaces2Late, count = 13;
        break;
    }
    // An index outside the table gives the nearest end: index 20 at level 1 gives place 8, (487,
    // 425).
    return places[index < 0 ? 0 : index >= count ? count - 1 : index];
}

const char *ContraptionPartsTableName(int32_t level) {
    static const char *const kNames[3] = {"L1parts.txt", "L2parts.txt", "L3parts.txt"};
    return kNames[ClampLevel(level)];
}

const char *ContraptionTableName(int32_t level) {
    static const char *const kNames[3] = {"L1contr.txt", "L2contr.txt", "L3contr.txt"};
    return kNames[ClampLevel(level)];
}

void CheckContraptionPartsTable(const SSimpleTable &parts, const char *partsName, int32_t level) {
    // A set, so a name in several rows counts once and empty names do not count at all.
    std::set<std::string> names;
    for (int32_t r = 0; r < parts.GetRowCount(); ++r)
        if (*Cell(parts, "name", r)) names.insert(Cell(parts, "name", r));
    // Level 2 needs 8 + 5 = 13 names. When the fifth decoy is drawn, 8 parts and 4 decoys are
    // taken, which leaves at least one name to find.
    int32_t needed = ContraptionPartCount(level) + ContraptionMostDecoys(level);
    if (static_cast<int32_t>(names.size()) < needed)
        ContentError(std::string("Table ") + partsName + " holds " + std::to_string(names.size()) +
                     " distinct part names, fewer than the " + std::to_string(needed) + " a contraption and its decoys need");
}

// Two spaces in a row yield an empty name, so "a  b" counts as three, while a space at the very
// end adds nothing. A null cell gives 0.
int32_t SplitContraptionParts(const char *cell, SString *out, int32_t max) {
    int32_t count = 0;
    const char *p = cell ? cell : "";
    while (*p) {
        const char *space = std::strchr(p, ' ');
        size_t length = space ? static_cast<size_t>(space - p) : std::strlen(p);
        if (count < max) out[count] = SString(std::string(p, length).c_str());
        ++count;
        if (!space) break;
        p = space + 1;
    }
    return count;
}

void ShuffleNames(SString *names, int32_t count, int32_t randomFlag) {
    for (int32_t i = 0; i < count; ++i) {
        // Drawing from i onwards leaves the places before i settled. In the last round only the
        // name itself is left, and it is swapped with itself.
        int32_t j = SRangePicker(i, count - 1, randomFlag).Next();
        SString t = names[i];
        names[i] = names[j];
        names[j] = t;
    }
}

ContraptionChoice PickContraptionRow(const SSimpleTable &parts, const char *partsName, const SSimpleTable &contraptions,
                                     const char *contraptionsName, int32_t level, int32_t stage, int32_t previousRow) {
    ContraptionChoice c;
    c.partCount = ContraptionPartCount(level);
    c.decoyCount = ContraptionDecoyCount(level, stage);
    c.row = previousRow + 1;
    // Wraps after the last row. It also catches a remembered row that the table does not have: a
    // new level record starts at a random row from 0 to 30, so 30 in a table of 20 rows leads to
    // row 0.
    if (c.row < 0 || c.row >= contraptions.GetRowCount()) c.row = 0;

    // The cell is split into a bounded list; a cell that does not name the
    // level's parts exactly would index past the scene's lists.
    std::string where = std::string("Table ") + contraptionsName + " row " + std::to_string(c.row + 1);
    int32_t found = SplitContraptionParts(Cell(contraptions, "parts", c.row), c.parts, kContraptionMaxParts);
    // The count includes names that did not fit, so a cell with nine names fails here although
    // only eight were stored.
    if (found != c.partCount)
        ContentError(where + " lists " + std::to_string(found) + " parts, not " + std::to_string(c.partCount));
    for (int32_t i = 0; i < c.partCount; ++i) {
        // Looks only at the names before i, so a name is not found equal to itself.
        if (c.parts[i].IsEmpty() || Contains(c.parts, i, c.parts[i]))
            ContentError(where + " lists \"" + c.parts[i].c_str() + "\" empty or twice");
        if (parts.CountRows("name", c.parts[i].c_str()) < 1)
            ContentError(where + " names the part \"" + c.parts[i].c_str() + "\", which " + partsName + " lacks");
    }
    ShuffleNames(c.parts, c.partCount, 1);

    // The parts table holds enough distinct names (checked on loading), so
    // the draw ends: the generator runs through every value in its period.
    int32_t rows = parts.GetRowCount();
    // Each decoy is checked against all the parts and the k decoys already drawn. The draw is over
    // rows, so a name listed in two rows has two chances.
    for (int32_t k = 0; k < c.decoyCount; ++k) {
        SString name;
        do {
            name = SString(Cell(parts, "name", PickRandom(0, rows - 1)));
        } while (name.IsEmpty() || Contains(c.parts, c.partCount, name) || Contains(c.decoys, k, name));
        c.decoys[k] = name;
    }
    return c;
}
