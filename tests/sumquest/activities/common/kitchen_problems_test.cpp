// The kitchen's problem choice, eating draw, table checks, hotspot numbers
// and phase ends.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "activities/common/KitchenProblems.h"
#include "Random.h"
#include "../../../QorCore/qor_test_support.h"

namespace {

// A table whose column "i" holds the given values (an empty text is an
// empty cell), after a clip column (a built-in table's rows end at a row
// whose first cell is empty).
struct ITable {
    // Lays the cells out flat: two headings, a null that ends the heading row, then two cells per
    // value and a closing null. Two values make 3 + 4 + 1 = 8 cells. The cells point into the
    // strings of text, so text must not change afterwards, and a copied ITable would still point
    // into the original.
    explicit ITable(std::vector<std::string> values) : text(std::move(values)) {
        cells.push_back("i + 1");
        cells.push_back("i");
        cells.push_back(nullptr);
        for (const std::string &v : text) {
            cells.push_back("ycks1100");
            cells.push_back(v.empty() ? nullptr : v.c_str());
        }
        cells.push_back(nullptr);
        table.SetCells(cells.data());
    }
    std::vector<std::string> text;
    std::vector<const char *> cells;
    SSimpleTable table;
};

// Both ends are included: Range(2, 10) gives nine values.
std::vector<std::string> Range(int lo, int hi) {
    std::vector<std::string> v;
    for (int i = lo; i <= hi; ++i) v.push_back(std::to_string(i));
    return v;
}

class KitchenProblemsTest : public QorHostTest {};

// The counts follow from the limits. At level 0, sums up to 6 give 5 + 4 + 3 + 2 + 1 = 15 pairs;
// at level 1, sums up to 12 give 11 + 10 + ... + 1 = 66. At level 2, first numbers 2 to 10 each
// allow one less than themselves, so 1 + 2 + ... + 9 = 45.
TEST_F(KitchenProblemsTest, EachPassOfALevelGivesEveryValidProblemOnce) {
    ITable adding(Range(1, 11));
    ITable taking(Range(2, 10));
    struct Case {
        int level;
        const SSimpleTable *table;
        size_t validCount;
    } cases[] = {{0, &adding.table, 15}, {1, &adding.table, 66}, {2, &taking.table, 45}};
    for (int seed : {5, 321, 9001}) {
        SeedRandom(seed);
        KitchenProblemChooser chooser;
        chooser.Init();
        for (const Case &c : cases) {
            // The second pass begins with the first used up, so it shows that the chooser starts
            // over. The set is new for each pass because a problem may return in a later one.
            for (int pass = 0; pass < 2; ++pass) {
                std::set<std::pair<int, int>> seen;
                for (size_t k = 0; k < c.validCount; ++k) {
                    KitchenProblem p = chooser.Next(c.level, *c.table);
                    ASSERT_TRUE(KitchenProblemValid(c.level, p)) << c.level << ": " << p.first << ", " << p.second;
                    if (c.level == 2) {
                        EXPECT_GT(p.first - p.second, 0);
                    } else {
                        EXPECT_LE(p.first + p.second, KitchenLimit(c.level));
                    }
                    // The insert reports false for a pair already drawn in this pass, which pins
                    // the failure to the exact repeat.
                    EXPECT_TRUE(seen.insert({p.first, p.second}).second)
                        << "seed " << seed << " level " << c.level << " pass " << pass << " repeats " << p.first
                        << ", " << p.second;
                }
                EXPECT_EQ(seen.size(), c.validCount);
            }
        }
        chooser.Release();
    }
}

// Fifteen draws that give fifteen different pairs make a full level 0 pass, even with a level 1
// draw after each of them.
TEST_F(KitchenProblemsTest, LevelsOfTheChooserKeepTheirOwnOrder) {
    // Drawing at one level never uses up another level's pass.
    ITable adding(Range(1, 11));
    SeedRandom(77);
    KitchenProblemChooser chooser;
    chooser.Init();
    std::set<std::pair<int, int>> levelZero;
    for (int k = 0; k < 15; ++k) {
        KitchenProblem p = chooser.Next(0, adding.table);
        levelZero.insert({p.first, p.second});
        chooser.Next(1, adding.table);
    }
    EXPECT_EQ(levelZero.size(), 15u);
}

TEST_F(KitchenProblemsTest, EatingNeverTakesTheFrontCupcakeFromANineOrMoreTray) {
    bool frontEatenFromSmallTray = false;
    for (int seed = 1; seed <= 1000; ++seed) {
        SeedRandom(seed);
        for (int c = 2; c <= 12; ++c) {
            // Runs from 1 to c - 1, so at least one cupcake is left. With seed 10 and c 9 it is 1
            // + 10 % 8 = 3.
            int d = 1 + seed % (c - 1);
            int eaten[12] = {};
            ChooseEatenCupcakes(c, d, eaten);
            // Takes the first d entries, the ones the call has to fill. The set is sorted, so its
            // two ends are the lowest and highest index for the range checks below.
            std::set<int> distinct(eaten, eaten + d);
            ASSERT_EQ(distinct.size(), static_cast<size_t>(d)) << "seed " << seed << " c " << c;
            ASSERT_GE(*distinct.begin(), 0);
            ASSERT_LT(*distinct.rbegin(), c);
            if (c >= 9) { ASSERT_EQ(distinct.count(0), 0u) << "seed " << seed << " c " << c << " d " << d; }
            // Guards against a draw that spares index 0 on trays of all sizes, which the check
            // above alone would let through.
            if (c < 9 && distinct.count(0)) frontEatenFromSmallTray = true;
        }
    }
    // Smaller trays may lose any cupcake.
    EXPECT_TRUE(frontEatenFromSmallTray);
}

// The last table reaches up to 12, the highest first number accepted for taking away; the next
// test shows 13 refused. Both taking tables have the nine rows that level 2 needs.
TEST_F(KitchenProblemsTest, SoundEquationTablesPass) {
    ITable adding(Range(1, 11));
    ITable taking(Range(2, 10));
    ITable takingTop(Range(4, 12));
    CheckEquationTable(adding.table, "CKEqns12.txt", 0);
    CheckEquationTable(adding.table, "CKEqns12.txt", 1);
    CheckEquationTable(taking.table, "CKEqns3.txt", 2);
    CheckEquationTable(takingTop.table, "CKEqns3.txt", 2);
    EXPECT_TRUE(Boxes().empty());
}

// The first three tables are one row short of what their level needs. In the others the row named
// in the message counts from 0, below the headings, so zeroRow[3] is reported as "row 3".
TEST_F(KitchenProblemsTest, BrokenEquationTablesEndInTheFatalBoxNamingThem) {
    std::vector<std::string> zeroRow = Range(1, 11);
    zeroRow[3] = "0";
    std::vector<std::string> emptyCell = Range(1, 11);
    // ITable turns the empty text into a null cell, so this tests a missing number and not a zero.
    emptyCell[0] = "";
    std::vector<std::string> twelveInSum = Range(1, 11);
    // With 12 as the first number, even adding 1 passes the limit of 12.
    twelveInSum[10] = "12";
    std::vector<std::string> thirteenTaken = Range(2, 10);
    thirteenTaken[8] = "13";
    struct Case {
        std::vector<std::string> values;
        int level;
        const char *why;
    } cases[] = {
        {Range(1, 4), 0, "needs 5"},
        {Range(1, 10), 1, "needs 11"},
        {Range(2, 9), 2, "needs 9"},
        {zeroRow, 0, "row 3"},
        {emptyCell, 1, "row 0"},
        {twelveInSum, 1, "row 10"},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9"}, 2, "row 0"},
        {thirteenTaken, 2, "row 8"},
        // Every first number is already 6: level 1 has no sum to show.
        {{"6", "6", "7", "8", "9"}, 0, "no problem"},
    };
    for (const Case &c : cases) {
        ITable t(c.values);
        std::string title, text;
        // The check ends in a fatal stop instead of returning, so the macro has to catch it and
        // hand over the box's title and text.
        EXPECT_FATAL_STOP(CheckEquationTable(t.table, "CKEqnsX.txt", c.level), title, text);
        EXPECT_EQ(title, "Fatal Error, Program Must Abort");
        EXPECT_NE(text.find("CKEqnsX.txt"), std::string::npos) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
    }
    // A table without the "i" column.
    static const char *const kNoI[] = {"n", nullptr, "1", nullptr};
    SSimpleTable noI;
    noI.SetCells(kNoI);
    std::string title, text;
    EXPECT_FATAL_STOP(CheckEquationTable(noI, "CKEqns3.txt", 2), title, text);
    EXPECT_NE(text.find("\"i\""), std::string::npos) << text;
}

// The limit is exclusive and the prefix must match in case. At least one digit has to follow it,
// and a leading zero is accepted: "shaker05" gives 5. Whatever fails, a null name included, gives
// -1.
TEST(KitchenHotspots, NumbersOutsideTheTrayOrShelfAreIgnored) {
    struct Case {
        const char *name;
        const char *prefix;
        int limit;
        int expected;
    } cases[] = {
        {"cupcake0", "cupcake", 12, 0},   {"cupcake11", "cupcake", 12, 11}, {"cupcake12", "cupcake", 12, -1},
        {"cupcake7", "cupcake", 5, -1},   {"cupcake4", "cupcake", 5, 4},    {"cupcake123", "cupcake", 12, -1},
        {"cupcake", "cupcake", 12, -1},   {"cupcakes", "cupcake", 12, -1},  {"Cupcake3", "cupcake", 12, -1},
        {"shaker11", "shaker", 12, 11},   {"shaker12", "shaker", 12, -1},   {"shaker05", "shaker", 12, 5},
        {"plus", "shaker", 12, -1},       {"shake", "shaker", 12, -1},
    };
    for (const Case &c : cases) EXPECT_EQ(HotspotIndex(c.name, c.prefix, c.limit), c.expected) << c.name;
    EXPECT_EQ(HotspotIndex(nullptr, "cupcake", 12), -1);
}

TEST(KitchenPhases, CompletionAndTrays) {
    // The adding phases end at 3, at 4 and at 3 + 4 = 7 clicks. The taking phases end at the full
    // tray of 9, or at the 9 - 4 = 5 that are left. A phase number outside the known ones is never
    // complete.
    const KitchenCounts adding{3, 4, 0, 0};
    const KitchenCounts taking{0, 0, 9, 4};
    struct Case {
        int phase;
        int clicks;
        const KitchenCounts *counts;
        bool complete;
    } cases[] = {
        {kCountFirst, 3, &adding, true},  {kCountFirst, 2, &adding, false}, {kCountSecond, 4, &adding, true},
        {kCountSecond, 3, &adding, false}, {kCountAll, 7, &adding, true},    {kTopSum, 7, &adding, true},
        {kTopSum, 6, &adding, false},     {kCountTray, 9, &taking, true},   {kCountTray, 8, &taking, false},
        {kCountLeft, 5, &taking, true},   {kTopLeft, 5, &taking, true},     {kTopLeft, 9, &taking, false},
        {7, 0, &adding, false},           {-1, 0, &taking, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KitchenPhaseComplete(c.phase, c.clicks, *c.counts), c.complete) << c.phase << "/" << c.clicks;
    // For first arguments 0 and 1 the index is compared with the last argument: 2 of 3 is still on
    // tray 0, and 3 is the first on tray 1. With 2 the answer is tray 2 whatever the index.
    EXPECT_EQ(KitchenTrayOf(0, 2, 3), 0);
    EXPECT_EQ(KitchenTrayOf(0, 3, 3), 1);
    EXPECT_EQ(KitchenTrayOf(1, 11, 5), 1);
    EXPECT_EQ(KitchenTrayOf(2, 0, 5), 2);
    EXPECT_EQ(KitchenTrayOf(2, 11, 5), 2);
}

}  // namespace

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell/TableLookup.h"

namespace {

// A table of the built pack (folders layout), parsed in place.
struct PackTable {
    explicit PackTable(const char *name) {
        // An unset variable fails the expectation, which does not stop the constructor; the
        // fallback to "." below keeps a null pointer out of the string.
        const char *root = std::getenv("SUMQUEST_PACK");
        EXPECT_NE(root, nullptr);
        std::ifstream in(std::string(root ? root : ".") + "/folders/Kitchen/" + name, std::ios::binary);
        EXPECT_TRUE(in.good()) << name;
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
        table.Parse(text.data(), static_cast<int32_t>(text.size()));
    }
    // Declared before the table, so it is destroyed after it and the parsed bytes outlast their
    // reader.
    std::string text;
    SSimpleTable table;
};

// Walks all the problems the pack has to voice and collects their clip names. Needs SUMQUEST_PACK
// to name the built pack's root.
TEST_F(KitchenProblemsTest, ThePacksEquationTablesGiveEveryProblemItsOwnClip) {
    PackTable adding("CKEqns12.txt");
    PackTable taking("CKEqns3.txt");
    CheckEquationTable(adding.table, "CKEqns12.txt", 0);
    CheckEquationTable(adding.table, "CKEqns12.txt", 1);
    CheckEquationTable(taking.table, "CKEqns3.txt", 2);
    EXPECT_EQ(adding.table.GetRowCount(), 11);
    EXPECT_EQ(taking.table.GetRowCount(), 9);
    std::set<std::string> clips;
    size_t problems = 0;
    // Starts at 1 because level 0 uses the same adding table with a lower limit, so its sums are
    // already among those of level 1.
    for (int level = 1; level <= 2; ++level) {
        const bool minus = level == 2;
        PackTable &t = minus ? taking : adding;
        const char *name = minus ? "CKEqns3.txt" : "CKEqns12.txt";
        for (int first = 1; first <= 12; ++first)
            for (int second = 1; second <= 11; ++second) {
                if (!KitchenProblemValid(level, {first, second})) continue;
                // The pack's taking table has nine rows, for first numbers 2 to 10, so larger ones
                // have no row to look up.
                if (minus && first > 10) continue;
                ++problems;
                // The row is found by the value in column "i" and not by position. The column
                // heading is then built from the second number: 3 + 4 reads column "i + 4" in the
                // row where i is 3.
                int32_t row = FindRowChecked(t.table, name, "i", std::to_string(first).c_str());
                std::string column = std::string(minus ? "i - " : "i + ") + std::to_string(second);
                const char *clip = t.table.GetStr(column.c_str(), row);
                ASSERT_NE(clip, nullptr) << first << column;
                EXPECT_NE(std::string(clip), "ycks7000") << first << " " << column;
                clips.insert(clip);
            }
    }
    EXPECT_EQ(problems, 66u + 45u);
    // Equal counts mean that none of the 111 problems shares a clip with another, not even across
    // the two tables.
    EXPECT_EQ(clips.size(), problems);
}

}  // namespace
