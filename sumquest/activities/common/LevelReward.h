#pragma once
// The end of an activity's level: the first completion of a level marks it
// completed, earns its reward flag (once: a repeat earns nothing) and
// plays the level's own movie; a repeat plays the replay movie. Each movie
// has a variant for slow machines.
#include <cstdint>

#include "shell/LevelProgress.h"

// A movie in its fast and slow variants (the same name where the scene has
// one), and where it shows (APIAnimation::kNotGiven where the movie's own
// place stands).
struct RewardMovie {
    const char *fast;
    const char *slow;
    int32_t x;
    int32_t y;
};

struct LevelEndChoice {
    const char *movie;  // the variant for the machine's speed
    int32_t x;
    int32_t y;
    int32_t reward;     // the reward flag earned now; -1: none
};

// The choice alone, for a level completed before or not, on a fast or a
// slow machine.
LevelEndChoice ChooseLevelEnd(const RewardMovie &levelMovie, const RewardMovie &replayMovie, int32_t reward,
                              bool completedBefore, bool fastMachine);

// The level's end on this machine: at the first completion the level is
// marked completed and its reward earned (traced as "reward N").
LevelEndChoice CompleteLevel(LevelProgress &progress, int32_t level, const RewardMovie &levelMovie,
                             const RewardMovie &replayMovie, int32_t reward);
