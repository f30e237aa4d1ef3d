/*
 * Lets a new player type a name by keyboard or by pressing letter hotspots, and saves it when
 * accepted. Both inputs meet in AddLetter, which checks the character, keeps one picture per
 * character and calls Layout to place the line and measure it again. Accepting goes through
 * OnHotspot, which refuses an empty name and warns once about a taken one. Spoken prompts, hints
 * and delayed actions return to HandleEvent as numbered events, each set in the shared gWorkEvent
 * just before its clip or timer starts. Close ends the panel in one of two ways, chosen by
 * m_bGoingToIntro.
 */
#include "SignInPanel.h"

#include <cstring>

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "shell/PlayerFiles.h"
#include "shell/SceneMedia.h"
#include "shell/SceneNames.h"
#include "shell/SceneSwitcher.h"
#include "shell/TableLookup.h"

namespace {

enum : int32_t {
    // The numbers must stay within 1000 to 1999, or the range check in HandleEvent would pass over
    // them.
    kShowHint = 1001,
    kStart = 1002,
    kPromptDone = 1003,
    kIdle = 1004,
    kAccept = 1005,
    kGiveUp = 1006,
    kToIntro = 1007,
    kReopenGate = 1008,
    kTakenFirstDone = 1009,
    kTakenDone = 1010,
    kBackspaceRest = 1011,
};

// Each of these lists ends with nullptr, because SetNames is given no count.
const char *const kBackspaceHintClips[] = {"ysis1000", "ysis1001", nullptr};
const char *const kIdlePromptClips[] = {"ysis1006", "ysis1007", nullptr};
const char *const kEmptyNameClips[] = {"ysis1012", "ysis1013", nullptr};
const char *const kNameTakenClips[] = {"ysis1014", "ysis1015", nullptr};
const char *const kAfterNameTakenClips[] = {"ysis1016", "ysis1018", nullptr};
const char *const kTooLongClips[] = {"ysis1021", "ysis1022", "ysis1023", nullptr};

// Close removes the same four paths from a list of its own, so a change here has to be made there
// too.
const char *const kSearchPaths[] = {"Sign_In", "SI", "Wheel", "WB"};

// The width of each character in the units a name may fill (below 160).
const int32_t kLetterWidths[26] = {16, 11, 15, 13, 9, 9, 18, 10, 4, 9, 12, 9, 17,
                                   14, 18, 11, 17, 12, 9, 10, 13, 13, 19, 14, 13, 11};

// Accepts capitals only. AddLetter converts its character first, but OnHotspot tests the name as
// it stands, so a letter hotspot has to be named with a capital.
bool IsNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || c == ' ' || c == '-'; }

}  // namespace

// These units serve the length limit and are separate from the picture widths Layout uses for
// placing. "ANN" counts 16 + 14 + 14 = 44; a character that can't be in a name counts 0.
int32_t SignInPanel::CharacterWidth(char c) {
    if (c >= 'A' && c <= 'Z') return kLetterWidths[c - 'A'];
    if (c == ' ') return 14;
    if (c == '-') return 6;
    return 0;
}

void AddPlayer(const SString &name) { GetSaveSlots().Add(SString(name)); }
SString GetPlayerNameAt(int32_t i) { return GetSaveSlots().GetName(i); }

SignInPanel::SignInPanel() {
    m_cBackspaceHint.SetNames(kBackspaceHintClips);
    m_cIdlePrompt.SetNames(kIdlePromptClips);
    m_cEmptyName.SetNames(kEmptyNameClips);
    m_cNameTaken.SetNames(kNameTakenClips);
    m_cAfterNameTaken.SetNames(kAfterNameTakenClips);
    m_cTooLong.SetNames(kTooLongClips);
}

SignInPanel::~SignInPanel() {
    if (m_bRegistered && GetAppEventManager()) APIEvents::RemoveHandler(this);
}

// The typed name, its width and the gate are reset before the handler is added, so the first event
// finds an empty panel. Welcome waits for the posted kStart, which also turns commands on.
void SignInPanel::Open(int32_t priority) {
    PauseGroup(2);
    gSceneHotspots.Disable();
    SetCurrentGroup(0);
    for (const char *path : kSearchPaths) {
        GameTrace::Line("path + %s", path);
        gAPIResources.AddSearchPath(SString(path));
    }
    m_cHotspots.Load(SString("SignIn.hot"));
    GameTrace::Line("hot + SignIn.hot");
    m_cLetterTable.Load(SString("SignIn.txt"));
    m_cBalloons.Set(SString("ysie0001"), 80);
    m_cGreenBalloon.Set(SString("ysie0002"), 80);
    m_sTypedName = SString();
    m_sLastRefused = SString();
    m_nNameWidth = 0;
    m_bGoingToIntro = 0;
    m_bVoiceGate = 1;
    APIEvents::AddHandler(this, priority);
    m_bRegistered = true;
    PostAppEvent(kStart);
}

