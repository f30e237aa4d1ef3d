#pragma once
// The lookup names of the fourteen scenes, exact and case-sensitive, in the
// order of the scene table.
constexpr int kSceneCount = 14;
extern const char *const kSceneNames[kSceneCount];
// The two-letter area code of each scene's background ("y" + code +
// "b1000"); the World scene has none.
extern const char *const kSceneAreaCodes[kSceneCount];

#define SCENE_WORLD "World"
#define SCENE_INTRO "Intro"
#define SCENE_GARDEN "Garden"
#define SCENE_NORTH_WOODS "North Woods"
#define SCENE_EAST_WOODS "East Woods"
#define SCENE_WEST_WOODS "West Woods"
#define SCENE_PANTRY "Tumbo's Pantry"
#define SCENE_KITCHEN "Nibbet's Kitchen"
#define SCENE_BUGS "Bug Collecting"
#define SCENE_RAINDANCE "Lopkin's Raindance"
#define SCENE_CONTRAPTIONS "Bouncel's Contraptions"
#define SCENE_CALENDAR "Glumbly's Calendar"
#define SCENE_WISHING_WELL "Wishing Well"
#define SCENE_CREDITS "Credits"
