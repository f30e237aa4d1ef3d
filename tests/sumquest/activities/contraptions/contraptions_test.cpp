// Bouncel's Contraptions: the choice of contraptions and decoys over many
// seeds, the sweep's reach, broken tables, the saved part, and the scene
// played as a child would on the virtual clock (a look every quarter
// second: carry the part of the next blueprint line to the funnel,
// sometimes a wrong one first), the panel's choices, the typed skip and
// random input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "activities/contraptions/BouncelsContraptions.h"
#include "activities/contraptions/ContraptionTables.h"
#include "SOSFile.h"
#include "shell/SceneNames.h"
#include "activity_test.h"

namespace {

std::vector<std::string> Words(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream s(text);
    for (std::string w; s >> w;) out.push_back(w);
    return out;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// A table's text as the pack writes it: a brace, quoted cells, one row a line.
std::string TableText(const std::vector<std::vector<std::string>> &rows) {
    std::string text = "{\r\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t k = 0; k < rows[r].size(); ++k) {
            text += "\"" + rows[r][k] + "\"";
            if (k + 1 < rows[r].size() || r + 1 < rows.size()) text += ", ";
        }
        text += "\r\n";
    }
    return text + "}\r\n";
}

TEST(ContraptionSweep, APartIsPushedSoonerTheFurtherBackItLies) {
    struct Case {
        int32_t centre, offset;
    } cases[] = {{200, 86}, {329, 86}, {330, 86}, {369, 43}, {400, 9}, {408, 1}, {409, 0}, {410, 1}, {470, 1}};
    for (const Case &c : cases) EXPECT_EQ(ContraptionSweepOffset(c.centre), c.offset) << c.centre;
    // Linear between: never rising as the centre comes forward.
    for (int32_t y = 330; y < 409; ++y) EXPECT_GE(ContraptionSweepOffset(y), ContraptionSweepOffset(y + 1)) << y;
}

TEST(ContraptionTables, CountsByLevelAndStage) {
    struct Case {
        int32_t level, stage, parts, decoys, onTable;
    } cases[] = {{0, 1, 5, 0, 5},  {0, 5, 5, 0, 5},  {1, 1, 7, 2, 9},  {1, 5, 7, 2, 9},
                 {2, 1, 8, 4, 12}, {2, 2, 8, 4, 12}, {2, 3, 8, 5, 13}, {2, 5, 8, 5, 13}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.stage));
        EXPECT_EQ(ContraptionPartCount(c.level), c.parts);
        EXPECT_EQ(ContraptionDecoyCount(c.level, c.stage), c.decoys);
        EXPECT_EQ(ContraptionPartsOnTable(c.level, c.stage), c.onTable);
    }
}

TEST(ContraptionTables, ACellIsSplitIntoABoundedList) {
    SString names[3];
    EXPECT_EQ(SplitContraptionParts("gear bell fan", names, 3), 3);
    EXPECT_EQ(std::string(names[2].c_str()), "fan");
    // More names than the list holds are counted, never stored.
    EXPECT_EQ(SplitContraptionParts("a b c d e", names, 3), 5);
    EXPECT_EQ(std::string(names[2].c_str()), "c");
    EXPECT_EQ(SplitContraptionParts("", names, 3), 0);
}

class ContraptionsTest : public ActivityTest {
protected:
    static BouncelsContraptions &C() { return SceneAs<BouncelsContraptions>(SCENE_CONTRAPTIONS); }

    void StartIn(int32_t level, std::function<void()> prepare = nullptr) {
        StartAt<BouncelsContraptions>(SCENE_CONTRAPTIONS, level, std::move(prepare));
    }

    // Commands on, a step to fill: the child carries the step's part (or,
    // where wrongAt says so, a wrong one) to the funnel.
    void ChildStep() {
        if (ChildWaits()) return;
        if (instead && instead()) return;
        BouncelsContraptions &c = C();
        if (!c.GetHeldPart().IsEmpty()) {
            PressSpot("Funnel");
            return;
        }
        std::string right = c.ContraptionPartName(c.GetStep()).c_str();
        std::string key = Key(c);
        if (wrongLeft.count(key) == 0 && wrongAt.count(key)) wrongLeft[key] = wrongAt[key];
        std::string name = right;
        if (wrongLeft[key] > 0) {
            --wrongLeft[key];
            // A decoy where there is one, else a part of a later line.
            name = c.GetPartsOnTable() > c.PartCount() ? c.DecoyName(0).c_str()
                                                        : c.ContraptionPartName((c.GetStep() + 1) % c.PartCount()).c_str();
        }
        PressSpot(name);
    }
    // A press: the hotspot's event posted, or with byMouse the mouse pressed
    // inside it as the pack's files place it (a part's on the corner of its
    // picture, in the file of the level's parts).
    void PressSpot(const std::string &name) {
        presses.push_back(name);
        if (!byMouse) {
            Press(name.c_str());
            return;
        }
        BouncelsContraptions &c = C();
        bool ok = false;
        if (ContraptionPart *part = c.FindPartByName(SString(name.c_str()))) {
            const std::string file = "ybnscnl" + std::to_string(c.GetLevel() + 1);
            ok = ClickHotspot(file, name, part->Picture().GetLeft(), part->Picture().GetTop());
        } else {
            ok = ClickHotspotIn({"extscene", "ybnscene"}, name);
        }
        if (!ok) missed.push_back(name);
    }
    // Level, stage and step, as wrongAt names them.
    static std::string Key(BouncelsContraptions &c) {
        return std::to_string(c.GetLevel()) + "/" + std::to_string(c.CurrentRecord().m_nStage) + "/" +
               std::to_string(c.GetStep());
    }

