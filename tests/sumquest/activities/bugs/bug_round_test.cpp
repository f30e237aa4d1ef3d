// Bug Collecting's round set-up (counts, colours, shapes, homes, questions)
// over many seeds, and the certificate's glyph lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "activities/bugs/BugRound.h"
#include "activities/bugs/CertificateLayout.h"
#include "PlatformServices.h"
#include "Random.h"
#include "../../../QorCore/qor_test_support.h"

namespace {

// Parse works on a writable buffer, so the text is copied into one that belongs to the struct. The
// buffer is declared before the table, so it is filled first and destroyed last, and the parsed
// table never outlives its text.
struct Table {
    std::vector<char> buffer;
    SSimpleTable table;
    explicit Table(const std::string &text) : buffer(text.begin(), text.end()) {
        table.Parse(buffer.data(), static_cast<int32_t>(buffer.size()));
    }
};

// One row of a table's text: quoted cells, each followed by a comma.
std::string Row(const std::vector<std::string> &cells) {
    // Row({"4", "x"}) gives "4", "x", and a line break: the last cell has its comma too, and the
    // line ends in CR LF.
    std::string t;
    for (const std::string &c : cells) t += "\"" + c + "\", ";
    return t + "\r\n";
}

// A colour table of a header and the first `rows` colours. The names array has five entries, so
// `rows` must not go over 5. With five rows, blue is row 1 and purple row 4, the pair that the
// deal test refuses.
std::string Colours(int rows) {
    const char *names[] = {"red", "blue", "green", "yellow", "purple"};
    std::string t = "{\r\n" + Row({"color", "big bug", "little bug", "pim", "bouncel"});
    for (int i = 0; i < rows; ++i)
        t += Row({names[i], "ybca" + std::to_string(1100 + i), "ybca" + std::to_string(1200 + i),
                  "ybcs" + std::to_string(1300 + i), "ybcs" + std::to_string(1400 + i)});
    return t + "}";
}

// Level "1": five rows per character; "2 and 3": nine per character. Homes
// are unique points: x = 100 + row, y = 7 (level 0) or 9.
std::string Positions(bool withLevel0Pim = true, bool withUpper = true) {
    std::string t = "{\r\n" + Row({"level", "character", "home x", "home y", "tray x", "tray y"});
    // The row counter runs on through all the add calls, so home x minus 100 is the table's row
    // index. The full table has 28 rows with x from 100 to 127; leaving a block out moves the
    // later ones up and the rule still holds. Tray x starts again at 500 in each block.
    int row = 0;
    auto add = [&](const char *level, const char *who, int n, int y) {
        for (int i = 0; i < n; ++i, ++row)
            t += Row({level, who, std::to_string(100 + row), std::to_string(y), std::to_string(500 + i), "300"});
    };
    add("1", "bouncel", 5, 7);
    if (withLevel0Pim) add("1", "pim", 5, 7);
    if (withUpper) {
        add("2 and 3", "bouncel", 9, 9);
        add("2 and 3", "pim", 9, 9);
    }
    return t + "}";
}

class BugRoundTest : public QorHostTest {};

// Deals 1000 rounds at each level and checks every slot against the tables the round was dealt
// from. The made-up positions let a bug's home be traced back to its table row.
TEST_F(BugRoundTest, DealsFollowTheLevelsRulesOverManySeeds) {
    Table colours(Colours(5));
    Table positions(Positions());
    for (int level = 0; level < 3; ++level) {
        // The deals must fall in 1..limit-1, so a set that reaches limit-1 members after all the
        // seeds has met every allowed count.
        std::set<int> pimCounts, bouncelCounts;
        for (int seed = 1; seed <= 1000; ++seed) {
            // The level is below 7919, so no two of the level and seed pairs start the generator
            // from the same value.
            SeedRandom(seed * 7919 + level);
            BugRound round;
            round.Init(colours.table);
            round.Deal(level, positions.table, colours.table);
            const int pim = round.PimCount(), bouncel = round.BouncelCount();
            SCOPED_TRACE("level " + std::to_string(level) + " seed " + std::to_string(seed));
            // Equal counts would leave the round without a greater and a smaller side to ask
            // about.
            ASSERT_NE(pim, bouncel);
            ASSERT_GE(pim, 1);
            ASSERT_GE(bouncel, 1);
            ASSERT_LT(pim, BugRound::CountLimit(level));
            ASSERT_LT(bouncel, BugRound::CountLimit(level));
            ASSERT_EQ(round.Total(), pim + bouncel);
            pimCounts.insert(pim);
            bouncelCounts.insert(bouncel);

            // The two characters need different rows, and rows 1 and 4 may not meet in either
            // order: blue with purple in this table.
            const int pr = round.PimColourRow(), br = round.BouncelColourRow();
            ASSERT_NE(pr, br);
            ASSERT_FALSE((pr == 1 && br == 4) || (pr == 4 && br == 1));
            ASSERT_TRUE(pr >= 0 && pr < 5 && br >= 0 && br < 5);

            // The shape range is inclusive at both ends, hence the minus one.
            const int lo = BugRound::FirstShape(level), hi = lo + BugRound::ShapeCount(level) - 1;
            std::set<int> homes, pimShapes, bouncelShapes;
            for (int slot = 0; slot < round.Total(); ++slot) {
                const DealtBug &bug = round.Bug(slot);
                // Bouncels fill the first slots and pims the rest. With 2 bouncels and 3 pims,
                // slots 0 and 1 are bouncels and slots 2 to 4 are pims.
                ASSERT_EQ(bug.pim, slot >= bouncel ? 1 : 0) << "slot " << slot;
                ASSERT_GE(bug.shape, lo);
                ASSERT_LE(bug.shape, hi);
                ASSERT_STREQ(bug.colour, colours.table.GetStr("color", bug.pim ? pr : br));
                (bug.pim ? pimShapes : bouncelShapes).insert(bug.shape);
                // Undoes the x = 100 + row rule of Positions: a home x of 107 is row 7.
                const int row = bug.homeX - 100;
                ASSERT_TRUE(row >= 0 && row < positions.table.GetRowCount());
                // Levels 1 and 2 both draw from the "2 and 3" rows, where y is 9. There the row's
                // character is not compared with the bug's, unlike at level 0.
                ASSERT_EQ(bug.homeY, level == 0 ? 7 : 9);
                if (level == 0) {
                    // Each character's own places at level 0.
                    ASSERT_STREQ(positions.table.GetStr("character", row), bug.pim ? "pim" : "bouncel");
                }
                // Each row has its own x, so x alone is enough to tell two homes apart.
                ASSERT_TRUE(homes.insert(bug.homeX).second) << "two bugs share a home";
            }
            // A character's shapes cycle through k of them, k from the level's range.
            for (auto [shapes, count] : {std::pair{pimShapes, pim}, std::pair{bouncelShapes, bouncel}}) {
                // The lower bound is capped by the count, since a character with a single bug can
                // show only one shape however many the level asks for.
                ASSERT_LE(static_cast<int>(shapes.size()), BugRound::HighShapes(level));
                ASSERT_GE(static_cast<int>(shapes.size()), std::min(count, BugRound::LowShapes(level)));
            }
            round.Release();
        }
        // Every allowed count turns up.
        EXPECT_EQ(pimCounts.size(), static_cast<size_t>(BugRound::CountLimit(level) - 1)) << "level " << level;
        EXPECT_EQ(bouncelCounts.size(), static_cast<size_t>(BugRound::CountLimit(level) - 1)) << "level " << level;
    }
}

// The counts come from a pass through all hundred draws: the first rounds
// of a level deal every allowed pair of counts once before any comes back.
TEST_F(BugRoundTest, EveryPairOfCountsComesOnceBeforeAnyRepeats) {
    Table colours(Colours(5));
    Table positions(Positions());
    for (int level = 0; level < 2; ++level)
        for (int seed : {3, 4242, 65535}) {
            // Seeding and Init come once, before the loop, and the same round then deals again and
            // again. Doing either inside the loop would restart the pass whose order is being
            // tested.
            SeedRandom(seed);
            BugRound round;
            round.Init(colours.table);
            const int limit = BugRound::CountLimit(level);
            // Ordered pairs of two different counts from 1..limit-1. A limit of 6, for example,
            // would give 5 * 4 = 20 pairs, with (2, 3) and (3, 2) counted apart.
            const size_t pairs = static_cast<size_t>((limit - 1) * (limit - 2));
            std::set<std::pair<int, int>> seen;
            for (size_t i = 0; i < pairs; ++i) {
                round.Deal(level, positions.table, colours.table);
                ASSERT_TRUE(seen.insert({round.PimCount(), round.BouncelCount()}).second)
                    << "level " << level << " seed " << seed << " round " << i;
            }
            EXPECT_EQ(seen.size(), pairs);
        }
}

TEST_F(BugRoundTest, QuestionsByLevelAndTheEvenRule) {
    for (int level = 0; level < 3; ++level)
        for (int start = 0; start < 5; ++start)
            for (int seed = 1; seed <= 1000; ++seed) {
                SeedRandom(seed * 31 + start);
                // 7 is neither of the two answers, so an entry that ChooseQuestions leaves alone
                // can be told from one it writes.
                int flags[5] = {7, 7, 7, 7, 7};
                BugRound::ChooseQuestions(level, start, flags);
                // At level 2 the rounds before start keep what they held; at the lower levels all
                // five entries are set to 1, whatever start is.
                for (int i = 0; i < start; ++i) ASSERT_EQ(flags[i], level == 2 ? 7 : 1) << "round before start";
                int ones = 0;
                for (int i = start; i < 5; ++i) {
                    ASSERT_TRUE(flags[i] == 0 || flags[i] == 1);
                    ones += flags[i];
                }
                // Rounds left to ask. At level 2, m = 5 has the even values 0, 2 and 4, so three
                // ones, and (5 + 1) / 2 = 3; m = 4 has 0 and 2, so two.
                const int m = 5 - start;
                if (level < 2) ASSERT_EQ(ones, 5 - start);
                // All fewer, or "more" exactly where an even value of 0..m-1 fell.
                else ASSERT_TRUE(ones == 0 || ones == (m + 1) / 2) << "ones " << ones << " m " << m;
            }
}

TEST_F(BugRoundTest, MissingRowsAndTooFewColoursEndInTheFatalBox) {
    std::string title, text;
    // One colour row cannot give two characters different colours, so Init itself has to stop,
    // before any deal.
    Table one(Colours(1));
    BugRound round;
    EXPECT_FATAL_STOP(round.Init(one.table), title, text);
    EXPECT_NE(text.find("BCColor.txt"), std::string::npos) << text;

    Table colours(Colours(5));
    // Each case takes away rows that its level needs: the pim rows for level 0, the "2 and 3" rows
    // for levels 1 and 2. The message must name the table's file and the key that was not found.
    struct Case {
        int level;
        bool level0Pim, upper;
    } cases[] = {{0, false, true}, {1, true, false}, {2, true, false}};
    for (const Case &c : cases) {
        Table positions(Positions(c.level0Pim, c.upper));
        SeedRandom(9);
        BugRound r;
        r.Init(colours.table);
        // Emptied so that the message of the case before cannot satisfy the searches below.
        text.clear();
        EXPECT_FATAL_STOP(r.Deal(c.level, positions.table, colours.table), title, text);
        EXPECT_NE(text.find("BCBugXY.txt"), std::string::npos) << text;
        EXPECT_NE(text.find(c.level == 0 ? "pim" : "2 and 3"), std::string::npos) << text;
    }
}

// Glyph widths of the test: letters 10 + frame, months 30 + frame, digits
// 8 + frame.
int32_t Width(GlyphLine::Picture picture, int32_t frame) {
    // The widths differ by frame, so a glyph laid out with the wrong frame or picture moves all
    // that follow it. The letter A is 11 wide, the month March 33 and the digit 5, frame 6, 14.
    return (picture == GlyphLine::kLetter ? 10 : picture == GlyphLine::kMonth ? 30 : 8) + frame;
}

// An empty name gives the frames of TEST PRINT, while a single space stays a lone gap. In "AB-C
// D", A at 266 is 11 wide and 3 more pixels put B at 280; C at 335 is 13 wide and the gap of 10
// puts D at 358, without the 3.
TEST(CertificateLayoutTest, NameLinesCentreAndKeepGaps) {
    struct Case {
        const char *name;
        std::vector<int> frames;
        std::vector<int> xs;  // -1: a gap, not checked
    } cases[] = {
        {"", {20, 5, 19, 20, 0, 16, 18, 9, 14, 20}, {188, 221, 239, 271, -1, 311, 340, 371, 393, 420}},
        {" ", {0}, {-1}},
        {"AB-C D", {1, 2, 27, 3, 0, 4}, {266, 280, 295, 335, -1, 358}},
        {" AB", {0, 1, 2}, {-1, 312, 326}},
        {"A  B", {1, 0, 0, 2}, {297, -1, -1, 328}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("name \"") + c.name + "\"");
        GlyphLine line;
        BuildNameLine(c.name, line);
        // The 10 is the width of a gap, used in place of the Width callback, and 320 is the centre
        // of the line. For " AB" the line measures 10 + 11 + 3 + 12 = 36, so it starts at 302 and
        // A stands at 312.
        LayOutGlyphLine(line, Width, 10, 320, true);
        ASSERT_EQ(line.count, static_cast<int>(c.frames.size()));
        for (int i = 0; i < line.count; ++i) {
            EXPECT_EQ(line.frame[i], c.frames[i]) << i;
            if (c.xs[i] >= 0) { EXPECT_EQ(line.x[i], c.xs[i]) << i; }
        }
    }
}

TEST(CertificateLayoutTest, GlyphsOfCharactersAndLongNames) {
    // Lower-case letters and digits give frame 0, the same as a space, so they take room in a name
    // as gaps.
    struct {
        char c;
        int frame;
    } cases[] = {{'A', 1}, {'M', 13}, {'Z', 26}, {'-', 27}, {' ', 0}, {'a', 0}, {'0', 0}};
    for (auto c : cases) EXPECT_EQ(CertificateGlyphIndex(c.c), c.frame) << c.c;
    GlyphLine line;
    // The name has 37 characters and the line holds 32, so the tail is cut: 26 letters and the
    // hyphen fill 27 places, and A to E the last five.
    BuildNameLine("ABCDEFGHIJKLMNOPQRSTUVWXYZ-ABCDEFGHIJ", line);
    EXPECT_EQ(line.count, 32);
    EXPECT_EQ(line.frame[31], 5);  // the E after "-ABCD"
}

// A digit's frame is its value plus one, so 1999 is 2, 10, 10, 10, and a one-digit day has no
// leading zero. Frame 11 follows the day, then a gap. For March, 297 + 33 + 10 puts the day at
// 340.
TEST(CertificateLayoutTest, DateLinesFromAFixedStart) {
    struct Case {
        int year, month, day;
        std::vector<int> frames, xs;
    } cases[] = {
        {1999, 3, 5, {3, 0, 6, 11, 0, 2, 10, 10, 10}, {297, -1, 340, 357, -1, 386, 399, 420, 441}},
        {2001, 12, 25, {12, 0, 3, 6, 11, 0, 3, 1, 1, 2}, {297, -1, 349, 363, 380, -1, 409, 423, 435, 447}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + "." + std::to_string(c.month) + "." + std::to_string(c.year));
        // The date comes from the platform's clock, fixed for the test.
        SetCurrentDate(c.year, c.month - 1, c.day);
        GlyphLine line;
        BuildDateLine(GetCurrentYear(), GetCurrentMonth() + 1, GetCurrentDay(), line);
        // With false the 297 is the left edge of the line, not its centre, so the month is at 297
        // in both cases however long the date is.
        LayOutGlyphLine(line, Width, 10, 297, false);
        ASSERT_EQ(line.count, static_cast<int>(c.frames.size()));
        EXPECT_EQ(line.picture[0], GlyphLine::kMonth);
        for (int i = 0; i < line.count; ++i) {
            EXPECT_EQ(line.frame[i], c.frames[i]) << i;
            // Gaps after the month carry the digit picture too, so this holds for every later
            // entry.
            if (i > 0) { EXPECT_EQ(line.picture[i], GlyphLine::kDigit) << i; }
            if (c.xs[i] >= 0) { EXPECT_EQ(line.x[i], c.xs[i]) << i; }
        }
    }
    // The date set above is shared by the whole process and must not stay at the last case's day
    // for later tests.
    SetCurrentDate(0, 0, 0);
}

}  // namespace

