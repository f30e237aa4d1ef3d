/*
 * Keeps the scenes in a linked list whose parent pointers form the tree. RequestScene only stores
 * the wish; Tick carries it out, with mNewNode, mSecondTickPending and the nodes' settled marks
 * holding the state between its two steps.
 */
#include "SSceneManager.h"

#include "PlatformServices.h"
#include "SResourceManager.h"

SSceneManager::~SSceneManager() {
    while (mNodes) {
        SSceneNode *next = mNodes->next;
        delete mNodes->scene;
        delete mNodes;
        mNodes = next;
    }
}

void SSceneManager::Serialize() {
    for (SSceneNode *n = mNodes; n; n = n->next) {
        QOR_ASSERT(n->scene, kAssertGeneral, "SSceneManager", 225);
        SerializeObject(*n->scene);
    }
}

SSceneNode *SSceneManager::FindNode(VScene *scene) {
    for (SSceneNode *n = mNodes; n; n = n->next)
        if (n->scene == scene) return n;
    ShowAssertion(kAssertGeneral, "bFound == TRUE", "SSceneManager", 108);
}

SSceneNode *SSceneManager::AddScene(VScene *scene, VScene *parent) {
    SSceneNode *parentNode = parent ? FindNode(parent) : nullptr;
    // Nodes start with settled at 1, the resting value that the toggling in Tick relies on.
    mNodes = new SSceneNode{parentNode, mNodes, scene, 1};
    return mNodes;
}

void SSceneManager::Tick(SResourceManager *resources) {
    if (!mRequested || mRequested == mCurrent) return;
    if (!mSecondTickPending) {
        SSceneNode *oldLeaf = nullptr;
        if (mCurrent) {
            oldLeaf = FindNode(mCurrent);
            for (SSceneNode *n = oldLeaf; n; n = n->parent) n->settled = 0;
        }
        SSceneNode *newNode = FindNode(mRequested);
        // Scenes on both paths return to 1, those only on the new path drop to 0. Going from A to
        // B under a shared root R, R ends at 1, A and B at 0; the next loop leaves A and sets it
        // to 1, so B alone stays at 0.
        for (SSceneNode *n = newNode; n; n = n->parent) n->settled = !n->settled;
        for (SSceneNode *n = oldLeaf; n; n = n->parent) {
            if (n->settled == 0) {
                n->settled = 1;
                n->scene->Leave();
            }
        }
        mNewNode = newNode;
        mSecondTickPending = 1;
        return;
    }
    if (resources) resources->PurgeInactivePaths();
    mCurrent = mRequested;
    mRequested = nullptr;
    for (;;) {
        // Each round climbs from the new scene until the parent is settled, so a parent is entered
        // before its child.
        SSceneNode *n = mNewNode;
        while (n->parent && n->parent->settled != 1) n = n->parent;
        n->scene->Enter();
        n->settled = 1;
        if (n == mNewNode) break;
    }
    mNewNode = nullptr;
    mSecondTickPending = 0;
}
