/*
 * Deals a round: two differing bug counts, then for each character a set of shapes, a colour row
 * and a home place per bug. Init must run before Deal, because the pickers it sets up feed each
 * deal and remember past draws from one round to the next. Deal fills Bouncel's side first and
 * Pim's second, and Pim's colour is drawn against the one Bouncel just got. The static functions
 * keep no state: they choose which rounds ask for more, word the comparison and turn table cells
 * into cue times.
 */
#include "BugRound.h"

#include <cstdio>

#include "APIShuffle.h"
#include "PlatformServices.h"
#include "Random.h"
#include "shell/TableLookup.h"

namespace {
const char kPositionTable[] = "BCBugXY.txt";
}  // namespace

void BugRound::Init(const SSimpleTable &colours) {
    if (colours.GetRowCount() < 2) ShowFatalError(0, "Table BCColor.txt needs two colours or more");
    // One number stands for a pair of counts, the tens digit for Pim and the ones digit for
    // Bouncel, so the history of 5 works on whole pairs and not on single counts.
    m_cCountPicker.Init(0, 99, 5);
    m_cColourPicker.Init(0, colours.GetRowCount() - 1, 1);
}

void BugRound::Release() {
    m_cCountPicker.Release();
    m_cColourPicker.Release();
}

void BugRound::ChooseQuestions(int32_t level, int32_t round, int32_t flags[kRounds]) {
    // A round outside 0..4 leaves flags as the caller had them.
    if (round < 0 || round >= kRounds) return;
    if (level != 2) {
        for (int32_t i = 0; i < kRounds; ++i) flags[i] = 1;
        return;
    }
    // Only the rounds still to play are set; earlier flags stay. From round 0, m is 5 and the even
    // values 0, 2 and 4 give three rounds that ask for more; from round 3, m is 2 and only the
    // value 0 gives one.
    int32_t m = kRounds - round;
    int32_t values[kRounds];
    APIFillShuffled(m, 0, m - 1, values, 1);
    int32_t coin = PickRandom(0, 1);
    for (int32_t i = 0; i < m; ++i) flags[round + i] = coin == 1 && values[i] % 2 == 0 ? 1 : 0;
}

int32_t BugRound::DrawShapes(int32_t level, int32_t shapes[5]) {
    // At level 2 this is 3 to 5 numbers from 41..80. The callers' arrays hold five, so HighShapes
    // must not go above 5.
    int32_t k = PickRandom(LowShapes(level), HighShapes(level));
    APIFillShuffled(k, FirstShape(level), FirstShape(level) + ShapeCount(level) - 1, shapes, 1);
    return k;
}

void BugRound::DealSide(int32_t level, int32_t pim, int32_t count, int32_t firstSlot, const int32_t *places,
                        const int32_t *shapes, int32_t k, const SSimpleTable &positions, const SSimpleTable &colours,
                        int32_t colourRow) {
    const char *colour = colours.GetStr("color", colourRow);
    const char *character = pim ? "pim" : "bouncel";
    // The shapes are dealt in turn: 7 bugs with k = 3 get entries 0, 1, 2, 0, 1, 2, 0. k must be
    // at least 1 for the remainder to work.
    for (int32_t i = 0, j = 0; i < count; ++i, j = (j + 1) % k) {
        int32_t row = level == 0
                          ? FindRowByTwoChecked(positions, kPositionTable, "level", "1", "character", character,
                                                places[i])
                          : FindRowChecked(positions, kPositionTable, "level", "2 and 3", places[i]);
        DealtBug &bug = m_aBugs[firstSlot + i];
        bug.pim = pim;
        bug.shape = shapes[j];
        bug.homeX = positions.GetInt("home x", row);
        bug.homeY = positions.GetInt("home y", row);
        // Only the pointer is stored, so the text behind it has to outlive the dealt bugs.
        bug.colour = colour;
    }
}

