#pragma once
// The scene table and the three start-up and shutdown hooks the game gives
// the application: the scenes are built in the factory order, the defaults,
// folders, handlers and player list set up, and the switch to the Intro
// begun.
#include <cstdint>

#include "GameScene.h"

// Each slot of the factory builds its scene (null when it cannot).
typedef GameScene *(*SceneFactory)();
SceneFactory GetSceneFactory(int index);
// Tests replace a slot's factory (for instance one that fails).
void SetSceneFactory(int index, SceneFactory factory);
void ResetSceneFactories();

GameScene *GetSceneSlot(int index);
int32_t AllScenesCreated();

int32_t CreateScenes();
// Builds the scenes into their empty slots, nothing more (no handler,
// cursor or random seed): the game-state fuzz target reads their saved
// parts without an application.
int32_t CreateSceneObjects();
int32_t InitApplication();
void ShutdownApplication();
// Installs the three hooks in the application.
void InstallGameHooks();

// The asset folder and save folder read at start-up.
SString GetAssetFolder();