    std::map<std::string, int> wrongAt, wrongLeft;
    std::function<bool()> instead;
    std::vector<std::string> presses;
    bool byMouse = false;
    std::vector<std::string> missed;
};

// The contraption row follows the last one and wraps; its parts come in a
// new order each time; decoys are distinct and none is a part; the table
// holds both, each part at its place; the blueprint lines name the parts in
// build order, on shuffled lines with numbers at level 3.
TEST_F(ContraptionsTest, PickAndStartOverAThousandSeeds) {
    StartIn(0);
    int checked = 0, shuffledLines = 0;
    std::map<std::string, std::set<std::string>> orders;  // level/row -> build orders seen
    actions["seeds"] = [&] {
        BouncelsContraptions &c = C();
        for (int32_t seed = 1; seed <= 1000; ++seed) {
            SeedRandom(seed);
            int32_t level = seed % 3, stage = 1 + (seed / 3) % 5;
            if (c.GetLevel() != level) {
                c.UnloadLevelTables();
                c.SetLevel(level);
                c.LoadLevelTables();
            }
            int32_t rows = c.ContraptionTable().GetRowCount();
            ASSERT_EQ(rows, 31);
            int32_t previous = seed % 4 == 0 ? rows - 1 : (seed * 7) % rows;
            c.CurrentRecord().m_nContraptionRow = previous;
            c.ReleaseAll();
            c.StartContraption(stage);
            SCOPED_TRACE("seed " + std::to_string(seed));
            int32_t row = c.CurrentRecord().m_nContraptionRow;
            ASSERT_EQ(row, (previous + 1) % rows);
            EXPECT_EQ(c.CurrentRecord().m_nStage, stage);
            EXPECT_EQ(c.GetStep(), 0);

            int32_t partCount = ContraptionPartCount(level), decoyCount = ContraptionDecoyCount(level, stage);
            std::vector<std::string> cell = Words(c.ContraptionTable().GetStr("parts", row));
            std::vector<std::string> build, decoys, table;
            for (int32_t i = 0; i < partCount; ++i) build.push_back(c.ContraptionPartName(i).c_str());
            for (int32_t k = 0; k < decoyCount; ++k) decoys.push_back(c.DecoyName(k).c_str());
            EXPECT_EQ(Sorted(build), Sorted(cell));
            std::string order;
            for (const std::string &b : build) order += b + " ";
            orders[std::to_string(level) + "/" + std::to_string(row)].insert(order);
            EXPECT_EQ(std::set<std::string>(decoys.begin(), decoys.end()).size(), decoys.size());
            for (const std::string &d : decoys) {
                EXPECT_EQ(std::count(cell.begin(), cell.end(), d), 0) << d;
                EXPECT_GE(c.PartsTable().CountRows("name", d.c_str()), 1) << d;
            }
            ASSERT_EQ(c.GetPartsOnTable(), partCount + decoyCount);
            EXPECT_EQ(c.GetPartsOnTable(), level == 0 ? 5 : level == 1 ? 9 : stage <= 2 ? 12 : 13);
            std::vector<std::string> both = build;
            both.insert(both.end(), decoys.begin(), decoys.end());
            for (int32_t i = 0; i < c.GetPartsOnTable(); ++i) {
                ContraptionPart &part = c.Part(i);
                table.push_back(part.GetName().c_str());
                EXPECT_EQ(std::string(c.TablePartName(i).c_str()), table.back());
                ContraptionPlace place = ContraptionPlaceAt(level, stage, i);
                EXPECT_EQ(part.GetHomeX(), place.x - 80);
                EXPECT_EQ(part.GetHomeY(), place.y - 60);
                EXPECT_EQ(part.GetDepth(), 350 - i);
                EXPECT_EQ(part.IsSetUp(), 1);
            }
            EXPECT_EQ(Sorted(table), Sorted(both));
            std::set<int32_t> lines;
            for (int32_t i = 0; i < partCount; ++i) {
                Blueprint &line = c.Line(i);
                EXPECT_EQ(std::string(line.GetName().c_str()), build[static_cast<size_t>(i)]);
                EXPECT_EQ(line.GetIndex(), i);
                if (level < 2) { EXPECT_EQ(line.GetLine(), i); }
                lines.insert(line.GetLine());
                if (level == 2) { EXPECT_EQ(line.m_cNumber.GetStoredFirst(), i + 1); }
            }
            EXPECT_EQ(lines.size(), static_cast<size_t>(partCount));
            if (level == 2 && c.Line(0).GetLine() != 0) ++shuffledLines;
            EXPECT_EQ(*lines.rbegin(), partCount - 1);
            ++checked;
            if (HasFailure()) return;
        }
    };
    EXPECT_EQ(Run(Wait(6000) + Do("seeds", 100) + "close\n"), 0);
    EXPECT_EQ(checked, 1000);
    // Level 3's first line mostly sits elsewhere on the sheet.
    EXPECT_GT(shuffledLines, 200);
    // A row chosen again gets another build order.
    size_t varied = 0;
    for (auto &o : orders)
        if (o.second.size() > 1) ++varied;
    EXPECT_GT(varied, orders.size() / 2);
}

