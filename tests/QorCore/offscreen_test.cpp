// The back buffer, the viewport it shows on, and the screen palette.
#include <climits>
#include <random>
#include <set>
#include <vector>

#include "PixelConvert.h"
#include "SPaletteTable.h"
#include "graphics_fixture.h"

namespace {

// Counts the pixels of the window picture that differ from value.
int CountNot(host_surface *s, uint8_t value, int w, int h) {
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) n += s->pixels[y * s->pitch + x] != value;
    return n;
}

TEST_F(GraphicsTest, StrideAndRowLayout) {
    struct Case {
        int width, stride;
    } cases[] = {{640, 640}, {641, 644}, {1, 4}, {643, 644}, {644, 644}};
    for (const Case &c : cases) {
        SOSBuffer b(viewport.get(), SRect(0, 0, c.width, 3));
        EXPECT_EQ(b.GetStride(), c.stride) << c.width;
        EXPECT_EQ(b.GetWidth(), c.width);
        EXPECT_EQ(b.GetHeight(), 3);
        b.Clear(0);
        b.FillRect(9, SRect(c.width - 1, 2, c.width, 3));
        EXPECT_EQ(b.GetBits()[2 * c.stride + c.width - 1], 9);  // rows run top-down
        EXPECT_EQ(b.GetBits()[c.width - 1], 0);
    }
    // Every buffer made on the window is in its list, and leaves it.
    EXPECT_EQ(frame->GetBuffers().GetCount(), 1);
}

TEST_F(GraphicsTest, ShowCopiesFromTheSourceOriginAndConvertsThroughThePalette) {
    back->Clear(0);
    back->FillRect(40, SRect(100, 100, 110, 105));
    frame->GetPalette()->SetColor(40, 200, 100, 50);
    frame->GetPalette()->Animate();
    back->Show();
    EXPECT_EQ(ShownAt(100, 100), 40);
    EXPECT_EQ(ShownAt(109, 104), 40);
    EXPECT_EQ(ShownAt(110, 104), 0);
    EXPECT_EQ(WindowAt(105, 102), 0xC86432u);
    EXPECT_EQ(WindowAt(0, 0), 0u);

    back->SetSourceOrigin(100, 100);
    back->Show();
    EXPECT_EQ(ShownAt(0, 0), 40);
    EXPECT_EQ(ShownAt(9, 4), 40);
    EXPECT_EQ(ShownAt(10, 0), 0);
    EXPECT_EQ(ShownAt(100, 100), 0);
}

TEST_F(GraphicsTest, ShowDirtyCopiesWholeCells) {
    back->Clear(7);
    SBitMask mask(640, 480);
    ClearShown();
    back->ShowDirty(mask);  // a clear mask copies nothing
    EXPECT_EQ(CountNot(Shown(), 0, 640, 480), 0);

    // Only cell (0, 0): all of its 32 rows, not 31.
    mask.SetRect(SRect(3, 3, 4, 4), 1);
    back->ShowDirty(mask);
    EXPECT_EQ(CountNot(Shown(), 0, 640, 480), 32 * 32);
    EXPECT_EQ(ShownAt(31, 31), 7);
    EXPECT_EQ(ShownAt(32, 31), 0);
    EXPECT_EQ(ShownAt(31, 32), 0);

    // Two cells apart: those two cells, not the rest of the box around them.
    ClearShown();
    mask.Clear();
    mask.SetRect(SRect(64, 448, 65, 449), 1);
    mask.SetRect(SRect(608, 32, 609, 33), 1);
    back->ShowDirty(mask);
    EXPECT_EQ(CountNot(Shown(), 0, 640, 480), 2 * 32 * 32);
    EXPECT_EQ(ShownAt(64, 479), 7);
    EXPECT_EQ(ShownAt(639, 32), 7);
    EXPECT_EQ(ShownAt(300, 200), 0);
    // A run of dirty cells along a row, and the buffer's last row.
    ClearShown();
    mask.Clear();
    mask.SetRect(SRect(40, 470, 200, 479), 1);
    back->ShowDirty(mask);
    EXPECT_EQ(CountNot(Shown(), 0, 640, 480), (224 - 32) * 32);
    EXPECT_EQ(ShownAt(223, 479), 7);
}

