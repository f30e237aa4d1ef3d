// The names file and the game-state files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "shell/LevelProgress.h"
#include "PFile.h"
#include "PlatformServices.h"
#include "shell/PlayerFiles.h"
#include "SOSFile.h"
#include "../../QorCore/qor_test_support.h"

namespace {

// A box text as the trace writes it: line breaks as \n.
std::string OneLineText(const std::string &text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

// Points the shared save slots at a temporary folder for each test. Names() reads the raw file
// past SaveSlots, so a test can compare what is on disk with what the slots hold in memory.
class PlayerFilesTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        // The slash at the end is needed, as file names are appended to the folder directly.
        folder = dir.path() + "/save/";
        InitProfiles(SString(folder.c_str()), SString("Intro"));
    }
    std::string Names() { return dir.read("save/YTumboNam.Sav"); }

    QorTempDir dir;
    std::string folder;
};

// 1204 is a 12-byte header, a 4-byte count and 99 slots of 12 bytes: used flag, file number and
// name length. Free slots are written too, and each name adds its own characters.
TEST_F(PlayerFilesTest, AnEmptyNamesFileIs1204Bytes) {
    ASSERT_EQ(GetSaveSlots().Write(), 1);
    EXPECT_EQ(Names().size(), 1204u);
}

// A slot's place in the list and its file number are separate things. Removing ANN moves BOB and
// CY up but they keep files 1 and 2, so their saved games stay theirs, and the freed number 0 goes
// to DEE in the third place.
TEST_F(PlayerFilesTest, AddRemoveAndAddKeepTheOrderAndReuseTheFileNumber) {
    SaveSlots &slots = GetSaveSlots();
    slots.Reset();
    slots.Add(SString("ann"));
    slots.Add(SString("bob"));
    slots.Add(SString("cy"));
    // The slot added last is the current one, here CY with number 2.
    EXPECT_EQ(std::string(GetSlotFile().c_str()), folder + "YTumbo2.sav");
    slots.Remove(0);
    slots.Add(SString("dee"));
    ASSERT_EQ(slots.GetCount(), 3);
    EXPECT_STREQ(slots.GetName(0).c_str(), "BOB");
    EXPECT_STREQ(slots.GetName(1).c_str(), "CY");
    EXPECT_STREQ(slots.GetName(2).c_str(), "DEE");
    EXPECT_EQ(slots.GetFileNumber(0), 1);
    EXPECT_EQ(slots.GetFileNumber(1), 2);
    EXPECT_EQ(slots.GetFileNumber(2), 0);  // ANN's number
    EXPECT_EQ(std::string(GetSlotFile().c_str()), folder + "YTumbo0.sav");
    EXPECT_TRUE(SOSFile::CanOpen(SString((folder + "YTumbo0.sav").c_str())));
    // The golden bytes: header, count 3, then BOB 1, CY 2, DEE 0, then the
    // free slots with their own numbers.
    std::string bytes = Names();
    // The names add 3 + 2 + 3 bytes. They also shift what follows: slot 0 starts at 16 and takes
    // 12 + 3 bytes, so slot 1 starts at 31 and slot 2 at 31 + 12 + 2 = 45.
    ASSERT_EQ(bytes.size(), 1204u + 3 + 2 + 3);
    // Reads four bytes, lowest first. The cast to uint8_t comes before the shift because a plain
    // char may be signed, and a byte over 0x7f would then spread ones over the higher bytes.
    auto le = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
                                     static_cast<uint8_t>(bytes[at + 2]) << 16 |
                                     static_cast<uint8_t>(bytes[at + 3]) << 24);
    };
    EXPECT_EQ(le(12), 3u);
    EXPECT_EQ(le(16), 1u);
    EXPECT_EQ(le(20), 1u);
    EXPECT_EQ(le(24), 3u);
    EXPECT_EQ(bytes.substr(28, 3), "BOB");
    EXPECT_EQ(le(31), 1u);
    EXPECT_EQ(le(35), 2u);
    EXPECT_EQ(le(39), 2u);
    EXPECT_EQ(bytes.substr(43, 2), "CY");
    EXPECT_EQ(le(45), 1u);
    EXPECT_EQ(le(49), 0u);
    EXPECT_EQ(bytes.substr(57, 3), "DEE");
    EXPECT_EQ(le(60), 0u);  // slot 3 free
    EXPECT_EQ(le(64), 3u);
    // Read back, the same list.
    slots.Load();
    EXPECT_EQ(slots.GetCount(), 3);
    EXPECT_STREQ(slots.GetName(2).c_str(), "DEE");
}

