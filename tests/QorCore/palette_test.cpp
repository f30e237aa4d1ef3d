// The application palette: tables, the manager's ticks, fades and their
// completion events, freezing, and what the window shows while colours
// change.
#include "SEvent.h"
#include "SEventManager.h"
#include "SPaletteManager.h"
#include "graphics_fixture.h"

namespace {

class PaletteTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        events = std::make_unique<SEventManager>();
        SetAppEventManager(events.get());
        manager = std::make_unique<SPaletteManager>(frame->GetPalette());
        SetAppPaletteManager(manager.get());
        // A picture of every colour: entry i is (i, 2i mod 256, 200).
        for (int i = 10; i <= 245; ++i) manager->GetCurrentTable().SetColor(i, i, (2 * i) % 256, 200);
        manager->Apply();
    }
    void TearDown() override {
        SetAppPaletteManager(nullptr);
        manager.reset();
        SetAppEventManager(nullptr);
        events.reset();
        GraphicsTest::TearDown();
    }
    uint32_t Screen(int index) { return frame->GetPalette()->GetColours()[index]; }
    static uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
    static uint32_t Own(int i) { return Rgb(i, (2 * i) % 256, 200); }
    void TickTo(uint32_t now) {
        manager->Tick(now);
        manager->Apply();
    }

    std::unique_ptr<SEventManager> events;
    std::unique_ptr<SPaletteManager> manager;
};

TEST(PaletteTable, MatchesEntriesByIndex) {
    SPaletteTable t(236, 10);
    EXPECT_EQ(t.At(10).index, 10);
    EXPECT_EQ(t.At(245).index, 245);
    const uint8_t items[] = {9, 1, 2, 3, 12, 4, 5, 6, 246, 7, 8, 9};
    t.SetEntries(3, items);
    EXPECT_EQ(t.At(12).red, 4);
    EXPECT_EQ(t.IsChanged(), 1);
    t.SetChanged(0);
    t.SetColor(300, 1, 1, 1);  // ignored, but the table counts as changed
    EXPECT_EQ(t.IsChanged(), 1);
    SPaletteTable all(256, 0);
    all.SetColor(5, 50, 60, 70);
    all.SetColor(12, 7, 7, 7);
    t.CopyFrom(all);
    EXPECT_EQ(t.At(12).red, 7);
    EXPECT_EQ(t.At(10).red, 0);
}

TEST_F(PaletteTest, FadeOutOverItsDuration) {
    SAppEvent done(SString("faded"));
    APIPaletteFade fade;
    fade.Set(0, 0, 0, 20, 200, 1000, 100, 0, kNotGiven);
    fade.Start(done);
    TickTo(100000);  // the first tick starts the clock
    EXPECT_EQ(Screen(100), Own(100));
    TickTo(100250);  // a quarter of the time: 75 % of every colour
    EXPECT_EQ(Screen(100), Rgb(75, 150, 150));
    EXPECT_EQ(Screen(40), Rgb(30, 60, 150));
    // Entries outside the fade's range keep their colours.
    EXPECT_EQ(Screen(19), Own(19));
    EXPECT_EQ(Screen(201), Own(201));
    EXPECT_EQ(events->GetPendingCount(), 0);
    TickTo(101000);
    EXPECT_EQ(Screen(100), 0u);
    EXPECT_EQ(events->GetPendingCount(), 1);
    EXPECT_EQ(fade.GetFade(), nullptr);  // the handle forgot it
    EXPECT_EQ(manager->GetEffectCount(), 1);
    // The tick that deletes the finished fade keeps its last colours.
    TickTo(101020);
    EXPECT_EQ(manager->GetEffectCount(), 0);
    EXPECT_EQ(Screen(100), 0u);
    TickTo(101040);
    EXPECT_EQ(Screen(100), 0u);
}

TEST_F(PaletteTest, StoppedFadeGivesTheColoursBackWithoutItsEvent) {
    SAppEvent done(SString("faded"));
    APIPaletteFade fade;
    fade.Start(done, 0, 0, 0, 10, 245, 1000, 100, 0);
    TickTo(100000);
    TickTo(100500);
    EXPECT_EQ(Screen(100), Rgb(50, 100, 100));
    fade.Stop();
    TickTo(100520);
    EXPECT_EQ(Screen(100), Own(100));
    EXPECT_EQ(events->GetPendingCount(), 0);
    EXPECT_EQ(manager->GetEffectCount(), 0);
}

TEST_F(PaletteTest, FrozenScreenKeepsTheFadesLastColoursUntilUnfrozen) {
    manager->Freeze();
    APIPaletteFade fade;
    fade.Start(gNoneEvent, 0, 0, 0, 10, 245, 100, 100, 0);
    TickTo(100000);
    TickTo(100100);
    EXPECT_EQ(Screen(100), 0u);
    EXPECT_EQ(events->GetPendingCount(), 0);  // gNoneEvent: no event
    // New colours of a picture wait while frozen.
    manager->GetCurrentTable().SetColor(100, 1, 2, 3);
    TickTo(100200);
    TickTo(100300);
    EXPECT_EQ(Screen(100), 0u);
    manager->Unfreeze();
    TickTo(100400);
    EXPECT_EQ(Screen(100), Rgb(1, 2, 3));
}

TEST_F(PaletteTest, DefaultsOfSetAndStart) {
    APIPaletteFade fade;
    fade.Start(gNoneEvent);  // nothing given: 10..235 from black over 1000 ms
    TickTo(100000);
    EXPECT_EQ(Screen(100), 0u);
    EXPECT_EQ(Screen(235), 0u);
    EXPECT_EQ(Screen(236), Own(236));
    TickTo(100500);
    EXPECT_EQ(Screen(100), Rgb(50, 100, 100));
    TickTo(101000);
    EXPECT_EQ(Screen(100), Own(100));
    APIPaletteFade second;
    second.Set(kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven);
    second.Start(gNoneEvent);
    TickTo(102000);
    TickTo(102001);
    EXPECT_EQ(Screen(240), 0u);  // the last index is 245 after Set
}

TEST_F(PaletteTest, PausedFadeKeepsApplyingItsProgress) {
    APIPaletteFade fade;
    fade.Start(gNoneEvent, 255, 255, 255, 10, 245, 1000, 0, 100);
    TickTo(100000);
    TickTo(100500);
    uint32_t half = Screen(100);
    EXPECT_EQ(half, Rgb(178, 228, 228));
    fade.GetFade()->Pause();
    TickTo(101500);
    EXPECT_EQ(Screen(100), half);
    fade.GetFade()->Resume();
    TickTo(102000);
    EXPECT_EQ(Screen(100), Own(100));
}

TEST_F(PaletteTest, FadeDuringATransitionConvertsTheLastShownPicture) {
    back->Clear(100);
    back->Show();
    manager->Freeze();
    APIPaletteFade fade;
    fade.Start(gNoneEvent, 0, 0, 0, 10, 245, 1000, 100, 0);
    // The next scene is drawn into the back buffer but not shown.
    back->Clear(50);
    TickTo(100000);
    EXPECT_EQ(WindowAt(320, 240), Own(100));
    TickTo(100500);
    EXPECT_EQ(WindowAt(320, 240), Rgb(50, 100, 100));
    EXPECT_EQ(ShownAt(320, 240), 100);
}

}  // namespace
