#pragma once
// Screen, mouse and message functions: the main window's own message queue,
// filled from the host's event stream, so that waiting input can be dropped
// (FlushInputMessages) while other messages stay.
#include <cstdint>

#include "host/input.h"

struct host_window;

// Moves every event the host has ready into the message queue.
void PumpHostEvents();
// Takes the oldest queued message (pumping first); false when none waits.
bool TakeMessage(host_event *out);
// True when a message waits (pumping first).
bool HasMessage();
// Removes every waiting mouse and keyboard message, keeping the others.
void FlushInputMessages();
// Takes one waiting message and hands it to the main window's handler.
void PumpOneMessage();

// The handler that PumpOneMessage hands messages to (the main window's).
typedef void (*MessageHandler)(const host_event &message, void *data);
void SetMessageHandler(MessageHandler handler, void *data);

int GetScreenWidth();
int GetScreenHeight();

// The pointer in the client coordinates of frame (the main window's when
// frame is null), wherever it is and whichever window has it, and the left
// and right buttons as they are at this moment.
void GetMouseState(host_window *frame, int32_t *x, int32_t *y, int32_t *left, int32_t *right);
// The main window, whose coordinates GetMouseState answers in by default.
void SetMainWindow(host_window *window);

// Waits up to timeout_ms of host time for a message (queued when one comes);
// true when one waits afterwards.
bool WaitMessage(uint64_t timeout_ms);