namespace {

std::string PackFile(const char *name) {
    const char *pack = std::getenv("SUMQUEST_PACK");
    return std::string(pack ? pack : "") + "/folders/Bugs/" + name;
}

std::string ReadFile(const std::string &path) {
    // Binary mode keeps the CR LF line ends as they are in the pack. A file that cannot be opened
    // gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class BugPackTest : public QorHostTest {};

// The wording alone decides which number comes first: the larger for "greater than", the smaller
// for "less than", in whichever order the two are passed.
TEST(BugRoundTextTest, ComparisonsAndCueTimes) {
    char text[32];
    struct {
        int more, a, b;
        const char *want;
    } comparisons[] = {{1, 7, 3, "7 greater than 3"}, {1, 3, 7, "7 greater than 3"},
                       {0, 7, 3, "3 less than 7"},    {0, 2, 9, "2 less than 9"}};
    for (auto c : comparisons) {
        BugRound::ComparisonText(c.more, c.a, c.b, text);
        EXPECT_STREQ(text, c.want);
    }
    // Cue i is read from the column named after the character with i added, in seconds, and
    // returned in milliseconds: "0.29" gives 290. The "x" stands in the plain "pim" column, which
    // must not be read as a cue, and an empty cell gives 0.
    Table numbers("{\r\n" + Row({"number", "pim", "pim1", "pim2", "pim3", "pim4"}) +
                  Row({"4", "x", "0.29", "1.5", "2", ""}) + "}");
    struct {
        int i, ms;
    } cues[] = {{1, 290}, {2, 1500}, {3, 2000}, {4, 0}};
    for (auto c : cues) EXPECT_EQ(BugRound::CountCueMs(numbers.table, 0, "pim", c.i), c.ms) << c.i;
}

// The pack's tables hold every row the scene looks up.
TEST_F(BugPackTest, ThePacksTablesServeEveryDealCountAndComparison) {
    // Comes first because PackFile would otherwise build paths from the root folder and the tables
    // would be read as empty.
    ASSERT_NE(std::getenv("SUMQUEST_PACK"), nullptr) << "run through ctest: the pack's folder is not set";
    Table colours(ReadFile(PackFile("BCColor.txt")));
    Table positions(ReadFile(PackFile("BCBugXY.txt")));
    Table numbers(ReadFile(PackFile("BCNumber.txt")));
    Table comparisons(ReadFile(PackFile("BCReForc.txt")));
    ASSERT_EQ(colours.table.GetRowCount(), 5);
    for (int level = 0; level < 3; ++level)
        for (int seed = 1; seed <= 100; ++seed) {
            SeedRandom(seed);
            BugRound round;
            round.Init(colours.table);
            round.Deal(level, positions.table, colours.table);
            // The pack's homes need not have unique x values as the made-up table does, so both
            // coordinates are compared.
            std::set<std::pair<int, int>> homes;
            for (int s = 0; s < round.Total(); ++s)
                ASSERT_TRUE(homes.insert({round.Bug(s).homeX, round.Bug(s).homeY}).second) << level << " " << seed;
            // Every tray place of the counts dealt.
            for (const char *who : {"pim", "bouncel"})
                ASSERT_GE(positions.table.CountRowsByTwo("level", BugRound::PositionKey(level), "character", who),
                          std::string(who) == "pim" ? round.PimCount() : round.BouncelCount());
        }
    int found = 0;
    for (int a = 1; a <= 9; ++a) {
        char key[8];
        std::snprintf(key, sizeof key, "%d", a);
        int row = numbers.table.FindRow("number", key, 1);
        ASSERT_GE(row, 0) << "number " << a;
        for (const char *who : {"pim", "bouncel"}) {
            // Starting from 0 makes the first cue have to be above zero, so an empty cell, which
            // reads as 0, fails here as well as a cue that is out of order.
            int previous = 0;
            for (int i = 1; i <= a; ++i) {
                int ms = BugRound::CountCueMs(numbers.table, row, who, i);
                EXPECT_GT(ms, previous) << who << " " << a << " cue " << i;
                // Guards the reading of decimals: if the part after the point were dropped, every
                // cue would be a whole number of seconds.
                EXPECT_NE(ms % 1000, 0) << "the pack's cues have fractions";
                previous = ms;
            }
        }
        for (int b = 1; b <= 9; ++b) {
            if (a == b) continue;
            for (int more = 0; more < 2; ++more) {
                char text[32];
                BugRound::ComparisonText(more, a, b, text);
                // FindRow gives a negative index for a text that is not in the table, so one
                // missing comparison leaves the total below 144.
                found += comparisons.table.FindRow("comparison", text, 1) >= 0;
            }
        }
    }
    EXPECT_EQ(found, 144);  // each of the 72 texts, met from both orders
    // With all 72 texts found, a row count of 72 also shows that the table has no spare or
    // repeated rows.
    EXPECT_EQ(comparisons.table.GetRowCount(), 72);
}

}  // namespace
