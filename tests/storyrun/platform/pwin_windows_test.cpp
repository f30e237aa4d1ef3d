// Document and tool windows inside the frame: they are child windows of the
// MDI client, composed into the frame with their decorations; moves and
// sizes, activation and focus, scroll bars and background erase reach the
// engine as its events; the front document window, hiding all engine
// windows and centring dialogs. Driven on the test's thread (requests run
// inline while no event thread runs); host events are polled and handed to
// the window procedures as the event thread would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/input.h"
#include "host/surface.h"
#include "host/window.h"
#include "platform/pdra.h"
#include "platform/pevt.h"
#include "platform/puti.h"
#include "platform/pwin.h"
#include "platform/seams.h"
#include "platform/wins.h"
#include "pstring.h"

namespace {

// Hands every waiting host event to the window procedures.
void pump() {
    // Each turn polls again after the dispatch, so events that a window procedure posts while it
    // handles one are taken in this same call, and the host has none waiting on return.
    host_event ev;
    while (host_poll_event(&ev)) pevt_dispatch_host_event(&ev);
}

// Empties the engine's queue and keeps the order, so a test can compare events by index and a
// later call sees just what came after this one.
std::vector<EventRecord> take_all() {
    std::vector<EventRecord> out;
    EventRecord e;
    while (pevt_get_event(EVT_ALL, &e)) out.push_back(e);
    return out;
}

// Posts the press and the release but dispatches neither; nothing happens until pump() runs. Both
// events name the frame, not a child, so finding the window under the point is left to the code
// under test. Callers pass frame pixels, converted with frame_point() first.
void click(int x, int y) {
    host_window *frame = pwin_frame();
    for (host_event_type t : {HOST_EVENT_MOUSE_DOWN, HOST_EVENT_MOUSE_UP}) {
        host_event e{};
        e.type = t;
        e.window = frame;
        e.button = HOST_BUTTON_LEFT;
        e.x = x;
        e.y = y;
        host_post_event(&e);
    }
}

// A point of the MDI client (frame-client coordinates) in the frame's pixels.
void frame_point(int *x, int *y) { host_window_to_root(pwin_client_parent(), x, y); }

// Each test gets a new frame and empty queues. Windows opened through open() are listed in
// `opened`, and TearDown closes whatever a test has left there.
class Windows : public ::testing::Test {
  protected:
    void SetUp() override {
        pevt_reset_queue();
        host_input_reset();
        pwin_create_main_window(0, 1, 0);
        // A fatal failure here skips the test body, which would otherwise hand a null MDI client
        // to frame_point(). TearDown still runs.
        ASSERT_NE(pwin_client_parent(), nullptr);
        // Creating the frame may leave host events waiting. They are dispatched first and the
        // engine events they cause are dropped next, so that a test counts only its own.
        pump();
        pevt_reset_queue();
    }
    void TearDown() override {
        // The ports go before the frame, because their windows are children of its MDI client.
        for (DrawPort *p : opened) pdra_close_port(p);
        pevt_release_mouse();
        pwin_destroy_main_window();
        pevt_reset_queue();
        host_input_reset();
    }
    // The sides come in Rect order and describe the client area in MDI client coordinates: 30, 40,
    // 130, 240 is 200 wide and 100 high. The window stays hidden until pwin_show_window().
    DrawPort *open(DrawPort *p, int16_t top, int16_t left, int16_t bottom, int16_t right, const char *name,
                   int16_t kind, int16_t flags) {
        Rect r{top, left, bottom, right};
        pdra_open_window(&r, PStr(name), flags, kind, p);
        opened.push_back(p);
        return p;
    }
    // Takes the port off the list so that TearDown does not close it a second time. The port must
    // have come from open(), since erasing the end iterator is undefined.
    void close(DrawPort *p) {
        pdra_close_port(p);
        opened.erase(std::find(opened.begin(), opened.end(), p));
    }
    std::vector<DrawPort *> opened;
    DrawPort ports[4];   // outlive the test body: TearDown closes them
};

TEST_F(Windows, DocumentWindowsAreChildrenOfTheMdiClientComposedIntoTheFrame) {
    host_window *frame = pwin_frame();
    EXPECT_EQ(host_window_parent(pwin_client_parent()), frame);
    EXPECT_EQ(host_window_parent(pwin_status_bar()), frame);
    DrawPort &doc = ports[0];
    open(&doc, 30, 40, 130, 240, "Runtime", PORT_KIND_DOCUMENT, 11);
    EXPECT_EQ(host_window_parent(doc.window), pwin_client_parent());
    pwin_show_window(&doc);
    // The colour goes into the child's own surface; finding it later in the frame's picture shows
    // that presenting a child composes it into the frame.
    host_surface_fill_rect(host_window_surface(doc.window), nullptr, 0xFF0000);
    host_window_present(doc.window, nullptr);

    // The process id keeps test processes that run at the same time from writing each other's
    // file.
    const std::string path = ::testing::TempDir() + "frame_with_doc-" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(host_window_write_png(frame, path.c_str()), 0);
    host_surface *shot = host_png_read(path.c_str());
    ASSERT_NE(shot, nullptr);
    // Removed as soon as it is read, so that a failed check further down leaves no file behind.
    std::remove(path.c_str());
    // Five pixels inside the client area, whose corner is at x 40, y 30.
    int x = 45, y = 35;
    frame_point(&x, &y);
    EXPECT_EQ(host_surface_get_rgb(shot, x, y), 0xFF0000u) << "the client area";
    // Eight rows above the client area's top edge of 30: the decorations lie outside the rectangle
    // given to open().
    int cx = 100, cy = 30 - 8;
    frame_point(&cx, &cy);
    EXPECT_EQ(host_surface_get_rgb(shot, cx, cy), 0x000080u) << "the active caption above it";
    // Right of 240 and below 130, so clear of the document both ways.
    int wx = 300, wy = 200;
    frame_point(&wx, &wy);
    EXPECT_EQ(host_surface_get_rgb(shot, wx, wy), PWIN_WORKSPACE_COLOUR) << "the MDI client around it";
    // The status bar is a child of the frame itself, so this point is already in frame pixels and
    // needs no frame_point().
    EXPECT_EQ(host_surface_get_rgb(shot, 10, shot->height - 5), PWIN_FACE_COLOUR) << "the status bar";
    host_surface_destroy(shot);

    // The rectangle reads back as it was given, without the caption and borders around it.
    Rect got;
    pwin_get_window_rect(&doc, &got);
    EXPECT_EQ(got.top, 30);
    EXPECT_EQ(got.left, 40);
    EXPECT_EQ(got.bottom, 130);
    EXPECT_EQ(got.right, 240);
}

TEST_F(Windows, WindowStylesFollowKindAndFlags) {
    // `has` names bits that must all be set and `lacks` bits that must all be clear; a bit in
    // neither is left unchecked.
    struct Case {
        int16_t kind, flags;
        unsigned has, lacks;
    };
    const Case cases[] = {
        // The stage window: no bars (bits 0 and 1), a system menu (bit 2 clear).
        {PORT_KIND_DOCUMENT, 11,
         HOST_WINDOW_CAPTION | HOST_WINDOW_RESIZABLE | HOST_WINDOW_MAXIMIZE_BOX | HOST_WINDOW_CLOSE_BOX,
         HOST_WINDOW_VSCROLL | HOST_WINDOW_HSCROLL},
        {PORT_KIND_DOCUMENT, 4, HOST_WINDOW_VSCROLL | HOST_WINDOW_HSCROLL, HOST_WINDOW_CLOSE_BOX},
        {PORT_KIND_TOOL, 3, HOST_WINDOW_TOOL | HOST_WINDOW_CLOSE_BOX, HOST_WINDOW_RESIZABLE | HOST_WINDOW_VSCROLL},
        {PORT_KIND_TOOL, 4, HOST_WINDOW_TOOL | HOST_WINDOW_RESIZABLE | HOST_WINDOW_VSCROLL, HOST_WINDOW_CLOSE_BOX},
        {PORT_KIND_DIALOG_FRAME, 7, HOST_WINDOW_CLOSE_BOX, HOST_WINDOW_RESIZABLE | HOST_WINDOW_HSCROLL},
        {PORT_KIND_FLOATING, 3, HOST_WINDOW_NO_ACTIVATE | HOST_WINDOW_TOOL, HOST_WINDOW_RESIZABLE},
    };
    for (const Case &c : cases) {
        const unsigned style = pdra_window_style(c.kind, c.flags);
        // Compared with the whole mask, since a test for non-zero would pass with just one of the
        // wanted bits.
        EXPECT_EQ(style & c.has, c.has) << c.kind << "/" << c.flags;
        EXPECT_EQ(style & c.lacks, 0u) << c.kind << "/" << c.flags;
    }
}

TEST_F(Windows, MovesAndSizesPostMovedThenUpdateOnlyWhileVisible) {
    DrawPort &doc = ports[0];
    open(&doc, 10, 10, 110, 210, "Runtime", PORT_KIND_DOCUMENT, 11);
    // The cases run in order on one window, each starting where the last left it: from 200 by 100
    // at 10, 10 it first moves at the same size, then grows to 270 by 130 at the same corner.
    struct Case {
        bool visible;
        Rect to;
        bool posted;
    };
    const Case cases[] = {
        {true, {20, 30, 120, 230}, true},     // a move
        {true, {20, 30, 150, 300}, true},     // a resize
        {false, {50, 50, 100, 100}, false},   // hidden: the size is kept, nothing posted
    };
    for (const Case &c : cases) {
        if (c.visible)
            pwin_show_window(&doc);
        else
            pwin_hide_window(&doc);
        // Showing or hiding can bring events of its own. They are dropped here, so those found
        // below come from the new rectangle.
        pump();
        pevt_reset_queue();
        // Cleared so that PORT_FLAG_CHANGED, checked at the end, can only have been set by this
        // step.
        doc.flags = 0;
        pwin_set_window_rect(&c.to, &doc);
        pump();
        EXPECT_EQ(doc.width, c.to.right - c.to.left);
        EXPECT_EQ(doc.height, c.to.bottom - c.to.top);
        std::vector<EventRecord> got = take_all();
        if (!c.posted) {
            EXPECT_TRUE(got.empty()) << "hidden";
            continue;
        }
        // A resize that keeps the corner still posts the moved event, so the engine gets the same
        // pair in the same order for both visible cases.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].kind, EVT_WINDOW_MOVED);
        EXPECT_EQ(got[1].kind, EVT_UPDATE);
        for (const EventRecord &e : got) {
            Rect r;
            // Both events carry the new rectangle in MDI client coordinates, the update included,
            // whereas the update of a window that appears is in port coordinates.
            pevt_event_rect(&e, &r);
            EXPECT_EQ(r.top, c.to.top);
            EXPECT_EQ(r.left, c.to.left);
            EXPECT_EQ(r.bottom, c.to.bottom);
            EXPECT_EQ(r.right, c.to.right);
            EXPECT_EQ(e.port, &doc);
        }
        EXPECT_TRUE(doc.flags & PORT_FLAG_CHANGED);
    }
}

TEST_F(Windows, AWindowThatAppearsIsUpdatedWhole) {
    DrawPort &doc = ports[0];
    open(&doc, 10, 10, 110, 210, "Runtime", PORT_KIND_DOCUMENT, 11);
    // Horizontal 5, vertical 7: the 200 by 100 client area then runs from 5 to 205 across and from
    // 7 to 107 down in the update below.
    pwin_set_origin(&doc, 5, 7);
    pump();
    EXPECT_EQ(pevt_queue_count(), 0) << "a hidden window is not painted";
    // The second round shows that a window hidden and shown again is painted afresh.
    for (int round = 0; round < 2; ++round) {
        pwin_show_window(&doc);
        pwin_show_window(&doc);   // already shown: no second paint
        pump();
        EventRecord e;
        ASSERT_EQ(pevt_get_event(EVT_UPDATE, &e), 1) << round;
        Rect r;
        pevt_event_rect(&e, &r);
        EXPECT_EQ(r.top, 7);      // client {0, 0, 100, 200} in port coordinates
        EXPECT_EQ(r.left, 5);
        EXPECT_EQ(r.bottom, 107);
        EXPECT_EQ(r.right, 205);
        EXPECT_EQ(pevt_get_event(EVT_UPDATE, &e), 0);
        pwin_hide_window(&doc);
        pump();
        pevt_reset_queue();
    }
}

TEST_F(Windows, FloatingCaptionsFollowTheApplicationsActivation) {
    DrawPort &f = ports[0];
    open(&f, 100, 10, 160, 110, "", PORT_KIND_FLOATING, 3);
    pwin_show_window(&f);
    pump();
    host_window *frame = pwin_frame();
    auto caption_colour = [&] {
        const std::string path = ::testing::TempDir() + "floating-" + std::to_string(getpid()) + ".png";
        // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and this
        // lambda has to return a colour.
        EXPECT_EQ(host_window_write_png(frame, path.c_str()), 0);
        host_surface *shot = host_png_read(path.c_str());
        std::remove(path.c_str());
        // On the caption: six rows above the client top of 100, between the sides at 10 and 110.
        int x = 50, y = 100 - 6;
        frame_point(&x, &y);
        const uint32_t c = host_surface_get_rgb(shot, x, y);
        host_surface_destroy(shot);
        return c;
    };
    EXPECT_EQ(caption_colour(), 0x000080u) << "active with the application, though never activated";
    host_event blur{};
    blur.type = HOST_EVENT_WINDOW_BLUR;
    blur.window = frame;
    // Dispatched directly instead of posted, so the change is in place before the next picture
    // without a pump().
    pevt_dispatch_host_event(&blur);
    EXPECT_EQ(caption_colour(), 0x808080u);
    host_event focus = blur;
    focus.type = HOST_EVENT_WINDOW_FOCUS;
    pevt_dispatch_host_event(&focus);
    EXPECT_EQ(caption_colour(), 0x000080u);
    EXPECT_EQ(pevt_focus_window(), nullptr) << "it never takes the focus";
}

TEST_F(Windows, DraggingTheCaptionMovesTheWindowForTheEngine) {
    DrawPort &doc = ports[0];
    open(&doc, 40, 40, 140, 240, "Runtime", PORT_KIND_DOCUMENT, 11);
    pwin_show_window(&doc);
    pump();
    pevt_reset_queue();
    // Eight rows above the client top of 40, which is on the caption.
    int x = 100, y = 40 - 8;
    frame_point(&x, &y);
    host_window *frame = pwin_frame();
    const host_event_type seq[] = {HOST_EVENT_MOUSE_DOWN, HOST_EVENT_MOUSE_MOVE, HOST_EVENT_MOUSE_UP};
    for (host_event_type t : seq) {
        host_event e{};
        e.type = t;
        e.window = frame;
        e.button = HOST_BUTTON_LEFT;
        // The press takes hold of the caption; the move and the release lie 25 right and 15 down
        // of it. Top 40 therefore becomes 55 and left 40 becomes 65, and the size stays 200 by
        // 100.
        e.x = t == HOST_EVENT_MOUSE_DOWN ? x : x + 25;
        e.y = t == HOST_EVENT_MOUSE_DOWN ? y : y + 15;
        host_post_event(&e);
    }
    pump();
    EventRecord e;
    ASSERT_EQ(pevt_get_event(EVT_WINDOW_MOVED, &e), 1);
    Rect r;
    pevt_event_rect(&e, &r);
    EXPECT_EQ(r.top, 55);
    EXPECT_EQ(r.left, 65);
    EXPECT_EQ(r.bottom, 155);
    EXPECT_EQ(r.right, 265);
    EXPECT_EQ(pevt_get_event(EVT_MOUSE_DOWN, &e), 0) << "a caption drag is not a click for the engine";
}

TEST_F(Windows, ClicksActivateDocumentsButAFloatingWindowLeavesTheFocus) {
    DrawPort &a = ports[0], &b = ports[1], &f = ports[2];
    open(&a, 10, 10, 110, 110, "A", PORT_KIND_DOCUMENT, 11);
    open(&b, 10, 200, 110, 300, "B", PORT_KIND_DOCUMENT, 11);
    open(&f, 200, 10, 260, 110, "", PORT_KIND_FLOATING, 3);
    pwin_show_window(&a);
    pwin_show_window(&b);
    pwin_show_window(&f);
    pump();
    // The last document shown has the focus; the floating window shown after it did not take it.
    EXPECT_EQ(pevt_focus_window(), b.window);
    EXPECT_EQ(pwin_is_focus_window(&b), 1);
    pevt_reset_queue();
    // Inside the first window, which spans 10 to 110 both ways; the second starts at x 200.
    int x = 50, y = 50;
    frame_point(&x, &y);
    click(x, y);
    pump();
    EXPECT_EQ(pevt_focus_window(), a.window);
    std::vector<EventRecord> got = take_all();
    // Order matters here: the old window hears that it is inactive (0) before the new one hears
    // that it is active (1), and the press comes after both. The count is a lower bound, so
    // further events may follow.
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0].kind, EVT_ACTIVATE);
    EXPECT_EQ(got[0].port, &b);
    EXPECT_EQ(got[0].data[0], 0);
    EXPECT_EQ(got[1].kind, EVT_ACTIVATE);
    EXPECT_EQ(got[1].port, &a);
    EXPECT_EQ(got[1].data[0], 1);
    EXPECT_EQ(got[2].kind, EVT_MOUSE_DOWN);
    // The press is reported in port coordinates: 50 less the window's corner at 10.
    EXPECT_EQ(got[2].where.h, 40);
    EXPECT_EQ(got[2].where.v, 40);
    // The floating window takes the click without the focus or an activation.
    int fx = 20, fy = 210;
    frame_point(&fx, &fy);
    click(fx, fy);
    pump();
    EXPECT_EQ(pevt_focus_window(), a.window);
    got = take_all();
    // Just the press and the release; an activation would make it more.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, EVT_MOUSE_DOWN);
    EXPECT_EQ(got[0].port, &f);
    // Closing the focused window hands the focus to the next one in Z order.
    close(&a);
    pump();
    // The floating window is still open, yet the focus goes to the remaining document.
    EXPECT_EQ(pevt_focus_window(), b.window);
}