// Broken tables end in the fatal box naming the table (and the row), never
// a crash or a decoy draw that cannot end.
struct ContentCase {
    const char *name;
    bool partsTable;  // the parts table is broken, else a contraption row
    int32_t level;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> told;
};
// The case's name stands for it in test names (and so in the folder names
// the test runner makes of them).
void PrintTo(const ContentCase &c, std::ostream *os) { *os << c.name; }

class ContraptionContent : public ContraptionsTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(ContraptionContent, EndsInTheFatalBoxNamingTheTable) {
    const ContentCase &c = GetParam();
    StartIn(c.level);
    static std::string text;
    text = TableText(c.rows);
    actions["break"] = [&] {
        BouncelsContraptions &scene = C();
        if (c.partsTable) {
            scene.PartsTable().Parse(text.data(), static_cast<int32_t>(text.size()));
            CheckContraptionPartsTable(scene.PartsTable(), ContraptionPartsTableName(c.level), c.level);
        } else {
            scene.ContraptionTable().Parse(text.data(), static_cast<int32_t>(text.size()));
            scene.CurrentRecord().m_nContraptionRow = 0;
            scene.ReleaseAll();
            scene.StartContraption(1);
        }
    };
    std::string title, message;
    EXPECT_FATAL_STOP(Run(Wait(3000) + Do("break") + "close\n"), title, message);
    EXPECT_EQ(title, "Fatal Error, Program Must Abort");
    for (const std::string &t : c.told) EXPECT_NE(message.find(t), std::string::npos) << message;
    EndStoppedApp();
}

std::vector<std::vector<std::string>> Contraptions(std::vector<std::string> cells) {
    std::vector<std::vector<std::string>> rows = {{"element", "audio", "parts"}};
    for (const std::string &c : cells) rows.push_back({"ybne4101", "ybns4101", c});
    return rows;
}

std::vector<std::vector<std::string>> Parts(int32_t count) {
    static const char *const kNames[] = {"gear", "spring", "wheel", "bell", "pipe", "lever", "fan", "bulb",
                                         "horn", "magnet", "pulley", "crank", "kettle", "clock", "boot", "whistle"};
    std::vector<std::vector<std::string>> rows = {{"name", "prtimage", "bpimage", "prtaudio"}};
    for (int32_t i = 0; i < count; ++i) rows.push_back({kNames[i], "ybne3001", "ybne3101", "ybns3001"});
    // A name twice counts once.
    rows.push_back({kNames[0], "ybne3001", "ybne3101", "ybns3001"});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ContraptionContent,
    ::testing::Values(
        ContentCase{"nine_names", false, 1,
                    Contraptions({"gear spring wheel bell pipe lever fan bulb horn"}), {"L2contr.txt", "row 1", "9"}},
        ContentCase{"four_names", false, 0, Contraptions({"gear spring wheel bell"}), {"L1contr.txt", "row 1", "4"}},
        ContentCase{"unknown_part", false, 0, Contraptions({"gear spring wheel bell sprocket"}),
                    {"L1contr.txt", "row 1", "sprocket", "L1parts.txt"}},
        ContentCase{"a_name_twice", false, 0, Contraptions({"gear spring wheel gear bell"}),
                    {"L1contr.txt", "row 1", "gear"}},
        ContentCase{"thin_level_3_parts", true, 2, Parts(12), {"L3parts.txt", "12", "13"}},
        ContentCase{"thin_level_2_parts", true, 1, Parts(8), {"L2parts.txt", "8", "9"}}),
    [](const ::testing::TestParamInfo<ContentCase> &info) { return std::string(info.param.name); });

