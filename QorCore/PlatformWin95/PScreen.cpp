/*
 * Keeps a private queue of host events between the host's event stream and the main window's
 * handler. HasMessage, TakeMessage, FlushInputMessages and WaitMessage pump the host into the
 * queue first, so they judge events the host already has ready as well as older ones.
 * PumpOneMessage takes from the front, which keeps arrival order. The queue, the handler and the
 * main window are file-wide state.
 */
#include "PScreen.h"

#include <deque>

#include "host/window.h"

static std::deque<host_event> sMessages;
static MessageHandler sHandler = nullptr;
static void *sHandlerData = nullptr;
static host_window *sMainWindow = nullptr;

void PumpHostEvents() {
    host_event ev;
    while (host_poll_event(&ev)) sMessages.push_back(ev);
}

bool HasMessage() {
    PumpHostEvents();
    return !sMessages.empty();
}

bool TakeMessage(host_event *out) {
    PumpHostEvents();
    if (sMessages.empty()) return false;
    *out = sMessages.front();
    sMessages.pop_front();
    return true;
}

static bool IsInputMessage(host_event_type type) {
    switch (type) {
    case HOST_EVENT_KEY_DOWN:
    case HOST_EVENT_KEY_UP:
    case HOST_EVENT_TEXT:
    case HOST_EVENT_MOUSE_MOVE:
    case HOST_EVENT_MOUSE_DOWN:
    case HOST_EVENT_MOUSE_UP:
    case HOST_EVENT_MOUSE_WHEEL:
        return true;
    default:
        return false;
    }
}

// The pump comes first so that input still sitting in the host is dropped too, and the rebuilt
// queue keeps the other messages in their old order.
void FlushInputMessages() {
    PumpHostEvents();
    std::deque<host_event> kept;
    for (const host_event &ev : sMessages)
        if (!IsInputMessage(ev.type)) kept.push_back(ev);
    sMessages.swap(kept);
}

void SetMessageHandler(MessageHandler handler, void *data) {
    sHandler = handler;
    sHandlerData = data;
}

// Without a handler the message is still taken from the queue and is lost.
void PumpOneMessage() {
    host_event ev;
    if (TakeMessage(&ev) && sHandler) sHandler(ev, sHandlerData);
}

int GetScreenWidth() {
    int w = 0, h = 0;
    host_screen_size(&w, &h);
    return w;
}

int GetScreenHeight() {
    int w = 0, h = 0;
    host_screen_size(&w, &h);
    return h;
}

void SetMainWindow(host_window *window) { sMainWindow = window; }

void GetMouseState(host_window *frame, int32_t *x, int32_t *y, int32_t *left, int32_t *right) {
    // The host keeps the pointer in the coordinates of the window it was
    // last over, which may be another of ours (the output window).
    int px = 0, py = 0;
    host_mouse_position_in(frame ? frame : sMainWindow, &px, &py);
    *x = px;
    *y = py;
    *left = host_mouse_button_down(HOST_BUTTON_LEFT) ? 1 : 0;
    *right = host_mouse_button_down(HOST_BUTTON_RIGHT) ? 1 : 0;
}

// A message already waiting skips the host wait. The answer comes from the queue, not from the
// wait's own result.
bool WaitMessage(uint64_t timeout_ms) {
    if (HasMessage()) return true;
    host_event ev;
    if (host_wait_event(&ev, timeout_ms)) sMessages.push_back(ev);
    return HasMessage();
}
