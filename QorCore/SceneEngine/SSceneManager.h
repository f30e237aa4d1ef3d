#pragma once
// The tree of scenes and the change of the current scene over two ticks:
// the first leaves what the new scene does not share with the old one, leaf
// upward; the second purges unused search paths and enters from the root down.
#include <cstdint>

#include "MPersistent.h"

class SResourceManager;

// A scene of the tree: persistent, entered (set up) and left (cleaned up).
class VScene : public MPersistent {
public:
    virtual void Enter() = 0;
    virtual void Leave() = 0;
};

struct SSceneNode {
    SSceneNode *parent;
    SSceneNode *next;
    VScene *scene;  // owned
    int32_t settled;
};

class SSceneManager : public MPersistent {
public:
    SSceneManager() = default;
    ~SSceneManager() override;
    void Serialize() override;

    void Tick(SResourceManager *resources);
    SSceneNode *FindNode(VScene *scene);

    // Adds a scene (owned from now on) under parent (null for a root).
    SSceneNode *AddScene(VScene *scene, VScene *parent);
    // Asks for a change to scene; the next two ticks make it.
    void RequestScene(VScene *scene) { mRequested = scene; }
    VScene *GetCurrentScene() const { return mCurrent; }

private:
    SSceneNode *mNodes = nullptr;
    VScene *mRequested = nullptr;
    VScene *mCurrent = nullptr;
    SSceneNode *mNewNode = nullptr;
    int32_t mSecondTickPending = 0;
};