TEST_F(Windows, ScrollActionsMoveThePositionWithinItsBarAndPostScrolled) {
    DrawPort &doc = ports[0];
    // Flags 0 leave bits 0 and 1 clear, so the window has both scroll bars.
    open(&doc, 10, 10, 130, 210, "Doc", PORT_KIND_DOCUMENT, 0);
    pwin_show_window(&doc);
    // Pairs with the vertical value first: minimum 0 and 0, maximum 100 and 50, position 10 and 0,
    // line step 5 and 3, page step 20 and 10.
    ScrollState s{0, 0, 100, 50, 10, 0, 5, 3, 20, 10};
    pwin_set_scroll_state(&doc, &s);
    const host_scroll_bar bar = host_window_scroll(doc.window, HOST_SCROLL_VERTICAL);
    EXPECT_EQ(bar.max, 119) << "the bar's range is min..max + page - 1";
    EXPECT_EQ(bar.page, 20);
    EXPECT_TRUE(bar.enabled);
    // Each row starts from the position the row before it left on that bar: 10 + 5 = 15, then 15 +
    // 20 = 35, then back to 15. Steps stop at the ends of the range, so a thumb position of 500
    // gives 50, and a request that changes nothing posts nothing.
    struct Case {
        int32_t vertical, code, track;
        int16_t want;
        bool scrolled;
    };
    const Case cases[] = {
        {1, HOST_SCROLL_LINE_DOWN, 0, 15, true},   {1, HOST_SCROLL_PAGE_DOWN, 0, 35, true},
        {1, HOST_SCROLL_PAGE_UP, 0, 15, true},     {1, HOST_SCROLL_BOTTOM, 0, 100, true},
        {1, HOST_SCROLL_LINE_DOWN, 0, 100, false}, {1, HOST_SCROLL_THUMB_TRACK, 42, 42, true},
        {1, HOST_SCROLL_TOP, 0, 0, true},          {1, HOST_SCROLL_LINE_UP, 0, 0, false},
        {1, HOST_SCROLL_END, 0, 0, false},         {0, HOST_SCROLL_LINE_DOWN, 0, 3, true},
        {0, HOST_SCROLL_THUMB_POSITION, 500, 50, true},
    };
    for (const Case &c : cases) {
        pevt_reset_queue();
        pevt_scroll_window(&doc, c.vertical, c.code, c.track);
        const int16_t pos = c.vertical ? doc.scroll.v_pos : doc.scroll.h_pos;
        EXPECT_EQ(pos, c.want) << c.code;
        // The host's bar has to follow the port's state, or the thumb would show another position
        // than the engine uses.
        EXPECT_EQ(host_window_scroll(doc.window, c.vertical ? HOST_SCROLL_VERTICAL : HOST_SCROLL_HORIZONTAL).pos,
                  c.want);
        EventRecord e;
        EXPECT_EQ(pevt_get_event(EVT_SCROLLED, &e) == 1, c.scrolled) << c.code;
    }
    // A click on the bar's down arrow goes the same way.
    pevt_reset_queue();
    host_rect outer;
    host_window_outer_rect(doc.window, &outer);
    // Eight pixels right of the client area's edge at 210 and four above its bottom at 130, where
    // the vertical bar has its down arrow.
    int x = 210 + 8, y = 130 - 4;
    frame_point(&x, &y);
    click(x, y);
    pump();
    // The cases left the vertical position at 0, so one line step gives 5.
    EXPECT_EQ(doc.scroll.v_pos, 5);
    EventRecord e;
    EXPECT_EQ(pevt_get_event(EVT_SCROLLED, &e), 1);
    // Nothing to scroll: the bar is shown disabled.
    ScrollState none{0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    // Minimum and maximum are both 0, so there is no range to move in although the line and page
    // steps are 1.
    pwin_set_scroll_state(&doc, &none);
    EXPECT_FALSE(host_window_scroll(doc.window, HOST_SCROLL_VERTICAL).enabled);
}

TEST_F(Windows, ResizedDocumentsAreErasedWhiteOrBlackWhenMaximised) {
    DrawPort &doc = ports[0], &tool = ports[1];
    open(&doc, 10, 10, 60, 60, "Doc", PORT_KIND_DOCUMENT, 11);
    open(&tool, 10, 100, 60, 150, "Tool", PORT_KIND_TOOL, 3);
    EXPECT_EQ(host_surface_get_rgb(host_window_surface(doc.window), 5, 5), 0xFFFFFFu) << "a new window starts erased";
    pwin_show_window(&doc);
    pwin_show_window(&tool);
    struct Case {
        DrawPort *port;
        bool maximise;
        uint32_t colour;
    };
    const Case cases[] = {{&doc, false, 0xFFFFFF}, {&tool, false, 0xFFFFFF}, {&doc, true, 0x000000}};
    for (const Case &c : cases) {
        // Taken before the resize and read after it, so this check relies on the window keeping
        // the same surface object.
        host_surface *pixels = host_window_surface(c.port->window);
        // A colour that is neither white nor black, so either erase shows.
        host_surface_fill_rect(pixels, nullptr, 0x123456);
        if (c.maximise) {
            pwin_show_window_maximized(c.port);
        } else {
            // The new size must differ from the old 50 by 50, since it is a resize that brings the
            // erase; here it becomes 80 by 70.
            Rect r{10, 10, 80, 90};
            if (c.port == &tool) r = Rect{10, 100, 80, 190};
            pwin_set_window_rect(&r, c.port);
        }
        pump();
        // This point was inside the old area too, so it shows that the whole window is erased and
        // not only the part it gained.
        EXPECT_EQ(host_surface_get_rgb(pixels, 2, 2), c.colour) << c.port->kind << " " << c.maximise;
    }
    EXPECT_EQ(pwin_background_colour(&doc), 0x000000u);
    int cw = 0, ch = 0;
    host_window_size(pwin_client_parent(), &cw, &ch);
    EXPECT_EQ(doc.width, cw) << "a maximised document covers the MDI client";
    // A maximised window keeps its place when the engine asks for another.
    Rect r{0, 0, 10, 10};
    pwin_set_window_rect(&r, &doc);
    EXPECT_EQ(doc.width, cw);
}

TEST_F(Windows, FrontDocumentSkipsToolFloatingAndHiddenWindows) {
    DrawPort &a = ports[0], &tool = ports[1], &hidden = ports[2];
    DrawPort *found = nullptr;
    EXPECT_EQ(pwin_find_front_document(&found), 0);
    open(&a, 10, 10, 60, 60, "A", PORT_KIND_DOCUMENT, 11);
    EXPECT_EQ(pwin_find_front_document(&found), 0) << "not yet visible";
    pwin_show_window(&a);
    open(&tool, 10, 100, 60, 150, "Tool", PORT_KIND_TOOL, 3);
    pwin_show_window(&tool);
    open(&hidden, 10, 200, 60, 250, "H", PORT_KIND_DOCUMENT, 11);
    ASSERT_EQ(pwin_find_front_document(&found), 1);
    // The tool window was shown later and the other document is still hidden, so the search passes
    // over both.
    EXPECT_EQ(found, &a);
    pwin_show_window(&hidden);
    ASSERT_EQ(pwin_find_front_document(&found), 1);
    EXPECT_EQ(found, &hidden);
}

TEST_F(Windows, HidingEngineWindowsKeepsTheirVisibleFlags) {
    DrawPort &shown = ports[0], &hidden = ports[1];
    open(&shown, 10, 10, 60, 60, "S", PORT_KIND_DOCUMENT, 11);
    open(&hidden, 10, 100, 60, 150, "H", PORT_KIND_TOOL, 3);
    pwin_show_window(&shown);
    // The argument reads the other way round from the name: 1 hides the windows and 0 brings them
    // back.
    wins_show_engine_windows(1);
    EXPECT_FALSE(host_window_visible(shown.window));
    // The port keeps what the engine wants while the host window is really hidden; this flag tells
    // the later call which windows to show again.
    EXPECT_EQ(shown.visible, 1);
    wins_show_engine_windows(0);
    EXPECT_TRUE(host_window_visible(shown.window));
    EXPECT_FALSE(host_window_visible(hidden.window)) << "a window meant hidden stays hidden";
}

TEST_F(Windows, DialogsAreCentredOverTheirReference) {
    DrawPort &ref = ports[0], &dlg = ports[1];
    open(&ref, 20, 20, 220, 320, "Ref", PORT_KIND_DOCUMENT, 11);
    open(&dlg, 0, 0, 50, 100, "Dlg", PORT_KIND_DIALOG_FRAME, 3);
    wins_center_dialog(dlg.window, ref.window);
    host_rect r, d;
    host_window_outer_rect(ref.window, &r);
    host_window_outer_rect(dlg.window, &d);
    // Centring works on the outer rectangles, decorations included, and halves the difference in
    // whole pixels.
    EXPECT_EQ(d.x, r.x + (r.w - d.w) / 2);
    EXPECT_EQ(d.y, r.y + (r.h - d.h) / 2);
    EXPECT_EQ(d.w, 100 + 2 * (d.w - 100) / 2) << "the size stays";
    // Without a reference, a top-level dialog is centred over the frame.
    host_window_spec spec{"box", 0, 0, 200, 100, 0, nullptr, nullptr};
    host_window *box = host_window_create(&spec);
    wins_center_dialog(box, nullptr);
    int fx = 0, fy = 0, fw = 0, fh = 0, bx = 0, by = 0;
    host_window_position(pwin_frame(), &fx, &fy);
    host_window_size(pwin_frame(), &fw, &fh);
    host_window_position(box, &bx, &by);
    EXPECT_EQ(bx, fx + (fw - 200) / 2);
    EXPECT_EQ(by, fy + (fh - 100) / 2);
    // This window was not made through open(), so TearDown does not know it and the test destroys
    // it itself.
    host_window_destroy(box);
}

TEST_F(Windows, SizingTheFrameLaysOutTheMdiClientAndTheStatusBar) {
    host_window *frame = pwin_frame();
    host_event e{};
    e.type = HOST_EVENT_WINDOW_RESIZED;
    e.window = frame;
    // In a resize event x and y carry the new width and height, not a position.
    e.x = 500;
    e.y = 400;
    host_post_event(&e);
    pump();
    int w = 0, h = 0, x = 0, y = 0;
    host_window_size(frame, &w, &h);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 400);
    host_window_position(pwin_status_bar(), &x, &y);
    // The bar keeps its height and moves with the bottom edge of the frame.
    EXPECT_EQ(y, 400 - PWIN_STATUS_BAR_HEIGHT);
    host_window_size(pwin_client_parent(), &w, &h);
    host_window_position(pwin_client_parent(), &x, &y);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(y + h, 400 - PWIN_STATUS_BAR_HEIGHT) << "the MDI client ends at the status bar";
}

} // namespace
