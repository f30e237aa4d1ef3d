/*
 * Holds the scene slots and brings the application up and down. BeginSceneCreation runs first, the
 * slots are then filled through SceneSlot, and InitApplication sets defaults, folders and handlers
 * before it starts the Intro. The table owns its scenes: ShutdownApplication deletes them and
 * empties the slots. Scene names, area codes and slots share one index, so a change of order has
 * to be made in all three.
 */
#include "SceneTable.h"

#include <cstdlib>

#include "APIAnimation.h"
#include "APIMovie.h"
#include "APIResources.h"
#include "APISounds.h"
#include "AppGlue.h"
#include "AsbApp.h"
#include "CheatMode.h"
#include "GameTrace.h"
#include "PlatformServices.h"
#include "PlayerFiles.h"
#include "Random.h"
#include "SRegistryKey.h"
#include "SResourceManager.h"
#include "SceneNames.h"
#include "SceneSwitcher.h"

const char *const kSceneNames[kSceneCount] = {
    SCENE_WORLD,    SCENE_INTRO, SCENE_GARDEN,    SCENE_NORTH_WOODS,  SCENE_EAST_WOODS,
    SCENE_WEST_WOODS, SCENE_PANTRY, SCENE_KITCHEN, SCENE_BUGS,        SCENE_RAINDANCE,
    SCENE_CONTRAPTIONS, SCENE_CALENDAR, SCENE_WISHING_WELL, SCENE_CREDITS};
// Entry 2, gn, gives the Garden its background name ygnb1000.
const char *const kSceneAreaCodes[kSceneCount] = {"",   "in", "gn", "nw", "ew", "ww", "tp",
                                                  "ck", "bc", "rd", "bn", "gc", "wi", "cs"};

namespace {

GameScene *sScenes[kSceneCount] = {};
bool sCursorPushed = false;
SString sAssetFolder;

void DeleteScenes() {
    // The loop takes each pointer by reference, so that setting it to null clears the slot itself
    // and FindScene no longer returns a deleted scene.
    for (GameScene *&scene : sScenes) {
        delete scene;
        scene = nullptr;
    }
}

}  // namespace

GameScene *GetSceneSlot(int index) { return index >= 0 && index < kSceneCount ? sScenes[index] : nullptr; }

int32_t AllScenesCreated() {
    for (GameScene *scene : sScenes)
        if (!scene) return 0;
    return 1;
}

SString GetAssetFolder() { return sAssetFolder; }

// The index has to be from 0 to 13; GetSceneSlot is the one that takes any number.
GameScene *&SceneSlot(int index) { return sScenes[index]; }

void BeginSceneCreation() {
    SeedRandom(static_cast<int32_t>(GetMilliseconds()));
    APICursor::Push();
    sCursorPushed = true;
    RegisterSceneSwitcher();
}

int32_t InitApplication() {
    APIAnimations::SetDefaultDepth(1);
    APIAnimations::SetDefaultPlayCount(1);
    APIAnimations::SetDefaultMode(1);
    APIAnimations::SetDefaultScale(100);
    APIAnimations::SetDefaultFps(12.0f);
    APIAnimations::SetDefaultMoveDuration(500);
    APIAnimations::SetDefaultAutoRelease(1);
    APISounds::SetDefaultReserved(1);
    APISounds::SetDefaultVolume(100);
    APISounds::SetDefaultLoopCount(1);
    APIMovies::SetDefaultFlags(0x500);

    SString saveFolder;
    {
        SRegistryKey key;
        SString asset;
        if (!key.Open(SString("TumboSQMD")) || !key.GetString(SString("Directories"), SString("Asset1"), asset)) {
            // The original's words, then where the asset folder was looked
            // for, so that the player can see what is missing.
            SString where = ConcatText(SString("\n\nNo asset folder: the value Asset1 under ["),
                                       key.GetKeyPath(SString("Directories")).c_str());
            where = ConcatText(ConcatText(where, "] of "), key.GetFileName().c_str());
            ShowFatalError(kStrNotInstalled, ConcatText(where, ".").c_str());
        }
        sAssetFolder = asset;
        GameTrace::Line("path + %s", asset.c_str());
        gAPIResources.AddAssetPath(asset);
        // No save folder set: the player files go to the user's data folder
        // (not the root of the file system).
        if (!key.GetString(SString("Directories"), SString("SaveGame"), saveFolder)) saveFolder = DefaultSaveFolder();
        // File names are joined straight onto this folder, so /data/save has to become
        // /data/save/. The length test comes first to keep an empty string from being read at
        // index -1.
        if (saveFolder.GetLength() > 0 && saveFolder.GetAt(saveFolder.GetLength() - 1) != '/' &&
            saveFolder.GetAt(saveFolder.GetLength() - 1) != '\\')
            saveFolder.AppendText("/");
    }
    if (gResourceManager) gResourceManager->SetCacheLimit(4096000);
    CommandsInit();
    InitProfiles(saveFolder, SString(SCENE_INTRO));
    RegisterCheatHandler();
    RegisterEventSink();
    SetCurrentGroup(2);
    SetFastPerformance();
    ClearRewards();
    RegisterCursorAnimator();
    RegisterSkipHandler();
    DetectPrinterKind();
    // This comes last because it enters the Intro at once: the player list, search path and
    // handlers must be ready, and the Intro's slot filled, or SetCurrentScene raises its
    // assertion.
    StartGame(SString(SCENE_INTRO));
    return 1;
}

void ShutdownApplication() {
    DeleteKeptCommandsEvent();
    // The scenes go while the event manager is still there, so that their destructors can take
    // their handlers out of it.
    DeleteScenes();
    if (sCursorPushed && gApp) gApp->mCursor->Pop();
    sCursorPushed = false;
    // The game's global handlers leave the event manager before it goes, so
    // that a later start in the same process begins clean.
    UnregisterSceneSwitcher();
    UnregisterCheatHandler();
    UnregisterGlueHandlers();
    ResetSceneSwitcher();
    GameTrace::Flush();
}
