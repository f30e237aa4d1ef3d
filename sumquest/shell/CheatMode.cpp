/*
 * Listens for typed lines and, once the cheat word has switched the mode on, turns them into scene
 * jumps or forced settings. Each text event is compared with the switching words first, then with
 * the scene codes, then with the setting words. A jump clears away the running scene's media
 * before handing the full name to SwitchScene.
 */
#include "CheatMode.h"

#include "APIAnimation.h"
#include "APIResources.h"
#include "AppGlue.h"
#include "GameTrace.h"
#include "SEventManager.h"
#include "SRegistryKey.h"
#include "SceneNames.h"
#include "SceneSwitcher.h"

namespace {

int32_t sCheatMode = 0;
SString sCheatWord("plumtreegoldfinchy");

// Cells in rows of two, headings first; the first null ends the headings, the last the table. Full
// names go to SwitchScene, so they must match its scene names.
const char *const kAbbreviations[] = {
    "abbreviation", "full name", nullptr,
    "bc", "Bug Collecting",
    "cs", "Credits",
    "ew", "East Woods",
    "gc", "Glumbly's Calendar",
    "gn", "Garden",
    "in", "Intro",
    "nw", "North Woods",
    "ck", "Nibbet's Kitchen",
    "tp", "Tumbo's Pantry",
    "rd", "Lopkin's Raindance",
    "bn", "Bouncel's Contraptions",
    "ww", "West Woods",
    "wi", "Wishing Well",
    nullptr,
};

void JumpTo(const char *name) {
    // An open panel or overlay is closed first, so that its hotspots and
    // search paths do not outlive the scene under it.
    if (GameScene *world = FindScene(SString(SCENE_WORLD))) world->CloseOverlays();
    KillGroup(0);
    KillGroup(1);
    KillGroup(2);
    gMovie.Stop();
    // Skipped when already off, which keeps the event and start time stored by the earlier switch.
    if (AreCommandsAllowed()) SetCommandsAllowed(0);
    // The old scene may have hidden the cursor, and its own code gets no chance to show it here.
    if (IsGameCursorHidden()) ShowGameCursor();
    APIAnimations::ShowGroup(3);
    gWorldHotspots.Enable();
    GameTrace::Line("cheat jump %s", name);
    SwitchScene(name, nullptr);
}

class CheatTextHandler : public VEventHandler {
public:
    int32_t HandleEvent(VEvent &event) override {
        if (event.GetType() != kEventText) return 1;
        const SString &line = static_cast<STextEvent &>(event).GetText();
        if (line.GetLength() == 0) return 1;
        if (line == sCheatWord) SetCheatMode(1);
        else if (line == "cheatsoff") SetCheatMode(0);
        // Tested after the switching words, so the cheat word works while the mode is off.
        if (!sCheatMode) return 1;
        APICResourceList table;
        table.SetCells(kAbbreviations);
        for (int32_t row = 0; row < table.GetRowCount(); ++row) {
            // Typing gn finds the row whose full name is Garden.
            if (line == table.GetStr("abbreviation", row)) {
                JumpTo(table.GetStr("full name", row));
                break;
            }
        }
        if (line == "commandson") SetCommandsAllowed(1);
        else if (line == "commandsoff") SetCommandsAllowed(0);
        else if (line == "bad") SetSlowPerformance();
        else if (line == "good") SetFastPerformance();
        return 1;
    }
};

CheatTextHandler sHandler;
bool sRegistered = false;

}  // namespace

SString GetCheatWord() { return sCheatWord; }

void RegisterCheatHandler() {
    SetCheatMode(0);
    // The word may be set per installation; an empty setting keeps the
    // built-in one (an empty line never matches).
    SRegistryKey key;
    SString word;
    if (key.Open(SString("TumboSQMD")) && key.GetString(SString("Engine"), SString("CheatWord"), word) &&
        word.GetLength() > 0)
        sCheatWord = word;
    else
        sCheatWord = SString("plumtreegoldfinchy");
    APIEvents::AddHandler(&sHandler, 1000);
    sRegistered = true;
}

void UnregisterCheatHandler() {
    // Safe to call twice or after the event manager is gone; the flag is cleared either way.
    if (sRegistered && GetAppEventManager()) APIEvents::RemoveHandler(&sHandler);
    sRegistered = false;
}

void SetCheatMode(int32_t on) {
    if (on != sCheatMode) GameTrace::Line("cheat mode %d", on);
    sCheatMode = on;
}

int32_t IsCheatMode() { return sCheatMode; }