// The saved part: the level record, then each level's stage and row, 52
// bytes; a stage no level has comes back as 1.
TEST_F(ContraptionsTest, TheSavedPartIsFiftyTwoBytesAndComesBack) {
    std::string path = dir.path() + "/contrap.sav";
    BouncelsContraptions out;
    out.SetLevel(2);
    out.MarkCompleted(0);
    out.MarkVisited(1);
    out.Record(0).m_nStage = 3;
    out.Record(0).m_nContraptionRow = 17;
    out.Record(1).m_nStage = 9;
    out.Record(1).m_nContraptionRow = 30;
    out.Record(2).m_nStage = 5;
    out.Record(2).m_nContraptionRow = 0;
    ASSERT_EQ(SaveAtomically(out, SString(path.c_str())), 1);
    EXPECT_EQ(out.GetByteCount(), 52);
    BouncelsContraptions in;
    {
        SOSFile f(SString(path.c_str()), 1);
        in.SetFile(f);
        ASSERT_EQ(in.Load(), 1);
    }
    EXPECT_EQ(in.GetLevel(), 2);
    EXPECT_EQ(in.IsCompleted(0), 1);
    EXPECT_EQ(in.IsCompleted(1), 0);
    EXPECT_EQ(in.WasVisited(1), 1);
    struct Expect {
        int32_t stage, row;
    } expected[3] = {{3, 17}, {1, 30}, {5, 0}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(in.Record(i).m_nStage, expected[i].stage) << i;
        EXPECT_EQ(in.Record(i).m_nContraptionRow, expected[i].row) << i;
    }
}

// A stretch of the trace from one contraption's start to the next.
struct ContraptionTrace {
    int32_t level = 0, stage = 0;
    std::vector<std::string> lines;
};

std::vector<ContraptionTrace> ByContraption(const std::vector<std::string> &trace) {
    std::vector<ContraptionTrace> out;
    for (const std::string &line : trace) {
        int32_t level, stage, row;
        if (std::sscanf(line.c_str(), "contraption level %d stage %d row %d", &level, &stage, &row) == 3)
            out.push_back({level, stage, {}});
        else if (!out.empty())
            out.back().lines.push_back(line);
    }
    return out;
}

