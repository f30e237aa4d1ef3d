// Edit fields, track bars and lists: typing and its limits, focus and
// Enter, track-bar keys and dragging, list selection and double clicks, the
// change reports the dialogs act on, and disabled widgets.
#include "host/widgets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum { kOk = 1, kCancel = 2, kEdit = 10, kSlider = 11, kList = 12 };

// A small dialog that owns its widget set and turns keys, text and mouse actions into host events.
// The widgets are added in Tab order (edit, track bar, list, OK, Cancel), and OK, being the
// default button, holds the focus at the start.
struct Form {
    host_widgets *set = host_widgets_create(HOST_COLOUR_FACE);
    Form() {
        const host_widget_spec specs[] = {
            {HOST_WIDGET_EDIT, kEdit, {10, 10, 200, 22}, "Player 1", {}, HOST_COLOUR_TEXT, 0},
            {HOST_WIDGET_SLIDER, kSlider, {10, 40, 150, 24}, "", {}, HOST_COLOUR_TEXT, 0},
            {HOST_WIDGET_LIST, kList, {10, 70, 200, 80}, "alpha\nbeta\ngamma\ndelta\nepsilon\nzeta\neta", {},
             HOST_COLOUR_TEXT, 0},
            {HOST_WIDGET_BUTTON, kOk, {220, 10, 75, 23}, "OK", {}, HOST_COLOUR_TEXT, HOST_WIDGET_DEFAULT},
            {HOST_WIDGET_BUTTON, kCancel, {220, 40, 75, 23}, "Cancel", {}, HOST_COLOUR_TEXT, HOST_WIDGET_CANCEL},
        };
        // EXPECT and not ASSERT: a fatal assertion returns from the function, which GoogleTest
        // does not allow in a constructor.
        for (const host_widget_spec &s : specs) EXPECT_TRUE(host_widgets_add(set, &s));
    }
    ~Form() { host_widgets_destroy(set); }
    // Answers what the set answers: the id of the widget that the key pressed or opened, or 0 for
    // none.
    int key(int k, unsigned mods = 0) {
        host_event ev{};
        ev.type = HOST_EVENT_KEY_DOWN;
        ev.key = k;
        ev.mods = mods;
        return host_widgets_handle_event(set, &ev, nullptr);
    }
    int type(const char *text) {
        host_event ev{};
        ev.type = HOST_EVENT_TEXT;
        // The whole string travels in one event and is cut to the size of its text buffer, so long
        // input has to be sent in several calls.
        snprintf(ev.text, sizeof ev.text, "%s", text);
        return host_widgets_handle_event(set, &ev, nullptr);
    }
    // The click count matters for presses on a list, where 2 opens the row; the other callers
    // leave it at 1.
    int mouse(host_event_type t, int x, int y, int clicks = 1) {
        host_event ev{};
        ev.type = t;
        ev.x = x;
        ev.y = y;
        ev.button = HOST_BUTTON_LEFT;
        ev.clicks = clicks;
        return host_widgets_handle_event(set, &ev, nullptr);
    }
    // Copies the text, so a result kept by a test does not change with later typing.
    std::string text() { return host_widgets_text(set, kEdit); }
};

TEST(HostControls, TypingReplacesASelectedTextAndEditsAtTheCaret) {
    Form f;
    EXPECT_EQ(f.key(HOST_KEY_TAB), 0);   // from OK round to the edit field: all of it selected
    // Focus went from OK to Cancel, the last widget added; the next Tab wraps to the first, the
    // edit field.
    EXPECT_EQ(host_widgets_focus(f.set), kCancel);
    f.key(HOST_KEY_TAB);
    ASSERT_EQ(host_widgets_focus(f.set), kEdit);
    f.type("Zo\xC3\xA9");   // the selected text is replaced
    EXPECT_EQ(f.text(), "Zo\xC3\xA9");
    EXPECT_EQ(host_widgets_take_change(f.set), kEdit);
    // Taking a change removes it, so one call of type leaves a single report and then 0.
    EXPECT_EQ(host_widgets_take_change(f.set), 0);
    f.key(HOST_KEY_BACKSPACE);   // a whole character, two bytes
    EXPECT_EQ(f.text(), "Zo");
    f.key(HOST_KEY_HOME);
    f.key(HOST_KEY_DELETE);
    // Home put the caret before "Zo" and Delete took the Z, so J goes in front of the remaining o.
    f.type("J");
    EXPECT_EQ(f.text(), "Jo");
    // The caret stands between J and o after the insertion; it has to pass the o before the next
    // letter can be appended.
    f.key(HOST_KEY_RIGHT);
    f.type("e\t\x01");   // control characters are not text
    EXPECT_EQ(f.text(), "Joe");
    EXPECT_EQ(f.key(HOST_KEY_SPACE), 0) << "Space in an edit field presses no button";
    EXPECT_EQ(f.key(HOST_KEY_RETURN), kOk) << "Enter in an edit field presses the default button";
    EXPECT_EQ(f.key(HOST_KEY_ESCAPE), kCancel);
}

