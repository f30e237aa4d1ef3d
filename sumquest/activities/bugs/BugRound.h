#pragma once
// How a round of Bug Collecting is set up: which rounds of a level ask for
// the tray with more bugs and which for fewer, how many bugs each of Pim and
// Bouncel gets, their colours, shapes and home places. The scene puts the
// bugs it is dealt into its bug slots: Bouncel's take the slots
// 0 .. Bouncel's count - 1, Pim's the slots after them.
#include <cstdint>

#include "shell/LevelProgress.h"
#include "SSimpleTable.h"

struct DealtBug {
    int32_t pim;          // 1: Pim's bug, 0: Bouncel's
    int32_t shape;        // the frame of both pictures in the colour's cels
    int32_t homeX, homeY;
    const char *colour;   // the "color" cell of the colour table's row
};

class BugRound {
public:
    enum : int32_t { kMaxBugs = 20, kRounds = 5 };

    // Per-level constants of the deal.
    static int32_t CountLimit(int32_t level) { return level == 0 ? 6 : 10; }
    static int32_t FirstShape(int32_t level) { return level == 0 ? 1 : level == 1 ? 21 : 41; }
    static int32_t ShapeCount(int32_t level) { return level == 2 ? 40 : 20; }
    static int32_t LowShapes(int32_t level) { return level == 0 ? 1 : level == 1 ? 2 : 3; }
    static int32_t HighShapes(int32_t level) { return level == 0 ? 1 : level == 1 ? 3 : 5; }
    static const char *PositionKey(int32_t level) { return level == 0 ? "1" : "2 and 3"; }

    BugRound() = default;
    BugRound(const BugRound &) = delete;
    BugRound &operator=(const BugRound &) = delete;

    // The pickers of counts (0..99, history 5) and colours (the colour
    // table's rows, history 1). A colour table of under two rows cannot give
    // the two characters different colours: the fatal box names it.
    void Init(const SSimpleTable &colours);
    void Release();

    // The ask-more flags of the rounds from round on: all 1 at levels 0 and
    // 1; at level 2 a coin: all 0, or 1 where a shuffled 0..m - 1 is even.
    static void ChooseQuestions(int32_t level, int32_t round, int32_t flags[kRounds]);

    // Counts (differing, both below the level's limit), homes, shapes and
    // colours of a new round. Rows the deal needs and the tables lack end in
    // the fatal box naming the table and the key.
    void Deal(int32_t level, const SSimpleTable &positions, const SSimpleTable &colours);

    // The comparison a right answer brings: "a greater than b" (the larger
    // count first) in a round that asks for more, "b less than a" (the
    // smaller first) in one that asks for fewer; out holds 32 bytes.
    static void ComparisonText(int32_t askMore, int32_t count1, int32_t count2, char out[32]);
    // The time in the number table's row at which the character's counting
    // clip says the number i: the cell of column character + i, decimal
    // seconds with a fraction, in whole milliseconds.
    static int32_t CountCueMs(const SSimpleTable &numbers, int32_t row, const char *character, int32_t i);

    int32_t PimCount() const { return m_nPimCount; }
    int32_t BouncelCount() const { return m_nBouncelCount; }
    int32_t Total() const { return m_nPimCount + m_nBouncelCount; }
    int32_t PimColourRow() const { return m_nPimColourRow; }
    int32_t BouncelColourRow() const { return m_nBouncelColourRow; }
    const DealtBug &Bug(int32_t slot) const { return m_aBugs[slot]; }

private:
    static int32_t DrawShapes(int32_t level, int32_t shapes[5]);
    void DealSide(int32_t level, int32_t pim, int32_t count, int32_t firstSlot, const int32_t *places,
                  const int32_t *shapes, int32_t k, const SSimpleTable &positions, const SSimpleTable &colours,
                  int32_t colourRow);

    NoRepeatPicker m_cCountPicker;
    NoRepeatPicker m_cColourPicker;
    int32_t m_nPimCount = 0, m_nBouncelCount = 0;
    int32_t m_nPimColourRow = 0, m_nBouncelColourRow = 0;
    DealtBug m_aBugs[kMaxBugs] = {};
};
