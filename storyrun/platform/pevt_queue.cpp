// The event queue: 256 records in posting order with the merge, replacement
// and overflow rules, and the mouse-button queries that look into it.
#include <atomic>
#include <cstring>
#include <mutex>

#include "host/input.h"
#include "host/thread.h"
#include "platform/pdra.h"
#include "host/window.h"
#include "platform/pevt.h"
#include "platform/prim.h"
#include "platform/puti.h"

namespace {

// A queued record and, for a message, its own copy of the text, so that a
// later message cannot change one already queued.
struct QueueSlot {
    // For a message data[0] points at text, but remove_at moves whole slots without correcting the
    // address, so take copies from the slot's text and sets the pointer anew.
    EventRecord record;
    PStringBuffer text;
};

std::mutex g_lock;
QueueSlot g_queue[PEVT_QUEUE_SIZE];
int32_t g_count = 0;
std::atomic<EventHook> g_hook{nullptr};
host_signal *g_posted = host_signal_create(false);
std::atomic<DrawPort *> g_capture{nullptr};

// The text handed to the hook while a message passes through it.
PStringBuffer g_hook_text;
// A taken or peeked message's text belongs to the thread that took it.
thread_local PStringBuffer t_taken_text;

void copy_pstring(const PString *src, PString *dst) {
    std::memcpy(dst, src, static_cast<size_t>(src[0]) + 1);
}

// Needs the lock held and i below g_count. With 5 events and i = 1, the 3 behind it move down,
// which keeps the order.
void remove_at(int i) {
    std::memmove(&g_queue[i], &g_queue[i + 1], sizeof(QueueSlot) * static_cast<size_t>(g_count - i - 1));
    --g_count;
}

// Posting with the lock held (released around the hook). text is the
// message's text, or null.
void post_locked(std::unique_lock<std::mutex> &lk, const EventRecord *event, const PString *text) {
    if (event->kind == EVT_UPDATE) {
        for (int i = 0; i < g_count; ++i) {
            EventRecord &q = g_queue[i].record;
            if (q.kind == EVT_UPDATE && q.port == event->port) {
                Rect a, b, u;
                pevt_event_rect(&q, &a);
                pevt_event_rect(event, &b);
                prim_union_rects(&a, &b, &u);
                // The waiting update keeps its place and its time; only its rectangle changes.
                pevt_set_event_rect(&q, &u);
                return;
            }
        }
    }
    if (event->kind & EVT_REPLACE_MASK) {
        for (int i = 0; i < g_count; ++i) {
            QueueSlot &s = g_queue[i];
            if (s.record.kind == event->kind && s.record.port == event->port) {
                // The newer event takes the older one's place in line instead of going to the end.
                s.record = *event;
                if (text) {
                    copy_pstring(text, s.text);
                    s.record.data[0] = reinterpret_cast<intptr_t>(s.text);
                }
                return;
            }
        }
    }
    if (EventHook hook = g_hook.load()) {
        // The hook gets a copy, so what it writes there does not reach the queue.
        EventRecord copy = *event;
        if (text) {
            copy_pstring(text, g_hook_text);
            copy.data[0] = reinterpret_cast<intptr_t>(g_hook_text);
        }
        // The mutex is not recursive, so a hook that posts or takes events would deadlock if it
        // were held. The queue can change meanwhile, which is why the count is tested only after
        // locking again.
        lk.unlock();
        int32_t consumed = hook(&copy);
        lk.lock();
        if (consumed) return;
    }
    if (g_count == PEVT_QUEUE_SIZE) {
        int victim = -1;
        // Searched from the back, so the latest repeat or movement goes. Removal leaves 255 events
        // and the new one lands in slot 255.
        for (int i = g_count - 1; i >= 0; --i) {
            int32_t k = g_queue[i].record.kind;
            if (k == EVT_KEY_REPEAT || k == EVT_MOUSE_MOVED) {
                victim = i;
                break;
            }
        }
        // With no repeat or movement to drop, the newest queued event is lost.
        remove_at(victim >= 0 ? victim : g_count - 1);
    }
    QueueSlot &s = g_queue[g_count++];
    s.record = *event;
    if (text) {
        copy_pstring(text, s.text);
        s.record.data[0] = reinterpret_cast<intptr_t>(s.text);
    }
}

// Works on the caller's copy, so peeking twice does not add the origin twice: h 30 with origin h
// 100 gives 130 each time. The port is read here and must still exist; pevt_flush_port_events can
// drop its events beforehand.
void translate_to_port(EventRecord *e) {
    if (!e->port) return;
    const Point o = e->port->origin;
    e->where.v = static_cast<int16_t>(e->where.v + o.v);
    e->where.h = static_cast<int16_t>(e->where.h + o.h);
    if (e->kind == EVT_UPDATE) {
        Rect r;
        pevt_event_rect(e, &r);
        prim_offset_rect(&r, o.h, o.v);
        pevt_set_event_rect(e, &r);
    }
}

// Finds the oldest event whose kind shares a bit with mask; with none, out stays untouched. A
// message's text holds until the same thread takes or peeks another message.
int16_t take(int32_t mask, EventRecord *out, bool remove) {
    {
        std::lock_guard<std::mutex> lk(g_lock);
        int i = 0;
        while (i < g_count && !(g_queue[i].record.kind & mask)) ++i;
        if (i == g_count) return 0;
        *out = g_queue[i].record;
        if (out->kind == EVT_MESSAGE) {
            copy_pstring(g_queue[i].text, t_taken_text);
            out->data[0] = reinterpret_cast<intptr_t>(t_taken_text);
        }
        if (remove) remove_at(i);
    }
    translate_to_port(out);
    return 1;
}

// A negative button matches a release of whichever button. The event stays queued.
bool up_queued(int32_t button) {
    std::lock_guard<std::mutex> lk(g_lock);
    for (int i = 0; i < g_count; ++i) {
        const EventRecord &e = g_queue[i].record;
        if (e.kind == EVT_MOUSE_UP && (button < 0 || e.data[1] == button)) return true;
    }
    return false;
}

int host_button_of(int32_t button) {
    switch (button) {
    case 0: return HOST_BUTTON_LEFT;
    case 1: return HOST_BUTTON_MIDDLE;
    case 2: return HOST_BUTTON_RIGHT;
    default: return 0;
    }
}

} // namespace

