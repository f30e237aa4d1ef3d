// Labels, push buttons and group boxes: sizes, focus, the events that press
// buttons, and their looks.
#include "host/widgets.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A deleter for unique_ptr, so that a set is destroyed through its own function even when a failed
// ASSERT leaves the test early.
struct SetCloser {
    void operator()(host_widgets *set) const { host_widgets_destroy(set); }
};
struct SurfaceCloser {
    void operator()(host_surface *s) const { host_surface_destroy(s); }
};
using SetPtr = std::unique_ptr<host_widgets, SetCloser>;
using SurfacePtr = std::unique_ptr<host_surface, SurfaceCloser>;

enum { kLabel = 1, kOk = 10, kCancel = 11, kHelp = 12, kGroup = 20 };

// The flags default to 0, an enabled button that is neither the default nor the one for Esc.
host_widget_spec Button(int id, host_rect rect, const char *text, unsigned flags = 0) {
    return host_widget_spec{HOST_WIDGET_BUTTON, id, rect, text, {}, HOST_COLOUR_TEXT, flags};
}

// A dialog: a label, OK, Cancel (Esc) and Help.
SetPtr Dialog(unsigned ok_flags = 0) {
    // The order of adding sets the Tab order: Help, OK, Cancel. The label is added first but takes
    // no focus. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    SetPtr set(host_widgets_create(HOST_COLOUR_FACE));
    // The size is given as 0 by 0 because AUTOSIZE takes it from the text, and takes it again when
    // the text changes.
    host_widget_spec label{HOST_WIDGET_LABEL, kLabel, {8, 8, 0, 0}, "Speed:", {}, 0x000080, HOST_WIDGET_AUTOSIZE};
    EXPECT_TRUE(host_widgets_add(set.get(), &label));
    host_widget_spec help = Button(kHelp, {10, 40, 75, 25}, "Help");
    host_widget_spec ok = Button(kOk, {100, 40, 75, 25}, "OK", ok_flags);
    host_widget_spec cancel = Button(kCancel, {190, 40, 75, 25}, "Cancel", HOST_WIDGET_CANCEL);
    EXPECT_TRUE(host_widgets_add(set.get(), &help));
    EXPECT_TRUE(host_widgets_add(set.get(), &ok));
    EXPECT_TRUE(host_widgets_add(set.get(), &cancel));
    return set;
}

host_event Key(int key, unsigned mods = 0) {
    // Zeroing the event first leaves the fields that a key does not use at 0.
    host_event ev{};
    ev.type = HOST_EVENT_KEY_DOWN;
    ev.key = key;
    ev.mods = mods;
    return ev;
}
host_event Mouse(host_event_type type, int x, int y, int button = HOST_BUTTON_LEFT) {
    host_event ev{};
    ev.type = type;
    ev.x = x;
    ev.y = y;
    ev.button = button;
    return ev;
}

TEST(HostWidgets, AddingAndTexts) {
    SetPtr set = Dialog();
    host_widget_spec zero = Button(0, {0, 0, 10, 10}, "x");
    host_widget_spec twice = Button(kOk, {0, 0, 10, 10}, "x");
    // Id 0 is refused because handle_event answers 0 when nothing was pressed, so such a button
    // could not be told from no button.
    EXPECT_FALSE(host_widgets_add(set.get(), &zero));
    // An id already in the set is refused too, since texts, sizes and focus are all looked up by
    // id.
    EXPECT_FALSE(host_widgets_add(set.get(), &twice));

    host_rect r;
    ASSERT_TRUE(host_widgets_rect(set.get(), kLabel, &r));
    // Opens the font that the label is expected to use, so the wanted size is measured and not
    // written down as numbers that would depend on the installed fonts.
    host_font *dialog_font = host_font_open("MS Sans Serif", 8, HOST_FONT_POINTS, 0);
    host_text_extent extent = host_text_measure(dialog_font, "Speed:");
    EXPECT_EQ(r.x, 8);
    EXPECT_EQ(r.w, extent.advance);
    EXPECT_EQ(r.h, extent.ascent + extent.descent);
    ASSERT_TRUE(host_widgets_set_text(set.get(), kLabel, "Speed: 123456"));
    ASSERT_TRUE(host_widgets_rect(set.get(), kLabel, &r));
    // The longer text widened the label without a separate call to lay it out again.
    EXPECT_EQ(r.w, host_text_width(dialog_font, "Speed: 123456"));
    host_font_close(dialog_font);
    EXPECT_STREQ(host_widgets_text(set.get(), kLabel), "Speed: 123456");
    // An unknown id gives a null pointer, which a caller has to check before using the text.
    EXPECT_EQ(host_widgets_text(set.get(), 99), nullptr);
    EXPECT_FALSE(host_widgets_set_text(set.get(), 99, "x"));

    ASSERT_TRUE(host_widgets_rect(set.get(), kOk, &r));  // buttons keep their size
    EXPECT_EQ(r.w, 75);
    EXPECT_EQ(r.h, 25);
}

