// Sprites and the compositor: bounds, clipping, depth order, and the
// dirty-cell path checked against full redraws of random scenes.
#include <climits>
#include <random>
#include <vector>

#include "CCelSpans.h"
#include "SCompositor.h"
#include "SRLEDecoder.h"
#include "SPalette.h"
#include "SSprite.h"
#include "cel_fixture.h"
#include "graphics_fixture.h"

namespace {

class CompositorTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        compositor = std::make_unique<SCompositor>(back.get(), 32);
    }
    void TearDown() override {
        compositor.reset();
        GraphicsTest::TearDown();
    }

    SSprite *AddSprite(CCelData *cel, int x, int y, int depth, int scale = 100) {
        SSprite *s = new SSprite;
        s->SetCel(cel);
        s->SetX(x);
        s->SetY(y);
        s->SetScale(scale);
        s->SetDepth(depth);
        compositor->Add(s);
        return s;
    }

    void Frame() {
        compositor->Render();
        compositor->Present();
    }

    // Every listed drawable drawn whole, in list order, into a fresh buffer.
    std::vector<uint8_t> FullRedraw() {
        SOSBuffer ref(viewport.get(), SRect(0, 0, 640, 480));
        ref.Clear(0);
        SRect clip(0, 0, 639, 479);
        for (auto *n = compositor->GetDrawables().GetHead(); n; n = n->next) {
            n->data->ShiftX(compositor->GetPanOffset());
            n->data->DrawAll(ref.GetBits(), ref.GetStride(), 480, clip);
            n->data->ShiftX(-compositor->GetPanOffset());
        }
        return std::vector<uint8_t>(ref.GetBits(), ref.GetBits() + 640 * 480);
    }

    std::vector<uint8_t> Back() { return std::vector<uint8_t>(back->GetBits(), back->GetBits() + 640 * 480); }
    std::vector<uint8_t> ShownPicture() {
        std::vector<uint8_t> out(640 * 480);
        for (int y = 0; y < 480; ++y)
            std::copy(Shown()->pixels + y * Shown()->pitch, Shown()->pixels + y * Shown()->pitch + 640,
                      out.begin() + y * 640);
        return out;
    }

    CelStore cels;
    std::unique_ptr<SCompositor> compositor;
};

TEST_F(CompositorTest, BoundsAtFullAndHalfScale) {
    CCelData *cel = cels.Paint(40, 30, 10, 20, [](int, int) { return 5; });
    SSprite s;
    s.SetCel(cel);
    s.SetX(100);
    s.SetY(50);
    SRect b;
    s.GetBounds(b);
    EXPECT_EQ(std::vector<int>({b.left, b.top, b.right, b.bottom}), std::vector<int>({90, 30, 130, 60}));
    s.SetScale(50);
    s.GetBounds(b);
    EXPECT_EQ(std::vector<int>({b.left, b.top, b.right, b.bottom}), std::vector<int>({95, 40, 115, 55}));
    SSprite empty;  // a sprite without a cel lies nowhere and draws nothing
    empty.GetBounds(b);
    EXPECT_EQ(b.right, -1);
    back->Clear(3);
    empty.DrawAll(back->GetBits(), back->GetStride(), 480, SRect(0, 0, 639, 479));
    EXPECT_EQ(empty.GetDrawnBounds().left, -1);
    EXPECT_EQ(BackAt(0, 0), 3);
}