// The low 16 bits of data[0] are top and the next 16 are left; data[1] holds bottom and right
// alike. The cast restores the sign: -5 is stored as 0xFFFB and read back as -5.
void pevt_event_rect(const EventRecord *e, Rect *out) {
    out->top = static_cast<int16_t>(e->data[0] & 0xFFFF);
    out->left = static_cast<int16_t>((e->data[0] >> 16) & 0xFFFF);
    out->bottom = static_cast<int16_t>(e->data[1] & 0xFFFF);
    out->right = static_cast<int16_t>((e->data[1] >> 16) & 0xFFFF);
}

// Without the casts to uint16_t a negative top would spread its sign bits over left.
void pevt_set_event_rect(EventRecord *e, const Rect *r) {
    e->data[0] = static_cast<intptr_t>(static_cast<uint16_t>(r->top)) |
                 (static_cast<intptr_t>(static_cast<uint16_t>(r->left)) << 16);
    e->data[1] = static_cast<intptr_t>(static_cast<uint16_t>(r->bottom)) |
                 (static_cast<intptr_t>(static_cast<uint16_t>(r->right)) << 16);
}

void pevt_post_event(const EventRecord *event) {
    {
        std::unique_lock<std::mutex> lk(g_lock);
        post_locked(lk, event, nullptr);
    }
    // Raised after the lock is released, and also when the event was merged or consumed by the
    // hook, so a waiter must look in the queue and not count signals.
    host_signal_raise(g_posted);
}

void pevt_post_message(DrawPort *port, const PString *text) {
    EventRecord e;
    pevt_init_event(&e, port);
    e.kind = EVT_MESSAGE;
    {
        std::unique_lock<std::mutex> lk(g_lock);
        post_locked(lk, &e, text);
    }
    host_signal_raise(g_posted);
}

