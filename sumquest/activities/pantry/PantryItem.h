#pragma once
// A countable object of the pantry: a jar on the shelves or a basket of
// goods on a wagon. It shows one of three pictures of its kind (full,
// empty, highlight), carries a number and the hotspot that follows it, and
// runs its own sequences: registered as a handler only while one runs, it
// reacts to step events addressed to it (the event id names the object,
// the second int the step) and posts the completion event it was given at
// the end.
#include <cstdint>

#include "APIAnimation.h"
#include "SEventManager.h"
#include "SString.h"

class PantryItem : public VEventHandler {
public:
    PantryItem() = default;
    ~PantryItem() override;
    PantryItem(const PantryItem &) = delete;
    PantryItem &operator=(const PantryItem &) = delete;

    void SetNumber(int32_t number) { m_nNumber = number; }
    int32_t GetNumber() const { return m_nNumber; }
    // Stores place and depth and names the pictures (frame 1 empty, the
    // full frame, frame 32 the highlight one depth nearer); shows nothing.
    void Place(const char *picture, int32_t fullFrame, int32_t depth, int32_t x, int32_t y, const char *prefix);
    void ShowEmpty();
    virtual void ShowFull();
    int32_t IsFullShown();
    void HideBody();
    void ShowHighlight();
    void HideHighlight();
    int32_t IsHighlightShown();
    void RestoreDepths();
    void RaiseDepths();
    // Every picture follows the mouse with the body's centre under it; the
    // hotspot is off while carried.
    void StartDrag(int32_t grabX, int32_t grabY);
    // Moves every picture; the event (none for null) comes from the body.
    void MoveTo(int32_t x, int32_t y, const SAppEvent *event, int32_t duration);
    void SpeakNumber(const SAppEvent *event);
    void ReleaseAnimations();

    int32_t GetX();
    int32_t GetY();
    int32_t GetLeft();
    int32_t GetTop();
    int32_t GetWidth();
    int32_t GetHeight();
    const SString &GetHotspotName() const { return m_sHotspotName; }
    // Registered: a sequence runs.
    bool IsRegistered() const { return m_bRegistered; }

    // The voice of number index n (0 -> "ytps1901").
    static SString NumberVoice(int32_t n);

protected:
    // The body: the full picture once it exists, else the empty one.
    APIAnimation &Body() { return m_cFull.GetObject() ? m_cFull : m_cEmpty; }
    // The step events of this object: its id, the step, an optional third.
    SAppEvent Step(int32_t id, int32_t step, int32_t third = kNotGiven) const {
        return SAppEvent(id, step, third, kNotGiven, SString());
    }
    void KeepEvent(const SAppEvent &event);
    // Posts the kept event (if any) and forgets it.
    void PostKept();
    void DropKept();
    void Register();
    void Unregister();

    SAppEvent *m_pKept = nullptr;
    APIAnimation m_cFull;
    APIAnimation m_cEmpty;
    APIAnimation m_cHighlight;
    int32_t m_nNumber = -1;
    SString m_sHotspotName;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    int32_t m_nDepth = 0;
    int32_t m_nFullFrame = 2;

private:
    void ShowPicture(APIAnimation &shown, APIAnimation &hidden, int32_t frame);
    bool m_bRegistered = false;
};
