// The list of steps the floors register for the moments of a player's life,
// and the hooks a floor above supplies.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "player/base/FloorHook.h"
#include "player/core/PlayerSteps.h"

namespace tuvo {
namespace {

void firstStep(CorePlayer*) {}
void secondStep(CorePlayer*) {}
void thirdStep(CorePlayer*) {}

std::vector<PlayerStep> stepsOf(PlayerMoment moment) {
    std::vector<PlayerStep> steps;
    forEachPlayerStep(moment, [&](PlayerStep step) { steps.push_back(step); });
    return steps;
}

TEST(PlayerSteps, AMomentRunsItsStepsByRankWhateverTheOrderTheyRegistered) {
    // The floors' own steps of the moment rank below these.
    std::vector<PlayerStep> before = stepsOf(PlayerMoment::Resume);
    PlayerStepRegistration third(PlayerMoment::Resume, 252, &thirdStep);
    PlayerStepRegistration first(PlayerMoment::Resume, 250, &firstStep);
    PlayerStepRegistration second(PlayerMoment::Resume, 251, &secondStep);
    std::vector<PlayerStep> after = stepsOf(PlayerMoment::Resume);
    ASSERT_EQ(after.size(), before.size() + 3);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_EQ(after[before.size()], &firstStep);
    EXPECT_EQ(after[before.size() + 1], &secondStep);
    EXPECT_EQ(after[before.size() + 2], &thirdStep);
}

TEST(PlayerSteps, StepsOfEqualRankRunInTheOrderTheyRegistered) {
    std::vector<PlayerStep> before = stepsOf(PlayerMoment::Pause);
    PlayerStepRegistration second(PlayerMoment::Pause, 253, &secondStep);
    PlayerStepRegistration first(PlayerMoment::Pause, 253, &firstStep);
    std::vector<PlayerStep> after = stepsOf(PlayerMoment::Pause);
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(after[before.size()], &secondStep);
    EXPECT_EQ(after[before.size() + 1], &firstStep);
}

TEST(PlayerSteps, TheFloorsRegisterTheStepsOfAPlayersClose) {
    // The core names none of these steps: the floors above put them in.
    EXPECT_FALSE(stepsOf(PlayerMoment::UnloadStoredValues).empty());
    EXPECT_FALSE(stepsOf(PlayerMoment::CloseConnections).empty());
    EXPECT_FALSE(stepsOf(PlayerMoment::ReleaseBeforeVM).empty());
    EXPECT_FALSE(stepsOf(PlayerMoment::ReleaseAfterVM).empty());
    EXPECT_FALSE(stepsOf(PlayerMoment::ReleaseLast).empty());
}

int doubled(int value) { return 2 * value; }

TEST(FloorHook, AnUnsetHookIsFalseAndASetOneCallsItsFunction) {
    static FloorHook<int(int)> hook;
    EXPECT_FALSE(hook);
    FloorHookProvider provide(hook, &doubled);
    ASSERT_TRUE(hook);
    EXPECT_EQ(hook(21), 42);
}

}  // namespace
}  // namespace tuvo