int16_t pevt_get_event(int32_t mask, EventRecord *out) { return take(mask, out, true); }
int16_t pevt_peek_event(int32_t mask, EventRecord *out) { return take(mask, out, false); }

void pevt_flush_events(int32_t mask) {
    std::lock_guard<std::mutex> lk(g_lock);
    for (int i = 0; i < g_count;) {
        // After a removal the next event has moved into i, so i advances only when the event is
        // kept.
        if (g_queue[i].record.kind & mask)
            remove_at(i);
        else
            ++i;
    }
}

void pevt_init_event(EventRecord *out, DrawPort *port) {
    std::memset(out, 0, sizeof *out);
    out->when = puti_get_ticks();
    out->port = port;
    // Without a window the position stays at the 0, 0 left by the memset.
    if (port && port->window) {
        int x = 0, y = 0;
        host_mouse_position(&x, &y);
        out->where.v = static_cast<int16_t>(y);
        out->where.h = static_cast<int16_t>(x);
    }
}

void pevt_post_kind_event(DrawPort *port, int32_t kind, int32_t take_pointer) {
    pevt_post_id_event(port, kind, 0, take_pointer);
}

void pevt_post_id_event(DrawPort *port, int32_t kind, int32_t id, int32_t take_pointer) {
    EventRecord e;
    // A null port here keeps the mouse position out of the record; the real port is set
    // afterwards.
    pevt_init_event(&e, take_pointer ? port : nullptr);
    e.port = port;
    e.kind = kind;
    e.data[0] = id;
    pevt_post_event(&e);
}

void pevt_flush_port_events(DrawPort *port) {
    // One full pass of the event thread first, so that nothing it is about
    // to post for the port arrives after the flush.
    if (!pevt_on_event_thread())
        pevt_run_on_event_thread([](void *) -> int32_t { return 0; }, nullptr);
    // Locked only after that pass: the event thread needs this lock to post, so holding it during
    // the wait could block both.
    std::lock_guard<std::mutex> lk(g_lock);
    for (int i = 0; i < g_count;) {
        if (g_queue[i].record.port == port)
            remove_at(i);
        else
            ++i;
    }
}

int32_t pevt_queue_count(void) {
    std::lock_guard<std::mutex> lk(g_lock);
    return g_count;
}

// Also removes the hook, but leaves the mouse capture as it is.
void pevt_reset_queue(void) {
    std::lock_guard<std::mutex> lk(g_lock);
    g_count = 0;
    g_hook.store(nullptr);
}

void pevt_set_event_hook(EventHook hook) { g_hook.store(hook); }
host_signal *pevt_posted_signal(void) { return g_posted; }

// A release still in the queue counts as up, even if the button has been pressed again since.
int16_t pevt_mouse_still_down(void) {
    if (up_queued(-1)) return 0;
    return pevt_any_button_down();
}

int16_t pevt_button_still_down(int32_t button) {
    if (!host_button_of(button) || up_queued(button)) return 0;
    return pevt_button_down(button);
}

int16_t pevt_any_button_down(void) {
    return host_mouse_button_down(HOST_BUTTON_LEFT) || host_mouse_button_down(HOST_BUTTON_MIDDLE) ||
           host_mouse_button_down(HOST_BUTTON_RIGHT);
}

int16_t pevt_button_down(int32_t button) {
    int b = host_button_of(button);
    return b && host_mouse_button_down(b) ? 1 : 0;
}

// A port without a window changes nothing and gives null. Otherwise the result is the window that
// held the capture before, read through the old port, which must still exist.
host_window *pevt_capture_mouse(DrawPort *port) {
    if (!port || !port->window) return nullptr;
    DrawPort *old = g_capture.exchange(port);
    // The window tree sends every mouse event of the frame to the window.
    host_window_set_capture(port->window);
    return old ? old->window : nullptr;
}

void pevt_release_mouse(void) {
    g_capture.store(nullptr);
    host_window_set_capture(nullptr);
}
DrawPort *pevt_capture_port(void) { return g_capture.load(); }