void BugRound::Deal(int32_t level, const SSimpleTable &positions, const SSimpleTable &colours) {
    int32_t limit = CountLimit(level);
    // 37 gives Pim 4 and Bouncel 8: drawn again at level 0 (limit 6), kept at levels 1 and 2
    // (limit 10). Differing counts below the limit add up to 17 at most, which fits the 20 slots.
    do {
        int32_t v = m_cCountPicker.Next();
        m_nPimCount = v / 10 + 1;
        m_nBouncelCount = v % 10 + 1;
    } while (m_nPimCount == m_nBouncelCount || m_nPimCount >= limit || m_nBouncelCount >= limit);
    // Slots past Total() must not keep bugs of an earlier, larger round.
    for (DealtBug &bug : m_aBugs) bug = DealtBug{};

    // Home places: occurrence numbers of the level's rows, each bug its own
    // while there are rows enough.
    int32_t places[kMaxBugs];
    int32_t rows;
    if (level == 0) {
        rows = positions.CountRowsByTwo("level", "1", "character", "bouncel");
        // Called only for its fatal box: with no rows the range 1..rows below would be empty.
        if (rows < 1) FindRowByTwoChecked(positions, kPositionTable, "level", "1", "character", "bouncel");
        APIFillShuffled(m_nBouncelCount, 1, rows, places, 1);
    } else {
        rows = positions.CountRows("level", "2 and 3");
        if (rows < 1) FindRowChecked(positions, kPositionTable, "level", "2 and 3");
        // Above level 0 both characters share the same rows, so one shuffle serves both sides and
        // keeps their homes apart.
        APIFillShuffled(Total(), 1, rows, places, 1);
    }
    int32_t shapes[5];
    int32_t k = DrawShapes(level, shapes);
    m_nBouncelColourRow = m_cColourPicker.Next();
    DealSide(level, 0, m_nBouncelCount, 0, places, shapes, k, positions, colours, m_nBouncelColourRow);

    if (level == 0) {
        rows = positions.CountRowsByTwo("level", "1", "character", "pim");
        if (rows < 1) FindRowByTwoChecked(positions, kPositionTable, "level", "1", "character", "pim");
        APIFillShuffled(m_nPimCount, 1, rows, places, 1);
    }
    k = DrawShapes(level, shapes);
    // Colours 1 and 4 look alike: never the two of one round.
    int32_t b = m_nBouncelColourRow;
    do m_nPimColourRow = m_cColourPicker.Next();
    while (m_nPimColourRow == b || (m_nPimColourRow == 1 && b == 4) || (m_nPimColourRow == 4 && b == 1));
    // With 4 Bouncel bugs and 7 of Pim's, Bouncel used places[0..3] and Pim takes places[4..10].
    // At level 0 the array was filled anew for Pim and is read from its start.
    const int32_t *pimPlaces = level == 0 ? places : places + m_nBouncelCount;
    DealSide(level, 1, m_nPimCount, m_nBouncelCount, pimPlaces, shapes, k, positions, colours, m_nPimColourRow);
}

void BugRound::ComparisonText(int32_t askMore, int32_t count1, int32_t count2, char out[32]) {
    // The counts may come in either order: 3 and 7 give "7 greater than 3" or "3 less than 7".
    int32_t larger = count1 > count2 ? count1 : count2;
    int32_t smaller = count1 > count2 ? count2 : count1;
    if (askMore) std::snprintf(out, 32, "%d greater than %d", static_cast<int>(larger), static_cast<int>(smaller));
    else std::snprintf(out, 32, "%d less than %d", static_cast<int>(smaller), static_cast<int>(larger));
}

int32_t BugRound::CountCueMs(const SSimpleTable &numbers, int32_t row, const char *character, int32_t i) {
    char column[32];
    std::snprintf(column, sizeof column, "%s%d", character, static_cast<int>(i));
    const char *cell = numbers.GetStr(column, row);
    // Read as written, digit by digit: a binary double would turn 0.29 s
    // into 289 ms once the fraction is dropped.
    int32_t ms = 0;
    // A null or empty cell gives 0 ms.
    const char *p = cell ? cell : "";
    while (*p == ' ') ++p;
    for (; *p >= '0' && *p <= '9' && ms < 100000000; ++p) ms = ms * 10 + (*p - '0');
    ms *= 1000;
    if (*p == '.') {
        ++p;
        // "2.345" adds 300, 40 and 5 to 2000. Digits after the third are dropped, and a short
        // fraction such as "0.5" still counts as 500.
        for (int32_t scale = 100; scale >= 1 && *p >= '0' && *p <= '9'; scale /= 10, ++p) ms += (*p - '0') * scale;
    }
    return ms;
}
