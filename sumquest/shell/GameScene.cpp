#include "GameScene.h"

#include "AppGlue.h"
#include "AsbApp.h"

// The handles go sound, timer, animation (members end in reverse order).
GameScene::GameScene() = default;
GameScene::~GameScene() = default;

void GameScene::Enter() {
    SetMoviePriority(1);
    SetCurrentGroup(2);
    Setup();
    APIEvents::CancelPending(kEventHotspot);
    APIApp::FlushInput();
}

void GameScene::Leave() { Cleanup(); }