// Builds the file a machine of the other byte order would have written, by walking the slots and
// reversing each field, and expects the same two players from it.
TEST_F(PlayerFilesTest, AByteSwappedFileReadsTheSame) {
    SaveSlots &slots = GetSaveSlots();
    slots.Reset();
    slots.Add(SString("ann"));
    slots.Add(SString("bob"));
    std::string own = Names();
    // The twin: the header's words and every swapped field reversed, the used
    // flags' bytes reversed too (they are read unswapped and only compared
    // with 0), the names' bytes kept.
    std::string twin = own;
    auto flip = [&](size_t at) { std::reverse(twin.begin() + at, twin.begin() + at + 4); };
    flip(0), flip(4), flip(8);
    size_t at = 12;
    flip(at);
    at += 4;
    for (int i = 0; i < kSlotCount; ++i) {
        flip(at);  // used: 1 becomes 0x01000000
        flip(at + 4);
        // The length comes from the unswapped copy, and its two low bytes are enough for such
        // short names. It tells how far the next slot is: 16 + 12 + 3 = 31 for the second.
        uint32_t length = static_cast<uint8_t>(own[at + 8]) | static_cast<uint8_t>(own[at + 9]) << 8;
        flip(at + 8);
        at += 12 + length;
    }
    // The walk has to end exactly at the end of the file: 16 + 99 * 12 + 6 = 1210. Otherwise some
    // field was missed or reversed at the wrong place.
    ASSERT_EQ(at, twin.size());
    dir.write("save/YTumboNam.Sav", twin);
    slots.Load();
    ASSERT_EQ(slots.GetCount(), 2);
    EXPECT_STREQ(slots.GetName(0).c_str(), "ANN");
    EXPECT_STREQ(slots.GetName(1).c_str(), "BOB");
    EXPECT_EQ(slots.GetFileNumber(1), 1);
    EXPECT_NE(slots.IsUsed(0), 0);
}

// Each case spoils one thing in a good file with ANN and BOB. Load must then drop the whole list,
// including the one left in memory, and must not write, so that the file's bytes survive.
TEST_F(PlayerFilesTest, DamagedNamesFilesGiveAnEmptyListAndStayUntouched) {
    SaveSlots &slots = GetSaveSlots();
    slots.Reset();
    slots.Add(SString("ann"));
    slots.Add(SString("bob"));
    const std::string good = Names();
    // Stores v at the given place, lowest byte first. In the cases 12 is the count, 16 the first
    // used flag, 24 the first name's length and 28 its first character.
    auto put = [](std::string &s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    };
    struct Case {
        const char *what;
        std::function<std::string()> make;
    } cases[] = {
        {"truncated", [&] { return good.substr(0, 100); }},
        {"count 150", [&] { std::string s = good; put(s, 12, 150); return s; }},
        {"count -1", [&] { std::string s = good; put(s, 12, 0xffffffffu); return s; }},
        {"length 0x7fffffff", [&] { std::string s = good; put(s, 24, 0x7fffffff); return s; }},
        {"40 characters",
         [&] {
             // Rebuilt piece by piece so that the file stays well formed: the first slot's flag
             // and number, length 40, forty letters, then the old bytes from 31 on, where the
             // second slot begins. The name's length is all that is wrong.
             std::string s = good.substr(0, 24);
             put(s, 16, 1);
             std::string rest = good.substr(28 + 3);
             std::string name(40, 'A');
             std::string len(4, '\0');
             put(len, 0, 40);
             return s + len + name + rest;
         }},
        {"a used slot past the count",
         [&] { std::string s = good; put(s, 12, 1); return s; }},
        {"a lower-case name", [&] { std::string s = good; s[28] = 'a'; return s; }},
    };
    for (const Case &c : cases) {
        std::string bytes = c.make();
        dir.write("save/YTumboNam.Sav", bytes);
        slots.Load();
        EXPECT_EQ(slots.GetCount(), 0) << c.what;
        EXPECT_EQ(slots.IsFirstSlotUsed(), 0) << c.what;
        EXPECT_EQ(Names(), bytes) << c.what;
        // Removing from the empty list writes nothing.
        slots.Remove(5);
        // An empty list that was written back here would destroy the damaged file.
        EXPECT_EQ(Names(), bytes) << c.what;
    }
}

