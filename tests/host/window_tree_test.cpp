// The window tree: children composited into their top-level window (with
// clipping and Z order), the decorations' hit parts, and the routing of a
// top-level window's input (activation, caption and frame drags, the close
// and maximise boxes, scroll bars, capture).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/input.h"
#include "host/surface.h"
#include "host/window.h"

namespace {

// Checks a window tree from two sides: the pixels its root shows and the events it hands out. Each
// test starts from a blue 400 by 300 root, adds child windows, then either reads back a composed
// picture through Shot or posts left-button mouse events in root pixels and collects the result
// with drain. Events posted to the root come out addressed to the window that should get them,
// with that window's client coordinates, or turned into window and scroll events. The input queue
// and the capture are shared by the whole process, so the fixture resets them around each test,
// and tests drain set-up events before the input they check.
void paint(host_window *w, uint32_t colour) {
    host_surface *s = host_window_surface(w);
    host_surface_fill_rect(s, nullptr, colour);
}

// What the top-level window shows, read back from its PNG.
struct Shot {
    host_surface *s = nullptr;
    // Going through the PNG reads the composed tree, which the root's own surface does not hold.
    // The process id in the file name keeps test processes running side by side from overwriting
    // each other's picture.
    explicit Shot(host_window *root) {
        const std::string path = ::testing::TempDir() + "tree_shot-" + std::to_string(getpid()) + ".png";
        EXPECT_EQ(host_window_write_png(root, path.c_str()), 0);
        s = host_png_read(path.c_str());
        std::remove(path.c_str());
    }
    // The Shot owns the decoded surface, so a temporary such as Shot(root).at(40, 40) frees it at
    // the end of the statement. Don't copy a Shot: both copies would destroy the same surface.
    ~Shot() { host_surface_destroy(s); }
    uint32_t at(int x, int y) const { return host_surface_get_rgb(s, x, y); }
};

// Takes events until the queue is empty, oldest first, so got[0] is the first one delivered. Tests
// also call it just to throw away what their set-up caused.
std::vector<host_event> drain() {
    std::vector<host_event> out;
    host_event ev;
    while (host_poll_event(&ev)) out.push_back(ev);
    return out;
}

// The event is always addressed to the root in root pixels, even when a child lies under the
// point; finding the target is what the tests check. The left button is set on moves too.
void mouse(host_window *root, host_event_type type, int x, int y) {
    host_event e{};
    e.type = type;
    e.window = root;
    e.button = HOST_BUTTON_LEFT;
    e.x = x;
    e.y = y;
    host_post_event(&e);
}

class Tree : public ::testing::Test {
  protected:
    void SetUp() override {
        host_input_reset();
        host_window_spec spec{"root", 0, 0, 400, 300, 0, nullptr, nullptr};
        root = host_window_create(&spec);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use root
        // unchecked.
        ASSERT_NE(root, nullptr);
        paint(root, 0x0000FF);
    }
    void TearDown() override {
        host_window_set_capture(nullptr);
        host_window_destroy(root);
        host_input_reset();
    }
    // Position is relative to the parent's client area and size is that of the child's own client
    // area; decorations lie outside it. The check is EXPECT because gtest's ASSERT macros need a
    // function returning void.
    host_window *child(host_window *parent, int x, int y, int w, int h, unsigned flags, const char *title = "") {
        host_window_spec spec{title, x, y, w, h, flags, parent, nullptr};
        host_window *c = host_window_create(&spec);
        EXPECT_NE(c, nullptr);
        return c;
    }
    host_window *root = nullptr;
};

TEST_F(Tree, ChildrenAreComposedClippedToTheirParentsAndLeaveTheParentsPixels) {
    host_window *a = child(root, 10, 20, 60, 40, 0);
    paint(a, 0xFF0000);
    // A grandchild half outside its parent's client area.
    host_window *g = child(a, 40, 30, 50, 50, 0);
    paint(g, 0x00FF00);
    Shot shot(root);
    EXPECT_EQ(shot.at(15, 25), 0xFF0000u);
    // Root point (55, 55) is (45, 35) in a and (5, 5) in g, so it lies inside both.
    EXPECT_EQ(shot.at(10 + 45, 20 + 35), 0x00FF00u);
    // Without clipping this point would be green: g spans x 50 to 99 in root pixels, but a ends at
    // 69.
    EXPECT_EQ(shot.at(10 + 60 + 5, 20 + 35), 0x0000FFu) << "the grandchild is cut at its parent's edge";
    EXPECT_EQ(shot.at(9, 25), 0x0000FFu);
    EXPECT_EQ(host_surface_get_rgb(host_window_surface(root), 15, 25), 0x0000FFu) << "the root keeps its own pixels";
    EXPECT_EQ(host_window_root(g), root);
    int x = 1, y = 2;
    // Converts in place, adding up the offsets of each parent on the way: (1, 2) in g becomes (51,
    // 52) in the root.
    host_window_to_root(g, &x, &y);
    EXPECT_EQ(x, 10 + 40 + 1);
    EXPECT_EQ(y, 20 + 30 + 2);
    EXPECT_EQ(host_window_count(), 1) << "children are not top-level windows";
    host_window_show(a, false);
    Shot hidden(root);
    EXPECT_EQ(hidden.at(15, 25), 0x0000FFu) << "a hidden child and its children are not shown";
    EXPECT_EQ(hidden.at(10 + 45, 20 + 35), 0x0000FFu);
}

TEST_F(Tree, TheFrontChildCoversTheOthersUntilAnotherIsRaised) {
    host_window *a = child(root, 10, 10, 50, 50, 0);
    host_window *b = child(root, 30, 30, 50, 50, 0);
    paint(a, 0x111111);
    paint(b, 0x222222);
    EXPECT_EQ(host_window_child_at(root, 0), b) << "a new child comes in front";
    // The windows overlap from 30 to 59 on both axes, so (40, 40) belongs to both and shows
    // whichever is in front.
    EXPECT_EQ(Shot(root).at(40, 40), 0x222222u);
    host_window_raise(a);
    EXPECT_EQ(host_window_child_at(root, 0), a);
    EXPECT_EQ(Shot(root).at(40, 40), 0x111111u);
    host_window_destroy(a);
    EXPECT_EQ(host_window_child_count(root), 1);
    EXPECT_EQ(Shot(root).at(15, 15), 0x0000FFu);
}

TEST_F(Tree, HitPartsOfADecoratedWindow) {
    const unsigned all = HOST_WINDOW_CAPTION | HOST_WINDOW_CLOSE_BOX | HOST_WINDOW_MAXIMIZE_BOX |
                         HOST_WINDOW_RESIZABLE | HOST_WINDOW_VSCROLL | HOST_WINDOW_HSCROLL;
    host_window *w = child(root, 100, 80, 120, 100, all, "Doc");
    // The last position is 109 - 10 + 1 = 100. At position 0 the thumb sits at the top of the
    // track, which the thumb and page-down cases below depend on.
    host_scroll_bar bar{0, 109, 10, 0, true};
    host_window_set_scroll(w, HOST_SCROLL_VERTICAL, &bar);
    const host_window_insets in = host_window_decor_insets(all);
    host_rect outer;
    host_window_outer_rect(w, &outer);
    EXPECT_EQ(outer.x, 100 - in.left);
    EXPECT_EQ(outer.y, 80 - in.top);
    EXPECT_EQ(outer.w, 120 + in.left + in.right);
    EXPECT_GT(in.top, in.left) << "the caption lies above the client area";
    struct Case {
        int x, y;
        bool hit;
        int part;
        int code;   // scroll code, or edges for the border
    };
    const int right = outer.x + outer.w, bottom = outer.y + outer.h;
    // The client area spans x 100 to 219 and y 80 to 179, so 220 + 8 falls in the vertical bar and
    // 180 + 8 in the horizontal one. Edges are bits that combine at a corner: 1 for the left side,
    // 4 | 8 for the bottom right.
    const Case cases[] = {
        {110, 90, true, HOST_HIT_CLIENT, -1},
        {130, 80 - 8, true, HOST_HIT_CAPTION, -1},
        {right - 10, 80 - 8, true, HOST_HIT_CLOSE, -1},
        {right - 28, 80 - 8, true, HOST_HIT_MAXIMIZE, -1},
        {outer.x + 1, 120, true, HOST_HIT_BORDER, 1},
        {right - 1, bottom - 1, true, HOST_HIT_BORDER, 4 | 8},
        {220 + 8, 80 + 4, true, HOST_HIT_SCROLL, HOST_SCROLL_LINE_UP},
        {220 + 8, 180 - 4, true, HOST_HIT_SCROLL, HOST_SCROLL_LINE_DOWN},
        {220 + 8, 80 + 20, true, HOST_HIT_SCROLL, HOST_SCROLL_THUMB_TRACK},
        {220 + 8, 180 - 20, true, HOST_HIT_SCROLL, HOST_SCROLL_PAGE_DOWN},
        {110, 180 + 8, true, HOST_HIT_SCROLL, -1},   // the horizontal bar has nothing to scroll
        {5, 5, false, HOST_HIT_NONE, -1},
    };
    for (const Case &c : cases) {
        const host_window_hit h = host_window_hit_test(root, c.x, c.y);
        EXPECT_EQ(h.window == w, c.hit) << c.x << "," << c.y;
        EXPECT_EQ(h.part, c.part) << c.x << "," << c.y;
        // The code column is compared only for scroll and border parts. The -1 of the other rows
        // is filler, while the -1 of the horizontal bar is a real expectation.
        if (c.part == HOST_HIT_SCROLL) { EXPECT_EQ(h.code, c.code) << c.x << "," << c.y; }
        if (c.part == HOST_HIT_BORDER) { EXPECT_EQ(h.edges, c.code) << c.x << "," << c.y; }
    }
    const host_window_hit h = host_window_hit_test(root, 110, 90);
    // A hit also gives the point in the window's client coordinates: 110 - 100 and 90 - 80.
    EXPECT_EQ(h.x, 10);
    EXPECT_EQ(h.y, 10);
}

TEST_F(Tree, AClickActivatesAndRaisesBeforeItIsDeliveredInClientCoordinates) {
    host_window *a = child(root, 10, 10, 100, 100, HOST_WINDOW_CAPTION, "A");
    host_window *b = child(root, 200, 10, 100, 100, HOST_WINDOW_CAPTION, "B");
    host_window *floating = child(root, 10, 150, 100, 100, HOST_WINDOW_CAPTION | HOST_WINDOW_NO_ACTIVATE, "F");
    // Starting with a active makes the click on b produce both a blur and a focus event; draining
    // removes what this call itself queued.
    host_window_activate(a);
    drain();
    mouse(root, HOST_EVENT_MOUSE_DOWN, 205, 20);
    std::vector<host_event> got = drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].type, HOST_EVENT_WINDOW_BLUR);
    EXPECT_EQ(got[0].window, a);
    EXPECT_EQ(got[1].type, HOST_EVENT_WINDOW_FOCUS);
    EXPECT_EQ(got[1].window, b);
    EXPECT_EQ(got[2].type, HOST_EVENT_MOUSE_DOWN);
    EXPECT_EQ(got[2].window, b);
    // The root point (205, 20) less b's origin (200, 10).
    EXPECT_EQ(got[2].x, 5);
    EXPECT_EQ(got[2].y, 10);
    EXPECT_EQ(host_window_active_child(root), b);
    EXPECT_EQ(host_window_child_at(root, 0), b);
    // The pointer mirror stays in the top-level window's pixels.
    int mx = 0, my = 0;
    host_mouse_position(&mx, &my);
    EXPECT_EQ(mx, 205);
    // A floating tool window takes the click but not the activation.
    mouse(root, HOST_EVENT_MOUSE_DOWN, 20, 160);
    got = drain();
    // A single event proves that no blur or focus came with the click.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, floating);
    EXPECT_EQ(host_window_active_child(root), b);
    // A click on the root's own area stays the root's.
    mouse(root, HOST_EVENT_MOUSE_UP, 150, 280);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, root);
    EXPECT_EQ(got[0].x, 150);
}

