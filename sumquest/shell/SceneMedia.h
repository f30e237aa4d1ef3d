#pragma once
// Small media steps the scenes, overlays and places share: a clip on a sound
// handle (streamed from a movie's track or played as a sample), an event
// posted through the shared work event, each written to the test trace.
#include <cstdint>

#include "APISounds.h"
#include "SEvent.h"

// The sound is stopped, named and streamed; event null posts nothing at
// its end.
void StreamClip(APISounds &sound, const char *name, const SAppEvent *event);
// The same, played as a sample.
void PlayClip(APISounds &sound, const char *name, const SAppEvent *event);
// An activity's resource search paths: its folder, then its area; taken
// away in the other order.
void AddScenePaths(const char *folder, const char *area);
void RemoveScenePaths(const char *folder, const char *area);
// gWorkEvent filled with id and the given ints (kNotGiven for none), then
// posted.
void PostAppEvent(int32_t id, int32_t second = kNotGiven, int32_t third = kNotGiven);
