/*
 * Runs the overlay panel from opening to closing. Open loads the tables and hotspots, sets up the
 * buttons and registers the handler; HandleEvent then turns hotspot presses into OnButton and
 * Select, which keep at most one button in m_pSelected. The ok and cancel hotspots start a chain
 * of the panel's own events, kStartClosing and kCloseNow, that ends in Close, where the selection
 * is posted as a choice together with the level. What Open takes, such as the group, search paths
 * and handler, Close and CloseQuietly both give back.
 */
#include "ControlPanel.h"

#include <cstdlib>
#include <cstring>

#include "shell/AppGlue.h"
#include "AsbApp.h"
#include "shell/GameTrace.h"
#include "SCamera.h"
#include "shell/SceneMedia.h"
#include "shell/SceneSwitcher.h"

namespace {

// These numbers lie in the range 1000 to 1999 that HandleEvent takes as the panel's own.
enum : int32_t { kIdlePrompt = 1001, kStartClosing = 1002, kCloseNow = 1003 };

bool Given(const char *text) { return text && text[0]; }

// An empty table cell reads as "".
const char *Cell(const SSimpleTable &table, const char *column, int32_t row) {
    const char *text = table.GetStr(column, row);
    return text ? text : "";
}

void ShowOrStill(APIAnimation &picture) {
    // A picture that has no object yet goes through ShowFrame; one that has is only shown again.
    if (picture.GetObject()) picture.Show();
    else picture.ShowFrame();
}

}  // namespace

// ---- buttons ----------------------------------------------------------------

void ControlPanelButton::SetUp(const char *normal, const char *grey, const char *hilite, const char *selectionClip,
                               const char *greyClip) {
    // Empty names are skipped, so a button may lack any of its pictures; the later calls test for
    // a name or an object before they touch one.
    if (Given(normal)) m_cNormal.Set(SString(normal), 90);
    if (Given(grey)) m_cGrey.Set(SString(grey), 90);
    if (Given(hilite)) m_cHighlight.Set(SString(hilite), 89);
    m_sSelectionClip = SString(selectionClip ? selectionClip : "");
    m_sGreyClip = SString(greyClip ? greyClip : "");
}

void ControlPanelButton::SetX(int32_t x) {
    for (APIAnimation *picture : {&m_cNormal, &m_cGrey, &m_cHighlight})
        if (picture->GetObject()) picture->SetX(x);
    // The position is kept because pictures without an object are passed over above; Enable,
    // Disable and Highlight apply it again once they have shown theirs.
    m_nX = x;
}

void ControlPanelButton::Enable() {
    if (m_cNormal.GetName().GetLength()) ShowOrStill(m_cNormal);
    if (m_cGrey.GetObject()) m_cGrey.Hide();
    SetX(m_nX);
}

void ControlPanelButton::Disable() {
    if (m_cNormal.GetObject()) m_cNormal.Hide();
    if (m_cGrey.GetName().GetLength()) ShowOrStill(m_cGrey);
    SetX(m_nX);
}

// The grey picture being visible is the only record that a button is disabled, so a button without
// one never counts as grey.
int32_t ControlPanelButton::IsGrey() { return m_cGrey.GetObject() && m_cGrey.IsVisible() ? 1 : 0; }

void ControlPanelButton::HideAll() {
    for (APIAnimation *picture : {&m_cNormal, &m_cGrey, &m_cHighlight})
        if (picture->GetObject()) picture->Hide();
}

void ControlPanelButton::Highlight() {
    if (m_cHighlight.GetName().GetLength()) ShowOrStill(m_cHighlight);
    SetX(m_nX);
}

void ControlPanelButton::Unhighlight() {
    if (m_cHighlight.GetObject()) m_cHighlight.Hide();
}

void ControlPanelButton::SaySelection() {
    // An empty clip (a scene without a print instruction) says nothing.
    if (m_sSelectionClip.GetLength()) StreamClip(gVoiceSound, m_sSelectionClip.c_str(), nullptr);
}

void ControlPanelButton::SayGrey() {
    if (m_sGreyClip.GetLength()) StreamClip(gVoiceSound, m_sGreyClip.c_str(), nullptr);
}