TEST_F(Tree, CaptionDragMovesFrameDragSizesAndBoxesActOnRelease) {
    const unsigned style = HOST_WINDOW_CAPTION | HOST_WINDOW_CLOSE_BOX | HOST_WINDOW_RESIZABLE;
    host_window *w = child(root, 50, 50, 100, 80, style, "W");
    host_surface *surface = host_window_surface(w);
    host_rect red{0, 0, 10, 10};
    host_surface_fill_rect(surface, &red, 0xFF0000);
    host_window_activate(w);
    drain();
    mouse(root, HOST_EVENT_MOUSE_DOWN, 70, 40);   // the caption
    mouse(root, HOST_EVENT_MOUSE_MOVE, 85, 47);
    // The release point counts, not just the last move: (70, 40) to (90, 50) shifts the window by
    // (20, 10), from (50, 50) to (70, 60). Stopping at the move would leave it at (65, 57).
    mouse(root, HOST_EVENT_MOUSE_UP, 90, 50);
    std::vector<host_event> got = drain();
    int x = 0, y = 0;
    host_window_position(w, &x, &y);
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 60);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().type, HOST_EVENT_WINDOW_MOVED);
    EXPECT_EQ(got.back().x, 70);
    for (const host_event &e : got) EXPECT_NE(e.type, HOST_EVENT_MOUSE_DOWN) << "a caption drag is no click";
    // The bottom-right corner of the sizing frame.
    host_rect outer;
    host_window_outer_rect(w, &outer);
    mouse(root, HOST_EVENT_MOUSE_DOWN, outer.x + outer.w - 1, outer.y + outer.h - 1);
    // From the last frame pixel this is 30 right and 20 up, so 100 by 80 becomes 130 by 60. No
    // move event is needed between press and release.
    mouse(root, HOST_EVENT_MOUSE_UP, outer.x + outer.w + 29, outer.y + outer.h - 21);
    got = drain();
    int width = 0, height = 0;
    host_window_size(w, &width, &height);
    EXPECT_EQ(width, 130);
    EXPECT_EQ(height, 60);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().type, HOST_EVENT_WINDOW_RESIZED);
    EXPECT_EQ(host_window_surface(w), surface) << "the surface keeps its address";
    EXPECT_EQ(host_surface_get_rgb(surface, 5, 5), 0xFF0000u) << "and its pixels";
    // The close box: released elsewhere does nothing, released on it closes.
    host_window_outer_rect(w, &outer);
    const int cx = outer.x + outer.w - 10, cy = outer.y + 10;
    ASSERT_EQ(host_window_hit_test(root, cx, cy).part, HOST_HIT_CLOSE);
    mouse(root, HOST_EVENT_MOUSE_DOWN, cx, cy);
    mouse(root, HOST_EVENT_MOUSE_UP, 5, 290);
    EXPECT_TRUE(drain().empty());
    mouse(root, HOST_EVENT_MOUSE_DOWN, cx, cy);
    mouse(root, HOST_EVENT_MOUSE_UP, cx, cy);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, HOST_EVENT_WINDOW_CLOSE);
    EXPECT_EQ(got[0].window, w);
}