TEST_F(CompositorTest, ClipsAtEveryEdge) {
    // Each pixel tells which picture pixel landed there.
    auto colour = [](int x, int y) { return 10 + x + 20 * (y % 5); };
    CCelData *cel = cels.Paint(20, 20, 0, 0, colour);
    SRect clip(0, 0, 639, 479);
    struct Case {
        int x, y;          // where the sprite lies
        int checkX, checkY;  // a screen pixel it covers
    } cases[] = {
        {-5, 100, 0, 100},    // the first five columns are lost
        {-19, 100, 0, 101},   // only the last column is left
        {630, 100, 639, 100},  // the right edge pixel is drawn
        {100, 470, 100, 479},  // the bottom stops at the last line
        {100, -3, 105, 0},    // the top rows are lost
        {-7, -4, 0, 0},       // both at once
    };
    for (const Case &c : cases) {
        back->Clear(0);
        SSprite s;
        s.SetCel(cel);
        s.SetX(c.x);
        s.SetY(c.y);
        s.DrawAll(back->GetBits(), back->GetStride(), 480, clip);
        EXPECT_EQ(BackAt(c.checkX, c.checkY), colour(c.checkX - c.x, c.checkY - c.y)) << c.x << "," << c.y;
        const SRect &b = s.GetDrawnBounds();
        EXPECT_GE(b.left, 0);
        EXPECT_LE(b.right, 639);
        EXPECT_LE(b.bottom, 479);
    }
}

// A cel with an absolute rectangle (origin flag set) has as many rows as
// the rectangle is high, wherever on the screen the rectangle lies: low on
// the screen it loads and draws every row there (its bottom word is a
// screen line, not a row count), and at the bottom edge it is cut there.
TEST_F(CompositorTest, AnAbsoluteCelDrawsItsRowsWhereverItLies) {
    auto colour = [](int x, int y) { return 20 + 6 * y + x; };
    SRect clip(0, 0, 639, 479);
    for (int top : {0, 400, 477}) {
        SCOPED_TRACE(top);
        CCelData *cel = cels.PaintAt(6, 4, 10, top, colour);
        EXPECT_EQ(cel->GetHeight(), 4);
        cel->Lock();
        EXPECT_NE(cel->GetRow(3), nullptr);
        EXPECT_EQ(cel->GetRow(4), nullptr);
        cel->Unlock();
        int visible = std::min(4, 480 - top);
        for (int scale : {100, 50}) {
            back->Clear(0);
            SSprite s;
            s.SetCel(cel);
            s.SetX(300);  // ignored: the rectangle places the picture
            s.SetY(200);
            s.SetScale(scale);
            s.DrawAll(back->GetBits(), back->GetStride(), 480, clip);
            int drawn = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) drawn += BackAt(x, y) != 0;
            if (scale == 100) {
                EXPECT_EQ(drawn, 6 * visible);
                for (int y = 0; y < visible; ++y)
                    for (int x = 0; x < 6; ++x) ASSERT_EQ(BackAt(10 + x, top + y), colour(x, y)) << x << "," << y;
            } else {
                // Halved rows and columns, no row past the picture's own.
                EXPECT_GT(drawn, 0);
                for (int y = top; y < top + visible; ++y)
                    for (int x = 10; x < 16; ++x)
                        if (int c = BackAt(x, y)) { EXPECT_LT(c, colour(0, 4)); }
            }
        }
    }
}

// A width word near 2^31 over narrow rows (outside data may say so): the
// scaled bounds are counted at once, not pixel by pixel, and the rows are
// drawn as at any width.
TEST_F(CompositorTest, AScaledCelOfHugeWidthDrawsItsRows) {
    CelPicture p = CelStore::Picture(8, 8, 0, 0, [](int x, int) { return 10 + x; });
    std::vector<uint8_t> bytes = BuildCelChunk(p, nullptr, 0, -1, false);
    le_store_u32(&bytes[16 + 4 * 5], static_cast<uint32_t>(INT32_MAX));  // INFO's width word
    CCelData *cel = cels.Wrap(bytes);
    ASSERT_EQ(cel->GetWidth(), INT32_MAX);
    SRect clip(0, 0, 639, 479);
    for (int scale : {50, 200}) {
        back->Clear(0);
        SSprite s;
        s.SetCel(cel);
        s.SetX(100);
        s.SetY(100);
        s.SetScale(scale);
        SRect b;
        s.GetBounds(b);
        EXPECT_EQ(b.right, scale == 50 ? 100 + 1073741824 : INT32_MAX);
        s.DrawAll(back->GetBits(), back->GetStride(), 480, clip);
        EXPECT_EQ(BackAt(100, 100), 10) << scale;
        EXPECT_EQ(BackAt(101, 100), scale == 50 ? 12 : 10) << scale;
    }
}