TEST(HostControls, AnEditFieldHoldsAtMost255Characters) {
    Form f;
    ASSERT_TRUE(host_widgets_set_focus(f.set, kEdit));
    f.type(std::string(200, 'a').c_str());
    f.type(std::string(100, 'b').c_str());
    const std::string t = f.text();
    // Text that does not fit is cut, not refused as a whole: after 200 letters a, only 55 of the
    // 100 letters b go in.
    EXPECT_EQ(t.size(), 255u);
    EXPECT_EQ(t.substr(195), std::string(5, 'a') + std::string(55, 'b'));
    // Characters, not bytes: two-byte letters still count one each.
    host_widgets_set_text(f.set, kEdit, "");
    std::string e;
    for (int i = 0; i < 300; ++i) e += "\xC3\xA9";
    // The cut at 254 bytes is even, so no two-byte letter is split. Three events offer 381
    // characters, of which 255 are kept, making 510 bytes.
    f.type(e.substr(0, 254).c_str());   // 127 characters
    f.type(e.substr(0, 254).c_str());
    f.type(e.substr(0, 254).c_str());
    EXPECT_EQ(f.text().size(), 510u);
}

TEST(HostControls, TrackBarsMoveByKeysAndByDraggingWithinTheirRange) {
    Form f;
    ASSERT_TRUE(host_widgets_set_range(f.set, kSlider, 0, 30));
    ASSERT_TRUE(host_widgets_set_value(f.set, kSlider, 15));
    EXPECT_EQ(host_widgets_take_change(f.set), 0) << "the program's own changes are not reported";
    host_widgets_set_focus(f.set, kSlider);
    struct Case {
        int key;
        int want;
    };
    // The cases run on from each other, starting at 15. Arrows move by 1, and Down raises the
    // value as Right does. Page Down moves by 6, so 16 becomes 22, then 28, then 30 and not 34,
    // because the end of the range stops it.
    const Case cases[] = {{HOST_KEY_RIGHT, 16}, {HOST_KEY_DOWN, 17}, {HOST_KEY_LEFT, 16}, {HOST_KEY_PAGE_DOWN, 22},
                          {HOST_KEY_PAGE_DOWN, 28}, {HOST_KEY_PAGE_DOWN, 30}, {HOST_KEY_RIGHT, 30},
                          {HOST_KEY_HOME, 0},   {HOST_KEY_UP, 0},         {HOST_KEY_END, 30}};
    for (const Case &c : cases) {
        f.key(c.key);
        EXPECT_EQ(host_widgets_value(f.set, kSlider), c.want) << "key " << c.key;
    }
    EXPECT_EQ(f.key(HOST_KEY_RETURN), kOk);
    // Pressing at the left end and dragging to the right end.
    host_rect r;
    ASSERT_TRUE(host_widgets_rect(f.set, kSlider, &r));
    // End left the value at 30, so the 0 that follows shows that the press itself moves the thumb,
    // before any drag.
    f.mouse(HOST_EVENT_MOUSE_DOWN, r.x + 1, r.y + r.h / 2);
    EXPECT_EQ(host_widgets_value(f.set, kSlider), 0);
    f.mouse(HOST_EVENT_MOUSE_MOVE, r.x + r.w / 2, r.y + r.h / 2);
    const int middle = host_widgets_value(f.set, kSlider);
    // Half the width stands for 15; two steps either way are allowed, so the test does not depend
    // on the exact thumb size or rounding.
    EXPECT_GE(middle, 13);
    EXPECT_LE(middle, 17);
    f.mouse(HOST_EVENT_MOUSE_MOVE, r.x + r.w + 50, r.y + 200);   // far outside: still tracked
    EXPECT_EQ(host_widgets_value(f.set, kSlider), 30);
    f.mouse(HOST_EVENT_MOUSE_UP, r.x + r.w + 50, r.y + 200);
    f.mouse(HOST_EVENT_MOUSE_MOVE, r.x + 1, r.y + r.h / 2);
    EXPECT_EQ(host_widgets_value(f.set, kSlider), 30) << "released: no longer follows";
    // The loop takes reports until one is not from the track bar, 0 included. Only a lower bound
    // is asked, which leaves open how many reports the keys and the drag make.
    int changes = 0;
    while (host_widgets_take_change(f.set) == kSlider) ++changes;
    EXPECT_GE(changes, 3);
}

