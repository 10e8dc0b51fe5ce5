// A deadline: the moment a wait of the platform ends, made from a length on
// the platform's clock (scaled by one of the settings in clock.h) and the
// shortest length it may have. What a wait needs of it is here, so that no
// layer reads the clock or works out a time left itself.
//
// Made with what it bounds, a deadline writes one trace record:
//
//   {"call": "deadline", "bounds": what, "seconds": its length,
//    "until": the steady clock's seconds when it passes}
//
// On Linux the steady clock is CLOCK_MONOTONIC, which a test reads too, so
// that it can hold a program to the deadline that the program set itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>

// The "call" of a deadline's trace record (the tests read it here).
const char *const DEADLINE_RECORD = "deadline";

class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    // `seconds` from now, but no less than `shortest`. An empty `bounds`
    // makes a deadline that only paces a loop (a count's second), untraced.
    Deadline(std::string_view bounds, double seconds, double shortest = 0);
    // The same, but never past `outer`, then no less than `shortest` (which
    // may reach past `outer`: a call that must get its answer a chance).
    Deadline(std::string_view bounds, double seconds, const Deadline &outer, double shortest = 0);

    bool passed() const;
    // Seconds left, 0 once passed.
    double secondsLeft() const;
    // Time left, at least 1 us: a library that reads a limit of 0 as its
    // own default never gets one.
    std::chrono::microseconds left() const;
    // Milliseconds for poll(): what is left rounded up (0 once passed), or
    // `wanted` when a library asks to be called sooner (-1: it does not).
    int pollMilliseconds(int wanted = -1) const;
    // How much of the deadline's length has passed, from 0 to 1 (1 for a
    // deadline of no length).
    double fractionPassed() const;

    // Sleeps until the deadline passes.
    void wait() const;
    // Waits on `wake` until `done()` holds (true) or the deadline passes
    // (false).
    template <typename Done>
    bool waitOn(std::condition_variable &wake, std::unique_lock<std::mutex> &lock, Done done) const
    {
        return wake.wait_until(lock, until_, done);
    }

private:
    void trace(std::string_view bounds) const;

    Clock::time_point start_;
    Clock::time_point until_;
};