TEST_F(CompositorTest, ScaledSpriteAboveTheTopShowsTheRowsAnUnclippedDrawWould) {
    // Row r of the picture is colour 10 + r.
    CCelData *cel = cels.Paint(8, 40, 0, 0, [](int, int y) { return 10 + y; });
    SRect clip(0, 0, 639, 479);
    for (int scale : {50, 75, 150, 230}) {
        for (int top : {-1, -7, -13, -30}) {
            // The unclipped picture, drawn low enough to be whole.
            back->Clear(0);
            SSprite whole;
            whole.SetCel(cel);
            whole.SetScale(scale);
            whole.SetX(0);
            whole.SetY(200);
            whole.DrawAll(back->GetBits(), back->GetStride(), 480, clip);
            std::vector<int> rows;
            for (int y = 200; y < 300; ++y) rows.push_back(BackAt(2, y));
            back->Clear(0);
            SSprite cut;
            cut.SetCel(cel);
            cut.SetScale(scale);
            cut.SetX(0);
            cut.SetY(top);
            cut.DrawAll(back->GetBits(), back->GetStride(), 480, clip);
            for (int y = 0; y < 60; ++y)
                ASSERT_EQ(BackAt(2, y), rows[y - top]) << "scale " << scale << " top " << top << " line " << y;
        }
    }
}

TEST_F(CompositorTest, DepthOrderAndInsertion) {
    CCelData *a = cels.Paint(50, 50, 0, 0, [](int, int) { return 20; });
    CCelData *b = cels.Paint(50, 50, 0, 0, [](int, int) { return 21; });
    CCelData *c = cels.Paint(50, 50, 0, 0, [](int, int) { return 22; });
    CCelData *d = cels.Paint(50, 50, 0, 0, [](int, int) { return 23; });
    AddSprite(a, 100, 100, 5);
    AddSprite(b, 110, 110, 5);  // equal depth, added later: over A
    Frame();
    EXPECT_EQ(BackAt(120, 120), 21);
    EXPECT_EQ(ShownAt(120, 120), 21);
    AddSprite(c, 120, 120, 3);  // nearer: over both
    AddSprite(d, 90, 90, 9);    // further: under both
    Frame();
    EXPECT_EQ(BackAt(125, 125), 22);
    EXPECT_EQ(BackAt(105, 105), 20);
    EXPECT_EQ(BackAt(91, 91), 23);
    std::vector<int> depths;
    for (auto *n = compositor->GetDrawables().GetHead(); n; n = n->next) depths.push_back(n->data->GetDepth());
    EXPECT_EQ(depths, std::vector<int>({9, 5, 5, 3}));
}

TEST_F(CompositorTest, OnlyChangedCellsAreDrawnAndShown) {
    CCelData *bg = cels.Paint(640, 480, 0, 0, [](int x, int y) { return 10 + (x / 7 + y / 5) % 50; });
    CCelData *spot = cels.Paint(10, 10, 0, 0, [](int, int) { return 200; });
    AddSprite(bg, 0, 0, 10000);
    SSprite *s = AddSprite(spot, 100, 100, 1);
    Frame();
    EXPECT_EQ(ShownPicture(), Back());
    // Scribble on the back buffer away from the sprite: an unchanged frame
    // redraws nothing, and the scribble is never shown.
    back->FillRect(77, SRect(400, 400, 410, 410));
    Frame();
    EXPECT_EQ(BackAt(405, 405), 77);
    EXPECT_NE(ShownAt(405, 405), 77);
    // Moving the sprite redraws its old and new cells only.
    s->SetX(300);
    Frame();
    EXPECT_EQ(BackAt(305, 105), 200);
    EXPECT_NE(BackAt(105, 105), 200);
    EXPECT_EQ(ShownAt(305, 105), 200);
    EXPECT_EQ(BackAt(405, 405), 77);
    // Hiding it redraws what lay under it.
    s->SetVisible(0);
    Frame();
    EXPECT_NE(BackAt(305, 105), 200);
    EXPECT_EQ(ShownAt(305, 105), BackAt(305, 105));
    // Removing an unlisted drawable is a broken invariant.
    SSprite stranger;
    std::string title, text;
    EXPECT_FATAL_STOP(compositor->Remove(&stranger), title, text);
    EXPECT_NE(text.find("pCurr"), std::string::npos);
}