TEST(HostControls, ListsSelectByKeysAndClicksAndADoubleClickOpensARow) {
    Form f;
    // -1 means that no row is selected; the first Down then selects row 0.
    EXPECT_EQ(host_widgets_value(f.set, kList), -1);
    host_widgets_set_focus(f.set, kList);
    f.key(HOST_KEY_DOWN);
    EXPECT_EQ(host_widgets_value(f.set, kList), 0);
    f.key(HOST_KEY_END);
    // Rows count from 0, so the last of the seven is 6, and a further Down stays there without
    // wrapping.
    EXPECT_EQ(host_widgets_value(f.set, kList), 6);
    f.key(HOST_KEY_DOWN);
    EXPECT_EQ(host_widgets_value(f.set, kList), 6);
    EXPECT_EQ(f.key(HOST_KEY_RETURN), kList) << "Enter on a list opens its row";
    f.key(HOST_KEY_HOME);
    host_rect r;
    ASSERT_TRUE(host_widgets_rect(f.set, kList, &r));
    // The second row, clicked once and then twice.
    const int row_y = r.y + 2 + 20;
    // A single press selects the row at once but answers 0; only opening a row answers the list's
    // id.
    EXPECT_EQ(f.mouse(HOST_EVENT_MOUSE_DOWN, r.x + 20, row_y), 0);
    f.mouse(HOST_EVENT_MOUSE_UP, r.x + 20, row_y);
    const int row = host_widgets_value(f.set, kList);
    // Home had selected row 0, so any row from 1 on proves that the click moved the selection. The
    // exact row is left open because it depends on the row height.
    EXPECT_GE(row, 1);
    // The second click of a double click opens the row on the press, without waiting for the
    // release.
    EXPECT_EQ(f.mouse(HOST_EVENT_MOUSE_DOWN, r.x + 20, row_y, 2), kList);
    EXPECT_EQ(host_widgets_value(f.set, kList), row);
    // Below the last row: nothing selected anew.
    host_widgets_set_text(f.set, kList, "one");
    EXPECT_EQ(host_widgets_value(f.set, kList), -1) << "new rows start unselected";
    // This is 76 pixels below the list's top, under the only row left. Even a double click there
    // opens nothing and leaves the selection at -1.
    EXPECT_EQ(f.mouse(HOST_EVENT_MOUSE_DOWN, r.x + 20, r.y + r.h - 4, 2), 0);
    EXPECT_EQ(host_widgets_value(f.set, kList), -1);
    EXPECT_FALSE(host_widgets_set_value(f.set, kEdit, 3)) << "an edit field has no value";
    host_widgets_set_value(f.set, kList, 9);
    EXPECT_EQ(host_widgets_value(f.set, kList), 0) << "clamped to the rows";
}

