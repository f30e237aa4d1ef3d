#pragma once
// The game's scene list: which class fills each slot of the scene table. It
// sits above every layer, the one place that names every scene, and installs
// the start-up and shutdown hooks in the application.
#include <cstdint>

#include "shell/SceneTable.h"

SceneFactory GetSceneFactory(int index);
// Tests replace a slot's factory (for instance one that fails).
void SetSceneFactory(int index, SceneFactory factory);
void ResetSceneFactories();

int32_t CreateScenes();
// Builds the scenes into their empty slots, nothing more (no handler,
// cursor or random seed): the game-state fuzz target reads their saved
// parts without an application.
int32_t CreateSceneObjects();
// Installs the three hooks in the application.
void InstallGameHooks();