void ControlPanelButton::Release() {
    m_cNormal.Release();
    m_cGrey.Release();
    m_cHighlight.Release();
}

// ---- panel ------------------------------------------------------------------

const char *const ControlPanel::kButtonNames[kButtonCount] = {
    "clear", "song", "how to play", "clue",           "level",   "tumbo icon 0", "tumbo icon 1",
    "tumbo icon 2", "print", "ok", "back to woods", "back to garden", "goodbye", "global level"};

int32_t OverlayXOffset() {
    if (!(GetCurrentSceneName() == "Garden") || !gApp || !gApp->mCamera) return 0;
    // A camera position of 0.5 gives 160, and fractions of a pixel are cut off.
    return static_cast<int32_t>(gApp->mCamera->GetPosition() * 320.0f);
}

ControlPanel::ControlPanel() = default;

ControlPanel::~ControlPanel() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

ControlPanelButton *ControlPanel::FindButton(const char *name) {
    for (int i = 0; i < kButtonCount; ++i)
        if (std::strcmp(kButtonNames[i], name) == 0) return &m_cButtons[i];
    return nullptr;
}

void ControlPanel::SetTab(const char *name) {
    // The new picture takes the old one's place (the World scene moves the
    // tab with 4011).
    int32_t x = m_cTab.GetObject() ? m_cTab.GetX() : 0;
    int32_t y = m_cTab.GetObject() ? m_cTab.GetY() : 0;
    m_cTab.Set(SString(name), 100, kNotGiven, kNotGiven, kNotGiven, kNotGiven, 0, 0, 3);
    m_cTab.ShowFrame(100, kNotGiven, kNotGiven, 0, 0, 3);
    m_cTab.SetX(x);
    m_cTab.SetY(y);
    GameTrace::Line("show %s", name);
}

void ControlPanel::ShowTab() {
    m_cTab.Set(SString("ypsf002"));
    m_cTab.ShowFrame(100, kNotGiven, kNotGiven, 0, 0, 3);
    GameTrace::Line("show ypsf002");
    m_nXOffset = 0;
}

void ControlPanel::Open(int32_t level, int32_t printingWanted) {
    m_nXOffset = OverlayXOffset();
    SetTab("ypsf003");
    GameTrace::Line("path + Overlay");
    gAPIResources.AddSearchPath(SString("Overlay"));
    GameTrace::Line("path + OV");
    gAPIResources.AddSearchPath(SString("OV"));
    m_cButtonTable.Load(SString("DudeButt.txt"));
    // The default group is saved and 0 made current, so that what the panel makes can be cleared
    // with KillGroup(0) and the scene's group restored on closing.
    m_nSavedGroup = APIAnimations::GetDefaultGroup();
    SetCurrentGroup(0);
    m_nOpeningLevel = m_nChosenLevel = level;
    m_bPrintOffered = printingWanted != 0 && GetPrinterKind() != 2;
    m_cHotspots.Load(SString("CHP.hot"));
    m_cHotspots.MoveAll(m_nXOffset, 0);
    GameTrace::Line("hot + CHP.hot");
    APIEvents::AddHandler(this, 200);
    m_bRegistered = true;
    m_cPanel.Set(SString("ypsf001"), 100);
    m_cPanel.ShowFrame(100);
    m_cPanel.SetX(m_nXOffset);
    GameTrace::Line("show ypsf001 at %d", m_nXOffset);

    APICResourceList print;
    print.Load(SString("PSPrint.txt"));
    SString scene = GetCurrentSceneName();
    ControlPanelButton *printButton = FindButton("print");
    for (int32_t row = 0; row < m_cButtonTable.GetRowCount(); ++row) {
        const char *name = Cell(m_cButtonTable, "button", row);
        ControlPanelButton *button = FindButton(name);
        if (!button) continue;
        const char *selection = Cell(m_cButtonTable, "normal vo", row);
        if (button == printButton) {
            // The print button's clip comes from PSPrint.txt instead, from the first row for the
            // current scene; with no such row it stays empty.
            selection = "";
            for (int32_t p = 0; p < print.GetRowCount(); ++p)
                if (scene == Cell(print, "scene", p)) {
                    selection = Cell(print, "print instruction", p);
                    break;
                }
        }
        button->SetUp(Cell(m_cButtonTable, "normal element", row), Cell(m_cButtonTable, "grey element", row),
                      Cell(m_cButtonTable, "hilite element", row), selection, Cell(m_cButtonTable, "grey vo", row));
        button->SetX(m_nXOffset);
        // The first 10 characters mark an icon and the rest is its level: for tumbo icon 2, atoi
        // skips the space and reads 2. Of the icons, only the one for the current level is shown.
        bool icon = std::strncmp(name, "tumbo icon", 10) == 0;
        // The cell is searched as running text for the current scene's name. The length test is
        // needed because strstr finds an empty string in any text.
        bool valid = scene.GetLength() && std::strstr(Cell(m_cButtonTable, "valid scenes", row), scene.c_str());
        if (valid && !(button == printButton && !m_bPrintOffered)) {
            if (!icon) button->Enable();
            else if (std::atoi(name + 10) == m_nChosenLevel) button->Enable();
        } else if (!icon) {
            button->Disable();
        }
    }
    gWorkEvent.Set(kIdlePrompt, SString());
    m_cIdleTimer.StartMoveReset(30000, gWorkEvent, 0);
    FindButton("global level")->HideAll();
    m_nChosenLevel = m_nOpeningLevel;
    m_pSelected = nullptr;
    PlayClip(gVoiceSound, "ynvs5008", nullptr);
    SetCommandsAllowed(1);
}