TEST_F(GraphicsTest, ViewportPlacesFillsButNotLines) {
    SViewport placed(frame.get(), SRect(100, 50, 740, 530));
    ClearShown();
    placed.FillRect(12, 0, 0, 10, 10);
    EXPECT_EQ(ShownAt(100, 50), 12);
    EXPECT_EQ(ShownAt(109, 59), 12);
    EXPECT_EQ(ShownAt(110, 60), 0);
    EXPECT_EQ(ShownAt(0, 0), 0);
    placed.DrawLine(13, 1, 0, 0, 5, 0);
    EXPECT_EQ(ShownAt(0, 0), 13);
    EXPECT_EQ(ShownAt(4, 0), 13);
    EXPECT_EQ(ShownAt(5, 0), 0);  // the end point is not drawn
    // What is drawn on the viewport shows at once.
    frame->GetPalette()->SetColor(12, 1, 2, 3);
    frame->GetPalette()->Animate();
    EXPECT_EQ(WindowAt(105, 55), 0x010203u);
    EXPECT_EQ(SViewport::GetLiveCount(), 2);
}

TEST_F(GraphicsTest, CanvasFramesLinesPolygonsAndText) {
    back->Clear(0);
    back->FrameRect(5, 10, 10, 20, 15);
    EXPECT_EQ(BackAt(10, 10), 5);
    EXPECT_EQ(BackAt(19, 14), 5);
    EXPECT_EQ(BackAt(15, 12), 0);
    EXPECT_EQ(BackAt(20, 14), 0);
    back->DrawLine(6, 3, SPoint{50, 50}, SPoint{60, 50});
    EXPECT_EQ(BackAt(50, 49), 6);
    EXPECT_EQ(BackAt(50, 51), 6);
    EXPECT_EQ(BackAt(50, 52), 0);
    // A triangle: its inside takes the brush (white), its edges the pen.
    SPoint tri[3] = {{100, 100}, {140, 100}, {100, 140}};
    back->DrawPolygon(8, 1, 6, tri);
    EXPECT_EQ(BackAt(110, 110), 255);
    EXPECT_EQ(BackAt(120, 100), 8);
    EXPECT_EQ(BackAt(135, 135), 0);
    // Text in the default font and colour leaves dark pixels near its start.
    back->Clear(255);
    back->DrawText("Hello", 0, 200, 200);
    int inked = 0;
    for (int y = 200; y < 220; ++y)
        for (int x = 200; x < 260; ++x) inked += BackAt(x, y) == 0;
    EXPECT_GT(inked, 20);
    EXPECT_EQ(BackAt(199, 205), 255);
}

TEST_F(GraphicsTest, PaletteKeepsTheSystemEntriesAndRealizes) {
    SPalette &p = *frame->GetPalette();
    p.SetColor(5, 1, 2, 3);
    p.SetColor(250, 1, 2, 3);
    p.SetEntry({9, 9, 9, 246});
    const uint8_t items[] = {9, 1, 1, 1, 10, 4, 5, 6, 245, 7, 8, 9, 246, 1, 1, 1};
    p.SetEntries(4, items);
    p.Realize();
    EXPECT_EQ(p.GetColours()[5], SPalette::StaticColour(5));
    EXPECT_EQ(p.GetColours()[250], 0x00FF00u);
    EXPECT_EQ(p.GetColours()[255], 0xFFFFFFu);
    EXPECT_EQ(p.GetColours()[9], SPalette::StaticColour(9));
    EXPECT_EQ(p.GetColours()[10], 0x040506u);
    EXPECT_EQ(p.GetColours()[245], 0x070809u);
    // Buffers of the window take the colours into their tables.
    EXPECT_EQ(back->GetSurface()->palette[10], 0x040506u);
    std::unique_ptr<SPaletteTable> table(p.GetTable());
    EXPECT_EQ(table->GetCount(), 236);
    EXPECT_EQ(table->At(245).blue, 9);
    EXPECT_EQ(p.NearestIndex(4, 5, 7), 10);
}

TEST_F(GraphicsTest, AnimateConvertsTheLastShownPictureAgain) {
    back->Clear(0);
    back->FillRect(30, SRect(0, 0, 640, 240));
    frame->GetPalette()->SetColor(30, 255, 0, 0);
    frame->GetPalette()->Animate();
    back->Show();
    EXPECT_EQ(WindowAt(10, 10), 0xFF0000u);
    // The back buffer changes but is not shown: the window keeps its picture
    // and shows it through the new colour.
    back->Clear(31);
    frame->GetPalette()->SetColor(30, 0, 0, 128);
    frame->GetPalette()->Animate();
    EXPECT_EQ(WindowAt(10, 10), 0x000080u);
    EXPECT_EQ(WindowAt(10, 300), 0u);
}