// The timer is killed as well as the picture hidden, or a hint still waiting would appear after
// the player has already acted.
void SignInPanel::HideHint() {
    m_cPromptTimer.Kill();
    if (m_cGreenBalloon.GetObject()) m_cGreenBalloon.Hide();
}

// The green balloon is due 19 seconds after the clip starts. When the clip ends, kPromptDone hides
// it again, or cancels it if it has not appeared yet.
void SignInPanel::Welcome() {
    gWorkEvent.Set(kPromptDone, SString());
    StreamClip(gVoiceSound, "ysis8001", &gWorkEvent);
    gWorkEvent.Set(kShowHint, SString());
    m_cPromptTimer.Start(19000, gWorkEvent);
}

int32_t SignInPanel::IsNameTaken() const {
    SaveSlots &slots = GetSaveSlots();
    for (int32_t i = 0; i < slots.GetCount(); ++i)
        if (GetPlayerNameAt(i) == m_sTypedName) return 1;
    return 0;
}

// A click sound or letter voice sounds only while the gate is open; each
// closes it for a millisecond.
void SignInPanel::GateClick(const char *how, const char *name) {
    // A sound asked for while the gate is closed is dropped, not kept for later, so a burst of
    // keys does not pile up sounds.
    if (!m_bVoiceGate) return;
    m_bVoiceGate = 0;
    gWorkEvent.Set(kReopenGate, SString());
    m_cGateTimer.Start(1, gWorkEvent);
    // "nav" plays a fixed click and ignores the name, so its callers pass nullptr.
    if (std::strcmp(how, "nav") == 0) PlayNavClip5002NoEvent();
    else if (std::strcmp(how, "play") == 0) PlayClip(gVoiceSound, name, nullptr);
    else StreamClip(gVoiceSound, name, nullptr);
}

int32_t SignInPanel::LetterRow(char c) const {
    char key[2] = {c, 0};
    return FindRowChecked(m_cLetterTable, "SignIn.txt", "letter", key);
}

// The names are tested in order, and whatever is left at the end counts as accepting the name. A
// new hotspot that should do something else needs its own test before that point, as "overlay"
// has.
void SignInPanel::OnHotspot(const SString &name) {
    if (name == "balloons") {
        // Without a saved player in the first slot this press is ignored, so the panel can't be
        // left that way.
        if (!GetSaveSlots().IsFirstSlotUsed()) return;
        SetCommandsAllowed(0);
        GateClick("nav", nullptr);
        m_cBalloons.ShowFrame();
        gWorkEvent.Set(kGiveUp, SString());
        m_cActionTimer.Start(500, gWorkEvent);
        return;
    }
    if (name.GetLength() == 1 && IsNameCharacter(name.GetAt(0))) {
        AddLetter(name.GetAt(0), 0);
        return;
    }
    if (name == "backspace") {
        AddLetter(8, 0);
        return;
    }
    if (name == "overlay") return;
    if (m_sTypedName.GetLength() == 0) {
        HideHint();
        gVoiceSound.Stop();
        m_cEmptyName.PlayNext(nullptr);
    } else if (IsNameTaken() && !(m_sTypedName == m_sLastRefused)) {
        m_sLastRefused = m_sTypedName;
        HideHint();
        const char *clip = m_cNameTaken.NextName();
        gWorkEvent.Set(kTakenDone, SString());
        // The hour-long timer carries the final event of the two warning clips. Normally the clips
        // get there first, by way of kTakenFirstDone, and kTakenDone kills the timer.
        gSkipTimer.Start(3600000, gWorkEvent);
        gWorkEvent.Set(kTakenFirstDone, SString());
        StreamClip(m_cVoice, clip, &gWorkEvent);
    } else {
        SetCommandsAllowed(0);
        GateClick("nav", nullptr);
        m_cGreenBalloon.ShowFrame();
        gWorkEvent.Set(kAccept, SString());
        // The name is saved by kAccept half a second later, with commands off in the meantime, so
        // the pressed balloon can be seen first.
        m_cActionTimer.Start(500, gWorkEvent);
    }
}