// A press on the selected button clears the selection, except on level, which steps through the
// levels and clears only on coming back to the opening one. Grey buttons just say their clip and
// leave the selection as it is.
void ControlPanel::Select(ControlPanelButton &button) {
    ControlPanelButton &level = *FindButton("level");
    if (button.IsGrey()) {
        button.SayGrey();
        return;
    }
    if (m_pSelected == &level) {
        // The icon shown belongs to m_nChosenLevel, so it must be hidden before that number
        // changes.
        Icon(m_nChosenLevel).HideAll();
        if (&button == &level) {
            // Opened at level 1, presses give 2, then 0, then 1 again, which ends the selection.
            // Opened at 2 they give 0, then 1 without a spoken clip, then 2.
            m_nChosenLevel = (m_nChosenLevel + 1) % 3;
            Icon(m_nChosenLevel).Enable();
            if (m_nChosenLevel == m_nOpeningLevel) {
                level.Unhighlight();
                m_pSelected = nullptr;
            } else if (!(m_nChosenLevel == 1 && m_nOpeningLevel == 2)) {
                Icon(m_nChosenLevel).SaySelection();
            }
        } else {
            // Choosing another button drops a level change not yet confirmed: the opening level
            // and its icon come back.
            m_nChosenLevel = m_nOpeningLevel;
            level.Unhighlight();
            button.Highlight();
            m_pSelected = &button;
            Icon(m_nOpeningLevel).Enable();
            button.SaySelection();
        }
        return;
    }
    if (m_pSelected) m_pSelected->Unhighlight();
    if (m_pSelected == &button) {
        m_pSelected = nullptr;
        return;
    }
    button.Highlight();
    m_pSelected = &button;
    if (&button == &level) {
        Icon(m_nChosenLevel).HideAll();
        m_nChosenLevel = (m_nChosenLevel + 1) % 3;
        Icon(m_nChosenLevel).Enable();
        Icon(m_nChosenLevel).SaySelection();
    } else {
        button.SaySelection();
    }
}

void ControlPanel::OnButton(const SString &name) {
    // The ok button has an entry in kButtonNames too, so it is tested before the general case;
    // otherwise it would be selected in place of the button it confirms.
    if (name == "ok") {
        SetCommandsAllowed(0);
        FindButton("ok")->Highlight();
        gWorkEvent.Set(kStartClosing, SString());
        // The wait leaves the ok highlight visible for 500 ms before closing begins.
        m_cOkTimer.Start(500, gWorkEvent);
    } else if (name == "cancel") {
        SetCommandsAllowed(0);
        if (m_pSelected) m_pSelected->Unhighlight();
        m_pSelected = nullptr;
        PostAppEvent(kStartClosing);
    } else if (ControlPanelButton *button = FindButton(name.c_str())) {
        Select(*button);
    }
}

