#pragma once
// Drawing ports, window half: the DrawPort record, the list of open ports,
// and opening and closing window ports. The drawing layer adds surfaces,
// device contexts and drawing on the same record.
#include <cstddef>
#include <cstdint>

#include "platform/types.h"
#include "plugin_abi.h"

struct host_window;
struct host_surface;
struct host_depth_buffer;
struct PdraDevice3D;
struct PdraViewport;

// Owner data of a window port; the fourth word is the main loop's routing
// kind (1 stage, 2 message console, 3 debugger).
struct WindowInfo {
    int16_t words[10];
};

// Scroll state of a window port: minimum, maximum, position (first visible
// row or column), line step and page of each bar, vertical first.
struct ScrollState {
    int16_t v_min, h_min;
    int16_t v_max, h_max;
    int16_t v_pos, h_pos;
    int16_t v_line, h_line;
    int16_t v_page, h_page;
};

enum : int16_t {
    PORT_KIND_OFFSCREEN = -1,
    PORT_KIND_DOCUMENT = 0,  // MDI document window
    PORT_KIND_TOOL = 1,
    PORT_KIND_DIALOG_FRAME = 2,
    PORT_KIND_FLOATING = 3,  // never takes focus or activation
};

enum : int16_t {
    PORT_FLAG_DC_HELD = 0x01,
    PORT_FLAG_PEN_STALE = 0x02,
    PORT_FLAG_BRUSH_STALE = 0x04,
    PORT_FLAG_FONT_STALE = 0x08,
    PORT_FLAG_DC_HELD_TWICE = 0x10,
    PORT_FLAG_CHANGED = 0x20,  // clip must be made again; window geometry changed
};

// Window-port opening flags.
enum : int16_t { PORT_OPEN_NO_VSCROLL = 1, PORT_OPEN_NO_HSCROLL = 2, PORT_OPEN_NO_SYSMENU = 4 };

struct DrawPort {
    // The fields a plug-in reads come first, at the offsets of plugin_abi.h.
    Point origin;             // port coordinates of the client's top-left corner
    int16_t height, width;    // client size, or the offscreen surface's size
    int16_t kind;
    int16_t flags;
    int16_t solid;
    int16_t pen_mode;
    int16_t pen_size;
    int16_t font_size;
    uint32_t fore_colour;
    uint32_t back_colour;
    uint8_t pattern[8];
    Point pen;
    uint8_t font_name[64];
    WindowInfo info;
    host_window *window;      // null for offscreen ports
    int16_t depth;            // 0 while the port has no surfaces
    int16_t has_3d;
    Rect clip;
    ScrollState scroll;
    int16_t visible;
    PStringBuffer name;
    DrawPort *next, *previous;
    int32_t back_end;
    host_surface *surface;
    void *locked_pixels;
    void *drawing;            // the drawing layer's own state
    // 3D ports (pdra_depth.h): the software device, the kind of memory its
    // textures live in, the 16-bit depth buffer and the viewport.
    PdraDevice3D *device3d;
    uint32_t texture_memory;
    host_depth_buffer *depth_buffer;
    PdraViewport *viewport;
};

static_assert(offsetof(DrawPort, origin) + offsetof(Point, v) == PLUG_PORT_ORIGIN_V_OFFSET);
static_assert(offsetof(DrawPort, origin) + offsetof(Point, h) == PLUG_PORT_ORIGIN_H_OFFSET);
static_assert(offsetof(DrawPort, height) == PLUG_PORT_HEIGHT_OFFSET);
static_assert(offsetof(DrawPort, width) == PLUG_PORT_WIDTH_OFFSET);
// A plug-in keeps ports in records of the protocol's size.
static_assert(sizeof(DrawPort) <= PLUG_PORT_RECORD_SIZE, "a port fits the plug-in's port record");
static_assert(alignof(DrawPort) <= PLUG_PORT_RECORD_ALIGN, "a port's alignment fits the plug-in's port record");

// Opens a window port of the given kind covering r (frame-client
// coordinates) with its window made by the event thread; links it.
void pdra_open_window(const Rect *r, const PString *name, int16_t flags, int16_t kind, DrawPort *port);
// The decorations of a window port's window (host window flags) for its
// kind and opening flags.
unsigned pdra_window_style(int16_t kind, int16_t flags);
// Destroys a window port's window (not the frame), flushes its events and
// unlinks it.
void pdra_close_port(DrawPort *port);
DrawPort *pdra_first_port(void);
// Links a port at the tail of the list of open ports (offscreen ports).
void pdra_link_port(DrawPort *port);
// The port whose window is w, or null.
DrawPort *pdra_port_of_window(const host_window *w);
