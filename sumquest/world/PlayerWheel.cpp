/*
 * Shows a scrolling list of saved player names in a window of five rows and lets one be marked,
 * chosen or deleted. Open pauses group 2, builds pictures for the whole list and registers the
 * handler; scrolling then just hides and shows rows around m_nTopRow. While the knob is dragged a
 * timer polls its position, Snap turns that into a stop, and the stop gives the top row. Presses
 * mostly start a 500 ms timer whose event does the real work, so the pressed picture can be seen
 * first. Close undoes Open, and the caller posts the result afterwards.
 */
#include "PlayerWheel.h"

#include <cstring>

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "shell/SceneMedia.h"
#include "SignInPanel.h"

namespace {

enum : int32_t {
    // The wheel's own steps lie between 1000 and 1999, the range HandleEvent accepts. The answers
    // 3018 and 3019 lie outside it, so they are not consumed here.
    kDragTick = 1001,
    kShowHint = 1002,
    kOpened = 1003,
    kPromptDone = 1004,
    kReprompt = 1005,
    kChosen = 1006,
    kGiveUp = 1007,
    kDelete = 1008,
};

// The letter pictures of the names.
const char *const kLetterCells[] = {
    "letter", "anim", nullptr,
    "A", "ywbe0008", "B", "ywbe0009", "C", "ywbe0010", "D", "ywbe0011", "E", "ywbe0012", "F", "ywbe0013",
    "G", "ywbe0014", "H", "ywbe0015", "I", "ywbe0016", "J", "ywbe0017", "K", "ywbe0018", "L", "ywbe0019",
    "M", "ywbe0020", "N", "ywbe0021", "O", "ywbe0022", "P", "ywbe0023", "Q", "ywbe0024", "R", "ywbe0025",
    "S", "ywbe0026", "T", "ywbe0027", "U", "ywbe0028", "V", "ywbe0029", "W", "ywbe0030", "X", "ywbe0031",
    "Y", "ywbe0032", "Z", "ywbe0033", " ", "ywbe0034", "-", "ywbe0035",
    nullptr,
};

}  // namespace

PlayerWheel::PlayerWheel() { m_cLetterTable.SetCells(kLetterCells); }

PlayerWheel::~PlayerWheel() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

// A character without a picture falls back to row 0, so that GetStr is not handed a negative row.
int32_t PlayerWheel::LetterRow(char c) const {
    char key[2] = {c, 0};
    int32_t row = m_cLetterTable.FindRow("letter", key, 1);
    return row < 0 ? 0 : row;
}

void PlayerWheel::Open() {
    // The scene beneath is held by pausing group 2 and disabling its hotspots; Close must undo
    // both, or the scene would stay frozen.
    PauseGroup(2);
    gSceneHotspots.Disable();
    SetCurrentGroup(0);
    for (const char *path : {"Wheel", "WB"}) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
    m_cHotspots.Load(SString("ywbovrly.hot"));
    GameTrace::Line("hot + ywbovrly.hot");
    // With a full set of slots the "balloons" hotspot is disabled, so closing without a choice
    // isn't offered.
    if (GetSaveSlots().GetCount() >= kSlotCount) m_cHotspots.DisableHotspot(SString("balloons"));
    m_cBackdrop.Set(SString("ywbe0001"), 90);
    m_cBackdrop.ShowFrame();
    m_cBalloons.Set(SString("ywbe0005"), 80);
    m_cBalloons.ShowFrame();
    // Showing and then hiding the picture prepares it now, so that a later press needs just Show.
    m_cBalloons.Hide();
    m_cGreenBalloon.Set(SString("ywbe0003"), 80);
    m_cGreenBalloon.ShowFrame();
    m_cGreenBalloon.Hide();
    // Both rows must be reset before the list is drawn, because ShowRows uses the marked row to
    // decide where the marker goes.
    m_nMarkedRow = m_nTopRow = 0;
    BuildRows();
    ShowRows(kTopY, m_nTopRow, m_nTopRow + kRowsShown - 1);
    m_bDragging = 0;
    m_bFirstPrompt = 1;
    m_bDeleteUnlocked = 0;
    m_cKnob.Set(SString("ywbe0002"), 80, kNotGiven, kNotGiven, kNotGiven, kNotGiven, kKnobX, kKnobTop);
    m_cKnob.ShowFrame();
    m_cKnob.AttachHotspot(SString("acorn"), m_cHotspots);
    APIEvents::AddHandler(this, 200);
    m_bRegistered = true;
    m_bClicked = m_bChosen = 0;
    gWorkEvent.Set(kOpened, SString());
    m_cOpenTimer.Start(500, gWorkEvent);
    gWorkEvent.Set(kShowHint, SString());
    // The hint is due 7000 ms after the prompt begins, as in kReprompt; the prompt itself waits
    // 500 ms for kOpened, which makes 7500 from here.
    m_cPromptTimer.Start(7500, gWorkEvent);
}