// Names are written to a temporary file first, so a write that fails leaves the old names file
// whole. The player is told in one box that names the file.
TEST_F(PlayerFilesTest, AFailedWriteKeepsTheOldFileAndSaysSoOnce) {
    SaveSlots &slots = GetSaveSlots();
    slots.Reset();
    slots.Add(SString("ann"));
    const std::string before = Names();
    // The temporary file cannot be made: a folder stands in its place.
    ASSERT_EQ(mkdir((folder + "YTumboNam.Sav.tmp").c_str(), 0700), 0);
    // The answer has to be queued before Add, which shows the box while it runs.
    host_box_script_push(HOST_ANSWER_OK);
    GameTrace::Enable(true);
    GameTrace::Clear();
    slots.Add(SString("bob"));
    EXPECT_EQ(Names(), before);
    int alerts = 0;
    for (const auto &box : Boxes()) {
        if (box[0] != "Application Alert") continue;
        ++alerts;
        EXPECT_NE(box[1].find("YTumboNam.Sav"), std::string::npos) << box[1];
    }
    EXPECT_EQ(alerts, 1);
    // The trace tells the failure, then the box as shown and answered.
    std::vector<std::string> lines;
    // Cuts off the time stamp column, the first seven characters of a trace line.
    for (const std::string &line : GameTrace::Lines()) lines.push_back(line.substr(7));
    // Switched off before the ASSERT below, which may leave the test early and would keep the
    // trace on for later ones.
    GameTrace::Enable(false);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "write failed " + folder + "YTumboNam.Sav");
    const std::string text = OneLineText(GetStringTableText(kStrCouldntWrite));
    // A search from the end limited to position 0 asks whether the line starts with this text.
    EXPECT_EQ(lines[1].rfind("box \"Application Alert\" \"" + text, 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(folder + "YTumboNam.Sav\" -> ok (scripted)"), std::string::npos) << lines[1];
}

// Both levels, deep and er, are missing, so Write has to make the parent folder as well.
TEST_F(PlayerFilesTest, AMissingSaveFolderIsMade) {
    InitProfiles(SString((dir.path() + "/deep/er/").c_str()), SString("Intro"));
    EXPECT_EQ(GetSaveSlots().Write(), 1);
    EXPECT_EQ(dir.read("deep/er/YTumboNam.Sav").size(), 1204u);
}

// Saves one state, changes the values and loads, so the right answers can come only from the file.
// Damaged copies follow: a value out of range is skipped and the current one kept, while the other
// field is still read.
TEST_F(PlayerFilesTest, GameStateRoundTripAndOutOfRangeValues) {
    std::string path = folder + "YTumbo4.sav";
    SetPrinterKind(1);
    ClearRewards();
    EarnReward(7);
    ASSERT_EQ(SaveGameState(SString(path.c_str())), 1);
    SetPrinterKind(2);
    ClearRewards();
    LoadGameState(SString(path.c_str()));
    EXPECT_EQ(GetPrinterKind(), 1);
    EXPECT_EQ(GetLastReward(), 7);

    std::string bytes = dir.read("save/YTumbo4.sav");
    struct Case {
        const char *what;
        size_t at;
        uint32_t value;
    } cases[] = {{"printer 3", 12, 3}, {"printer -1", 12, 0xffffffffu}, {"reward 99", 16, 99}, {"reward -2", 16, 0xfffffffeu}};
    for (const Case &c : cases) {
        std::string bad = bytes;
        for (int i = 0; i < 4; ++i) bad[c.at + i] = static_cast<char>(c.value >> (8 * i));
        dir.write("save/YTumbo4.sav", bad);
        SetPrinterKind(0);
        SetLastReward(3);
        LoadGameState(SString(path.c_str()));
        // The values set before loading, 0 and 3, differ from the stored 1 and 7. With "printer 3"
        // the kind stays 0 and the reward becomes 7; with "reward 99" the kind becomes 1 and the
        // reward stays 3.
        EXPECT_EQ(GetPrinterKind(), c.at == 12 ? 0 : 1) << c.what;
        EXPECT_EQ(GetLastReward(), c.at == 16 ? 3 : 7) << c.what;
    }
    // A missing file changes nothing; a short one does not stop the game.
    SetPrinterKind(0);
    LoadGameState(SString((folder + "YTumbo9.sav").c_str()));
    EXPECT_EQ(GetPrinterKind(), 0);
    // Fourteen bytes end in the middle of the printer kind, so half a value must not be taken.
    dir.write("save/YTumbo5.sav", bytes.substr(0, 14));
    LoadGameState(SString((folder + "YTumbo5.sav").c_str()));
    EXPECT_EQ(GetPrinterKind(), 0);
}

