/*
 * Owns the scene objects and takes the application from start-up to shutdown. The three functions
 * given to SetGameHooks share this state: CreateScenes fills sScenes through the factories,
 * InitApplication sets media defaults, reads the folders, registers the global handlers and starts
 * the intro, and ShutdownApplication deletes the scenes and removes the handlers. The scene names,
 * area codes, factories and slots are parallel arrays with one common index.
 */
#include "SceneTable.h"

#include <cstdlib>
#include <new>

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
#include "StandInScene.h"
#include "WorldScene.h"
#include "WoodsHub.h"
#include "IntroScene.h"
#include "SlideShowScene.h"
#include "NibbetsKitchen.h"
#include "BugCollecting.h"
#include "Garden.h"
#include "LopkinsRaindance.h"
#include "TumbosPantry.h"
#include "WishingWell.h"
#include "BouncelsContraptions.h"
#include "GlumblysCalendar.h"

// The order is shared with kSceneAreaCodes and the factory tables. Index 8, for example, is
// SCENE_BUGS, "bc" and BugCollecting, so an entry must be moved in all of them together.
const char *const kSceneNames[kSceneCount] = {
    SCENE_WORLD,    SCENE_INTRO, SCENE_GARDEN,    SCENE_NORTH_WOODS,  SCENE_EAST_WOODS,
    SCENE_WEST_WOODS, SCENE_PANTRY, SCENE_KITCHEN, SCENE_BUGS,        SCENE_RAINDANCE,
    SCENE_CONTRAPTIONS, SCENE_CALENDAR, SCENE_WISHING_WELL, SCENE_CREDITS};
const char *const kSceneAreaCodes[kSceneCount] = {"",   "in", "gn", "nw", "ew", "ww", "tp",
                                                  "ck", "bc", "rd", "bn", "gc", "wi", "cs"};

namespace {

GameScene *sScenes[kSceneCount] = {};
// Remembers that CreateScenes pushed a cursor, so that shutdown pops exactly that one and none
// when the scenes were never created.
bool sCursorPushed = false;
SString sAssetFolder;

// Each scene is a stand-in until its own class is built; its issue replaces
// the slot's factory line.
template <int I>
GameScene *MakeStandIn() {
    // Allocation failure gives null instead of an exception; the slot stays empty and
    // AllScenesCreated returns 0.
    if (I == 0) return new (std::nothrow) WorldScene();
    if (I == 1) return new (std::nothrow) IntroScene();
    if (I == 3) return new (std::nothrow) WoodsHub(kNorthWoods);
    if (I == 4) return new (std::nothrow) WoodsHub(kEastWoods);
    if (I == 5) return new (std::nothrow) WoodsHub(kWestWoods);
    if (I == 2) return new (std::nothrow) Garden();
    if (I == 6) return new (std::nothrow) TumbosPantry();
    if (I == 7) return new (std::nothrow) NibbetsKitchen();
    if (I == 8) return new (std::nothrow) BugCollecting();
    if (I == 9) return new (std::nothrow) LopkinsRaindance();
    if (I == 12) return new (std::nothrow) WishingWell();
    if (I == 10) return new (std::nothrow) BouncelsContraptions();
    if (I == 11) return new (std::nothrow) GlumblysCalendar();
    if (I == 13) return new (std::nothrow) SlideShowScene();
    return new (std::nothrow) StandInScene(kSceneNames[I], kSceneAreaCodes[I]);
}

const SceneFactory kDefaultFactories[kSceneCount] = {
    MakeStandIn<0>, MakeStandIn<1>, MakeStandIn<2>,  MakeStandIn<3>,  MakeStandIn<4>,  MakeStandIn<5>,  MakeStandIn<6>,
    MakeStandIn<7>, MakeStandIn<8>, MakeStandIn<9>, MakeStandIn<10>, MakeStandIn<11>, MakeStandIn<12>, MakeStandIn<13>};
SceneFactory sFactories[kSceneCount] = {
    MakeStandIn<0>, MakeStandIn<1>, MakeStandIn<2>,  MakeStandIn<3>,  MakeStandIn<4>,  MakeStandIn<5>,  MakeStandIn<6>,
    MakeStandIn<7>, MakeStandIn<8>, MakeStandIn<9>, MakeStandIn<10>, MakeStandIn<11>, MakeStandIn<12>, MakeStandIn<13>};

// Clearing the slots lets CreateSceneObjects build them anew after a shutdown.
void DeleteScenes() {
    for (GameScene *&scene : sScenes) {
        delete scene;
        scene = nullptr;
    }
}

}  // namespace

SceneFactory GetSceneFactory(int index) { return sFactories[index]; }
void SetSceneFactory(int index, SceneFactory factory) { sFactories[index] = factory; }
// Affects scenes built from now on; those already in a slot stay.
void ResetSceneFactories() {
    for (int i = 0; i < kSceneCount; ++i) sFactories[i] = kDefaultFactories[i];
}

// An index outside the table gives null, as does a slot that has not been filled.
GameScene *GetSceneSlot(int index) { return index >= 0 && index < kSceneCount ? sScenes[index] : nullptr; }

int32_t AllScenesCreated() {
    for (GameScene *scene : sScenes)
        if (!scene) return 0;
    return 1;
}

SString GetAssetFolder() { return sAssetFolder; }

int32_t CreateScenes() {
    // The seed must come before the scenes are built, because a constructor may already draw a
    // number: BugCollecting picks its first speaker that way.
    SeedRandom(static_cast<int32_t>(GetMilliseconds()));
    APICursor::Push();
    sCursorPushed = true;
    RegisterSceneSwitcher();
    return CreateSceneObjects();
}

int32_t CreateSceneObjects() {
    for (int i = 0; i < kSceneCount; ++i)
        if (!sScenes[i]) sScenes[i] = sFactories[i]();
    return AllScenesCreated();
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
        // Both a key that cannot be opened and a missing asset folder lead to the same fatal
        // message; the value is not read when the opening failed.
        if (!key.Open(SString("TumboSQMD")) || !key.GetString(SString("Directories"), SString("Asset1"), asset))
            ShowFatalError(kStrNotInstalled, "");
        sAssetFolder = asset;
        GameTrace::Line("path + %s", asset.c_str());
        gAPIResources.AddAssetPath(asset);
        // No save folder set: the player files go to the user's data folder
        // (not the root of the file system).
        if (!key.GetString(SString("Directories"), SString("SaveGame"), saveFolder)) saveFolder = DefaultSaveFolder();
        // Makes sure the folder ends in a separator, so that file names can be appended directly.
        // "saves" becomes "saves/", a folder ending in either kind of slash is left alone, and an
        // empty one stays empty.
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
    // Comes last, since the intro needs the profiles, handlers and defaults set up above.
    StartGame(SString(SCENE_INTRO));
    return 1;
}

void ShutdownApplication() {
    DeleteKeptCommandsEvent();
    // The scenes go while the event manager still exists, because a scene's destructor may have
    // handlers of its own to remove, as BugCollecting's does.
    DeleteScenes();
    if (sCursorPushed && gApp) gApp->mCursor->Pop();
    sCursorPushed = false;
    // The game's global handlers leave the event manager before it goes, so
    // that a later start in the same process begins clean.
    UnregisterSceneSwitcher();
    UnregisterCheatHandler();
    UnregisterGlueHandlers();
    ResetSceneSwitcher();
    // Flushed at the end so that lines traced during the shutdown reach the file too.
    GameTrace::Flush();
}

void InstallGameHooks() { SetGameHooks({CreateScenes, InitApplication, ShutdownApplication}); }