// Posts nothing itself: kChosen and kGiveUp post their own answer after this returns, when the
// handler is already removed and the scene is running again.
void PlayerWheel::Close() {
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    m_cBackdrop.Release();
    KillGroup(0);
    ReleaseLetters();
    m_cHotspots.Unload();
    GameTrace::Line("hot - ywbovrly.hot");
    SetCurrentGroup(2);
    ResumeGroup(2);
    gSceneHotspots.Enable();
    for (const char *path : {"WB", "Wheel"}) {
        GameTrace::Line("path - %s", path);
        gAPIResources.RemoveSearchPath(SString(path));
    }
}

// Rebuilds the pictures from the save slots, both at opening and after a deletion. Callers set the
// top and marked rows themselves and call ShowRows afterwards, since the letters are placed at y
// 480 and get their row position there.
void PlayerWheel::BuildRows() {
    SaveSlots &slots = GetSaveSlots();
    m_nPlayerCount = slots.GetCount();
    // One knob stop for each possible top row, and at least one. Eight players give 4 stops, and
    // the step is (310 - 104) / 3 = 68 after rounding down; up to five players give one stop and a
    // step of 0, which means the list does not scroll.
    m_nKnobPositions = m_nPlayerCount - 4 < 1 ? 1 : m_nPlayerCount - 4;
    m_nKnobY = kKnobTop;
    m_nKnobStep = m_nKnobPositions < 2 ? 0 : (kKnobBottom - kKnobTop) / (m_nKnobPositions - 1);
    for (int32_t &count : m_nLetterCounts) count = 0;
    for (int32_t i = 0; i < m_nPlayerCount; ++i) {
        SString name = GetPlayerNameAt(i);
        // Names are cut at 13 characters, the number of pictures a row of m_cLetters holds.
        int32_t length = name.GetLength() < 13 ? name.GetLength() : 13;
        m_nLetterCounts[i] = length;
        int32_t x = 291;
        for (int32_t j = 0; j < length; ++j) {
            char c = name.GetAt(j);
            APIAnimation &letter = m_cLetters[i][j];
            letter.Set(SString(m_cLetterTable.GetStr("anim", LetterRow(c))), 80, kNotGiven, kNotGiven, kNotGiven,
                       kNotGiven, x, 480);
            letter.ShowFrame();
            x += letter.GetWidth() + 2;
            // A space moves on by 9 more than its picture width and the usual gap of 2.
            if (c == ' ') x += 9;
        }
    }
    m_cMarker.Set(SString("ywbe0004"), 80, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 271, 480);
    m_cMarker.ShowFrame();
    // Window rows without a player can't be pressed: with three players, "graphic slot 3" and
    // "graphic slot 4" are disabled.
    for (int32_t n = m_nPlayerCount; n < kRowsShown; ++n) {
        SString slot;
        slot.Format("graphic slot %d", n);
        m_cHotspots.DisableHotspot(slot);
    }
}

