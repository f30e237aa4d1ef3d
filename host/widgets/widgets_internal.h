#pragma once
// The inside of a widget set, shared by its event handling and its painting.
#include "host/widgets.h"

#include <string>
#include <vector>

namespace host_widget {

struct Widget {
    host_widget_kind kind;
    int id;
    host_rect rect;
    std::string text;
    host_font *font;  // owned by the set's font list
    uint32_t colour;
    unsigned flags;
    // Track bars: range and value; lists: selected row (value) and first
    // row shown (top); edits: caret byte offset and whether all is selected.
    int min = 0, max = 10, value = 0;
    int top = 0;
    size_t caret = 0;
    bool all_selected = false;
    bool enabled() const { return !(flags & HOST_WIDGET_DISABLED); }
    bool focusable() const {
        return enabled() && (kind == HOST_WIDGET_BUTTON || kind == HOST_WIDGET_EDIT || kind == HOST_WIDGET_SLIDER ||
                             kind == HOST_WIDGET_LIST || kind == HOST_WIDGET_RADIO);
    }
};

// A list's rows (its text split at line ends).
std::vector<std::string> Rows(const Widget &w);
int ListRowHeight(const Widget &w);
int ListVisibleRows(const Widget &w);
// Where a track bar's thumb is drawn, and the value at a position.
host_rect SliderThumb(const Widget &w);
int SliderValueAt(const Widget &w, int x);

// Draws one widget; the set's state says whether a button is focused or pressed.
void PaintLabel(host_surface *s, const Widget &w);
void PaintButton(host_surface *s, const Widget &w, bool focused, bool pressed);
void PaintGroup(host_surface *s, const Widget &w, uint32_t background);
void PaintEdit(host_surface *s, const Widget &w, bool focused);
void PaintSlider(host_surface *s, const Widget &w, bool focused);
void PaintList(host_surface *s, const Widget &w, bool focused);
void PaintRadio(host_surface *s, const Widget &w, bool focused);
void PaintProgress(host_surface *s, const Widget &w);
// The width of a progress bar's black part.
int ProgressFill(const Widget &w);

}  // namespace host_widget

struct host_widgets {
    uint32_t background;
    std::vector<host_widget::Widget> widgets;
    struct FontEntry {
        std::string name;
        double size;
        host_font_unit unit;
        unsigned style;
        host_font *font;
    };
    std::vector<FontEntry> fonts;
    int focus = 0;      // id of the focused widget
    int captured = 0;   // id of the widget the left mouse button went down on
    bool pressed = false;  // the captured button looks pressed (pointer over it)
    std::vector<int> changes;  // widgets the user changed, oldest first
};