// The palette applied again with the same colours (each tick of an effect
// whose step has not moved) still leaves the window showing the picture
// through them: over what else drew on the window's pixels (a movie draws
// there straight), and with whatever was put in the picture since.
TEST_F(GraphicsTest, AnimateWithUnchangedColoursStillShowsThePicture) {
    back->Clear(0);
    back->FillRect(30, SRect(0, 0, 640, 240));
    frame->GetPalette()->SetColor(30, 255, 0, 0);
    frame->GetPalette()->Animate();
    back->Show();
    frame->GetPalette()->Animate();
    EXPECT_EQ(WindowAt(10, 10), 0xFF0000u);
    EXPECT_EQ(WindowAt(10, 300), 0u);

    host_surface *window = host_window_surface(frame->GetWindow());
    reinterpret_cast<uint32_t *>(window->pixels + 10 * window->pitch)[10] = 0x123456;
    reinterpret_cast<uint32_t *>(window->pixels + 479 * window->pitch)[639] = 0x654321;
    frame->GetPalette()->Animate();
    EXPECT_EQ(WindowAt(10, 10), 0xFF0000u);
    EXPECT_EQ(WindowAt(639, 479), 0u);

    Shown()->pixels[300 * Shown()->pitch + 10] = 30;
    frame->GetPalette()->Animate();
    EXPECT_EQ(WindowAt(10, 300), 0xFF0000u);
    EXPECT_EQ(WindowAt(11, 300), 0u);

    frame->GetPalette()->SetColor(30, 0, 0, 128);
    frame->GetPalette()->Animate();
    EXPECT_EQ(WindowAt(10, 10), 0x000080u);
    EXPECT_EQ(WindowAt(10, 300), 0x000080u);
    frame->GetPalette()->Animate();
    EXPECT_EQ(WindowAt(639, 0), 0x000080u);
}

// Converting a picture over the conversion of the last one gives exactly a
// fresh conversion and copy, whatever the picture's real move against the
// last one and the move it was told to expect: both directions, steps under
// and over the 8 pixels taken at a time, a whole row or more, rows that are
// not a multiple of 8, padded rows; the pixels past each row's end are left
// alone.
TEST(PixelConvert, OverThePreviousPictureIsAFreshConversion) {
    struct Case {
        int width, rows;
        int move;     // the new picture is the old one moved right by this
        int shift;    // the move the conversion is told to expect
        int changes;  // bytes redrawn after the move
    } cases[] = {
        {640, 6, -6, -6, 0},   {640, 6, -7, -7, 40},  {640, 6, 6, 6, 40},      {640, 6, 0, 0, 0},
        {640, 6, 0, 0, 300},   {643, 5, -9, -9, 20},  {643, 5, 9, 9, 20},      {13, 4, 3, 3, 2},
        {13, 4, -1, -1, 1},    {7, 3, 2, 2, 0},       {8, 3, -8, -8, 0},       {9, 3, 8, 8, 1},
        {640, 4, -6, 6, 10},   {640, 4, 5, -3, 0},    {640, 4, -639, -639, 3}, {640, 4, 639, 639, 0},
        {640, 4, 0, 640, 5},   {640, 4, 0, -640, 5},  {640, 4, 0, INT_MAX, 0}, {640, 4, 0, INT_MIN, 0},
        {1, 2, 0, 1, 1},       {1, 2, 0, 0, 0},
    };
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint32_t>(i) * 0x01030507u & 0xFFFFFF;
    std::mt19937 rng(3);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.rows << " moved " << c.move << " told " << c.shift);
        const int srcPitch = c.width + 5, dstPitch = c.width + 3;
        // Bands of a few bytes, as drawn pictures are, so that many bytes
        // match at the wrong places too.
        std::vector<uint8_t> old(static_cast<size_t>(c.width) * c.rows);
        for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i / 5 % 4 + (rng() % 9 == 0 ? 50 : 0));
        std::vector<uint8_t> now(static_cast<size_t>(srcPitch) * c.rows, 0xEE);
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.width; ++x) {
                int from = x - c.move;
                now[static_cast<size_t>(y) * srcPitch + x] =
                    from >= 0 && from < c.width ? old[static_cast<size_t>(y) * c.width + from]
                                                : static_cast<uint8_t>(100 + rng() % 100);
            }
        for (int k = 0; k < c.changes; ++k)
            now[static_cast<size_t>(rng() % c.rows) * srcPitch + rng() % c.width] = static_cast<uint8_t>(rng());
        std::vector<uint32_t> got(static_cast<size_t>(dstPitch) * c.rows, 0xDEAD);
        ConvertIndexedToXRGB(old.data(), c.width, got.data(), dstPitch * 4, c.width, c.rows, colours);
        std::vector<uint8_t> kept = old;
        ConvertOverPrevious(now.data(), srcPitch, kept.data(), got.data(), dstPitch * 4, c.width, c.rows, c.shift,
                            colours);
        std::vector<uint32_t> want(got.size(), 0xDEAD);
        ConvertIndexedToXRGB(now.data(), srcPitch, want.data(), dstPitch * 4, c.width, c.rows, colours);
        EXPECT_EQ(got, want);
        for (int y = 0; y < c.rows; ++y)
            ASSERT_TRUE(std::equal(kept.begin() + y * c.width, kept.begin() + (y + 1) * c.width,
                                   now.begin() + static_cast<ptrdiff_t>(y) * srcPitch))
                << "kept row " << y;
    }
}

