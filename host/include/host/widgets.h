#pragma once
// Widgets for the programs' small windows and dialogs: labels, push buttons,
// group boxes, edit fields, track bars and lists, drawn in the classic look with the text renderer onto a
// window's surface. A widget set belongs to one window: the program paints it
// into the window's surface and hands it the window's events, and the set
// answers which button was pressed. Nothing here touches a back end, so all
// of it runs headless.
//
// Keys: Enter presses the focused button, Space too; Esc presses the cancel
// button (the Close or Cancel of a dialog); Tab and Shift+Tab move the focus
// between buttons and the other controls that take it (edit fields, track
// bars, lists; not disabled ones). The focus starts on the default button,
// else the first. With an edit field or a track bar focused Enter presses
// the default button; with a list focused Enter, like a double click on a
// row, answers the list's own id.
#include <cstdint>

#include "host/input.h"
#include "host/surface.h"
#include "host/text.h"

typedef struct host_widgets host_widgets;

typedef enum host_widget_kind {
    HOST_WIDGET_LABEL,
    HOST_WIDGET_BUTTON,
    HOST_WIDGET_GROUP,  // a frame with a caption around other widgets
    HOST_WIDGET_EDIT,   // a line of text the user types (at most 255 characters): its text
    HOST_WIDGET_SLIDER, // a track bar: its value in its range (0..10 until set)
    HOST_WIDGET_LIST,   // rows of text (its text, one row a line): its value is the selected row, -1 none
    HOST_WIDGET_RADIO,  // a round button with its text beside it: value 1 when selected, else 0; a click
                        // (or Space) answers its id like a push button and selects it, unselecting the
                        // radio buttons added next to it (one group runs until a widget of another kind)
    HOST_WIDGET_PROGRESS,  // a bar filled black from the left up to value / max of its width (range 0..1000
                           // until set), grey beyond
} host_widget_kind;

enum {
    HOST_WIDGET_DEFAULT = 1,   // button: has the focus first
    HOST_WIDGET_CANCEL = 2,    // button: Esc presses it
    HOST_WIDGET_AUTOSIZE = 4,  // label: its size follows its text
    HOST_WIDGET_DISABLED = 8,  // shown gray; takes no focus and no input
    HOST_WIDGET_CENTRED = 16,  // label: each line centred in its rectangle
    HOST_WIDGET_WRAP = 32,     // label: words wrap at its width
};

// The classic dialog colours.
enum : uint32_t {
    HOST_COLOUR_FACE = 0xC0C0C0,
    HOST_COLOUR_HIGHLIGHT = 0xFFFFFF,
    HOST_COLOUR_LIGHT = 0xDFDFDF,
    HOST_COLOUR_SHADOW = 0x808080,
    HOST_COLOUR_DARK_SHADOW = 0x000000,
    HOST_COLOUR_TEXT = 0x000000,
};

typedef struct host_widget_font {
    const char *name;  // null: the dialog font, "MS Sans Serif" at 8 points
    double size;
    host_font_unit unit;
    unsigned style;    // HOST_FONT_BOLD, HOST_FONT_ITALIC
} host_widget_font;

typedef struct host_widget_spec {
    host_widget_kind kind;
    int id;               // the program's own id, not 0; buttons answer with it
    host_rect rect;       // in the window's client pixels
    const char *text;     // UTF-8
    host_widget_font font;
    uint32_t colour;      // text colour, 0x00RRGGBB
    unsigned flags;
} host_widget_spec;

// A set whose window background is the given colour.
host_widgets *host_widgets_create(uint32_t background);
void host_widgets_destroy(host_widgets *set);

// Adds a widget; false when the id is 0 or taken, or no font can be loaded.
bool host_widgets_add(host_widgets *set, const host_widget_spec *spec);
// Changes a widget's text (an autosized label takes the new size).
bool host_widgets_set_text(host_widgets *set, int id, const char *utf8);
const char *host_widgets_text(const host_widgets *set, int id);  // null when unknown
bool host_widgets_rect(const host_widgets *set, int id, host_rect *out);
int host_widgets_focus(const host_widgets *set);  // id of the focused button, 0 when none

// Paints the background and every widget into the surface (XRGB8888).
void host_widgets_paint(host_widgets *set, host_surface *surface);

// Hands one event of the set's window to the widgets. Returns the id of the
// button the event pressed (a left click released over it, or a key), else 0.
// *repaint, when not null, is set true when the widgets' looks changed.
int host_widgets_handle_event(host_widgets *set, const host_event *event, bool *repaint);

// Values of track bars, progress bars, radio buttons and lists (a list's is
// its selected row, -1 none; a radio button's 1 selected, and setting it to 1
// unselects the rest of its group).
// Set clamps to the range (a list's to its rows); 0 or false for a widget
// that has none.
bool host_widgets_set_range(host_widgets *set, int id, int min, int max);
bool host_widgets_set_value(host_widgets *set, int id, int value);
int host_widgets_value(const host_widgets *set, int id);
bool host_widgets_enable(host_widgets *set, int id, bool enabled);
// Gives a widget that can take it the focus (an edit field's text is then
// all selected, so typing replaces it).
bool host_widgets_set_focus(host_widgets *set, int id);
// The id of a widget the user changed (an edit's text, a track bar's
// value, a list's selection) since the last call, 0 when none; ids come
// in the order of the changes.
int host_widgets_take_change(host_widgets *set);