TEST_F(CompositorTest, PanRedrawsAndShowsEverything) {
    CCelData *bg = cels.Paint(960, 480, 0, 0, [](int x, int) { return 10 + (x / 16) % 60; });
    AddSprite(bg, 0, 0, 10000);
    compositor->SetSceneWidth(960);
    Frame();
    compositor->SetPan(1.0f);
    EXPECT_EQ(compositor->GetPanOffset(), -320);
    back->FillRect(77, SRect(400, 400, 410, 410));
    compositor->Render();
    EXPECT_EQ(compositor->IsFullRedraw(), 1);
    compositor->Present();
    EXPECT_EQ(BackAt(0, 0), 10 + (320 / 16) % 60);
    EXPECT_EQ(ShownPicture(), Back());
    EXPECT_EQ(Back(), FullRedraw());
}

// A pan frame is converted straight from the back buffer; the window's
// 8-bit picture takes those bytes when it is next read. A palette change
// after the frame, or the back buffer's own drawing before it, still find
// the frame the window showed.
TEST_F(CompositorTest, APanFrameKeepsWhatItShowedForAPaletteChange) {
    CCelData *bg = cels.Paint(960, 480, 0, 0, [](int x, int y) { return 10 + (x / 16 + y / 8) % 60; });
    AddSprite(bg, 0, 0, 10000);
    compositor->SetSceneWidth(960);
    Frame();
    for (float pan : {0.25f, 0.5f}) {
        compositor->SetPan(pan);
        Frame();
    }
    const std::vector<uint8_t> shown = Back();
    back->FillRect(77, SRect(0, 0, 50, 50));  // after the frame, not shown yet
    SPalette &palette = *frame->GetPalette();
    for (int i = 10; i < 246; ++i) palette.SetColor(i, 255 - i, i, (i * 7) & 255);
    palette.Animate();
    EXPECT_EQ(ShownPicture(), shown);
    const uint32_t *colours = frame->GetDC()->GetColours();
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 5)
            ASSERT_EQ(WindowAt(x, y), colours[shown[y * 640 + x]] & 0xFFFFFF) << x << "," << y;
    // A still frame after it shows only dirty cells, and there are none: the
    // fill drawn past the compositor stays unshown.
    compositor->Render();
    compositor->Present();
    EXPECT_EQ(ShownPicture(), shown);
}

