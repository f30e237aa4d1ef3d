/*
 * Wraps sound handles, the shared gWorkEvent and the resource search paths in small calls that
 * also write a trace line. Each post overwrites gWorkEvent, so a caller must not expect its
 * earlier contents to be there afterwards.
 */
#include "SceneMedia.h"

#include <initializer_list>

#include "APIResources.h"
#include "AppGlue.h"
#include "GameTrace.h"
#include "SEventManager.h"

void StreamClip(APISounds &sound, const char *name, const SAppEvent *event) {
    // The handle may still be sounding its last clip, so it is stopped before it takes a new name.
    sound.Stop();
    sound.SetName(SString(name));
    GameTrace::Line("stream %s", name);
    if (event) sound.Stream(*event);
    else sound.StreamWithoutEvent();
}

void PlayClip(APISounds &sound, const char *name, const SAppEvent *event) {
    sound.Stop();
    sound.SetName(SString(name));
    GameTrace::Line("play %s", name);
    if (event) sound.Play(*event);
    else sound.PlayWithoutEvent();
}

void PostAppEvent(int32_t id, int32_t second, int32_t third) {
    // The last argument is tested first: a call that gives third sends three ints even if second
    // is kNotGiven.
    if (third != kNotGiven) {
        gWorkEvent.SetThreeInts(id, second, third, SString());
        GameTrace::Line("post %d %d %d", id, second, third);
    } else if (second != kNotGiven) {
        gWorkEvent.SetTwoInts(id, second, SString());
        GameTrace::Line("post %d %d", id, second);
    } else {
        gWorkEvent.Set(id, SString());
        GameTrace::Line("post %d", id);
    }
    APIEvents::Post(gWorkEvent);
}

void AddScenePaths(const char *folder, const char *area) {
    for (const char *path : {folder, area}) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
}

void RemoveScenePaths(const char *folder, const char *area) {
    for (const char *path : {area, folder}) {
        GameTrace::Line("path - %s", path);
        gAPIResources.RemoveSearchPath(SString(path));
    }
}
