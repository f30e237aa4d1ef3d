#pragma once
// The scene table and the start-up and shutdown hooks the game gives the
// application: the table's fourteen slots, the defaults, folders, handlers
// and player list set up, and the switch to the Intro begun. The scenes
// themselves are built above every layer, by the game's scene list
// (GameScenes.h), which fills the slots.
#include <cstdint>

#include "GameScene.h"
#include "SString.h"

// Each slot of the factory builds its scene (null when it cannot).
typedef GameScene *(*SceneFactory)();

GameScene *GetSceneSlot(int index);
// The slot itself, for the scene list that fills it.
GameScene *&SceneSlot(int index);
int32_t AllScenesCreated();

// The start of the creation hook before the scenes are built: the random
// seed, the game's cursor and the scene switcher's handler.
void BeginSceneCreation();
int32_t InitApplication();
void ShutdownApplication();

// The asset folder and save folder read at start-up.
SString GetAssetFolder();