// While the camera pans, the window moves what it showed by the pan's step
// where the bytes are the same and converts the rest. After every frame,
// whatever came between (pans both ways and by more than a screen's part,
// animating and moving sprites, a palette change, colours set on the window
// alone, a frame without a pan that a pan frame then undoes, drawing into
// the back buffer, the window's size changed and set back), every pixel of
// the window is the frame's byte through the current colours.
TEST_F(CompositorTest, PanFramesShowEveryPixelThroughTheColours) {
    CCelData *bg = cels.Paint(1280, 480, 0, 0, [](int x, int y) { return 10 + (x / 40 + y / 24) % 200; });
    AddSprite(bg, 0, 0, 10000);
    compositor->SetSceneWidth(1280);
    std::vector<CCelData *> pictures;
    for (int i = 0; i < 4; ++i)
        pictures.push_back(cels.Paint(40 + 9 * i, 30 + 7 * i, 0, 0, [i](int x, int y) {
            return (x + y) % 11 == 0 ? 0 : 60 + 20 * i + (x / 6) % 10;  // transparent specks
        }));
    std::vector<SSprite *> sprites;
    for (int i = 0; i < 10; ++i) sprites.push_back(AddSprite(pictures[i % 4], i * 117 % 1100, i * 43 % 420, i % 3));
    Frame();
    struct Step {
        int pan;         // per cent of the scene's extra width
        // 0 nothing else, 1 cels change, 2 a sprite moves, 3 palette, 4 back buffer fill, 5 the window's
        // colours set straight, 6 one sprite's cel changes, 7 and changes back, 8 the window made smaller
        // and its size set back
        int what;
    } steps[] = {{1, 0}, {2, 1}, {3, 1}, {5, 2}, {6, 0}, {40, 1}, {41, 3}, {42, 0}, {42, 2}, {43, 0},
                 {30, 4}, {29, 0}, {27, 1}, {28, 5}, {29, 0}, {29, 6}, {30, 7}, {31, 0}, {0, 0}, {99, 0},
                 {100, 1}, {98, 3}, {97, 0}, {96, 8}, {95, 0}};
    SPalette &palette = *frame->GetPalette();
    int n = 0;
    for (const Step &step : steps) {
        ++n;
        switch (step.what) {
        case 1:
            for (int i = 0; i < 3; ++i) sprites[i]->SetCel(pictures[(i + n) % 4]);
            break;
        case 2: sprites[5]->SetX(sprites[5]->GetX() + 37); break;
        case 3:
            for (int i = 10; i < 246; ++i) palette.SetColor(i, (i * n) & 255, i, 255 - i);
            palette.Animate();
            break;
        case 4: back->FillRect(77, SRect(100, 100, 180, 150)); break;
        case 5:
            for (int i = 10; i < 246; i += 3) frame->GetDC()->SetColour(i, 0x0000FFu + static_cast<uint32_t>(i));
            break;
        case 6: sprites[3]->SetCel(pictures[0]); break;
        case 7: sprites[3]->SetCel(pictures[3]); break;
        case 8:
            frame->Move(SRect(0, 0, 320, 240));
            frame->Move(SRect(0, 0, 640, 480));
            break;
        }
        compositor->SetPan(static_cast<float>(step.pan) / 100.0f);
        Frame();
        const uint32_t *colours = frame->GetDC()->GetColours();
        host_surface *window = host_window_surface(frame->GetWindow());
        for (int y = 0; y < 480; ++y) {
            const uint8_t *bytes = back->GetBits() + y * back->GetStride();
            const uint32_t *row = reinterpret_cast<const uint32_t *>(window->pixels + y * window->pitch);
            for (int x = 0; x < 640; ++x)
                ASSERT_EQ(row[x] & 0xFFFFFF, colours[bytes[x]] & 0xFFFFFF)
                    << "step " << n << " at " << x << "," << y;
        }
        ASSERT_EQ(Back(), FullRedraw()) << "step " << n;
    }
    EXPECT_EQ(ShownPicture(), Back());
}

// Random scenes: after every frame the dirty-cell path leaves the back
// buffer as a full redraw would, and the window shows the back buffer.
TEST_F(CompositorTest, DirtyCellsMatchFullRedrawsOfRandomScenes) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        compositor = std::make_unique<SCompositor>(back.get(), 32);
        int sceneWidth = pick(0, 1) ? 640 : 640 + pick(1, 500);
        compositor->SetSceneWidth(sceneWidth);
        CCelData *bg = cels.Paint(sceneWidth, 480, 0, 0,
                                  [seed](int x, int y) { return 10 + (x / 9 + y / 13 + int(seed)) % 40; });
        AddSprite(bg, 0, 0, 100000);
        std::vector<CCelData *> pictures;
        for (int i = 0; i < 6; ++i) {
            int w = pick(1, 150), h = pick(1, 150), ox = pick(-20, 40), oy = pick(-20, 40), hole = pick(0, 3);
            int tone = pick(60, 200);
            pictures.push_back(cels.Paint(w, h, ox, oy, [=](int x, int y) {
                if (hole && (x * 7 + y * 3) % (hole + 3) == 0) return 0;  // transparent specks
                if (hole == 2 && x > w / 2) return 0;                      // a transparent right half
                return tone + (x / 5 + y / 3) % 20;
            }));
        }
        std::vector<SSprite *> sprites;
        for (int i = 0; i < 12; ++i) {
            int scale = pick(0, 2) ? 100 : pick(30, 250);
            sprites.push_back(AddSprite(pictures[pick(0, 5)], pick(-100, sceneWidth + 50), pick(-100, 530),
                                        pick(0, 20), scale));
        }
        for (int frame = 0; frame < 40; ++frame) {
            int changes = pick(0, 4);
            for (int c = 0; c < changes; ++c) {
                SSprite *s = sprites[pick(0, int(sprites.size()) - 1)];
                switch (pick(0, 5)) {
                case 0: s->SetX(s->GetX() + pick(-80, 80)); s->SetY(s->GetY() + pick(-80, 80)); break;
                case 1: s->SetCel(pictures[pick(0, 5)]); break;
                case 2: s->SetVisible(!s->IsVisible()); break;
                case 3:
                    compositor->Remove(s);
                    s->SetDepth(pick(0, 20));
                    compositor->Add(s);
                    break;
                case 4: compositor->SetPan(pick(0, 100) / 100.0f); break;
                case 5: s->SetScale(pick(0, 1) ? 100 : pick(30, 250)); break;
                }
            }
            Frame();
            ASSERT_EQ(Back(), FullRedraw()) << "seed " << seed << " frame " << frame;
            ASSERT_EQ(ShownPicture(), Back()) << "seed " << seed << " frame " << frame;
        }
    }
}

