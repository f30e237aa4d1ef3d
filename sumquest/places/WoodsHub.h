#pragma once
// The three woods hubs (East, North and West Woods): a background with
// hotspots for the activity buildings, the signposts to the other places,
// clickable things and the World's panel tab. A signpost shows where it
// points while the mouse rests on it; ten seconds after the last press an
// ambient plays. The three differ only in the table of what they are.
#include <cstdint>

#include "AmbientManager.h"
#include "CyclicAnimation.h"
#include "shell/GameScene.h"

struct HubAction {
    enum Kind { kPlay, kGoTo, kSay, kPanel };
    const char *hotspot;
    Kind kind;
    int32_t thing;        // kPlay
    const char *scene;    // kGoTo
    const char *clip;     // kGoTo: the transition clip; kSay: the spoken track
};

struct HubInfo {
    const char *name;
    const char *folder, *code;
    const char *hotspotFile, *background;
    const char *ambientTable;
    bool notifyAmbients;
    const char *clickTable;
    int32_t capacity;
    const char *signpost;
    const char *loop;             // null: none
    const char *signNames[3];     // the hotspots of rollover 3001, 3002, 3003
    int32_t signFrames[3];
    const char *gardenClip;       // the panel's Garden choice
    const char *disabled[3];      // hotspots that never answer
    bool firstThingFromStart;     // thing 0 restarts its cycle on every entry
    bool playWithEvent;           // steps report 3008 when over
    const char *traceCode;        // "EW", "NW" in debug texts
    const HubAction *actions;
    int32_t actionCount;
};

class WoodsHub : public GameScene, public MPersistent {
public:
    explicit WoodsHub(const HubInfo &info);
    ~WoodsHub() override;
    int32_t HandleEvent(VEvent &event) override;
    void Setup() override;
    void Cleanup() override;
    MPersistent &GetPersistentPart() override { return *this; }
    void Serialize() override { SerializeObject(m_cClickables); }

    void GoToHotspot(const SString &name);

    const HubInfo &Info() const { return m_rInfo; }
    CyclicAnimation &Clickables() { return m_cClickables; }
    AmbientManager &Ambients() { return m_cAmbients; }
    APIAnimation &Signpost() { return m_cSignpost; }
    APIAnimation &Loop() { return m_cLoop; }

private:
    int32_t SignpostIndex(const SString &name) const;

    const HubInfo &m_rInfo;
    SAppEvent m_cRollover[3];
    APIAnimation m_cSignpost;
    CyclicAnimation m_cClickables;
    AmbientManager m_cAmbients;
    APITimer m_cRolloverTimer;
    APIAnimation m_cLoop;
    // An overlay covers the hub from the panel's opening (4010) to its
    // closing (4020): typed lines act only when a click could.
    bool m_bOverlayOpen = false;
    bool m_bRegistered = false;
};

extern const HubInfo kEastWoods;
extern const HubInfo kNorthWoods;
extern const HubInfo kWestWoods;
