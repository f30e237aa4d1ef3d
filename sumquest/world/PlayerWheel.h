#pragma once
// The player wheel: the saved players' names, five at a time, each drawn
// with one letter picture per character; a knob (the acorn) on a track
// scrolls the list, a click on a name marks it and the green balloon
// chooses it (3018 to the Intro); "balloons" closes without a choice
// (3019). Ctrl+P while it is open shows a delete button that removes the
// marked player.
#include <cstdint>

#include "APIAnimation.h"
#include "APIResources.h"
#include "APISounds.h"
#include "shell/PlayerFiles.h"
#include "SEventManager.h"
#include "SHotspots.h"
#include "STimers.h"

enum : int32_t { kEventWheelChosen = 3018, kEventWheelClosed = 3019 };

class PlayerWheel : public VEventHandler {
public:
    enum { kRowsShown = 5, kTopY = 123, kRowHeight = 52, kKnobX = 166, kKnobTop = 104, kKnobBottom = 310 };

    PlayerWheel();
    ~PlayerWheel() override;
    PlayerWheel(const PlayerWheel &) = delete;
    PlayerWheel &operator=(const PlayerWheel &) = delete;

    void Open();
    void Close();
    int32_t HandleEvent(VEvent &event) override;
    void OnHotspot(const SString &name, int32_t x, int32_t y);
    void BuildRows();
    void ShowRows(int32_t y, int32_t first, int32_t last);
    void HideRows(int32_t first, int32_t last);
    void PlaceMarker();
    void ReleaseLetters();
    void OnDrag(int32_t knobY);
    void EndDrag();
    int32_t Snap(int32_t y) const;

    int32_t IsOpen() const { return m_bRegistered; }
    int32_t GetPlayerCount() const { return m_nPlayerCount; }
    int32_t GetMarkedRow() const { return m_nMarkedRow; }
    int32_t GetTopRow() const { return m_nTopRow; }
    int32_t GetKnobY() const { return m_nKnobY; }
    int32_t GetKnobStep() const { return m_nKnobStep; }
    APIAnimation &Letter(int32_t row, int32_t k) { return m_cLetters[row][k]; }
    APIAnimation &Marker() { return m_cMarker; }
    APIAnimation &Knob() { return m_cKnob; }

private:
    void LowerTopRow();
    int32_t LetterRow(char c) const;

    int32_t m_nPlayerCount = 0;
    int32_t m_nKnobPositions = 1;
    int32_t m_nLetterCounts[kSlotCount] = {};
    int32_t m_nMarkedRow = 0;
    int32_t m_nTopRow = 0;
    int32_t m_nKnobY = kKnobTop;
    int32_t m_nKnobStep = 0;
    APIHotspotSet m_cHotspots;
    APIAnimation m_cBackdrop;
    APIAnimation m_cKnob;
    APIAnimation m_cBalloons;
    APIAnimation m_cGreenBalloon;
    APIAnimation m_cMarker;
    APIAnimation m_cLetters[kSlotCount][13];
    APITimer m_cPromptTimer;
    APITimer m_cActionTimer;
    APITimer m_cRepromptTimer;
    int32_t m_bDragging = 0;
    int32_t m_bFirstPrompt = 1;
    int32_t m_bClicked = 0;
    int32_t m_bChosen = 0;
    APITimer m_cDragTimer;
    APITimer m_cOpenTimer;
    APISounds m_cVoice;
    APISounds m_cClick;
    APIAnimation m_cDeleteUnlocked;
    APIAnimation m_cDeletePressed;
    int32_t m_bDeleteUnlocked = 0;
    SSimpleTable m_cLetterTable;
    bool m_bRegistered = false;
};
