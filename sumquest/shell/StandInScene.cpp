/*
 * Fills in for a scene with just its background, or for World with just its search paths. Setup
 * registers the event handler and Cleanup removes it; m_bRegistered records which came last, so
 * the destructor takes out a handler only if Cleanup has not.
 */
#include "StandInScene.h"

#include "APIResources.h"
#include "AppGlue.h"
#include "GameTrace.h"

const char *const kWorldSearchPaths[4] = {"World", "WD", "DudeDemo", "SD"};

StandInScene::StandInScene(const char *name, const char *areaCode) : m_sName(name), m_sAreaCode(areaCode) {}

StandInScene::~StandInScene() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void StandInScene::Setup() {
    APIEvents::AddHandler(this, 400);
    m_bRegistered = true;
    std::string background = GetBackgroundName();
    gSceneBackground.Set(SString(background.c_str()), 10000, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kNotGiven,
                         kNotGiven, 2);
    gSceneBackground.ShowFrame();
    GameTrace::Line("show %s", background.c_str());
}

void StandInScene::Cleanup() {
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    // Group 2 is the one InitApplication makes current, so this clears what was made under it.
    KillGroup(2);
}

int32_t StandInScene::HandleEvent(VEvent &event) {
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    // This event is not marked handled here, while 3000 to 3998 are; 3999 passes through
    // untouched.
    if (a.mInt1 == kEventTransitionDone) {
        GameTrace::Line("app %d in %s", a.mInt1, m_sName.c_str());
        SetCommandsAllowed(1);
    } else if (a.mInt1 >= 3000 && a.mInt1 <= 3998) {
        event.SetHandled();
    }
    return 1;
}

WorldStandIn::~WorldStandIn() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

void WorldStandIn::Setup() {
    for (const char *path : kWorldSearchPaths) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
    APIEvents::AddHandler(this, 500);
    m_bRegistered = true;
}

void WorldStandIn::Cleanup() {
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    // The paths come off in reverse, SD first and World last.
    for (int i = 3; i >= 0; --i) {
        GameTrace::Line("path - %s", kWorldSearchPaths[i]);
        gAPIResources.RemoveSearchPath(SString(kWorldSearchPaths[i]));
    }
}

int32_t WorldStandIn::HandleEvent(VEvent &) { return 1; }