// Handles letters, backspace (8) and Return (13) alike for keys and hotspots; silent leaves out
// the sounds. Characters that can't be used return early and don't restart the idle timer.
void SignInPanel::AddLetter(int32_t character, int32_t silent) {
    char c = ToUpperChar(character);
    // A name can't begin with a space, so a name made of spaces alone can't arise here.
    if (c == ' ' && m_sTypedName.GetLength() == 0) return;
    if (!IsNameCharacter(c) && c != 8 && c != 13) return;
    if (c == 8) {
        if (m_sTypedName.GetLength() > 0) {
            if (!silent) GateClick("nav", nullptr);
            // Picture i belongs to character i, so the last picture is released while the old
            // length still gives its index.
            m_cLetters[m_sTypedName.GetLength() - 1].Release();
            m_sTypedName = m_sTypedName.Left(m_sTypedName.GetLength() - 1);
            Layout(m_sTypedName);
        } else if (!silent) {
            GateClick("play", "ynvx008");
        }
    } else if (c == 13) {
        OnHotspot(SString("green balloon"));
    } else if (m_sTypedName.GetLength() >= kMaxLetters || m_nNameWidth + CharacterWidth(c) >= kMaxWidth) {
        if (!silent) GateClick("stream", m_cTooLong.NextName());
        DebugTrace("***Username too long! it's already %d pixels wide!!!!!\n", m_nNameWidth);
        GameTrace::Line("name too long %d", m_nNameWidth);
    } else {
        // The character is appended first, so that length - 1 is the index of its new picture.
        m_sTypedName.AppendChar(c);
        int32_t row = LetterRow(c);
        APIAnimation &letter = m_cLetters[m_sTypedName.GetLength() - 1];
        letter.Set(SString(m_cLetterTable.GetStr("anim", row)));
        letter.ShowFrame();
        Layout(m_sTypedName);
        if (!silent) GateClick("play", m_cLetterTable.GetStr("vo", row));
    }
    m_cIdleTimer.Kill();
    gWorkEvent.Set(kIdle, SString());
    // The reminder comes after 5 seconds without movement once something is typed, and after 30
    // seconds while the name is empty.
    m_cIdleTimer.StartMoveReset(m_sTypedName.GetLength() ? 5000 : 30000, gWorkEvent);
}

// Measures the name twice, in limit units for AddLetter and in pixels for placing, then sets the
// letters on a line that rises to the right. An empty name sets the width to 0 and places nothing.
void SignInPanel::Layout(const SString &name) {
    const int32_t n = name.GetLength();
    int32_t lineWidth = 0;
    m_nNameWidth = 0;
    for (int32_t i = 0; i < n; ++i) {
        char c = name.GetAt(i);
        m_nNameWidth += CharacterWidth(c);
        if (c == ' ') lineWidth += 9;
        else if (c == '-') lineWidth += m_cLetters[i].GetFrameWidth(1);
        else lineWidth += m_cLetters[i].GetFrameWidth(1) + 1;
    }
    // The line is centred on x 520 and climbs one pixel for every eight. A width of 160 starts at
    // x 440, y 174; halfway, 80 pixels on, y is 174 - 10 = 164, whatever the length of the name.
    const int32_t x0 = 520 - lineWidth / 2;
    const int32_t y0 = lineWidth / 16 + 164;
    int32_t x = x0, y = y0;
    for (int32_t i = 0; i < n; ++i) {
        char c = name.GetAt(i);
        APIAnimation &letter = m_cLetters[i];
        int32_t w = letter.GetFrameWidth(1);
        if (c == ' ') {
            // A space moves the position on but its own picture is not placed. Nine pixels across
            // raise the line by about one.
            x += 9;
            y -= 1;
        } else if (c == '-') {
            letter.SetX(x);
            // A hyphen sits 5 pixels lower than the letters around it.
            letter.SetY(y + 5);
            x += w + 1;
            y -= w / 8;
        } else {
            letter.SetX(x);
            letter.SetY(y);
            x += w + 1;
            // The height is worked out again from the distance to the start, so rounding in the
            // steps for spaces and hyphens doesn't add up along the name.
            y = y0 - (x - x0) / 8;
        }
    }
}