// ---- prepared rows ------------------------------------------------------------

// Pictures with every kind of row: solid, transparent specks alone and in
// pairs (inside literals), long transparent stretches, runs past 255,
// transparent or opaque edges, empty rows.
CCelData *VariedPicture(CelStore &cels, std::mt19937 &rng) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int w = pick(0, 3) ? pick(1, 140) : pick(256, 700), h = pick(1, 90);
    int style = pick(0, 4), tone = pick(10, 200);
    return cels.Paint(w, h, pick(-30, 30), pick(-30, 30), [=](int x, int y) {
        switch (style) {
        case 0: return tone;                                                  // one run per row
        case 1: return (x * 5 + y * 3) % 7 < 2 ? 0 : tone + (x / 2) % 40;     // specks in literals
        case 2: return (x / 4 + y) % 3 == 0 ? 0 : tone + (x * 13 + y) % 3;    // runs and holes mixed
        case 3: return y % 4 == 0 || x < y % 9 ? 0 : tone + (x / 7) % 5;      // empty rows, left margins
        default: {
            int dx = x - w / 2, dy = y - h / 2;                               // a disc: transparent corners
            return dx * dx + dy * dy > (w / 2) * (h / 2) ? 0 : tone + (dx + dy) % 17 + 17;
        }
        }
    });
}

// Row by row, the prepared runs write exactly what the transparent row
// decoder writes, at every offset (left of x 0 included) and right clip.
TEST_F(CompositorTest, PreparedRowsWriteWhatTheDecoderWrites) {
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int picture = 0; picture < 60; ++picture) {
        CCelData *cel = VariedPicture(cels, rng);
        cel->Lock();
        const CCelSpans *spans = cel->GetSpans();
        ASSERT_NE(spans, nullptr);
        ASSERT_EQ(spans->GetRowCount(), cel->GetHeight());
        int w = cel->GetWidth();
        for (int r = 0; r < spans->GetRowCount(); ++r) {
            for (int trial = 0; trial < 6; ++trial) {
                int offset = trial == 0 ? 0 : pick(-w - 5, 40);
                int end = trial == 1 ? INT32_MAX : pick(0, w + 50);
                std::vector<uint8_t> plain(w + 100, 0xEE), fast(w + 100, 0xEE);
                SRLEDecoder d;
                d.m_pDest = plain.data();
                d.m_nRowOffset = offset;
                d.m_bClipRight = end != INT32_MAX;
                d.m_nClipRight = end - 1;
                d.DrawTransparent(cel->GetRow(r));
                spans->DrawRow(r, fast.data(), offset, end);
                ASSERT_EQ(fast, plain) << "picture " << picture << " row " << r << " offset " << offset << " end "
                                       << end;
            }
        }
        cel->Unlock();
    }
}