TEST_F(Tree, ScrollBarPartsGiveTheirCodesAndTheThumbTracks) {
    host_window *w = child(root, 50, 50, 100, 116, HOST_WINDOW_CAPTION | HOST_WINDOW_VSCROLL, "S");
    // Done first so that the clicks below add no blur or focus events to the counts.
    host_window_activate(w);
    host_scroll_bar bar{0, 109, 10, 0, true};   // positions 0..100
    host_window_set_scroll(w, HOST_SCROLL_VERTICAL, &bar);
    drain();
    const int bx = 50 + 100 + 8;
    struct Case {
        int y;
        int code;
    };
    const Case cases[] = {{50 + 5, HOST_SCROLL_LINE_UP}, {50 + 116 - 5, HOST_SCROLL_LINE_DOWN},
                          {50 + 116 - 20, HOST_SCROLL_PAGE_DOWN}};
    for (const Case &c : cases) {
        mouse(root, HOST_EVENT_MOUSE_DOWN, bx, c.y);
        mouse(root, HOST_EVENT_MOUSE_UP, bx, c.y);
        std::vector<host_event> got = drain();
        // Press and release together give one event, so the release adds nothing for arrows and
        // page areas.
        ASSERT_EQ(got.size(), 1u) << c.y;
        EXPECT_EQ(got[0].type, HOST_EVENT_SCROLL);
        // In a scroll event, button names the bar, key holds the scroll code and x the position.
        EXPECT_EQ(got[0].button, HOST_SCROLL_VERTICAL);
        EXPECT_EQ(got[0].key, c.code) << c.y;
    }
    // Drag the thumb (at the top of the track) far down: tracking ends at
    // the last position, then the release gives it as the thumb position.
    mouse(root, HOST_EVENT_MOUSE_DOWN, bx, 50 + 16 + 2);
    mouse(root, HOST_EVENT_MOUSE_MOVE, bx, 50 + 60);
    // This is well below the bar, which ends at y 166, so the position has to stop at 100.
    mouse(root, HOST_EVENT_MOUSE_MOVE, bx, 290);
    mouse(root, HOST_EVENT_MOUSE_UP, bx, 290);
    std::vector<host_event> got = drain();
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0].key, HOST_SCROLL_THUMB_TRACK);
    EXPECT_GT(got[0].x, 0);
    EXPECT_LT(got[0].x, 100);
    const host_event &pos = got[got.size() - 2];
    EXPECT_EQ(pos.key, HOST_SCROLL_THUMB_POSITION);
    EXPECT_EQ(pos.x, 100);
    EXPECT_EQ(got.back().key, HOST_SCROLL_END);
    // A disabled bar gives nothing.
    bar.enabled = false;
    // The bar has to be set again for the change to reach the window.
    host_window_set_scroll(w, HOST_SCROLL_VERTICAL, &bar);
    mouse(root, HOST_EVENT_MOUSE_DOWN, bx, 50 + 5);
    EXPECT_TRUE(drain().empty());
}