int32_t ControlPanel::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventHotspot) {
        auto &h = static_cast<SHotspotEvent &>(event);
        if (h.mKind == kHotspotEntered) {
            ControlPanelButton *button = FindButton(h.mName.c_str());
            if (button && button->IsGrey()) event.SetHandled();
        } else if (h.mKind == kHotspotPressed) {
            // Hotspot events still waiting are dropped, so one press is not followed by others
            // queued behind it.
            APIEvents::CancelPending(kEventHotspot);
            SString name = h.mName;
            OnButton(name);
        }
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 < 1000 || a.mInt1 > 1999) return 1;
    GameTrace::Line("app %d in Panel", a.mInt1);
    switch (a.mInt1) {
    case kIdlePrompt:
        // The prompt is held back while commands are off or the voice is still busy with a clip.
        if (AreCommandsAllowed() && gVoiceSound.IsDone()) StreamClip(gVoiceSound, "ynvs832", nullptr);
        break;
    case kStartClosing:
        KillGroup(0);
        gWorkEvent.Set(kCloseNow, SString());
        // The clip's end sends kCloseNow, so the panel stays up until the clip is over.
        PlayClip(gVoiceSound, "ynvs5009", &gWorkEvent);
        break;
    case kCloseNow:
        Close();
        break;
    default:
        break;
    }
    event.SetHandled();
    return 1;
}

int32_t ControlPanel::ChoiceOf(const ControlPanelButton *button) const {
    static const struct {
        const char *name;
        int32_t choice;
    } kChoices[] = {{"back to woods", kChoiceWoods}, {"back to garden", kChoiceGarden}, {"song", kChoiceSong},
                    {"clue", kChoiceClue},           {"how to play", kChoiceHowToPlay}, {"clear", kChoiceClear},
                    {"level", kChoiceLevel},         {"print", kChoicePrint}};
    // No selection must not come out as 0, because Close takes 0 as the request to quit.
    if (!button) return kChoiceNone;
    for (const auto &c : kChoices)
        if (button == const_cast<ControlPanel *>(this)->FindButton(c.name)) return c.choice;
    return 0;  // "goodbye" and any other: the quit overlay
}

void ControlPanel::Unregister() {
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
}

void ControlPanel::RemovePaths() {
    // The paths come off in the reverse of the order Open added them.
    GameTrace::Line("path - OV");
    gAPIResources.RemoveSearchPath(SString("OV"));
    GameTrace::Line("path - Overlay");
    gAPIResources.RemoveSearchPath(SString("Overlay"));
}

void ControlPanel::Close() {
    if (AreCommandsAllowed()) SetCommandsAllowed(0);
    KillGroup(0);
    SetCurrentGroup(m_nSavedGroup);
    m_cHotspots.Unload();
    GameTrace::Line("hot - CHP.hot");
    Unregister();
    int32_t choice = ChoiceOf(m_pSelected);
    if (choice) PostAppEvent(kEventOverlayClosed, choice, m_nChosenLevel);
    else PostAppEvent(kEventQuitOverlay);
    for (ControlPanelButton &button : m_cButtons) button.Release();
    m_cPanel.Release();
    SetTab("ypsf002");
    m_cButtonTable.Unload();
    RemovePaths();
}

void ControlPanel::CloseQuietly() {
    // m_bRegistered doubles as the mark of an open panel, so a call while it is closed gives
    // nothing back twice. Unlike in Close, no event is posted about the choice.
    if (!m_bRegistered) return;
    KillGroup(0);
    SetCurrentGroup(m_nSavedGroup);
    m_cHotspots.Unload();
    GameTrace::Line("hot - CHP.hot");
    Unregister();
    m_pSelected = nullptr;
    for (ControlPanelButton &button : m_cButtons) button.Release();
    m_cPanel.Release();
    SetTab("ypsf002");
    m_cButtonTable.Unload();
    RemovePaths();
}
