#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PMemory.h"
#include "SHotspots.h"
#include "SFrame.h"
#include "SMemoryFile.h"
#include "SOSBuffer.h"
#include "SViewport.h"
#include "host/input.h"
#include "qor_test_support.h"

namespace {

// Records every hotspot event as "kind name x".
class HotLog : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        if (event.GetType() == kEventHotspot) {
            auto &h = static_cast<SHotspotEvent &>(event);
            static const char *kinds[] = {"entered", "left", "pressed", "released"};
            lines.push_back(std::string(kinds[h.mKind]) + " " + h.mName.c_str() + " " + std::to_string(h.mX));
        }
        event.SetHandled();
        return 1;
    }
    std::vector<std::string> lines;
};

// A file of tests/QorCore/data.
std::string Fixture(const char *name) {
    const char *data = std::getenv("QOR_TEST_DATA");
    std::ifstream in(std::string(data ? data : ".") + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << name;
    return s.str();
}

const char *kTwoSquares =
    "# two overlapping squares, A written first\n"
    "hotspot\nname A\ntext first\nvalue 11\npoint 0 0\npoint 10 0\npoint 10 10\npoint 0 10\n"
    "chunk JUNK 12\n"
    "hotspot\nname B\nvalue 22\npoint 5 5\npoint 20 5\npoint 20 20\npoint 5 20\n"
    "hotspot\nname\nvalue 33\npoint 100 100\npoint 110 100\npoint 105 110\n";

class HotspotsTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        host_input_reset();
        SetAppEventManager(&events);
        SetAppHotspotManager(&manager);
        events.AddHandler(&log, 10000);
    }
    void TearDown() override {
        SetAppHotspotManager(nullptr);
        SetAppEventManager(nullptr);
        host_input_reset();
        QorHostTest::TearDown();
    }
    // Builds a hotspot file with hotc and loads it into set id.
    void Load(const char *description, int32_t setId, bool big = false) {
        dir.write("h.txt", description);
        const char *hotc = std::getenv("HOTC");
        std::string cmd = std::string(hotc ? hotc : "hotc") + (big ? " --big-endian " : " ") + dir / "h.txt" +
                          " " + dir / "h.hot";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::string bytes = dir.read("h.hot");
        PMemHandle *h = PMemory::AllocHandle(static_cast<int32_t>(bytes.size()), 0);
        std::memcpy(PMemory::Lock(h), bytes.data(), bytes.size());
        {
            SMemoryFile file(h);
            manager.LoadSet(file, setId);
        }
        PMemory::Unlock(h);
        PMemory::FreeHandle(h);
        manager.EnableSet(setId);
    }
    std::vector<std::string> Dispatched() {
        events.Dispatch();
        auto out = log.lines;
        log.lines.clear();
        return out;
    }
    QorTempDir dir;
    SEventManager events;
    SHotspotManager manager{&events, nullptr};
    HotLog log;
};

using Lines = std::vector<std::string>;

