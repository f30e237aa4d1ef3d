#pragma once
// Scene switching by name: the old scene is left and the new one entered at
// once, while the window keeps the old picture until an optional clip (or
// 500 ms) has passed; then the palette fades out and in, and application
// event 4007 tells the new scene it is on screen.
#include "GameScene.h"
#include "SEvent.h"
#include "SString.h"

enum : int32_t { kEventSwitchClipDone = 7002, kEventSwitchFadedOut = 7003, kEventSwitchFadedIn = 7004 };

GameScene *FindScene(const SString &name);
void GoToScene(const char *name, const char *clip);
void SwitchScene(const char *name, const char *clip);
void SetCurrentScene(const SString &name);
void StartGame(const SString &startScene);
SString GetStartSceneName();
SString GetCurrentSceneName();
SString GetPreviousSceneName();
void BeginSceneTransition();
void EndSceneTransition();
void FadePaletteOut(const SAppEvent &event, int32_t ms);
void FadePaletteIn(const SAppEvent &event, int32_t ms);
void CopyBackBufferToWindow();

void RegisterSceneSwitcher();
void UnregisterSceneSwitcher();
// Forgets the current and previous scene and stops the transition (shutdown,
// and between tests).
void ResetSceneSwitcher();
