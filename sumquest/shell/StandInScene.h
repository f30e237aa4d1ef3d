#pragma once
// The stand-in of a scene not yet built: it shows the scene's background
// (a picture labelled with its asset name), turns commands on once the
// transition has ended, and saves nothing. The World scene's stand-in only
// adds the World scene's search paths and stays registered.
#include <string>

#include "GameScene.h"

class StandInScene : public GameScene, public MPersistent {
public:
    StandInScene(const char *name, const char *areaCode);
    ~StandInScene() override;
    int32_t HandleEvent(VEvent &event) override;
    void Setup() override;
    void Cleanup() override;
    MPersistent &GetPersistentPart() override { return *this; }
    void Serialize() override {}
    const std::string &GetName() const { return m_sName; }
    std::string GetBackgroundName() const { return "y" + m_sAreaCode + "b1000"; }

private:
    std::string m_sName;
    std::string m_sAreaCode;
    bool m_bRegistered = false;
};

class WorldStandIn : public GameScene, public MPersistent {
public:
    WorldStandIn() = default;
    ~WorldStandIn() override;
    int32_t HandleEvent(VEvent &event) override;
    void Setup() override;
    void Cleanup() override;
    MPersistent &GetPersistentPart() override { return *this; }
    void Serialize() override {}

private:
    bool m_bRegistered = false;
};

// The World scene's search paths, in the order they are added.
extern const char *const kWorldSearchPaths[4];
