// sumquest: the game. The application runs the start-up hooks, the main loop
// and the shutdown; the game's scenes do the rest.
#include "AsbApp.h"
#include "shell/GameTrace.h"
#include "PlatformServices.h"
#include "GameScenes.h"

int main() {
    StartPlatform("sumquest", "sumquest");
    GameTrace::EnableFromEnvironment();
    InstallGameHooks();
    // Headless, a run whose input never closes the window ends with it.
    EndWhenInputSpent(true);
    int status = AsbAppMain();
    GameTrace::Flush();
    StopPlatform();
    return status;
}