// Runs of every length class the row copy treats apart (1 to 3 bytes,
// 4 to 7, 8 to 15, 16 to 31, 32 to 64, longer), each row a run after a
// transparent margin and then a short second run, cut at x 0 and at the
// right end anywhere across them as a panned or clipped sprite is: the
// written bytes are exactly the visible pixels, nothing around them moves.
TEST_F(CompositorTest, PreparedRowsCopyEveryRunLengthAndCut) {
    const std::vector<int> lengths = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 66, 130, 640, 700};
    const int margin = 3, gap = 2, second = 5;
    const int w = margin + 700 + gap + second;
    auto pixel = [&](int x, int y) {
        int length = lengths[y];
        if (x < margin) return 0;
        if (x < margin + length) return 1 + ((x - margin) * 7 + length) % 250;  // no two neighbours alike
        if (x < margin + length + gap) return 0;
        return x < margin + length + gap + second ? 251 + (x % 4) : 0;
    };
    CCelData *cel = cels.Paint(w, static_cast<int>(lengths.size()), 0, 0, pixel);
    cel->Lock();
    const CCelSpans *spans = cel->GetSpans();
    ASSERT_NE(spans, nullptr);
    constexpr int kGuard = 0xEE, kSize = 2200, kAt = 600;  // dest + kAt is x 0
    for (int r = 0; r < static_cast<int>(lengths.size()); ++r) {
        const int length = lengths[r];
        const std::vector<int> offsets = {0, -1, -margin, -(margin + 1), -(margin + length / 2), -(margin + length - 1),
                                          -(margin + length), -(margin + length + gap + 1), 1, 640 - margin - length / 2};
        for (int offset : offsets) {
            const int first = offset + margin;  // where the run's first pixel lands
            const std::vector<int> ends = {INT32_MAX, 640, first, first + 1, first + length / 2, first + length - 1,
                                           first + length, first + length + gap + 2, 0};
            for (int end : ends) {
                std::vector<uint8_t> expected(kSize, kGuard), got(kSize, kGuard);
                for (int x = 0; x < w; ++x) {
                    int at = offset + x;
                    if (pixel(x, r) && at >= 0 && at < end) expected[kAt + at] = static_cast<uint8_t>(pixel(x, r));
                }
                spans->DrawRow(r, got.data() + kAt, offset, end);
                ASSERT_EQ(got, expected) << "length " << length << " offset " << offset << " end " << end;
            }
        }
    }
    // Several rows in one call, top-down and bottom-up, from a row inside the
    // picture and asking for more rows than are left: each row lands one
    // stride further and no row past the last is touched.
    const int rows = static_cast<int>(lengths.size()), pitch = 720, from = 4;
    for (int direction : {1, -1}) {
        std::vector<uint8_t> expected(static_cast<size_t>(pitch) * (rows + 2), kGuard), got = expected;
        // The first row drawn goes to line 1 (top-down) or line rows (bottom-up).
        const int firstLine = direction > 0 ? 1 : rows;
        for (int r = from; r < rows; ++r) {
            int line = firstLine + direction * (r - from);
            for (int x = 0; x < pitch + 5; ++x) {
                int at = x - 5;  // offset -5: the margin and two pixels of each run are cut off
                if (x < w && pixel(x, r) && at >= 0 && at < pitch)
                    expected[static_cast<size_t>(line) * pitch + at] = static_cast<uint8_t>(pixel(x, r));
            }
        }
        spans->DrawRows(from, rows + 10, got.data() + static_cast<size_t>(firstLine) * pitch, direction * pitch, -5,
                        pitch);
        ASSERT_EQ(got, expected) << "direction " << direction;
    }
    // A first row at or past the end draws nothing.
    std::vector<uint8_t> untouched(kSize, kGuard), got = untouched;
    spans->DrawRows(rows, 3, got.data(), 0, 0, INT32_MAX);
    EXPECT_EQ(got, untouched);
    cel->Unlock();
}