// Where the picture only moved as expected, every pixel that was shown
// before is moved, not looked up again: converted pixels are told apart by
// giving the conversion other colours than the ones the last picture was
// converted with. Only the strip that came into view takes the new colours.
TEST(PixelConvert, OverThePreviousPictureMovesWhatItCan) {
    const int w = 64, rows = 3;
    uint32_t before[256], after[256];
    for (int i = 0; i < 256; ++i) {
        before[i] = static_cast<uint32_t>(i);
        after[i] = 0x100000u + static_cast<uint32_t>(i);
    }
    for (int move : {-6, 5, 13, -17}) {
        SCOPED_TRACE(move);
        std::vector<uint8_t> old(w * rows), now(w * rows);
        for (int i = 0; i < w * rows; ++i) old[i] = static_cast<uint8_t>(i % w * 3 + i / w);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x)
                now[y * w + x] = x - move >= 0 && x - move < w ? old[y * w + x - move] : 200;
        std::vector<uint32_t> out(w * rows);
        ConvertIndexedToXRGB(old.data(), w, out.data(), w * 4, w, rows, before);
        ConvertOverPrevious(now.data(), w, old.data(), out.data(), w * 4, w, rows, move, after);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t *expected = x - move < 0 || x - move >= w ? after : before;
                ASSERT_EQ(out[y * w + x], expected[now[y * w + x]]) << x << "," << y;
            }
    }
}

// Frames shown straight from a buffer, one after another, of different parts
// of the window and from different places in the buffer: each frame's part
// shows the buffer's bytes through the colours, the rest of the window keeps
// what it showed.
TEST_F(GraphicsTest, FramesOfDifferentPartsEachShowTheirOwnBytes) {
    struct Part {
        int sx, sy, x, y, w, h, shift;
    } parts[] = {
        {0, 0, 0, 0, 640, 480, 0},      {0, 0, 0, 0, 640, 480, -6},   {0, 0, 100, 50, 200, 100, -6},
        {10, 0, 100, 50, 200, 100, 10}, {0, 0, 100, 50, 200, 101, 0}, {0, 0, 0, 0, 640, 480, 7},
        {5, 3, 0, 0, 640, 480, -5},     {0, 0, 600, 440, 100, 100, 3}, {0, 0, 600, 440, 100, 100, -3},
    };
    const uint32_t *colours = frame->GetDC()->GetColours();
    host_surface *window = host_window_surface(frame->GetWindow());
    auto pixel = [&](int x, int y) { return reinterpret_cast<uint32_t *>(window->pixels + y * window->pitch)[x]; };
    int n = 0;
    for (const Part &p : parts) {
        ++n;
        // A new picture each time: stripes whose phase moves with the frame.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                back->GetBits()[y * back->GetStride() + x] = static_cast<uint8_t>(20 + (x + 3 * n) / 9 % 30 + y % 7);
        std::vector<uint32_t> before(640 * 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) before[y * 640 + x] = pixel(x, y);
        ASSERT_TRUE(frame->GetDC()->ShowFrom(back->GetSurface(), p.sx, p.sy, p.x, p.y, p.w, p.h, p.shift));
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                int bx = x - p.x + p.sx, by = y - p.y + p.sy;
                bool inside = x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h && bx < 640 && by < 480;
                uint32_t want = inside ? colours[back->GetBits()[by * back->GetStride() + bx]] : before[y * 640 + x];
                ASSERT_EQ(pixel(x, y), want) << "frame " << n << " at " << x << "," << y;
            }
    }
    back->Clear(0);  // the buffer's own drawing settles what the window still owes it
}

}  // namespace
