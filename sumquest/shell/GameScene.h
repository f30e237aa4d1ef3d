#pragma once
// The base of the game's fourteen scenes: an event handler with Setup when it
// becomes current, Cleanup when it stops being current, and one animation,
// timer and sound of its own. Scenes live from start-up to shutdown; entering
// and leaving never creates or destroys one.
#include <cstdint>

#include "APIAnimation.h"
#include "APISounds.h"
#include "MPersistent.h"
#include "SEventManager.h"
#include "STimers.h"

class GameScene : public VEventHandler {
public:
    GameScene();
    ~GameScene() override;
    GameScene(const GameScene &) = delete;
    GameScene &operator=(const GameScene &) = delete;

    int32_t HandleEvent(VEvent &event) override = 0;
    virtual void Setup() = 0;
    virtual void Cleanup() = 0;
    // The part saved in the player's game-state file.
    virtual MPersistent &GetPersistentPart() = 0;
    // Closes whatever panel or overlay the scene keeps open over the others,
    // posting no choice (a cheat jump leaves the scene under it). Only the
    // World keeps any.
    virtual void CloseOverlays() {}

    // Becoming current: movies first in the frame loop, the scene's media
    // group, Setup, then every click queued meanwhile dropped.
    void Enter();
    // Stopping being current.
    void Leave();

    int32_t m_nFirstVisit = 1;
    APIAnimation m_cAnimation;
    APITimer m_cTimer;
    APISounds m_cSound;
};