void SignInPanel::Close() {
    KillGroup(0);
    m_cHotspots.Unload();
    GameTrace::Line("hot - SignIn.hot");
    m_cLetterTable.Unload();
    SetCurrentGroup(2);
    ResumeGroup(2);
    gSceneHotspots.Enable();
    for (const char *path : {"SI", "Sign_In", "WB", "Wheel"}) {
        GameTrace::Line("path - %s", path);
        gAPIResources.RemoveSearchPath(SString(path));
    }
    // On the way to the Intro the handler stays registered, because kToIntro must still reach it;
    // that case removes it. Otherwise the handler is removed here before kEventSignInClosed is
    // posted.
    if (m_bGoingToIntro) return;
    gWorkEvent.Set(kEventSignInClosed, SString());
    if (m_bRegistered) APIEvents::RemoveHandler(this);
    m_bRegistered = false;
    GameTrace::Line("post %d", kEventSignInClosed);
    APIEvents::Post(gWorkEvent);
}

int32_t SignInPanel::HandleEvent(VEvent &event) {
    if (event.GetType() == kEventKey) {
        // Keys are dropped while commands are off, for instance in the half second between
        // accepting a name and saving it.
        if (AreCommandsAllowed()) {
            HideHint();
            AddLetter(static_cast<SKeyEvent &>(event).GetChar(), 0);
        }
        return 1;
    }
    if (event.GetType() == kEventHotspot) {
        auto &h = static_cast<SHotspotEvent &>(event);
        if (h.mKind == kHotspotPressed) {
            HideHint();
            // Drops hotspot events still queued behind this press, so that a quick second press
            // does not act as well.
            APIEvents::CancelPending(kEventHotspot);
            SString name = h.mName;
            OnHotspot(name);
        } else if (h.mKind == kHotspotEntered && h.mName == "backspace") {
            gWorkEvent.Set(kBackspaceRest, SString());
            // Resting on backspace for half a second brings a spoken hint; leaving it sooner kills
            // the timer.
            m_cBackspaceTimer.Start(500, gWorkEvent);
        } else if (h.mKind == kHotspotLeft && h.mName == "backspace") {
            m_cBackspaceTimer.Kill();
        }
        return 1;
    }
    if (event.GetType() != kEventApp) return 1;
    auto &a = static_cast<SAppEvent &>(event);
    if (a.mInt1 < 1000 || a.mInt1 > 1999) return 1;
    GameTrace::Line("app %d in SignIn", a.mInt1);
    switch (a.mInt1) {
    case kShowHint:
        m_cGreenBalloon.ShowFrame();
        break;
    case kStart:
        Welcome();
        SetCommandsAllowed(1);
        break;
    case kPromptDone:
        HideHint();
        gWorkEvent.Set(kIdle, SString());
        m_cIdleTimer.StartMoveReset(10000, gWorkEvent);
        break;
    case kIdle:
        // A reminder is spoken only when both voices are silent. An empty name gets the whole
        // welcome again, a started one a shorter round with the green balloon due after 4 seconds.
        if (gVoiceSound.IsDone() && m_cVoice.IsDone()) {
            if (m_sTypedName.GetLength() == 0) {
                Welcome();
            } else {
                gWorkEvent.Set(kPromptDone, SString());
                StreamClip(gVoiceSound, m_cIdlePrompt.NextName(), &gWorkEvent);
                gWorkEvent.Set(kShowHint, SString());
                m_cPromptTimer.Start(4000, gWorkEvent);
            }
        }
        break;
    case kAccept:
        AddPlayer(m_sTypedName);
        Close();
        break;
    case kGiveUp:
        // The flag has to be set before Close, which reads it to decide whether to unregister and
        // post.
        m_bGoingToIntro = 1;
        Close();
        gWorkEvent.Set(kToIntro, SString());
        m_cActionTimer.Start(1, gWorkEvent);
        break;
    case kToIntro:
        // Finishes what Close left open, and does so before the scene changes.
        if (m_bRegistered) APIEvents::RemoveHandler(this);
        m_bRegistered = false;
        GoToScene(SCENE_INTRO, nullptr);
        break;
    case kReopenGate:
        m_bVoiceGate = 1;
        break;
    case kTakenFirstDone:
        gWorkEvent.Set(kTakenDone, SString());
        StreamClip(m_cVoice, m_cAfterNameTaken.NextName(), &gWorkEvent);
        break;
    case kTakenDone:
        // Also reached through the skip timer, when a warning clip may still be playing, so the
        // voice is stopped here.
        m_cVoice.Stop();
        gSkipTimer.Kill();
        break;
    case kBackspaceRest:
        if (gVoiceSound.IsDone()) {
            HideHint();
            StreamClip(gVoiceSound, m_cBackspaceHint.NextName(), nullptr);
        }
        break;
    default:
        break;
    }
    event.SetHandled();
    return 1;
}