// Rows past the end of the list are left out, and negative rows are skipped without using up any
// height. From 123 the five rows stand at 123, 175, 227, 279 and 331.
void PlayerWheel::ShowRows(int32_t y, int32_t first, int32_t last) {
    for (int32_t row = first; row <= last && row < m_nPlayerCount; ++row) {
        if (row < 0) continue;
        // The marker is shown just when its row is inside the range being drawn; it sits 8 above
        // the letters.
        if (row == m_nMarkedRow) {
            m_cMarker.SetY(y - 8);
            m_cMarker.Show();
        }
        for (int32_t k = 0; k < m_nLetterCounts[row]; ++k) {
            m_cLetters[row][k].SetY(y);
            m_cLetters[row][k].Show();
        }
        y += kRowHeight;
    }
}

// Has to run with the old window before m_nTopRow changes, or rows that have scrolled out would
// stay on the screen.
void PlayerWheel::HideRows(int32_t first, int32_t last) {
    for (int32_t row = first; row <= last && row < m_nPlayerCount; ++row) {
        if (row < 0) continue;
        if (row == m_nMarkedRow && m_cMarker.GetObject()) m_cMarker.Hide();
        for (int32_t k = 0; k < m_nLetterCounts[row]; ++k)
            if (m_cLetters[row][k].GetObject()) m_cLetters[row][k].Hide();
    }
}

// 115 is kTopY less the 8 used in ShowRows. With row 3 marked and row 1 on top the marker goes to
// 2 * 52 + 115 = 219, which is 8 above that row's letters at 227.
void PlayerWheel::PlaceMarker() {
    m_cMarker.SetY((m_nMarkedRow - m_nTopRow) * kRowHeight + 115);
    m_cMarker.Show();
}

// Walks the whole array and not the stored counts, so it does not depend on m_nPlayerCount or the
// letter counts being current.
void PlayerWheel::ReleaseLetters() {
    for (auto &row : m_cLetters)
        for (APIAnimation &letter : row) letter.Release();
    m_cMarker.Release();
}

// Clamps to the track, then rounds down to a stop. With a step of 68, y 200 gives 96 / 68 = 1 and
// so 104 + 68 = 172. The test for a step of 0 must come before the division.
int32_t PlayerWheel::Snap(int32_t y) const {
    if (y < kKnobTop) return kKnobTop;
    if (y > kKnobBottom) return kKnobBottom;
    if (m_nKnobStep == 0) return m_nKnobY;
    return kKnobTop + m_nKnobStep * ((y - kKnobTop) / m_nKnobStep);
}

// Keeps the window filled: the top row can be at most the player count less 5, or 0 for shorter
// lists. With eight players a top row of 4 becomes 3.
void PlayerWheel::LowerTopRow() {
    while (m_nTopRow > 0 && m_nTopRow + kRowsShown > m_nPlayerCount) --m_nTopRow;
}

void PlayerWheel::OnDrag(int32_t knobY) {
    int32_t s = Snap(knobY);
    // The list is redrawn when the knob reaches another stop, not at each tick. A step of 0 also
    // ends here, before the division below.
    if (s == m_nKnobY || m_nKnobStep == 0) return;
    bool down = s > m_nKnobY;
    m_nKnobY = s;
    HideRows(m_nTopRow, m_nTopRow + kRowsShown - 1);
    m_nTopRow = (s - kKnobTop) / m_nKnobStep;
    if (down) LowerTopRow();
    ShowRows(kTopY, m_nTopRow, m_nTopRow + kRowsShown - 1);
}

// Settles the knob on its stop and works out the top row, but draws nothing; the release case in
// HandleEvent redraws the list after it.
void PlayerWheel::EndDrag() {
    m_bDragging = 0;
    m_cDragTimer.Kill();
    int32_t s = Snap(m_cKnob.GetY());
    m_cKnob.EndDrag();
    m_cKnob.MoveTo(kKnobX, s, kNotGiven, kNotGiven, gNoneEvent, 0);
    if (m_nKnobStep != 0) {
        m_nKnobY = s;
        m_nTopRow = (s - kKnobTop) / m_nKnobStep;
        LowerTopRow();
    }
}

