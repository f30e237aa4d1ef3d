#pragma once
// The pantry's number strip: at the end of a level the strip of the
// numbers 1 to 30 is shown over the scene with a print button, two
// explanations are spoken and then a reminder every ten still seconds; a
// press on the button prints the strip, any press but one on the strip
// itself closes it and posts the event it was opened with. Without a
// printer it is not shown at all.
#include <cstdint>

#include "APIAnimation.h"
#include "SEventManager.h"
#include "SHotspots.h"
#include "STimers.h"

class NumberStripOverlay : public VEventHandler {
public:
    NumberStripOverlay() = default;
    ~NumberStripOverlay() override;
    NumberStripOverlay(const NumberStripOverlay &) = delete;
    NumberStripOverlay &operator=(const NumberStripOverlay &) = delete;
    int32_t HandleEvent(VEvent &event) override;

    void Open(const SAppEvent &event);
    // The strip for the printer's kind: colour, black and white, or none.
    void Print();
    void HandleHotspot(const SString &name);
    void Close();
    // Closes an open strip at once, posting nothing (the scene is left).
    void CloseQuietly();
    int32_t IsOpen() const { return m_bRegistered; }

private:
    SAppEvent *m_pKept = nullptr;
    APIHotspotSet m_cHotspots;
    APIAnimation m_cPicture;
    APITimer m_cPromptTimer;
    int32_t m_nSavedGroup = 2;
    bool m_bRegistered = false;
};
