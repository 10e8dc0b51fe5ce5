// The simulated stage's model of where the stage is.
#include "motion_control.h"
#include "simulated_stage_control.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

TEST(SimulatedStage, EveryFloatCoordinateIsReachedAndStaysFinite)
{
    // SIM_TIME_SCALE=0 (set for unit tests): each move has arrived at once.
    const float targets[][3] = {
        {-FLT_MAX, FLT_MAX, 0},
        {FLT_MAX, -FLT_MAX, -FLT_MAX}, // the full span on every axis
        {FLT_MIN, -FLT_TRUE_MIN, 12.5f},
        {0, 0, 0},
    };
    for (const auto &target : targets) {
        ASSERT_EQ(mc_absolute_move(target[0], target[1], target[2], MOVE_SPEED), 0);
        int state = 0;
        mc_getState(&state);
        EXPECT_EQ(state, MOTION_STATE_DONE);
        float at[3];
        simulatedStagePosition(at);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(std::isfinite(at[i])) << "axis " << i;
            EXPECT_EQ(at[i], target[i]) << "axis " << i;
        }
    }
}

TEST(SimulatedStage, RefusesMovesItCannotMake)
{
    EXPECT_EQ(mc_absolute_move(NAN, 0, 0, MOVE_SPEED), -1);
    EXPECT_EQ(mc_absolute_move(0, INFINITY, 0, MOVE_SPEED), -1);
    EXPECT_EQ(mc_absolute_move(0, 0, 0, 0), -1);
}