// A press on anything but the background silences the voices and takes away the hint before it
// acts. The coordinates matter just for the knob; the Return key passes 0, 0.
void PlayerWheel::OnHotspot(const SString &name, int32_t x, int32_t y) {
    if (!(name == "background")) {
        gVoiceSound.Stop();
        m_cVoice.Stop();
        m_cPromptTimer.Kill();
        if (m_cGreenBalloon.GetObject()) m_cGreenBalloon.Hide();
    }
    if (name == "acorn") {
        m_bDragging = 1;
        // Left and right of the rectangle are both kKnobX, so the knob can move up and down but
        // not sideways.
        m_cKnob.StartDrag(x, y, kNotGiven, kNotGiven, SRect(kKnobX, kKnobTop, kKnobX, kKnobBottom));
        gWorkEvent.Set(kDragTick, SString());
        m_cDragTimer.Start(100, gWorkEvent, 0);
    } else if (name.GetLength() == 14 && std::strncmp(name.c_str(), "graphic slot ", 13) == 0) {
        int32_t row = m_nTopRow + (name.GetAt(13) - '0');
        if (row >= 0 && row < m_nPlayerCount) {
            m_nMarkedRow = row;
            PlayNavClip5002NoEvent();
            PlaceMarker();
        }
    } else if (name == "green balloon") {
        SetCommandsAllowed(0);
        gVoiceSound.Stop();
        // Tells kPromptDone to do nothing, so that a clip ending during the next 500 ms doesn't
        // hide the green balloon or start another wait.
        m_bChosen = 1;
        SelectSlot(m_nMarkedRow);
        GameTrace::Line("player %d chosen", m_nMarkedRow);
        m_cGreenBalloon.Show();
        PlayNavClip5002NoEvent();
        gWorkEvent.Set(kChosen, SString());
        m_cActionTimer.Start(500, gWorkEvent);
    } else if (name == "delete button") {
        m_cDeletePressed.Show();
        SetCommandsAllowed(0);
        gWorkEvent.Set(kDelete, SString());
        m_cActionTimer.Start(500, gWorkEvent);
    } else if (name == "balloons") {
        SetCommandsAllowed(0);
        PlayNavClip5002NoEvent();
        m_cBalloons.Show();
        gWorkEvent.Set(kGiveUp, SString());
        m_cActionTimer.Start(500, gWorkEvent);
    } else if (name == "background") {
        // The background works as a switch: it starts the prompt when the voice is silent, and
        // otherwise stops it and waits 30 seconds before the next one.
        if (m_cVoice.IsDone()) {
            gWorkEvent.Set(kPromptDone, SString());
            StreamClip(m_cVoice, "ywbs1006", &gWorkEvent);
            gWorkEvent.Set(kShowHint, SString());
            m_cPromptTimer.Start(7000, gWorkEvent);
        } else {
            m_cVoice.Stop();
            m_cPromptTimer.Kill();
            if (m_cGreenBalloon.GetObject()) m_cGreenBalloon.Hide();
            gWorkEvent.Set(kReprompt, SString());
            m_cRepromptTimer.StartMoveReset(30000, gWorkEvent);
        }
    }
}

