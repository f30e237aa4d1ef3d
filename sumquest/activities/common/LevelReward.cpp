/*
 * Picks the movie and reward for a finished level, then records a first completion.
 */
#include "LevelReward.h"

#include "shell/AppGlue.h"
#include "shell/GameTrace.h"

LevelEndChoice ChooseLevelEnd(const RewardMovie &levelMovie, const RewardMovie &replayMovie, int32_t reward,
                              bool completedBefore, bool fastMachine) {
    const RewardMovie &m = completedBefore ? replayMovie : levelMovie;
    return {fastMachine ? m.fast : m.slow, m.x, m.y, completedBefore ? -1 : reward};
}

LevelEndChoice CompleteLevel(LevelProgress &progress, int32_t level, const RewardMovie &levelMovie,
                             const RewardMovie &replayMovie, int32_t reward) {
    // IsCompleted is read before MarkCompleted changes it; the other way round, each completion
    // would look like a repeat and earn nothing.
    const LevelEndChoice choice =
        ChooseLevelEnd(levelMovie, replayMovie, reward, progress.IsCompleted(level) != 0, IsFastMachine() != 0);
    // Reward -1 stands for a repeat, so flag 0 still counts as a reward.
    if (choice.reward >= 0) {
        progress.MarkCompleted(level);
        EarnReward(choice.reward);
        GameTrace::Line("reward %d", choice.reward);
    }
    return choice;
}