TEST(HostControls, DisabledWidgetsTakeNeitherFocusNorInput) {
    Form f;
    ASSERT_TRUE(host_widgets_enable(f.set, kSlider, false));
    EXPECT_FALSE(host_widgets_set_focus(f.set, kSlider));
    host_rect r;
    ASSERT_TRUE(host_widgets_rect(f.set, kSlider, &r));
    // The press lands near the right end, so a value still at 0 cannot be explained by where it
    // hit.
    f.mouse(HOST_EVENT_MOUSE_DOWN, r.x + r.w - 2, r.y + 5);
    EXPECT_EQ(host_widgets_value(f.set, kSlider), 0);
    // Tab passes over it: OK, Cancel, edit, list, OK.
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        // The refused set_focus left the focus on OK, so the round starts there, and four Tabs
        // visit the four enabled widgets.
        f.key(HOST_KEY_TAB);
        order.push_back(host_widgets_focus(f.set));
    }
    EXPECT_EQ(order, (std::vector<int>{kCancel, kEdit, kList, kOk}));
    host_widgets_enable(f.set, kCancel, false);
    EXPECT_EQ(f.key(HOST_KEY_ESCAPE), 0) << "a disabled Cancel is not pressed by Esc";
}

TEST(HostControls, PaintedControlsShowTheirState) {
    Form f;
    // Large enough for the whole form: the buttons end at x 295 and the list at y 150.
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, 300, 160);
    ASSERT_NE(s, nullptr);
    host_widgets_set_focus(f.set, kList);
    f.key(HOST_KEY_DOWN);
    host_widgets_paint(f.set, s);
    host_rect list;
    host_widgets_rect(f.set, kList, &list);
    // Sampled near the right edge, beyond the short row text, so that letter ink cannot hide the
    // row's background.
    EXPECT_EQ(host_surface_get_rgb(s, list.x + list.w - 5, list.y + 4), 0x000080u) << "the selected row, lit";
    EXPECT_EQ(host_surface_get_rgb(s, list.x + list.w - 5, list.y + list.h - 5), 0xFFFFFFu);
    host_rect edit;
    host_widgets_rect(f.set, kEdit, &edit);
    EXPECT_EQ(host_surface_get_rgb(s, edit.x, edit.y), HOST_COLOUR_SHADOW) << "sunken border";
    EXPECT_EQ(host_surface_get_rgb(s, edit.x + edit.w - 5, edit.y + 5), 0xFFFFFFu);
    host_surface_destroy(s);
}

