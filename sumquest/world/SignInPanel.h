#pragma once
// The panel on which a new child types a name: letters from the keyboard or
// the letter hotspots, shown as letter pictures on a gently rising line
// centred on x 520. The green balloon (or Enter) adds the player; the
// "balloons" hotspot gives up and goes to the Intro. A voice welcomes,
// prompts when nothing happens, explains backspace and answers every
// refusal (empty, too long, taken).
//
// Nothing in the game opens it; Open does what an opener must (its search
// paths, "SignIn.hot", the letter table "SignIn.txt" with columns "letter",
// "anim", "vo", its pictures) and starts it. When it closes after adding a
// player it posts 3012.
#include <cstdint>

#include "APIAnimation.h"
#include "APIResources.h"
#include "APISounds.h"
#include "shell/LevelProgress.h"
#include "SEventManager.h"
#include "SHotspots.h"
#include "STimers.h"
#include "SString.h"

enum : int32_t { kEventSignInClosed = 3012 };

class SignInPanel : public VEventHandler {
public:
    enum { kMaxLetters = 13, kMaxWidth = 160 };

    SignInPanel();
    ~SignInPanel() override;
    SignInPanel(const SignInPanel &) = delete;
    SignInPanel &operator=(const SignInPanel &) = delete;

    // Prepares and registers the panel (at the priority given), then posts
    // its start (1002).
    void Open(int32_t priority = 200);
    int32_t HandleEvent(VEvent &event) override;
    void OnHotspot(const SString &name);
    void AddLetter(int32_t character, int32_t silent);
    void Layout(const SString &name);
    void Welcome();
    int32_t IsNameTaken() const;
    void Close();

    // The width-table value of a character (0 for one outside A-Z, space,
    // hyphen).
    static int32_t CharacterWidth(char c);

    const SString &GetTypedName() const { return m_sTypedName; }
    int32_t GetNameWidth() const { return m_nNameWidth; }
    int32_t IsOpen() const { return m_bRegistered; }
    APIAnimation &Letter(int32_t i) { return m_cLetters[i]; }

    APIAnimation m_cBalloons;
    APIAnimation m_cGreenBalloon;

private:
    void GateClick(const char *how, const char *name);
    void HideHint();
    int32_t LetterRow(char c) const;

    APIHotspotSet m_cHotspots;
    APISounds m_cVoice;
    APIAnimation m_cLetters[kMaxLetters];
    int32_t m_nNameWidth = 0;
    SString m_sTypedName;
    SString m_sLastRefused;
    APITimer m_cPromptTimer;
    APITimer m_cActionTimer;
    APITimer m_cGateTimer;
    APITimer m_cBackspaceTimer;
    APITimer m_cIdleTimer;
    int32_t m_bGoingToIntro = 0;
    int32_t m_bVoiceGate = 1;
    APICResourceList m_cLetterTable;
    ClipList m_cBackspaceHint;
    ClipList m_cIdlePrompt;
    ClipList m_cEmptyName;
    ClipList m_cNameTaken;
    ClipList m_cAfterNameTaken;
    ClipList m_cTooLong;
    bool m_bRegistered = false;
};

// Adds a player by name (the new player becomes the current one).
void AddPlayer(const SString &name);
// The name of saved player i.
SString GetPlayerNameAt(int32_t i);
