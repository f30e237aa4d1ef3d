#pragma once
// The control panel: a tab at the edge of the screen opens a panel of
// buttons over the current scene. The child selects at most one button
// (each selection speaks), then OK closes the panel and application event
// 4020 tells the scene the choice ("goodbye" opens the quit overlay with
// 4022 instead). Which buttons a scene offers, and their pictures and clips,
// come from "DudeButt.txt"; each scene's spoken print instruction from
// "PSPrint.txt".
#include <cstdint>

#include "APIAnimation.h"
#include "APIResources.h"
#include "APISounds.h"
#include "SEventManager.h"
#include "SHotspots.h"
#include "STimers.h"
#include "SString.h"

class ControlPanelButton {
public:
    // Pictures not given (null or "") stay unset.
    void SetUp(const char *normal, const char *grey, const char *hilite, const char *selectionClip,
               const char *greyClip);
    void SetX(int32_t x);
    void Enable();
    void Disable();
    int32_t IsGrey();
    void HideAll();
    void Highlight();
    void Unhighlight();
    void SaySelection();
    void SayGrey();
    // Forgets the pictures (the panel has closed).
    void Release();

    APIAnimation m_cNormal;
    APIAnimation m_cGrey;
    APIAnimation m_cHighlight;
    SString m_sSelectionClip;
    SString m_sGreyClip;
    int32_t m_nX = 0;
};

enum : int32_t {
    kEventPanelOpen = 4010,
    kEventMoveTab = 4011,
    kChoiceWoods = 4012,
    kChoiceGarden = 4013,
    kChoiceSong = 4014,
    kChoiceClue = 4015,
    kChoiceHowToPlay = 4016,
    kChoiceClear = 4017,
    kChoiceLevel = 4018,
    kChoicePrint = 4019,
    kEventOverlayClosed = 4020,
    kChoiceNone = 4021,
    kEventQuitOverlay = 4022,
    kEventCredits = 4023,
    kEventQuit = 4024,
    kEventReplayOverlay = 4025,
    kChoicePlayAgain = 4027,
    kChoiceNextLevel = 4028,
};

class ControlPanel : public VEventHandler {
public:
    enum { kButtonCount = 14 };
    static const char *const kButtonNames[kButtonCount];

    ControlPanel();
    ~ControlPanel() override;
    int32_t HandleEvent(VEvent &event) override;

    void ShowTab();
    void Open(int32_t level, int32_t printingWanted);
    void Select(ControlPanelButton &button);
    void OnButton(const SString &name);
    void Close();
    // Closes an open panel at once, as Close does but posting no choice
    // (a cheat jump leaves the scene under it).
    void CloseQuietly();
    int32_t IsOpen() const { return m_bRegistered; }

    // Null for a name that is no button.
    ControlPanelButton *FindButton(const char *name);
    ControlPanelButton &Icon(int32_t level) { return m_cButtons[5 + level]; }
    int32_t GetChosenLevel() const { return m_nChosenLevel; }
    int32_t GetXOffset() const { return m_nXOffset; }
    ControlPanelButton *GetSelected() const { return m_pSelected; }
    int32_t IsPrintOffered() const { return m_bPrintOffered; }

    APIAnimation m_cTab;
    APICResourceList m_cButtonTable;
    APIAnimation m_cPanel;
    APIHotspotSet m_cHotspots;

private:
    void SetTab(const char *name);
    int32_t ChoiceOf(const ControlPanelButton *button) const;
    void Unregister();
    void RemovePaths();

    int32_t m_nSavedGroup = 2;
    int32_t m_nOpeningLevel = 0;
    int32_t m_nChosenLevel = 0;
    APITimer m_cOkTimer;
    int32_t m_nXOffset = 0;
    APITimer m_cIdleTimer;
    ControlPanelButton *m_pSelected = nullptr;
    ControlPanelButton m_cButtons[kButtonCount];
    int32_t m_bPrintOffered = 0;
    bool m_bRegistered = false;
};

// The x offset of an overlay: in the wide Garden, the camera's pan position
// times 320, so that the overlay sits in view; else 0.
int32_t OverlayXOffset();
