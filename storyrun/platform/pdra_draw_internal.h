#pragma once
// Shared by the drawing modules: the drawing layer's record of a port and
// the hold of its pixels that every operation draws under.
#include <cstdint>

#include "platform/pdra_draw.h"

struct host_font;

struct PortDrawing {
    int32_t holds;         // nested holds of the pixels
    uint32_t frames;       // bit i: hold i opened a frame of the full-screen port
    host_surface *held;    // the surface while held
    int32_t held_by;       // how: 1 own surface, 2 window's surface, 3 the screen's
    host_font *font;       // made from the port's font name and size
};

// The port's record, made on first use.
PortDrawing *pdra_drawing_of(DrawPort *port);

// True when the port may not be drawn now: a window port other than the
// full-screen port while a full-screen mode is on.
bool pdra_port_refused(const DrawPort *port);

// Holds the port's pixels (nesting); null when it may not be drawn now. A
// hold of the full-screen port opens a frame when framed is set.
host_surface *pdra_hold_pixels(DrawPort *port, bool framed);
void pdra_release_pixels(DrawPort *port);

// Rect helpers in int16 port geometry.
Rect pdra_intersect(const Rect &a, const Rect &b);
bool pdra_empty(const Rect &r);
// r moved by minus the port's origin: surface coordinates.
Rect pdra_to_surface(const DrawPort *port, const Rect &r);

// An operation's hold through the device context: draws nothing when the
// context is refused.
class PdraDraw {
  public:
    explicit PdraDraw(DrawPort *port) : port_(port) {
        if (pdra_get_dc(port) == 0) {
            s_ = pdra_held_surface(port);
            held_ = true;
        }
    }
    ~PdraDraw() {
        if (held_) pdra_release_dc(port_);
    }
    PdraDraw(const PdraDraw &) = delete;
    PdraDraw &operator=(const PdraDraw &) = delete;
    explicit operator bool() const { return held_; }
    host_surface *surface() const { return s_; }
    // The port's clip in surface coordinates.
    Rect clip() const { return pdra_to_surface(port_, port_->clip); }

  private:
    DrawPort *port_;
    host_surface *s_ = nullptr;
    bool held_ = false;
};