TEST(HostWidgets, FocusStartsOnTheDefaultAndTabMovesIt) {
    // The temporary set lives to the end of the full expression, so its focus is read before it is
    // destroyed.
    EXPECT_EQ(host_widgets_focus(Dialog().get()), kHelp);  // no default: the first button
    SetPtr set = Dialog(HOST_WIDGET_DEFAULT);
    EXPECT_EQ(host_widgets_focus(set.get()), kOk);
    // The steps share one set, and each starts from the focus that the step before it left,
    // beginning at OK.
    struct Step {
        host_event event;
        int focus;
    } steps[] = {
        {Key(HOST_KEY_TAB), kCancel},
        {Key(HOST_KEY_TAB), kHelp},  // wraps
        {Key(HOST_KEY_TAB, HOST_MOD_SHIFT), kCancel},
        {Key(HOST_KEY_TAB, HOST_MOD_SHIFT), kOk},
    };
    for (const Step &step : steps) {
        // Cleared for each step, so a true left by the step before cannot pass for this one.
        bool repaint = false;
        EXPECT_EQ(host_widgets_handle_event(set.get(), &step.event, &repaint), 0);
        EXPECT_TRUE(repaint);
        EXPECT_EQ(host_widgets_focus(set.get()), step.focus);
    }
}

TEST(HostWidgets, KeysPressButtons) {
    struct Case {
        int key;
        int pressed;
    } cases[] = {
        {HOST_KEY_ESCAPE, kCancel}, {HOST_KEY_RETURN, kOk}, {HOST_KEY_SPACE, kOk},
        {'A', 0},                   {HOST_KEY_F1, 0},
    };
    for (const Case &c : cases) {
        // A new dialog for each key, so OK has the focus every time. Return reaches it as the
        // default button and Space as the focused one.
        SetPtr set = Dialog(HOST_WIDGET_DEFAULT);
        host_event ev = Key(c.key);
        EXPECT_EQ(host_widgets_handle_event(set.get(), &ev, nullptr), c.pressed) << c.key;
    }
    // Without a cancel button Esc presses nothing; a key release presses nothing.
    SetPtr plain(host_widgets_create(HOST_COLOUR_FACE));
    host_widget_spec ok = Button(kOk, {0, 0, 75, 25}, "OK");
    host_widgets_add(plain.get(), &ok);
    host_event esc = Key(HOST_KEY_ESCAPE);
    EXPECT_EQ(host_widgets_handle_event(plain.get(), &esc, nullptr), 0);
    host_event up = Key(HOST_KEY_RETURN);
    // The same Return event, changed to a release: buttons react to the key going down.
    up.type = HOST_EVENT_KEY_UP;
    EXPECT_EQ(host_widgets_handle_event(plain.get(), &up, nullptr), 0);
}