// Sprites drawn whole through the prepared rows leave the buffer as the
// row decoder does, placed across every edge of the screen and of smaller
// clips; a cel whose prepared form does not fit the budget is decoded.
TEST_F(CompositorTest, PreparedSpritesDrawWhatTheDecoderDraws) {
    std::mt19937 rng(11);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int picture = 0; picture < 40; ++picture) {
        CCelData *fast = VariedPicture(cels, rng);
        // A copy of the same chunk: the budget is empty while it prepares,
        // so it keeps being decoded.
        fast->Lock();
        std::vector<uint8_t> chunk(static_cast<const uint8_t *>(PMemory::Lock(fast->GetHandle())),
                                   static_cast<const uint8_t *>(PMemory::Lock(fast->GetHandle())) +
                                       PMemory::GetSize(fast->GetHandle()));
        PMemory::Unlock(fast->GetHandle());
        PMemory::Unlock(fast->GetHandle());
        ASSERT_NE(fast->GetSpans(), nullptr);
        fast->Unlock();
        PMemHandle *h = PMemory::AllocHandle(static_cast<int32_t>(chunk.size()), 0);
        std::copy(chunk.begin(), chunk.end(), static_cast<uint8_t *>(PMemory::Lock(h)));
        PMemory::Unlock(h);
        {
            CCelData plain(h, "test");
            size_t budget = CCelSpans::SetBudget(0);
            plain.Lock();
            EXPECT_EQ(plain.GetSpans(), nullptr);
            plain.Unlock();
            CCelSpans::SetBudget(budget);

            int w = fast->GetWidth(), ht = fast->GetHeight();
            SRect cr;
            fast->GetRect(cr);
            for (int place = 0; place < 12; ++place) {
                SRect clip = place % 3 == 0 ? SRect(pick(0, 200), pick(0, 150), pick(300, 639), pick(250, 479))
                                            : SRect(0, 0, 639, 479);
                // Straddling the clip's left, right, top or bottom edge,
                // or a corner, or wholly inside.
                int left = (place % 4 == 0)   ? clip.left - pick(1, w)
                           : (place % 4 == 1) ? clip.right - pick(0, w - 1)
                                              : pick(clip.left, clip.right);
                int top = (place % 5 == 0)   ? clip.top - pick(1, ht)
                          : (place % 5 == 1) ? clip.bottom - pick(0, ht - 1)
                                             : pick(clip.top, clip.bottom);
                std::vector<uint8_t> outs[2];
                CCelData *which[2] = {fast, &plain};
                for (int k = 0; k < 2; ++k) {
                    back->Clear(0);
                    back->FillRect(3, SRect(0, 0, 320, 240));  // a backdrop the transparent pixels keep
                    SSprite s;
                    s.SetCel(which[k]);
                    s.SetX(left + cr.left);
                    s.SetY(top + cr.top);
                    s.DrawAll(back->GetBits(), back->GetStride(), 480, clip);
                    outs[k] = Back();
                }
                ASSERT_EQ(outs[0], outs[1]) << "picture " << picture << " at " << left << "," << top;
            }
        }
        PMemory::FreeHandle(h);
    }
}

// The prepared forms count against the shared budget while their cels live.
TEST_F(CompositorTest, PreparedRowsAreBoundedAndReleased) {
    size_t before = CCelSpans::GetBytesInUse();
    {
        CelStore store;
        CCelData *cel = store.Paint(300, 200, 0, 0, [](int x, int y) { return (x + y) % 11 ? 20 + x % 50 : 0; });
        cel->Lock();
        const CCelSpans *spans = cel->GetSpans();
        ASSERT_NE(spans, nullptr);
        EXPECT_EQ(cel->GetSpans(), spans);  // built once
        EXPECT_GE(spans->GetBytes(), size_t(300 * 200 * 10 / 11));
        EXPECT_EQ(CCelSpans::GetBytesInUse(), before + spans->GetBytes());
        // A budget that is full: the next cel is not prepared.
        size_t budget = CCelSpans::SetBudget(CCelSpans::GetBytesInUse() + 100);
        CCelData *other = store.Paint(300, 200, 0, 0, [](int, int) { return 9; });
        other->Lock();
        EXPECT_EQ(other->GetSpans(), nullptr);
        other->Unlock();
        CCelSpans::SetBudget(budget);
        cel->Unlock();
    }
    EXPECT_EQ(CCelSpans::GetBytesInUse(), before);
}

}  // namespace
