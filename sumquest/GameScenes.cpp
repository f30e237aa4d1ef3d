/*
 * Supplies a factory for each slot of the scene table and builds the scenes through them.
 * CreateScenes prepares the application with BeginSceneCreation and then has CreateSceneObjects
 * fill the empty slots; InstallGameHooks passes it on together with the start-up and shutdown
 * functions. The factories sit in a replaceable table beside a constant copy from which it can be
 * restored.
 */
#include "GameScenes.h"

#include <new>

#include "AsbApp.h"
#include "activities/bugs/BugCollecting.h"
#include "activities/calendar/GlumblysCalendar.h"
#include "activities/contraptions/BouncelsContraptions.h"
#include "activities/kitchen/NibbetsKitchen.h"
#include "activities/pantry/TumbosPantry.h"
#include "activities/raindance/LopkinsRaindance.h"
#include "activities/well/WishingWell.h"
#include "places/Garden.h"
#include "places/WoodsHub.h"
#include "shell/SceneNames.h"
#include "shell/StandInScene.h"
#include "world/IntroScene.h"
#include "world/SlideShowScene.h"
#include "world/WorldScene.h"

namespace {

// Each scene is a stand-in until its own class is built; its issue replaces
// the slot's factory line.
template <int I>
GameScene *MakeStandIn() {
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

// The position in the array is the scene's index and must equal the template argument.
const SceneFactory kDefaultFactories[kSceneCount] = {
    MakeStandIn<0>, MakeStandIn<1>, MakeStandIn<2>,  MakeStandIn<3>,  MakeStandIn<4>,  MakeStandIn<5>,  MakeStandIn<6>,
    MakeStandIn<7>, MakeStandIn<8>, MakeStandIn<9>, MakeStandIn<10>, MakeStandIn<11>, MakeStandIn<12>, MakeStandIn<13>};
SceneFactory sFactories[kSceneCount] = {
    MakeStandIn<0>, MakeStandIn<1>, MakeStandIn<2>,  MakeStandIn<3>,  MakeStandIn<4>,  MakeStandIn<5>,  MakeStandIn<6>,
    MakeStandIn<7>, MakeStandIn<8>, MakeStandIn<9>, MakeStandIn<10>, MakeStandIn<11>, MakeStandIn<12>, MakeStandIn<13>};

}  // namespace

// The index must lie between 0 and kSceneCount - 1.
SceneFactory GetSceneFactory(int index) { return sFactories[index]; }
void SetSceneFactory(int index, SceneFactory factory) { sFactories[index] = factory; }
void ResetSceneFactories() {
    for (int i = 0; i < kSceneCount; ++i) sFactories[i] = kDefaultFactories[i];
}

int32_t CreateScenes() {
    BeginSceneCreation();
    return CreateSceneObjects();
}

// Slots that are already filled keep their scene, so a second call builds just the missing ones. A
// factory that returns null does not stop the loop; the result tells whether the table is
// complete.
int32_t CreateSceneObjects() {
    for (int i = 0; i < kSceneCount; ++i)
        if (!SceneSlot(i)) SceneSlot(i) = sFactories[i]();
    return AllScenesCreated();
}

void InstallGameHooks() { SetGameHooks({CreateScenes, InitApplication, ShutdownApplication}); }