TEST(HostWidgets, ClicksPressAButtonOnlyWhenReleasedOverIt) {
    // OK covers x 100 to 174 and y 40 to 64. Its right and bottom edges are exclusive: a click at
    // (174, 64) presses it, and one at (175, 65) misses it.
    struct Case {
        const char *what;
        std::vector<host_event> events;
        int pressed;  // by the last event
    } cases[] = {
        {"click", {Mouse(HOST_EVENT_MOUSE_DOWN, 110, 50), Mouse(HOST_EVENT_MOUSE_UP, 120, 55)}, kOk},
        {"dragged off",
         {Mouse(HOST_EVENT_MOUSE_DOWN, 110, 50), Mouse(HOST_EVENT_MOUSE_MOVE, 300, 50),
          Mouse(HOST_EVENT_MOUSE_UP, 300, 50)},
         0},
        {"dragged off and back",
         {Mouse(HOST_EVENT_MOUSE_DOWN, 110, 50), Mouse(HOST_EVENT_MOUSE_MOVE, 300, 50),
          Mouse(HOST_EVENT_MOUSE_MOVE, 101, 41), Mouse(HOST_EVENT_MOUSE_UP, 101, 41)},
         kOk},
        {"released over another button",
         {Mouse(HOST_EVENT_MOUSE_DOWN, 110, 50), Mouse(HOST_EVENT_MOUSE_UP, 200, 50)}, 0},
        {"down outside", {Mouse(HOST_EVENT_MOUSE_DOWN, 5, 5), Mouse(HOST_EVENT_MOUSE_UP, 110, 50)}, 0},
        {"right button",
         {Mouse(HOST_EVENT_MOUSE_DOWN, 110, 50, HOST_BUTTON_RIGHT), Mouse(HOST_EVENT_MOUSE_UP, 110, 50, HOST_BUTTON_RIGHT)},
         0},
        {"edge pixels", {Mouse(HOST_EVENT_MOUSE_DOWN, 174, 64), Mouse(HOST_EVENT_MOUSE_UP, 174, 64)}, kOk},
        {"just outside", {Mouse(HOST_EVENT_MOUSE_DOWN, 175, 65), Mouse(HOST_EVENT_MOUSE_UP, 175, 65)}, 0},
    };
    for (const Case &c : cases) {
        // Each case gets its own dialog, so a button still held down at the end of one case cannot
        // affect the next.
        SetPtr set = Dialog();
        int pressed = 0;
        for (size_t i = 0; i < c.events.size(); i++) {
            int got = host_widgets_handle_event(set.get(), &c.events[i], nullptr);
            // Events before the last one must answer 0: neither the press nor a move over the
            // button counts as pressing it.
            if (i + 1 < c.events.size()) {
                EXPECT_EQ(got, 0) << c.what;
            }
            pressed = got;
        }
        EXPECT_EQ(pressed, c.pressed) << c.what;
    }
    // A press moves the focus to its button; losing the window drops the press.
    SetPtr set = Dialog();
    host_event down = Mouse(HOST_EVENT_MOUSE_DOWN, 200, 50);
    bool repaint = false;
    host_widgets_handle_event(set.get(), &down, &repaint);
    EXPECT_TRUE(repaint);
    // The focus moves on the press, before it is known whether the release will complete the
    // click.
    EXPECT_EQ(host_widgets_focus(set.get()), kCancel);
    host_event blur{};
    blur.type = HOST_EVENT_WINDOW_BLUR;
    host_widgets_handle_event(set.get(), &blur, &repaint);
    EXPECT_TRUE(repaint);
    host_event up = Mouse(HOST_EVENT_MOUSE_UP, 200, 50);
    // The release is over Cancel, where it would normally complete the click, but the blur in
    // between has ended the press.
    EXPECT_EQ(host_widgets_handle_event(set.get(), &up, nullptr), 0);
}

uint32_t Pixel(host_surface *s, int x, int y) { return host_surface_get_rgb(s, x, y); }

// Counts the pixels of a colour inside r.
int Count(host_surface *s, host_rect r, uint32_t colour) {
    // Adds each comparison as 0 or 1; the right and bottom edges of r are excluded, so an empty
    // rectangle counts 0.
    int n = 0;
    for (int y = r.y; y < r.y + r.h; y++)
        for (int x = r.x; x < r.x + r.w; x++) n += Pixel(s, x, y) == colour;
    return n;
}