int32_t PlayerWheel::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventKey) {
        // Character 13 is the Return key, handled as a press on the green balloon.
        if (static_cast<SKeyEvent &>(event).GetChar() == 13) {
            gVoiceSound.Stop();
            OnHotspot(SString("green balloon"), 0, 0);
        }
        return 1;
    }
    if (event.GetType() == kEventHotspot) {
        auto &h = static_cast<SHotspotEvent &>(event);
        if (h.mKind == kHotspotPressed) {
            m_bClicked = 1;
            APIEvents::CancelPending(kEventHotspot);
            SString name = h.mName;
            OnHotspot(name, h.mX, h.mY);
        } else if (h.mKind == kHotspotReleased) {
            APIEvents::CancelPending(kEventHotspot);
            if (m_bDragging) {
                EndDrag();
                // EndDrag has already changed m_nTopRow, so the old window is no longer known; the
                // whole list is hidden before the new window is drawn.
                HideRows(0, m_nPlayerCount - 1);
                ShowRows(kTopY, m_nTopRow, m_nTopRow + kRowsShown - 1);
            }
        }
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    // This number lies above 1999, so it has to be tested before the range check further down.
    if (a.mInt1 == 4031) {
        // Ctrl+P: the parent's delete button, once per opening; no print
        // starts while the wheel is open.
        if (!m_bDeleteUnlocked) {
            m_bDeleteUnlocked = 1;
            m_cDeleteUnlocked.Set(SString("ywbe0006"), 80);
            m_cDeleteUnlocked.ShowFrame();
            m_cHotspots.EnableHotspot(SString("delete button"));
            m_cDeletePressed.Set(SString("ywbe0007"), 79);
            m_cDeletePressed.ShowFrame();
            m_cDeletePressed.Hide();
            GameTrace::Line("wheel delete unlocked");
        }
        event.SetHandled();
        return 1;
    }
    if (a.mInt1 < 1000 || a.mInt1 > 1999) return 1;
    GameTrace::Line("app %d in Wheel", a.mInt1);
    switch (a.mInt1) {
    case kDragTick:
        OnDrag(m_cKnob.GetY());
        break;
    case kShowHint:
        m_cGreenBalloon.Show();
        break;
    case kOpened:
        gWorkEvent.Set(kPromptDone, SString());
        StreamClip(m_cVoice, "ywbs1006", &gWorkEvent);
        SetCommandsAllowed(1);
        break;
    case kPromptDone:
        if (m_bChosen) break;
        m_cPromptTimer.Kill();
        m_cGreenBalloon.Hide();
        // When the list is long enough to scroll and nothing has been pressed yet, the prompt is
        // repeated once straight away. After that, repeats wait for 30 seconds.
        if (m_bFirstPrompt && m_nPlayerCount > 5 && !m_bClicked) {
            m_bFirstPrompt = 0;
            PostAppEvent(kReprompt);
        } else {
            gWorkEvent.Set(kReprompt, SString());
            m_cRepromptTimer.StartMoveReset(30000, gWorkEvent);
        }
        break;
    case kReprompt:
        gWorkEvent.Set(kPromptDone, SString());
        StreamClip(m_cVoice, "ywbs1006", &gWorkEvent);
        gWorkEvent.Set(kShowHint, SString());
        m_cPromptTimer.Start(7000, gWorkEvent);
        break;
    case kChosen:
        Close();
        PostAppEvent(kEventWheelChosen);
        break;
    case kGiveUp:
        Close();
        PostAppEvent(kEventWheelClosed);
        break;
    // The pictures are released while the old list still stands, then the slot is removed and the
    // rows are rebuilt. Moving the top row up by one keeps the window filled: eight players with
    // row 3 on top become seven with row 2 on top.
    case kDelete: {
        if (m_cDeletePressed.GetObject()) m_cDeletePressed.Hide();
        ReleaseLetters();
        GetSaveSlots().Remove(m_nMarkedRow);
        GameTrace::Line("player %d deleted", m_nMarkedRow);
        --m_nPlayerCount;
        if (--m_nTopRow < 0) m_nTopRow = 0;
        // With nobody left there is nothing to mark or draw, so the wheel leaves through kChosen,
        // which closes it and posts kEventWheelChosen.
        if (m_nPlayerCount <= 0) {
            PlayClip(m_cClick, "ynvx007", nullptr);
            PostAppEvent(kChosen);
            break;
        }
        // When the last row was deleted the mark moves to the new last one: of eight players,
        // deleting row 7 leaves seven and marks row 6.
        if (m_nMarkedRow == m_nPlayerCount) m_nMarkedRow = m_nPlayerCount - 1;
        BuildRows();
        ShowRows(kTopY, m_nTopRow, m_nTopRow + kRowsShown - 1);
        PlayClip(m_cClick, "ynvx007", nullptr);
        SetCommandsAllowed(1);
        break;
    }
    default:
        break;
    }
    event.SetHandled();
    return 1;
}
