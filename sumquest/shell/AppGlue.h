#pragma once
// The game's shared services: the commands switch, media groups, the skip
// handler, cursors and the cursor animator, the shared media handles, the
// navigation clips, the unhandled-event sink with the two hotkeys, the
// performance rating, the printer kind and the reward flags.
#include <cstdint>

#include "APIAnimation.h"
#include "APIMovie.h"
#include "APISounds.h"
#include "SEvent.h"
#include "SHotspots.h"
#include "STimers.h"

// Cursor resources of the game.
enum : int32_t {
    kCursorBee = 101,
    kCursorBlinkA = 119,
    kCursorBlinkB = 103,
    kCursorBusy = 121,
    kCursorBlueCrayon = 125,
    kCursorGreenCrayon = 126,
    kCursorRedCrayon = 127,
    kCursorNet = 128,
};

// Application-wide event ids of the shell.
enum : int32_t {
    kEventInfoBox = 4001,
    kEventTransitionDone = 4007,
    kEventPrintKey = 4031,
    kEventRaindanceEntered = 4033,
    kEventCursorValue = 6001,
    kEventCursorBlink = 6002,
};

extern APISounds gVoiceSound;
extern APIAnimation gSkipAnimation;
extern APIMovie gMovie;
extern APITimer gSkipTimer;
extern APIAnimation gPrintingAnimation;
extern SAppEvent gWorkEvent;
extern APIHotspotSet gSceneHotspots;
extern APIHotspotSet gWorldHotspots;
extern APIAnimation gSceneBackground;

// Commands.
void CommandsInit();
void SetCommandsAllowed(int32_t allowed);
int32_t AreCommandsAllowed();
void DeleteKeptCommandsEvent();

void SetMoviePriority(int32_t on);

// Groups.
void KillGroup(int32_t group);
void PauseGroup(int32_t group);
void ResumeGroup(int32_t group);
void SetCurrentGroup(int32_t group);
void UseSceneGroup();

// Cursors.
void SetGameCursor(int32_t id);
void HideGameCursor();
void ShowGameCursor();
int32_t IsGameCursorHidden();
void SetBusyCursor();
void SetNetCursor();
void SetRedCrayonCursor();
void SetBlueCrayonCursor();
void SetGreenCrayonCursor();
void StopCursorAnimation();
// The cursor a hotspot value picks: 0 for the blinking bee, -1 for no change.
int32_t CursorForHotspotValue(int32_t value);
int32_t IsCursorBlinking();

// Handlers registered at start-up.
void RegisterSkipHandler();
void RegisterCursorAnimator();
void RegisterEventSink();
// Removes the game's global handlers (shutdown, and between tests).
void UnregisterGlueHandlers();

// Navigation clips on the voice sound.
void PlayNavClip(const char *name, const SAppEvent *event);
void PlayNavClip5001(const SAppEvent &event);
void PlayNavClip5001NoEvent();
void PlayNavClip5002(const SAppEvent &event);
void PlayNavClip5002NoEvent();
void PlayNavClip5007(const SAppEvent &event);
void PlayNavClip5007NoEvent();
void PlayNavClip5010(const SAppEvent &event);
void PlayNavEffect001(const SAppEvent &event);
void PlayNavEffect001NoEvent();
void PlayNavEffect006(const SAppEvent &event);

// Performance rating.
void StartPerformanceMeasure();
void PerformanceRating();
// The rating from counted frames over milliseconds (at least 1).
int32_t RateFrames(uint32_t frames, uint32_t ms);
// The rating of frames counted over ms.
void SetPerformanceFromCounts(uint32_t frames, uint32_t ms);
int32_t GetPerformanceRating();
int32_t IsFastMachine();
void SetSlowPerformance();
void SetFastPerformance();

// Printer.
void DetectPrinterKind();
int32_t GetPrinterKind();
void SetPrinterKind(int32_t kind);
void ShowPrintingAnimation(int32_t depth, int32_t x, int32_t y);
void HidePrintingAnimation();

// Rewards.
enum { kRewardCount = 26 };
void ClearRewards();
void EarnReward(int32_t i);
int32_t IsRewardEarned(int32_t i);
// Sets or clears a flag without changing the last reward (saved games).
void SetRewardFlag(int32_t i, int32_t earned);
int32_t GetLastReward();
void SetLastReward(int32_t reward);

char ToUpperChar(int32_t c);

// Commands off with nothing that could turn them on again (no queued event,
// no timer but the cursor blink, no sound, movie, playing animation, pan or
// fade under way), or off for ten minutes whatever is under way. Scenario
// tests call it to find a scene that leaves the child stuck.
constexpr uint32_t kSoftLockMs = 600000;
bool IsSoftLocked();