TEST(HostWidgets, Looks) {
    SetPtr set = Dialog(HOST_WIDGET_DEFAULT);
    host_widget_spec group{HOST_WIDGET_GROUP, kGroup, {5, 70, 200, 40}, "Drive", {}, HOST_COLOUR_TEXT, 0};
    ASSERT_TRUE(host_widgets_add(set.get(), &group));
    // Larger than all the widgets: Cancel ends at x 265 and the group at y 110, which leaves bare
    // background around them.
    SurfacePtr s(host_surface_create(HOST_PIXEL_XRGB8888, 280, 120));
    ASSERT_TRUE(s);
    host_widgets_paint(set.get(), s.get());

    EXPECT_EQ(Pixel(s.get(), 279, 0), HOST_COLOUR_FACE);  // background
    host_rect label;
    host_widgets_rect(set.get(), kLabel, &label);
    EXPECT_GT(Count(s.get(), label, 0x000080), 5);  // the label's ink in its colour
    // The strip ends above the buttons at y 40, and an equal count means that no ink fell outside
    // the label's measured rectangle.
    EXPECT_EQ(Count(s.get(), {0, 0, 280, 35}, 0x000080), Count(s.get(), label, 0x000080));  // and only inside it

    // Help: raised, not focused.
    EXPECT_EQ(Pixel(s.get(), 10, 40), HOST_COLOUR_HIGHLIGHT);
    // Help covers x 10 to 84 and y 40 to 64, so this is its outermost bottom right pixel, and the
    // next check is one pixel further in.
    EXPECT_EQ(Pixel(s.get(), 84, 64), HOST_COLOUR_DARK_SHADOW);
    EXPECT_EQ(Pixel(s.get(), 83, 63), HOST_COLOUR_SHADOW);
    EXPECT_EQ(Pixel(s.get(), 15, 45), HOST_COLOUR_FACE);
    // OK: focused, inside a black frame, with a dotted focus rectangle.
    EXPECT_EQ(Pixel(s.get(), 100, 40), HOST_COLOUR_DARK_SHADOW);
    // The frame takes the outermost pixel, so the raised edge starts one pixel further in than on
    // Help.
    EXPECT_EQ(Pixel(s.get(), 101, 41), HOST_COLOUR_HIGHLIGHT);
    // The focus rectangle starts 4 pixels inside the button; a text-coloured pixel followed by a
    // face-coloured one shows the dots.
    EXPECT_EQ(Pixel(s.get(), 104, 44), HOST_COLOUR_TEXT);
    EXPECT_EQ(Pixel(s.get(), 105, 44), HOST_COLOUR_FACE);
    // The caption's ink is centred in the button.
    int left = 1000, right = -1;
    for (int y = 42; y < 63; y++)
        for (int x = 106; x < 169; x++)
            if (Pixel(s.get(), x, y) != HOST_COLOUR_FACE) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GT(right, left);
    EXPECT_NEAR((left + right) / 2.0, 100 + 75 / 2.0, 2.0);

    // Group: an etched frame below the middle of its caption, the caption over it.
    EXPECT_EQ(Pixel(s.get(), 5, 100), HOST_COLOUR_SHADOW);
    EXPECT_EQ(Pixel(s.get(), 6, 100), HOST_COLOUR_HIGHLIGHT);
    // The group ends at y 109, and its etched line is two pixels thick: shadow in row 108 and
    // highlight in row 109.
    EXPECT_EQ(Pixel(s.get(), 150, 108), HOST_COLOUR_SHADOW);
    EXPECT_EQ(Pixel(s.get(), 150, 109), HOST_COLOUR_HIGHLIGHT);
    EXPECT_GT(Count(s.get(), {13, 70, 30, 14}, HOST_COLOUR_TEXT), 5);

    // Pressing Cancel with the mouse: it takes the focus and looks pressed.
    host_event down = Mouse(HOST_EVENT_MOUSE_DOWN, 200, 50);
    // No release follows, so the button is still held down when the set is painted.
    host_widgets_handle_event(set.get(), &down, nullptr);
    host_widgets_paint(set.get(), s.get());
    EXPECT_EQ(Pixel(s.get(), 190, 40), HOST_COLOUR_DARK_SHADOW);
    // Where a raised button has its highlight, a pressed one has shadow, just inside the dark
    // frame.
    EXPECT_EQ(Pixel(s.get(), 191, 41), HOST_COLOUR_SHADOW);
    EXPECT_EQ(Pixel(s.get(), 100, 40), HOST_COLOUR_HIGHLIGHT);  // OK lost the focus frame
}

}  // namespace