// The three levels played through, five contraptions each: wrong parts get
// nothing, a clip, nothing, the step's hint; right ones are praised on odd
// counts but never the last; the decoys are swept off at levels 2 and 3;
// the stage picture shows frame 6 after the fifth; each level's reward
// once with its movie, the repeat's movie the second time; the stage back
// to 1 for the replay overlay, whose "next level" and "play again" lead on.
TEST_F(ContraptionsTest, ThreeLevelsPlayedThroughThenTheLastRepeated) {
    StartIn(0);
    wrongAt = {{"0/1/1", 4}, {"0/1/2", 1}, {"1/1/0", 2}};
    replay.balloons = {"orange balloon", "orange balloon", "pink balloon"};
    QuitAfterReplays(4);
    // Once level 3 is played again, "skip5" goes to its last contraption.
    bool skippedTo5 = false;
    instead = [&] {
        if (skippedTo5 || !IsRewardEarned(8) || Trace({"choice 4027"}).empty()) return false;
        skippedTo5 = true;
        APIEvents::Post(STextEvent(SString("skip5")));
        return true;
    };
    ChildPlays([this] { ChildStep(); });
    std::vector<int32_t> stageAtLevelEnd, stageAtReplay;
    std::vector<std::string> notSwept;
    watchers.push_back([&](VEvent &event) {
        if (event.GetType() != kEventApp) return;
        int32_t id = static_cast<SAppEvent &>(event).mInt1;
        BouncelsContraptions &c = C();
        if (id == 4025) {
            stageAtLevelEnd.push_back(c.StageIndicator().GetFrame());
            stageAtReplay.push_back(c.CurrentRecord().m_nStage);
        }
        if (id == 3019)
            for (int32_t k = 0; k < c.DecoyCount(); ++k)
                if (ContraptionPart *d = c.FindPartByName(c.DecoyName(k)); !d || d->GetRight() >= 0)
                    notSwept.push_back(c.DecoyName(k).c_str());
    });
    SetFrameStep(10);
    EXPECT_EQ(Run(CheatOn() + Wait(2400000) + "close\n"), 0);
    SetFrameStep(2);
    EXPECT_TRUE(skippedTo5);

    std::vector<ContraptionTrace> made = ByContraption(Trace({""}));
    ASSERT_GE(made.size(), 17u);
    for (size_t i = 0; i < 15; ++i) {
        SCOPED_TRACE("contraption " + std::to_string(i));
        const ContraptionTrace &m = made[i];
        EXPECT_EQ(m.level, static_cast<int32_t>(i / 5));
        EXPECT_EQ(m.stage, static_cast<int32_t>(i % 5 + 1));
        // Praise after the odd right parts, never after the last.
        int32_t parts = ContraptionPartCount(m.level), right = 0;
        std::vector<int32_t> praised;
        for (size_t j = 0; j < m.lines.size(); ++j) {
            if (!(StartsWith(m.lines[j], "funnel ") && m.lines[j].find(" right") != std::string::npos)) continue;
            ++right;
            for (size_t k = j + 1; k < m.lines.size() && !StartsWith(m.lines[k], "funnel "); ++k)
                if (m.lines[k] == "praise") praised.push_back(right);
        }
        EXPECT_EQ(right, parts);
        std::vector<int32_t> expected;
        for (int32_t k = 1; k < parts; k += 2) expected.push_back(k);
        EXPECT_EQ(praised, expected);
        size_t sweeps = std::count(m.lines.begin(), m.lines.end(), std::string("sweep"));
        EXPECT_EQ(sweeps, m.level == 0 ? 0u : 1u);
        std::string movie = "movie ybna205" + std::to_string(m.stage - 1);
        EXPECT_EQ(std::count(m.lines.begin(), m.lines.end(), movie), 1) << movie;
    }
    // Level 3 again from its first contraption, then straight to the fifth.
    EXPECT_EQ(made[15].level, 2);
    EXPECT_EQ(made[15].stage, 1);
    EXPECT_EQ(made.back().stage, 5);
    EXPECT_EQ(Trace({"contraptions skip"}), std::vector<std::string>{"contraptions skip 5"});
    EXPECT_EQ(notSwept, std::vector<std::string>{});

    // Wrong parts: nothing, a later-step clip, nothing, the step's hint; a
    // right part starts the count again; at a first step the first-step clips.
    std::vector<std::string> trace = Trace({""});
    std::vector<std::string> wrong, afterClip;
    for (size_t i = 0; i < trace.size(); ++i) {
        if (!StartsWith(trace[i], "wrong ")) continue;
        wrong.push_back(trace[i]);
        if (trace[i] != "wrong quiet" && i + 1 < trace.size()) afterClip.push_back(trace[i + 1]);
    }
    EXPECT_EQ(wrong, (std::vector<std::string>{"wrong quiet", "wrong clip", "wrong quiet", "wrong hint", "wrong quiet",
                                               "wrong quiet", "wrong clip"}));
    ASSERT_EQ(afterClip.size(), 3u);
    EXPECT_TRUE(afterClip[0] >= "stream ybns1049" && afterClip[0] <= "stream ybns1052") << afterClip[0];
    EXPECT_EQ(afterClip[1], "stream ybns1062");
    EXPECT_TRUE(afterClip[2] == "stream ybns1312" || afterClip[2] == "stream ybns1313") << afterClip[2];
    size_t wrongDrops = 0;
    for (const std::string &line : Trace({"funnel"}))
        if (line.find(" wrong") != std::string::npos) ++wrongDrops;
    EXPECT_EQ(wrongDrops, 7u);

    // Level ends: frame 6 of the stage picture (until the overlay's
    // choice), the rewards once, the
    // repeat's movie, the stage back to 1 for the overlay.
    EXPECT_EQ(stageAtLevelEnd, (std::vector<int32_t>{6, 6, 6, 6}));
    EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward 6", "reward 7", "reward 8"}));
    EXPECT_EQ(Trace({"movie ybna200"}), (std::vector<std::string>{"movie ybna2001", "movie ybna2002",
                                                                   "movie ybna2003", "movie ybna2004"}));
    EXPECT_EQ(stageAtReplay, (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(Trace({"choice"}), (std::vector<std::string>{"choice 4028 in Contraptions", "choice 4028 in Contraptions",
                                                            "choice 4027 in Contraptions"}));
    EXPECT_EQ(ReplaysOpened(), 4u);
}

// How a visit starts: the first visit's song, greeting, long instructions
// with both pointers, the explanation and three blinks of the stage
// picture; a visit in the middle of a level its own greeting and the
// short instructions; a mouse press skipping to the step prompt.
// Each level played with the mouse: every part taken from the table and
// carried to the funnel, pressed at a point inside its hotspot as the
// pack's files place it (a part's on its picture), through the game's own
// hit test; a wrong part first at two steps; five contraptions, the reward,
// and the replay overlay's balloon likewise.
TEST_F(ContraptionsTest, ALevelPlayedWithTheMouseOnThePacksHotspots) {
    struct Case {
        int32_t level, reward;
    } cases[] = {{0, 6}, {1, 7}, {2, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        ResetPlay();
        StartIn(c.level);
        const std::string l = std::to_string(c.level);
        wrongAt = {{l + "/1/1", 1}, {l + "/3/0", 1}};
        wrongLeft.clear();
        byMouse = true;
        missed.clear();
        presses.clear();
        replay.byMouse = true;
        replay.balloons = {"pink balloon"};
        QuitAfterAnswers(1);
        ChildPlays([this] { ChildStep(); });
        SetFrameStep(10);
        EXPECT_EQ(Run(CheatOn() + Wait(1200000) + "close\n"), 0);
        SetFrameStep(2);
        EXPECT_TRUE(quitting);
        EXPECT_TRUE(missed.empty()) << missed.front();
        EXPECT_TRUE(replay.clicked);
        EXPECT_EQ(Trace({"reward"}), (std::vector<std::string>{"reward " + std::to_string(c.reward)}));
        EXPECT_EQ(Trace({"choice 4027"}).size(), 1u);
        // Every part of five contraptions taken up by a click, two wrong
        // ones besides.
        EXPECT_EQ(TraceUntil("post 4020", {"pick up"}).size(), static_cast<size_t>(5 * ContraptionPartCount(c.level) + 2));
    }
}

TEST_F(ContraptionsTest, TheIntroductionByVisitAndItsSkip) {
    struct Case {
        const char *name;
        int32_t stage, firstVisit;
        bool press;
        std::vector<std::string> clips;
        size_t blinks, pointers;
    } cases[] = {
        {"first visit", 1, 1, false,
         {"stream ybns6000", "stream ybns1003", "stream ybns1006", "play ybns1029", "stream ybns1200"}, 3, 2},
        {"middle of a level", 3, 0, false, {"stream ybns1005", "stream ybns1007", "stream ybns1200"}, 0, 2},
        {"pressed", 1, 1, true, {"stream ybns6000", "stream ybns1003", "stream ybns1006", "stream ybns1200"}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        StartIn(0, [&c] {
            C().Record(0).m_nStage = c.stage;
            C().m_nFirstVisit = c.firstVisit;
        });
        int32_t commands = -1, stageFrame = -1;
        actions["look"] = [&] {
            commands = AreCommandsAllowed();
            stageFrame = C().StageIndicator().GetFrame();
        };
        // The press comes during the long instructions.
        std::string script = c.press ? Wait(9000) + "mouse click left 600 470\n" + Wait(6000) : Wait(60000);
        EXPECT_EQ(Run(script + Do("look") + "close\n"), 0);
        std::vector<std::string> clips = TraceFrom("app 4007 in Contraptions", {"stream ybns", "play ybns1029"});
        clips.resize(std::min(clips.size(), c.clips.size()));
        EXPECT_EQ(clips, c.clips);
        EXPECT_EQ(Trace({"blink on"}).size(), c.blinks);
        EXPECT_EQ(Trace({"app 3001 3005"}).size(), c.pointers);
        EXPECT_EQ(commands, 1);
        EXPECT_EQ(stageFrame, c.stage);
        EXPECT_EQ(Trace({"app 3001 3015"}).size(), 1u);
    }
}

// The panel's choices, in the middle of level 1 (stage 2).
TEST_F(ContraptionsTest, ThePanelsChoices) {
    struct Case {
        int32_t choice, value;
        std::vector<std::string> expected;  // trace lines after the choice
        int32_t commands;                   // 1: on again after it; -1: not looked at
        int32_t level, stage;
    } cases[] = {
        {kChoiceClear, 0, {"contraption level 0 stage 2", "app 3001 3011 in Contraptions", "stream ybns1200"}, 1, 0, 2},
        {kChoiceLevel, 2, {"contraption level 2 stage 1", "app 3001 3002 in Contraptions", "stream ybns1010"}, -1, 2, 1},
        {kChoicePlayAgain, 0, {"contraption level 0 stage 1", "app 3001 3002 in Contraptions", "stream ybns1007"}, -1, 0, 1},
        {kChoiceNextLevel, 0, {"contraption level 1 stage 1", "app 3001 3002 in Contraptions", "stream ybns1008"}, -1, 1, 1},
        {kChoiceSong, 0, {"stream ybns6000"}, 1, 0, 2},
        {kChoiceClue, 0, {"stream ybns1108"}, 1, 0, 2},
        {kChoiceHowToPlay, 0, {"stream ybns1006"}, -1, 0, 2},
        {kChoicePrint, 0, {}, 1, 0, 2},
        {kChoiceNone, 0, {}, 1, 0, 2},
        {kChoiceWoods, 0, {"enter East Woods"}, -1, 0, 2},
        {kChoiceGarden, 0, {"enter Garden"}, -1, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        GameTrace::Clear();
        StartIn(0, [] {
            C().Record(0).m_nStage = 2;
            C().m_nFirstVisit = 0;
        });
        int32_t paused = -1, level = -1, stage = -1, frame = -1;
        actions["open"] = [] { Press("CHP"); };
        actions["close"] = [&] {
            paused = C().IsOverlayOpen();
            GetWorldScene()->m_cPanel.CloseQuietly();
            Post(kEventOverlayClosed, c.choice, c.value);
        };
        actions["look"] = [&] {
            level = C().GetLevel();
            stage = C().CurrentRecord().m_nStage;
            frame = C().StageIndicator().GetFrame();
        };
        EXPECT_EQ(Run(Wait(14000) + Do("open", 1000) + Do("close", 20000) + Do("look") + "close\n"), 0);
        EXPECT_EQ(paused, 1);
        std::vector<std::string> seen =
            TraceFrom("test close", {"contraption level", "app 3001 3002", "app 3001 3011", "stream ybns", "enter"});
        for (std::string &line : seen)
            if (StartsWith(line, "contraption level")) line = line.substr(0, line.find(" row"));
        seen.resize(std::min(seen.size(), c.expected.size()));
        EXPECT_EQ(seen, c.expected);
        // Commands come back on after the choice (an idle gag may have them
        // off for a moment at the look).
        if (c.commands >= 0) { EXPECT_FALSE(TraceFrom("test close", {"commands on"}).empty()); }
        if (c.choice != kChoiceWoods && c.choice != kChoiceGarden) {
            EXPECT_EQ(level, c.level);
            EXPECT_EQ(stage, c.stage);
            EXPECT_EQ(frame, c.stage);
        }
    }
}

// The parts' hotspots are off while an overlay is open: a press on a part
// below the panel takes nothing up; once the panel has closed, it does.
TEST_F(ContraptionsTest, NoPartIsTakenUpUnderTheOpenPanel) {
    StartIn(0, [] {
        C().Record(0).m_nStage = 2;
        C().m_nFirstVisit = 0;
    });
    std::vector<std::string> held;
    actions["open"] = [] { Press("CHP"); };
    actions["close"] = [] {
        GetWorldScene()->m_cPanel.CloseQuietly();
        Post(kEventOverlayClosed, kChoiceNone);
    };
    actions["look"] = [&] { held.push_back(C().GetHeldPart().c_str()); };
    // Place 3 of the first level lies below the panel, its body around (232, 430).
    std::string press = "mouse click left 232 430\n" + Wait(300);
    EXPECT_EQ(Run(Wait(14000) + Do("open", 1000) + press + Do("look") + Do("close", 1000) + press + Do("look") +
                  "close\n"),
              0);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0], "");
    EXPECT_NE(held[1], "");
    EXPECT_EQ(Trace({"pick up"}).size(), 1u);
}

// Typed "skip" + n starts stage n at once, only where a click could act:
// not over the open panel, not with a part carried, not for a stage that
// does not exist, once while the first is under way.
TEST_F(ContraptionsTest, SkipActsOnlyWhenAClickCould) {
    struct Case {
        const char *name;
        std::string script;
        std::vector<std::string> skips;
        int32_t stage;
    } cases[] = {
        {"playing", Do("skip3", 8000), {"contraptions skip 3"}, 3},
        {"panel open", Do("open", 1000) + Do("skip3", 2000), {}, 1},
        {"carrying", Do("pick", 500) + Do("skip3", 2000), {}, 1},
        {"no such stage", Do("skip6", 2000), {}, 1},
        {"twice", Do("skip3", 300) + Do("skip4", 8000), {"contraptions skip 3"}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GameTrace::Clear();
        // A visited level: a short introduction, then the child may click.
        StartIn(0, [] {
            C().m_nFirstVisit = 0;
            C().MarkVisited(0);
        });
        int32_t stage = -1, frame = -1, commands = -1, revealed = 0;
        actions["open"] = [] { Press("CHP"); };
        actions["pick"] = [] { Press(C().TablePartName(0).c_str()); };
        actions["look"] = [&] {
            stage = C().CurrentRecord().m_nStage;
            frame = C().StageIndicator().GetFrame();
            commands = AreCommandsAllowed();
            for (int32_t i = 0; i < C().GetPartsOnTable(); ++i) revealed += C().Part(i).Picture().IsVisible();
        };
        EXPECT_EQ(Run(CheatOn() + Wait(16000) + c.script + Do("look") + "close\n"), 0);
        EXPECT_EQ(Trace({"contraptions skip"}), c.skips);
        EXPECT_EQ(stage, c.stage);
        if (c.name != std::string("panel open")) {
            EXPECT_EQ(frame, c.stage);
            if (!c.skips.empty()) {
                EXPECT_EQ(commands, 1);
                EXPECT_EQ(revealed, 5);
            }
        }
    }
}

// A child who finishes the first contraption, leaves by the exit and comes
// back by the cheat jump finds the second contraption: its stage picture
// and the greeting for the middle of a level, the row after the last.
TEST_F(ContraptionsTest, ComingBackResumesTheStage) {
    StartIn(0, [] { C().m_nFirstVisit = 0; });
    bool left = false;
    int32_t rowBefore = -1;
    instead = [&] {
        if (left || C().CurrentRecord().m_nStage != 2) return false;
        left = true;
        rowBefore = C().CurrentRecord().m_nContraptionRow;
        Press("exit scene");
        return true;
    };
    ChildPlays([this] { ChildStep(); });
    int32_t stage = -1, frame = -1, row = -1;
    actions["look"] = [&] {
        stage = C().CurrentRecord().m_nStage;
        frame = C().StageIndicator().GetFrame();
        row = C().CurrentRecord().m_nContraptionRow;
    };
    SetFrameStep(10);
    EXPECT_EQ(Run(CheatOn() + Wait(120000) + "type ew\nkey press RETURN\n" + Wait(3000) +
                  "type bn\nkey press RETURN\n" + Wait(2500) + Do("look") + "close\n"),
              0);
    SetFrameStep(2);
    EXPECT_TRUE(left);
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(frame, 2);
    EXPECT_EQ(row, (rowBefore + 1) % 31);
    std::vector<std::string> exits = TraceFrom("press exit scene in Contraptions", {"play ybns109"});
    ASSERT_FALSE(exits.empty());
    EXPECT_TRUE(exits.front() >= "play ybns1092" && exits.front() <= "play ybns1095") << exits.front();
    std::vector<std::string> greetings = Trace({"stream ybns1003", "stream ybns1004", "stream ybns1005"});
    // A level not visited before has no greeting; the return one for the
    // middle of a level.
    EXPECT_EQ(greetings, (std::vector<std::string>{"stream ybns1005"}));
}

// Random input, fast and slow machines: presses on the parts, the funnel,
// the blueprint and anywhere, moves, the space bar; a child who knows the
// answers takes about one look in two, so that contraptions get built.
// No box, no soft lock.
class ContraptionsRandomInput : public ContraptionsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ContraptionsRandomInput, NeverStopsTheChild) {
    rng.seed(static_cast<uint32_t>(GetParam()));
    // Each seed plays its own level (the sweep only comes at levels 2 and 3).
    bool slow = GetParam() == 2;
    StartIn(GetParam() - 1, [slow] {
        if (slow) SetSlowPerformance();
    });
    auto clickAt = [this](int x, int y) {
        PostMouse(HOST_EVENT_MOUSE_MOVE, x, y);
        PostMouse(HOST_EVENT_MOUSE_DOWN, x, y);
        mouseDown = true;
        ++soakPresses;
    };
    Soak(SCENE_CONTRAPTIONS, "bn", [&] {
        BouncelsContraptions &c = C();
        // The replay overlay's balloons are found by clicking about.
        if (GetWorldScene()->m_cReplay.IsOpen()) {
            ClickAnywhere();
            return;
        }
        int k = Pick(0, 39);
        if (k < 20 && AreCommandsAllowed() && !GetWorldScene()->m_cPanel.IsOpen()) {
            // The child who knows: the step's part, then the funnel; a
            // wrong part carried is put down first.
            if (c.GetHeldPart().IsEmpty()) {
                ContraptionPart *p = c.FindPartByName(c.ContraptionPartName(c.GetStep()));
                if (p) clickAt(p->GetX() + 80, p->Picture().GetY() + 60);
            } else if (c.GetHeldPart() == c.ContraptionPartName(c.GetStep())) {
                clickAt(Pick(220, 350), Pick(90, 230));
            } else {
                clickAt(Pick(40, 190), Pick(20, 280));  // on the blueprint: the part goes home
            }
        } else if (k < 25 && c.GetPartsOnTable() > 0) {
            ContraptionPart &p = c.Part(Pick(0, c.GetPartsOnTable() - 1));
            clickAt(p.GetX() + Pick(35, 125), p.Picture().GetY() + Pick(38, 82));
        } else if (k < 28) {
            clickAt(Pick(215, 355), Pick(85, 235));  // the funnel
        } else if (k < 30) {
            MoveAnywhere();
            PostMouse(HOST_EVENT_MOUSE_MOVE, Pick(35, 195), Pick(15, 285));  // over the blueprint
        } else if (k < 34) {
            ClickAnywhere();
        } else if (k < 36) {
            MoveAnywhere();
        } else if (k < 38) {
            host_event ev{};
            ev.window = gApp->mFrame->GetWindow();
            ev.key = HOST_KEY_SPACE;
            ev.type = HOST_EVENT_KEY_DOWN;
            host_post_event(&ev);
            ev.type = HOST_EVENT_KEY_UP;
            host_post_event(&ev);
        }
        // else a wait
    });
    SetFrameStep(20);
    int status = Run(CheatOn() + Wait(600000) + "close\n");
    SetFrameStep(2);
    ExpectSoakHeld(status);
    EXPECT_GT(Trace({"funnel"}).size(), 20u);
    EXPECT_GT(Trace({"press Funnel"}).size(), 20u);
    EXPECT_GE(Trace({"app 3021"}).size(), 5u);
    EXPECT_GE(ReplaysOpened(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ContraptionsRandomInput, ::testing::Values(1, 2, 3));

}  // namespace
