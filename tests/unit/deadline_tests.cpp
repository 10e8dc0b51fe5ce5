// What a wait gets from its deadline: the floor, the bound of an outer
// deadline, and the forms that the platform's waits take it in. No test
// waits: a deadline of no length has passed when made.
#include <deadline.h>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <condition_variable>
#include <mutex>

TEST(Deadline, HasAtLeastItsFloorAndNoMoreThanItsOuterDeadlineAbove)
{
    const Deadline passed("", 0);
    EXPECT_TRUE(passed.passed());
    EXPECT_EQ(passed.secondsLeft(), 0);
    EXPECT_EQ(passed.pollMilliseconds(), 0);
    // A library that reads a limit of 0 as "its default" never gets one.
    EXPECT_EQ(passed.left(), std::chrono::microseconds(1));
    EXPECT_EQ(passed.fractionPassed(), 1);

    const Deadline floored("", 0.5, 2);
    EXPECT_FALSE(floored.passed());
    EXPECT_GT(floored.secondsLeft(), 1.9);
    EXPECT_LE(floored.secondsLeft(), 2);

    const Deadline outer("", 3);
    const Deadline within("", 1000, outer);
    EXPECT_LE(within.secondsLeft(), 3);
    EXPECT_GT(within.secondsLeft(), 2.9);
    // Past an outer deadline that has passed, the floor still holds: a
    // call gets its answer a chance.
    const Deadline lastCall("", 10, passed, 2);
    EXPECT_GT(lastCall.secondsLeft(), 1.9);
    EXPECT_TRUE(Deadline("", 10, passed).passed());
}

TEST(Deadline, GivesPollWhatIsLeftRoundedUpUnlessTheLibraryWantsSooner)
{
    const Deadline deadline("", 2.0001);
    EXPECT_EQ(deadline.pollMilliseconds(), 2001);
    EXPECT_EQ(deadline.pollMilliseconds(-1), 2001);
    EXPECT_EQ(deadline.pollMilliseconds(5), 5);
    EXPECT_EQ(deadline.pollMilliseconds(5000), 2001);
    EXPECT_EQ(Deadline("", 1e9).pollMilliseconds(), 2147483647);
    EXPECT_LT(deadline.fractionPassed(), 0.5);
}

TEST(Deadline, AWaitOnAConditionEndsAtOnceWhenItHoldsAndAtTheDeadlineWhenItDoesNot)
{
    std::mutex mutex;
    std::condition_variable wake;
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(Deadline("", 1000).waitOn(wake, lock, [] { return true; }));
    EXPECT_FALSE(Deadline("", 0).waitOn(wake, lock, [] { return false; }));
    Deadline("", 0).wait();
}

TEST(Deadline, ALengthPastWhatTheClockHoldsOrNaNIsTheLongestWaitNeverNone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // About 146 years: half of what the clock holds.
    const double longest = 4.6e9;
    for (const double seconds : {1.4e10, 1e300, infinity, nan}) {
        SCOPED_TRACE(seconds);
        const Deadline deadline("", seconds);
        EXPECT_FALSE(deadline.passed());
        EXPECT_GT(deadline.secondsLeft(), longest * 0.99);
        EXPECT_LT(deadline.secondsLeft(), longest * 1.01);
        EXPECT_LT(deadline.fractionPassed(), 1e-9);
        EXPECT_FALSE(Deadline("", 0, deadline, seconds).passed());
        EXPECT_FALSE(Deadline("", seconds, deadline).passed());
    }
    EXPECT_TRUE(Deadline("", -infinity).passed());
    EXPECT_TRUE(Deadline("", nan, Deadline("", 0)).passed());
}