TEST_F(HotspotsTest, PolygonEdges) {
    SPolygon square;
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {10, 10}, {0, 10}}) square.AddPoint(x, y);
    SPolygon triangle;
    for (auto [x, y] : {std::pair{0, 0}, {20, 0}, {0, 20}}) triangle.AddPoint(x, y);
    struct Case {
        SPolygon *poly;
        int32_t x, y, inside;
    } cases[] = {
        {&square, 0, 0, 1},   {&square, 9, 9, 1},   {&square, 10, 5, 0}, {&square, 5, 10, 0},
        {&square, -1, 5, 0},  {&square, 5, -1, 0},  {&triangle, 9, 9, 1}, {&triangle, 10, 10, 0},
        {&triangle, 0, 19, 1}, {&triangle, 19, 0, 1}, {&triangle, 19, 1, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.poly->Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
    square.mOffsetX = 100;
    square.mOffsetY = 50;
    EXPECT_EQ(square.Contains(105, 55), 1);
    EXPECT_EQ(square.Contains(5, 5), 0);
}

// Points stay in the order added; polygons are listed by descending
// priority, equal ones in the order linked, whether each is linked from the
// head or from the link the one before it answered.
TEST_F(HotspotsTest, PointAndPolygonOrder) {
    SPolygon poly;
    for (int i = 0; i < 1000; ++i) poly.AddPoint(i, -i);
    int i = 0;
    for (SPolyPoint *p = poly.mPoints; p; p = p->next, ++i) ASSERT_EQ(std::make_pair(p->x, p->y), std::make_pair(i, -i));
    EXPECT_EQ(i, 1000);
    EXPECT_EQ(poly.mLast->x, 999);

    SPolygon p[7];
    const int32_t priority[7] = {0, 5, -1, 0, 5, 0, 0};
    SPolygon *head = nullptr;
    for (int k = 0; k < 5; ++k) {
        p[k].mPriority = priority[k];
        p[k].LinkByPriority(head);
    }
    SPolygon **link = &head;
    for (int k = 5; k < 7; ++k) link = p[k].LinkByPriority(link);
    std::vector<SPolygon *> order;
    for (SPolygon *q = head; q; q = q->mNext) order.push_back(q);
    EXPECT_EQ(order, (std::vector<SPolygon *>{&p[1], &p[4], &p[0], &p[3], &p[5], &p[6], &p[2]}));
    for (SPolygon &q : p) q.mNext = nullptr;
}

// Corners at the ends of the int32 range: the hit test stays exact (the
// sanitizers stop the test on an overflow). The triangle is the half of the
// plane above its diagonal y = x.
TEST_F(HotspotsTest, CornersAtTheEndsOfTheRangeHitExactly) {
    Load(Fixture("ov.txt").c_str(), 1);
    struct Case {
        int32_t x, y;
        bool inside;
    } cases[] = {
        {0, 100, true},
        {100, 0, false},
        {-5, -3, true},
        {-3, -5, false},
        {INT32_MIN, INT32_MAX - 1, true},
        {INT32_MAX - 1, INT32_MIN, false},
        {INT32_MIN + 1, INT32_MIN + 2, true},
        {INT32_MAX, INT32_MAX, false},  // the right and bottom edges are outside
        {INT32_MIN, INT32_MIN, true},   // on the diagonal, which bounds the triangle on its right
        {7, 7, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(manager.NameAt(c.x, c.y) != nullptr, c.inside);
    }
    // Moved by an offset at the other end of the range.
    manager.MoveAll(1, INT32_MAX, INT32_MIN);
    EXPECT_EQ(manager.NameAt(INT32_MAX, INT32_MIN + 100) != nullptr, true);
    EXPECT_EQ(manager.NameAt(INT32_MIN, INT32_MAX) != nullptr, false);
}

TEST_F(HotspotsTest, BothByteOrdersLoadAlikeAndForeignChunksAreSkipped) {
    for (bool big : {false, true}) {
        int32_t id = big ? 2 : 1;
        Load(kTwoSquares, id, big);
        EXPECT_EQ(manager.CountPolygons(id), 3) << big;
        int32_t setId = 0;
        SHotspotRecord *r = manager.HitAt(7, 7, &setId);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(setId, id);
        EXPECT_STREQ(r->name.c_str(), "A");
        EXPECT_STREQ(r->text.c_str(), "first");
        EXPECT_EQ(r->value, 11);
        EXPECT_STREQ(manager.NameAt(105, 101), "");
        SString name("x");
        APIHotspots::NameAt(105, 101, name);
        EXPECT_STREQ(name.c_str(), "");
        EXPECT_EQ(APIHotspots::ValueAt(105, 101), 33);
        EXPECT_EQ(APIHotspots::ValueAt(300, 300), -1);
        manager.UnloadSet(id);
    }
}

TEST_F(HotspotsTest, FileOrderBringToFrontMovesAndSetOrder) {
    Load(kTwoSquares, 1);
    struct Step {
        const char *action;
        int32_t x, y;
        const char *expect;
    } steps[] = {
        {"", 7, 7, "A"},
        {"front B", 7, 7, "B"},
        {"move A 100 50", 105, 55, "A"},
        {"", 2, 2, nullptr},
        {"disable B", 7, 7, nullptr},
        {"enable B", 7, 7, "B"},
    };
    for (const Step &s : steps) {
        std::string a = s.action;
        if (a == "front B") manager.BringToFront(1, "B");
        if (a == "move A 100 50") manager.MoveHotspot(1, "A", 100, 50);
        if (a == "disable B") manager.DisableHotspot(1, "B");
        if (a == "enable B") manager.EnableHotspot(1, "B");
        const char *got = manager.NameAt(s.x, s.y);
        if (s.expect) EXPECT_STREQ(got, s.expect) << a;
        else EXPECT_EQ(got, nullptr) << a;
    }
    // A set loaded later is tested first.
    Load("hotspot\nname top\npoint 0 0\npoint 50 0\npoint 50 50\npoint 0 50\n", 2);
    EXPECT_STREQ(manager.NameAt(7, 7), "top");
    std::string title, text;
    EXPECT_FATAL_STOP(manager.MoveHotspot(1, "nobody", 0, 0), title, text);
    EXPECT_EQ(text, "Assert Failed: false\nin SHotspotRecord line 386");
}

TEST_F(HotspotsTest, RolloverPressAndReleaseEvents) {
    Load(kTwoSquares, 1);
    manager.Rollover(0, 0, 2, 2);
    manager.Rollover(0, 0, 3, 3);  // same hotspot: nothing
    manager.Rollover(0, 0, 15, 15);
    manager.Press(15, 15);
    manager.Release(50, 50);
    EXPECT_EQ(Dispatched(), (Lines{"entered A 2", "left A 15", "entered B 15", "pressed B 15", "left B 50"}));
    // Inactive: no events; on return only a change is reported.
    APIHotspots::DisableAll();
    manager.Rollover(0, 0, 2, 2);
    manager.Press(2, 2);
    EXPECT_TRUE(Dispatched().empty());
    APIHotspots::EnableAll();
    manager.Rollover(0, 0, 50, 50);
    EXPECT_TRUE(Dispatched().empty());
    // The mouse read now, when no point is given.
    host_input_set_mouse_position(3, 4);
    manager.Rollover(0, 0, -1, -1);
    EXPECT_EQ(Dispatched(), (Lines{"entered A 3"}));
    // Unloading another set forgets the hover without a 'left'.
    Load("hotspot\nname far\npoint 300 300\npoint 310 300\npoint 310 310\n", 2);
    manager.UnloadSet(2);
    manager.Rollover(0, 0, 3, 4);
    EXPECT_EQ(Dispatched(), (Lines{"entered A 3"}));
    std::string title, text;
    EXPECT_FATAL_STOP(manager.UnloadSet(99), title, text);
    EXPECT_EQ(text, "Assert Failed: pCurr\nin TList line 317");
}

// A change made through the API runs the rollover test as the frame does:
// at the back buffer's source origin, with the mouse as it is now.
TEST_F(HotspotsTest, ApiChangesTestRolloverAtTheBackBuffersSourceOrigin) {
    SFrame frame;
    ASSERT_EQ(frame.Create(SRect(0, 0, 640, 480), "hotspots", 0, 0), 1);
    SViewport viewport(&frame, SRect(0, 0, 640, 480));
    SOSBuffer back(&viewport, SRect(0, 0, 640, 480));
    SetAppBackBuffer(&back);
    back.SetSourceOrigin(100, 50);
    APIHotspotSet set;
    Load("hotspot\nname near\npoint 0 0\npoint 10 0\npoint 10 10\npoint 0 10\n"
         "hotspot\nname far\npoint 100 50\npoint 110 50\npoint 110 60\npoint 100 60\n",
         set.GetId());
    manager.DisableSet(set.GetId());
    host_input_set_mouse_position(5, 5);
    set.Enable();
    EXPECT_EQ(Dispatched(), (Lines{"entered far 105"}));
    set.DisableHotspot(SString("far"));
    EXPECT_EQ(Dispatched(), (Lines{"left far 105"}));
    // The origin moves back: the next change finds the hotspot at the mouse.
    back.SetSourceOrigin(0, 0);
    set.EnableHotspot(SString("far"));
    EXPECT_EQ(Dispatched(), (Lines{"entered near 5"}));
    SetAppBackBuffer(nullptr);
}

TEST_F(HotspotsTest, PanOffsetGivesSceneCoordinates) {
    Load("hotspot\nname wide\npoint 290 0\npoint 310 0\npoint 310 20\npoint 290 20\n", 1);
    manager.SetSceneWidth(1040);
    manager.SetPan(0.5f);  // (640 - 1040) x 0.5
    EXPECT_EQ(manager.GetPanOffset(), -200);
    manager.Press(100, 10);
    EXPECT_EQ(Dispatched(), (Lines{"pressed wide 300", "entered wide 300"}));
}

}  // namespace
