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
};

// Draws one widget; the set's state says whether a button is focused or pressed.
void PaintLabel(host_surface *s, const Widget &w);
void PaintButton(host_surface *s, const Widget &w, bool focused, bool pressed);
void PaintGroup(host_surface *s, const Widget &w, uint32_t background);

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
    int focus = 0;      // id of the focused button
    int captured = 0;   // id of the button the left mouse button went down on
    bool pressed = false;  // the captured button looks pressed (pointer over it)
};
