#pragma once
// The base of the activities: the opening of the scene's event handling is
// shared, and what differs stays with each scene. A pressed hotspot drops
// the presses queued behind it and goes to the scene's press handling; the
// other hotspot kinds (entered, left, released) go to its hover handling.
// Typed text in cheat mode: the word "skip" is offered to the scene and
// marked handled when the scene takes it. The scene's own steps (a range
// of 999 application events) are written to the trace, handed over and
// marked handled, so that no later handler acts on them; every other
// application event goes to the scene's own answer. Other events pass by.
#include <cstdint>

#include "shell/GameScene.h"
#include "shell/LevelProgress.h"
#include "SEvent.h"

class ActivityScene : public GameScene, public LevelProgress {
public:
    int32_t HandleEvent(VEvent &event) final;
    MPersistent &GetPersistentPart() override { return *this; }

    // The scene's steps: application events first..first + 998.
    bool IsStep(int32_t id) const { return id >= m_nFirstStep && id <= m_nFirstStep + 998; }

protected:
    // traceName: the scene in the trace's "app N in NAME" lines (not
    // owned); firstStep: where its range of steps begins.
    explicit ActivityScene(const char *traceName, int32_t firstStep = 3000)
        : m_pTraceName(traceName), m_nFirstStep(firstStep) {}

    virtual void OnHotspotPress(const SString &name, int32_t x, int32_t y) = 0;
    // A hotspot entered, left or released.
    virtual void OnHotspotOver(SHotspotEvent &) {}
    // Typed text; by default cheat mode's "skip" goes to OnTypedSkip.
    virtual void OnText(STextEvent &text);
    // Cheat mode's typed "skip"; answers whether the scene took it.
    virtual bool OnTypedSkip() { return false; }
    virtual void OnStep(SAppEvent &a) = 0;
    // An application event outside the scene's steps.
    virtual void OnAppEvent(SAppEvent &a) = 0;
    // Writes a step to the trace as it passes.
    virtual void TraceStep(const SAppEvent &a);

    const char *TraceName() const { return m_pTraceName; }

private:
    const char *m_pTraceName;
    int32_t m_nFirstStep;
};