// A LevelProgress inside a file: a level no level can be keeps the old one;
// flags come back as stored in either byte order.
class LevelFile : public MPersistent {
public:
    // One method serves saving and loading, so the order of the fields is the same both ways.
    void Serialize() override { SerializeObject(progress); }
    LevelProgress progress;
};

TEST_F(PlayerFilesTest, LevelProgressRoundTripAndABadLevel) {
    std::string path = folder + "level.sav";
    // The folder is made here because no names file has been written in this test.
    PFile::MakeFolder(folder.c_str());
    LevelFile out;
    out.progress.SetLevel(2);
    out.progress.MarkCompleted(1);
    out.progress.MarkVisited(0);
    out.progress.MarkVisited(2);
    ASSERT_EQ(SaveAtomically(out, SString(path.c_str())), 1);
    LevelFile in;
    {
        // The file lives in a block of its own so that it is closed before the same path is
        // written again below.
        SOSFile f(SString(path.c_str()), 1);
        in.SetFile(f);
        ASSERT_EQ(in.Load(), 1);
    }
    EXPECT_EQ(in.progress.GetLevel(), 2);
    EXPECT_EQ(in.progress.IsCompleted(1), 1);
    EXPECT_EQ(in.progress.IsCompleted(0), 0);
    EXPECT_EQ(in.progress.WasVisited(2), 1);
    EXPECT_EQ(in.progress.NextLevel(), 0);
    std::string bytes = dir.read("save/level.sav");
    // The level follows the 12-byte header; 7 in its low byte makes it a level that does not
    // exist.
    bytes[12] = 7;
    dir.write("save/level.sav", bytes);
    LevelFile bad;
    bad.progress.SetLevel(1);
    {
        SOSFile f(SString(path.c_str()), 1);
        bad.SetFile(f);
        bad.Load();
    }
    EXPECT_EQ(bad.progress.GetLevel(), 1);
    // This flag was never set on the new object, so it must come from the file: the bad level does
    // not stop the fields after it from being read.
    EXPECT_EQ(bad.progress.IsCompleted(1), 1);
}

}  // namespace

#include "shell/TableLookup.h"

namespace {

class TableLookupTest : public QorHostTest {};

// A checked lookup never returns a miss to its caller: it stops the game with a box that names the
// table, the column and the key.
TEST_F(TableLookupTest, AMissingKeyIsAFatalBoxNamingTableAndKey) {
    // The first null ends the column names and the last one the table. The rows are 0
    // rain/yrds001, 1 sun/yrds002 and 2 rain/yrds003.
    static const char *const kCells[] = {"kind", "clip", nullptr, "rain", "yrds001", "sun", "yrds002", "rain", "yrds003",
                                         nullptr};
    SSimpleTable table;
    table.SetCells(kCells);
    EXPECT_EQ(FindRowChecked(table, "yrdt", "kind", "sun"), 1);
    // The last argument picks the nth match counted from 1, so the second "rain" is row 2. A third
    // does not exist and is one of the fatal cases below.
    EXPECT_EQ(FindRowChecked(table, "yrdt", "kind", "rain", 2), 2);
    EXPECT_EQ(FindRowByTwoChecked(table, "yrdt", "kind", "rain", "clip", "yrds003"), 2);
    struct Case {
        // The call is wrapped in a function so that it runs inside EXPECT_FATAL_STOP and not while
        // the cases are being built.
        std::function<void()> call;
        const char *key;
    } cases[] = {
        {[&] { FindRowChecked(table, "yrdt", "kind", "snow"); }, "kind = \"snow\""},
        {[&] { FindRowChecked(table, "yrdt", "kind", "rain", 3); }, "kind = \"rain\""},
        {[&] { FindRowChecked(table, "yrdt", "colour", "red"); }, "colour = \"red\""},
        {[&] { FindRowByTwoChecked(table, "yrdt", "kind", "sun", "clip", "yrds001"); }, "clip = \"yrds001\""},
    };
    for (const Case &c : cases) {
        std::string title, text;
        EXPECT_FATAL_STOP(c.call(), title, text);
        EXPECT_EQ(title, "Fatal Error, Program Must Abort");
        EXPECT_NE(text.find("yrdt"), std::string::npos) << text;
        EXPECT_NE(text.find(c.key), std::string::npos) << text;
    }
}

}  // namespace
