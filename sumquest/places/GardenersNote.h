#pragma once
// The gardener's note: a character's note left in the Garden. Reading it
// shows the character's picture of the note, speaks the message, shows and
// sounds the note animation, and, when the entry names one, plays the
// movie of the character who comes to fetch it; then the reader's event
// follows. The entries and characters come from "GNNoteEn.txt" and
// "GNNoteCh.txt", loaded at the first reading of a visit.
#include <cstdint>

#include "APIAnimation.h"
#include "APIResources.h"
#include "shell/LevelProgress.h"
#include "SEventManager.h"

enum : int32_t {
    kEventNoteOpened = 1901,
    kEventNoteSpoken = 1902,
    kEventNoteShown = 1903,
    kEventNoteAnimated = 1904,
    kEventNoteDone = 1905,
};

class GardenersNote : public VEventHandler {
public:
    GardenersNote() = default;
    ~GardenersNote() override;
    int32_t HandleEvent(VEvent &event) override;

    // Starts a reading (a reading under way starts over); event (null for
    // none) follows its end.
    void Read(const SAppEvent *event);
    // The visit ends: a reading stops posting nothing, the tables go.
    void Cleanup();
    // Adds the camera's pan to a picture placed in window coordinates.
    static void KeepOnScreen(APIAnimation &animation);

    int32_t IsReading() const { return m_bRegistered; }
    int32_t GetEntry() const { return m_nEntry; }
    APIAnimation &Picture() { return m_cPicture; }

private:
    void Unregister();

    NoRepeatPicker m_cPicker;
    int32_t m_nEntry = 0;
    SAppEvent *m_pReadEvent = nullptr;
    APIAnimation m_cPicture;
    int32_t m_nArrivals = 0;
    APICResourceList m_cCharacters;
    APICResourceList m_cEntries;
    bool m_bLoaded = false;
    bool m_bRegistered = false;
};