TEST(HostControls, RadioButtonsSelectOneOfTheirGroupByClickOrSpace) {
    host_widgets *set = host_widgets_create(HOST_COLOUR_FACE);
    // No field names a group. 21, 22 and 23 are added in a row, while 31 follows the OK button,
    // and the test expects 31 to keep its own selection.
    const host_widget_spec specs[] = {
        {HOST_WIDGET_RADIO, 21, {10, 10, 100, 16}, "One", {}, HOST_COLOUR_TEXT, 0},
        {HOST_WIDGET_RADIO, 22, {10, 30, 100, 16}, "Two", {}, HOST_COLOUR_TEXT, 0},
        {HOST_WIDGET_RADIO, 23, {10, 50, 100, 16}, "Three", {}, HOST_COLOUR_TEXT, HOST_WIDGET_DISABLED},
        {HOST_WIDGET_BUTTON, kOk, {150, 10, 75, 23}, "OK", {}, HOST_COLOUR_TEXT, HOST_WIDGET_DEFAULT},
        {HOST_WIDGET_RADIO, 31, {10, 80, 100, 16}, "Other group", {}, HOST_COLOUR_TEXT, 0},
    };
    for (const host_widget_spec &sp : specs) ASSERT_TRUE(host_widgets_add(set, &sp));
    EXPECT_TRUE(host_widgets_set_value(set, 21, 1));
    EXPECT_TRUE(host_widgets_set_value(set, 31, 1));
    EXPECT_EQ(host_widgets_take_change(set), 0) << "the program's own changes are not reported";
    auto mouse = [&](host_event_type t, int x, int y) {
        host_event ev{};
        ev.type = t;
        ev.x = x;
        ev.y = y;
        ev.button = HOST_BUTTON_LEFT;
        ev.clicks = 1;
        return host_widgets_handle_event(set, &ev, nullptr);
    };
    // A click answers the radio's id and moves the selection within its group only.
    EXPECT_EQ(mouse(HOST_EVENT_MOUSE_DOWN, 15, 35), 0);
    // The press answers 0 and the release over the same radio button answers its id, as with a
    // push button.
    EXPECT_EQ(mouse(HOST_EVENT_MOUSE_UP, 15, 35), 22);
    EXPECT_EQ(host_widgets_value(set, 21), 0);
    EXPECT_EQ(host_widgets_value(set, 22), 1);
    EXPECT_EQ(host_widgets_value(set, 31), 1);
    // The report names 22, which was selected, and not 21, which lost its selection.
    EXPECT_EQ(host_widgets_take_change(set), 22);
    // Released elsewhere: nothing pressed, nothing selected.
    mouse(HOST_EVENT_MOUSE_DOWN, 15, 15);
    EXPECT_EQ(mouse(HOST_EVENT_MOUSE_UP, 300, 300), 0);
    EXPECT_EQ(host_widgets_value(set, 22), 1);
    // A disabled one takes no click.
    mouse(HOST_EVENT_MOUSE_DOWN, 15, 55);
    EXPECT_EQ(mouse(HOST_EVENT_MOUSE_UP, 15, 55), 0);
    EXPECT_EQ(host_widgets_value(set, 23), 0);
    // Space selects the focused one; Enter presses the default button.
    ASSERT_TRUE(host_widgets_set_focus(set, 21));
    host_event space{};
    space.type = HOST_EVENT_KEY_DOWN;
    space.key = HOST_KEY_SPACE;
    // Space acts on the key press and needs no release; it also clears 22, the other selected
    // member of the group.
    EXPECT_EQ(host_widgets_handle_event(set, &space, nullptr), 21);
    EXPECT_EQ(host_widgets_value(set, 21), 1);
    EXPECT_EQ(host_widgets_value(set, 22), 0);
    host_event enter = space;
    enter.key = HOST_KEY_RETURN;
    EXPECT_EQ(host_widgets_handle_event(set, &enter, nullptr), kOk);
    host_widgets_destroy(set);
}

TEST(HostControls, AProgressBarIsBlackUpToItsPositionAndGreyBeyond) {
    host_widgets *set = host_widgets_create(HOST_COLOUR_FACE);
    const host_widget_spec bar{HOST_WIDGET_PROGRESS, 100, {10, 10, 200, 12}, "", {}, HOST_COLOUR_TEXT, 0};
    ASSERT_TRUE(host_widgets_add(set, &bar));
    host_surface *s = host_surface_create(HOST_PIXEL_XRGB8888, 220, 30);
    // Positions run from 0 to 1000 over 200 pixels, rounded down: 5 gives 1 pixel, 1 gives none
    // and 999 gives 199. Positions outside the range are clamped.
    struct Case {
        int position, black_until;   // pixels of the bar's 200 that are black
    } cases[] = {{0, 0}, {1, 0}, {5, 1}, {500, 100}, {999, 199}, {1000, 200}, {1500, 200}, {-3, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        host_widgets_set_value(set, 100, c.position);
        // The same surface is painted again for each case. When the position falls from 1500 to
        // -3, the grey has to cover the black left by the case before.
        host_widgets_paint(set, s);
        // Checks both sides of the boundary: the last black pixel here and the first grey one
        // below. An empty bar has no black pixel and a full one no grey pixel, so those checks are
        // skipped.
        if (c.black_until > 0) { EXPECT_EQ(host_surface_get_rgb(s, 10 + c.black_until - 1, 15), 0x000000u); }
        if (c.black_until < 200) { EXPECT_EQ(host_surface_get_rgb(s, 10 + c.black_until, 15), 0x808080u); }
        EXPECT_EQ(host_surface_get_rgb(s, 5, 15), HOST_COLOUR_FACE) << "nothing left of the bar";
    }
    // The last case set -3, which is stored as 0, so the clamping applies to the value itself and
    // not only to the painting.
    EXPECT_EQ(host_widgets_value(set, 100), 0);
    host_surface_destroy(s);
    host_widgets_destroy(set);
}

} // namespace
