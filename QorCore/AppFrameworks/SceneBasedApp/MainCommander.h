/*
 * Defines the interface that receives a frame's window messages, with one implementation that acts
 * on them and one that discards them. The acting one works through an event manager and a hotspot
 * manager that it does not own; either may be null, and the step that needs it is then skipped. It
 * does own its hotkeys together with their events, and it gathers typed text until Return posts
 * it.
 */
#pragma once
// Commanders turn the main window's messages into events, hotspot presses
// and releases, hotkey actions and a typed line.
#include <cstdint>

#include "SEventManager.h"
#include "SString.h"
#include "TList.h"

class SFrame;
class SHotspotManager;

class VCommander {
public:
    virtual ~VCommander() {}
    virtual void OnChar(int32_t character, int32_t repeat, int32_t control) = 0;
    virtual void OnMouseDown(int32_t x, int32_t y, int32_t button) = 0;
    virtual void OnMouseUp(int32_t x, int32_t y, int32_t button) = 0;
    virtual void OnDoubleClick(int32_t x, int32_t y, int32_t code) = 0;
    virtual void OnMouseMove(int32_t x, int32_t y) = 0;
    virtual void OnActivate() = 0;
    virtual void OnDeactivate() = 0;
    virtual void OnCommand(int32_t command) = 0;
    virtual void OnPaint() = 0;

    SFrame *GetFrame() const { return mFrame; }
    void SetFrame(SFrame *frame) { mFrame = frame; }

protected:
    // Not owned. MainCommander reaches the palette through it on activation and skips that step
    // while it is null.
    SFrame *mFrame = nullptr;
};

struct SHotkey {
    int32_t key;
    VEvent *event;  // owned
    // Not owned. With a null target the hotkey is still matched, but nothing is posted.
    SEventManager *target;
};

class MainCommander : public VCommander {
public:
    MainCommander(SEventManager *events, SHotspotManager *hotspots) : mEvents(events), mHotspots(hotspots) {}
    ~MainCommander() override;

    void OnChar(int32_t character, int32_t repeat, int32_t control) override;
    void OnMouseDown(int32_t x, int32_t y, int32_t button) override;
    void OnMouseUp(int32_t x, int32_t y, int32_t button) override;
    void OnDoubleClick(int32_t, int32_t, int32_t) override {}
    void OnMouseMove(int32_t, int32_t) override {}
    void OnActivate() override;
    void OnDeactivate() override {}
    void OnCommand(int32_t) override {}
    void OnPaint() override;

    // Takes ownership of event.
    void AddHotkey(int32_t character, VEvent *event, SEventManager *target);
    // Stops at the first entry with this key; a character without a hotkey does nothing.
    void FireHotkey(int32_t character);
    const SString &GetLine() const { return mLine; }
    // Swaps both pointers together. Hotkeys already added keep the target they were given, so a
    // change of event manager here does not redirect them.
    void SetManagers(SEventManager *events, SHotspotManager *hotspots) {
        mEvents = events;
        mHotspots = hotspots;
    }

private:
    // When zero, plain characters post no key event but still edit the line.
    int32_t mPostKeys = 1;
    // When zero, the line stays as it is and Return posts no text event.
    int32_t mLineEditing = 1;
    // Gates the posted event alone: the hotspot manager is told of the press either way.
    int32_t mPostMouseDown = 1;
    int32_t mPostMouseUp = 1;
    TList<SHotkey *> mHotkeys;
    SString mLine;
    SEventManager *mEvents;
    SHotspotManager *mHotspots;
};

// The debug output window's commander: ignores everything.
class SNullCommander : public VCommander {
public:
    void OnChar(int32_t, int32_t, int32_t) override {}
    void OnMouseDown(int32_t, int32_t, int32_t) override {}
    void OnMouseUp(int32_t, int32_t, int32_t) override {}
    void OnDoubleClick(int32_t, int32_t, int32_t) override {}
    void OnMouseMove(int32_t, int32_t) override {}
    void OnActivate() override {}
    void OnDeactivate() override {}
    void OnCommand(int32_t) override {}
    void OnPaint() override {}
};
