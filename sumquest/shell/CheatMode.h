#pragma once
// Cheat mode: a typed secret word turns it on, "cheatsoff" off; while it is
// on, two-letter scene codes jump to a scene and a few words force the
// commands switch and the performance rating.
#include <cstdint>

#include "SString.h"

void RegisterCheatHandler();
void UnregisterCheatHandler();
void SetCheatMode(int32_t on);
int32_t IsCheatMode();
// The word that turns cheat mode on (the setting "Engine"/"CheatWord", else
// the built-in word).
SString GetCheatWord();
