#include "deadline.h"

#include <call_trace.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

namespace {

// The longest length a deadline takes: half of what the clock holds (about
// 146 years), so that it fits after any moment the clock reads. A longer
// length, an infinite one or NaN takes it; a negative one is none.
constexpr Deadline::Clock::duration LONGEST = Deadline::Clock::duration::max() / 2;

Deadline::Clock::duration lengthOf(double seconds)
{
    if (std::isnan(seconds) || seconds >= std::chrono::duration<double>(LONGEST).count())
        return LONGEST;
    return std::chrono::duration_cast<Deadline::Clock::duration>(std::chrono::duration<double>(std::max(seconds, 0.0)));
}

double secondsOf(Deadline::Clock::duration length)
{
    return std::chrono::duration<double>(length).count();
}

} // namespace

Deadline::Deadline(std::string_view bounds, double seconds, double shortest)
    : start_(Clock::now()), until_(start_ + std::max(lengthOf(seconds), lengthOf(shortest)))
{
    trace(bounds);
}

Deadline::Deadline(std::string_view bounds, double seconds, const Deadline &outer, double shortest)
    : start_(Clock::now()),
      until_(start_ + std::max(std::min(lengthOf(seconds), outer.until_ - start_), lengthOf(shortest)))
{
    trace(bounds);
}

void Deadline::trace(std::string_view bounds) const
{
    if (bounds.empty() || !traceEnabled())
        return;
    TraceRecord(DEADLINE_RECORD)
        .text("bounds", std::string(bounds))
        .real("seconds", secondsOf(until_ - start_))
        .real("until", secondsOf(until_.time_since_epoch()))
        .write();
}

bool Deadline::passed() const
{
    return Clock::now() >= until_;
}

double Deadline::secondsLeft() const
{
    return std::max(secondsOf(until_ - Clock::now()), 0.0);
}

std::chrono::microseconds Deadline::left() const
{
    return std::max(std::chrono::duration_cast<std::chrono::microseconds>(until_ - Clock::now()),
                    std::chrono::microseconds(1));
}

int Deadline::pollMilliseconds(int wanted) const
{
    const double left = std::ceil(secondsLeft() * 1000);
    const int ms = left >= 2147483647.0 ? 2147483647 : static_cast<int>(left);
    return wanted >= 0 && wanted < ms ? wanted : ms;
}

double Deadline::fractionPassed() const
{
    const double length = secondsOf(until_ - start_);
    if (length <= 0)
        return 1;
    return std::clamp(secondsOf(Clock::now() - start_) / length, 0.0, 1.0);
}

void Deadline::wait() const
{
    std::this_thread::sleep_until(until_);
}
