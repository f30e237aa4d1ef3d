/*
 * Drives a camera by hand-set clock times and checks where pans end, when their event comes and
 * what listeners are told. The fixture registers its own camera and event manager as the
 * application's, so the static APICamera calls act on them. Frame sets the clock, ticks the camera
 * and then dispatches, so an event posted in the tick is counted in the same frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SCamera.h"
#include "SEventManager.h"
#include "STimers.h"
#include "qor_test_support.h"

namespace {

class PanRecorder : public SLayer {
public:
    int32_t IsWidthFixed() override { return 0; }
    int32_t IsHeightFixed() override { return 1; }
    void SetPan(float fraction) override {
        SLayer::SetPan(fraction);
        pans.push_back(fraction);
    }
    std::vector<float> pans;
};

class CountApps : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        if (event.GetType() == kEventApp) ++count;
        event.SetHandled();
        return 1;
    }
    int count = 0;
};

class CameraTest : public QorHostTest {
protected:
    void SetUp() override {
        QorHostTest::SetUp();
        SetAppEventManager(&events);
        SetAppCamera(&camera);
        events.AddHandler(&apps, 10000);
    }
    void TearDown() override {
        // The application must not keep pointers to the fixture's members once the fixture is
        // gone.
        SetAppCamera(nullptr);
        SetAppEventManager(nullptr);
        QorHostTest::TearDown();
    }
    // One frame at t: the camera's tick, then the events it posted.
    void Frame(uint32_t t) {
        SetAppNow(t);
        camera.Tick(t);
        events.Dispatch();
    }
    SEventManager events;
    SCamera camera;
    CountApps apps;
};

TEST_F(CameraTest, PanReachesItsTargetAtNinetyNinePercentWithItsEvent) {
    PanRecorder layer;
    camera.AddListener(&layer);
    SetAppNow(100000);
    APICamera::PanTo(50, 0, 1000, SAppEvent(1, "panned"));
    Frame(100500);
    // Half of the time gives half of the way to 50 percent: 0.25. At 989 ms the pan is still short
    // of its target; at 990 of 1000 it is exactly 0.5.
    EXPECT_NEAR(camera.GetPosition(), 0.25f, 1e-6);
    Frame(100989);
    EXPECT_LT(camera.GetPosition(), 0.5f);
    EXPECT_EQ(apps.count, 0);
    Frame(100990);
    EXPECT_EQ(camera.GetPosition(), 0.5f);
    EXPECT_EQ(apps.count, 1);
    Frame(101500);
    EXPECT_EQ(apps.count, 1);
    EXPECT_EQ(layer.GetPan(), 0.5f);
}

TEST_F(CameraTest, ZeroDurationNoneEventAndAFirstFramePan) {
    struct Case {
        uint32_t start;
        int32_t duration;
        bool none;
        int events;
    } cases[] = {
        {100000, 0, false, 1},
        {100000, 500, true, 0},
        {100000, 300, false, 1},  // begun in the very first frame of the clock
    };
    float target = 0.0f;
    for (const Case &c : cases) {
        apps.count = 0;
        // Swaps between the two ends, so each case has a real way to go: 0 to 1, back to 0, then 1
        // again.
        target = target == 1.0f ? 0.0f : 1.0f;
        SetAppNow(c.start);
        SAppEvent done(2, "x");
        // The cast gives both branches the type const VEvent, so the reference binds to done
        // itself and not to a sliced copy.
        const VEvent &event = c.none ? static_cast<const VEvent &>(gNoneEvent) : done;
        APICamera::PanTo(target == 1.0f ? 100 : 0, 0, c.duration, event);
        // Even a pan of no duration waits for the next tick to finish.
        EXPECT_TRUE(camera.IsTweening());
        Frame(c.start + static_cast<uint32_t>(c.duration) + 1);
        EXPECT_EQ(camera.GetPosition(), target);
        EXPECT_FALSE(camera.IsTweening());
        EXPECT_EQ(apps.count, c.events);
    }
}

TEST_F(CameraTest, ListenersGetThePanAndSizesTheyTake) {
    camera.SetPosition(0.3f);
    PanRecorder layer;
    camera.AddListener(&layer);
    EXPECT_EQ(layer.pans, (std::vector<float>{0.3f}));
    // Setting the same position again tells the listener nothing.
    camera.SetPosition(0.3f);
    EXPECT_EQ(layer.pans.size(), 1u);
    APICamera::SetSceneSize(1280, 960);
    EXPECT_EQ(layer.GetSceneWidth(), 1280);
    EXPECT_EQ(layer.GetSceneHeight(), 0);  // its height is fixed
}

}  // namespace