TEST_F(Tree, MaximisedChildrenCoverTheirParentFollowItAndRestore) {
    host_window *client = child(root, 0, 20, 400, 260, 0);
    const unsigned style = HOST_WINDOW_CAPTION | HOST_WINDOW_RESIZABLE | HOST_WINDOW_MAXIMIZE_BOX;
    host_window *w = child(client, 30, 40, 100, 80, style, "M");
    host_window_set_background(w, 0x000000);
    host_window_set_maximized(w, true);
    host_rect outer;
    host_window_outer_rect(w, &outer);
    // The outer rectangle is in the parent's coordinates, hence 0, 0 although client itself starts
    // at y 20 in the root. The frame is included, so the whole decorated window fills the parent.
    EXPECT_EQ(outer.x, 0);
    EXPECT_EQ(outer.y, 0);
    EXPECT_EQ(outer.w, 400);
    EXPECT_EQ(outer.h, 260);
    // The point (300, 200) lies outside the former 100 by 80 client area, so its colour comes from
    // the background set above.
    EXPECT_EQ(host_surface_get_rgb(host_window_surface(w), 300, 200), 0u) << "the new area is erased black";
    host_window_resize(client, 300, 200);
    host_window_outer_rect(w, &outer);
    EXPECT_EQ(outer.w, 300);
    EXPECT_EQ(outer.h, 200);
    host_window_set_maximized(w, false);
    int x = 0, y = 0, width = 0, height = 0;
    host_window_position(w, &x, &y);
    host_window_size(w, &width, &height);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(height, 80);
    // Holds everything queued since the test began, so the loop looks only for w's events and
    // checks neither their number nor their order.
    std::vector<host_event> got = drain();
    bool moved = false, resized = false;
    for (const host_event &e : got) {
        moved |= e.type == HOST_EVENT_WINDOW_MOVED && e.window == w;
        resized |= e.type == HOST_EVENT_WINDOW_RESIZED && e.window == w;
    }
    EXPECT_TRUE(moved && resized);
}

TEST_F(Tree, CaptureTakesEveryMouseEventOfTheTopLevelWindow) {
    host_window *w = child(root, 100, 100, 50, 50, 0);
    host_window_set_capture(w);
    mouse(root, HOST_EVENT_MOUSE_MOVE, 10, 20);
    std::vector<host_event> got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, w);
    // The point lies outside w, and its coordinates go negative instead of being clamped: 10 - 100
    // and 20 - 100.
    EXPECT_EQ(got[0].x, -90);
    EXPECT_EQ(got[0].y, -80);
    host_window_destroy(w);
    EXPECT_EQ(host_window_capture(), nullptr) << "the capture goes with its window";
    // The same move as before now reaches the root, which shows that routing has returned to
    // normal after the captured window was destroyed.
    mouse(root, HOST_EVENT_MOUSE_MOVE, 10, 20);
    got = drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, root);
}

} // namespace
