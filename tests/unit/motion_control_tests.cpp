// connectController and waitMotionDone against a fake of the controller
// library that records every call.
#include "console_capture.h"
#include "motion_control.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;
std::deque<int> statesToReport;   // read by mc_getState, front first; empty means done
// Results the fake returns. resetFake zeroes them, so a test sets its own values after calling it.
int initStatus, resetStatus, homeStatus;

void resetFake(std::deque<int> states)
{
    calls.clear();
    statesToReport = std::move(states);
    initStatus = resetStatus = homeStatus = 0;
}

} // namespace

extern "C" {
// These definitions have C linkage and the library's names, so connectController and
// waitMotionDone link to them unchanged.
int mc_init(const char *port)
{
    calls.push_back(std::string("mc_init ") + port);
    return initStatus;
}
int mc_reset()
{
    calls.push_back("mc_reset");
    return resetStatus;
}
int mc_home_move()
{
    calls.push_back("mc_home_move");
    return homeStatus;
}
int mc_absolute_move(float, float, float, int)
{
    calls.push_back("mc_absolute_move");
    return 0;
}
int mc_getState(int *state)
{
    *state = MOTION_STATE_DONE;
    // An exhausted queue leaves the done state in place, so a polling loop ends even when a test
    // scripts too few states.
    if (!statesToReport.empty()) {
        *state = statesToReport.front();
        statesToReport.pop_front();
    }
    calls.push_back("mc_getState " + std::to_string(*state));
    return 77;   // never looked at
}
}

TEST(ConnectController, OpensResetsAndHomesPrintingEachStatusWhateverItIs)
{
    resetFake({});
    // Three different values, one negative and one zero, show that each status is printed beside
    // its own label and that a failure doesn't stop the later steps.
    initStatus = -3;
    resetStatus = 0;
    homeStatus = 12;
    const std::string printed = captureStdout([] { connectController("COM8"); });
    EXPECT_EQ(calls, (std::vector<std::string>{"mc_init COM8", "mc_reset", "mc_home_move"}));
    EXPECT_EQ(printed, "连接端口:-3\n初始化:0\n回原点:12\n");
}

TEST(WaitMotionDone, PollsUntilDoneAndPrintsOnlyWhenVerbose)
{
    for (bool verbose : {true, false}) {
        // The 1 after the 2 is a sentinel: polling reads 1, 0 and 2, then must stop with one state
        // left in the queue.
        resetFake({1, 0, 2, 1});
        const std::string printed = captureStdout([&] { waitMotionDone(verbose); });
        EXPECT_EQ(calls, (std::vector<std::string>{"mc_getState 1", "mc_getState 0", "mc_getState 2"}));
        EXPECT_EQ(stateVal, MOTION_STATE_DONE);
        // The final 2 ends the loop without being printed, so verbose output has one line fewer
        // than there are reads.
        EXPECT_EQ(printed, verbose ? "state: 1\nstate: 0\n" : "");
        EXPECT_EQ(statesToReport.size(), 1u) << "no read after the stage reported done";
    }
}

TEST(WaitMotionDone, ReturnsAtOnceWhenAlreadyDone)
{
    resetFake({2});
    EXPECT_EQ(captureStdout([] { waitMotionDone(true); }), "");
    EXPECT_EQ(calls, (std::vector<std::string>{"mc_getState 2"}));
}
