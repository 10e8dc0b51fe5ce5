#include "clock.h"

#include <env_settings.h>

#include <chrono>
#include <ctime>

namespace {

const char *const EXPECTED = "0 到 1000 之间的数（普通小数写法，如 0.1）";

double inquiryScale()
{
    static const double scale = decimalSetting(Setting::SIM_INQUIRY_SCALE, 0, TIME_SCALE_MAX, timeScale(), false, EXPECTED);
    return scale;
}

// Both scales are checked with the other settings, before anything runs.
BENCHRIG_SETTINGS_CHECK(scalesCheck, [] { inquiryScale(); });

} // namespace

double timeScale()
{
    static const double scale = decimalSetting(Setting::SIM_TIME_SCALE, 0, TIME_SCALE_MAX, 1, false, EXPECTED);
    return scale;
}

double scaledSeconds(double seconds)
{
    return seconds * timeScale();
}

double inquiryUnitsSeconds(double units)
{
    return units * INQUIRY_UNIT_SECONDS * inquiryScale();
}

CalendarTime calendarNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
#ifdef _WIN32
    // The C runtime's gmtime keeps its result per thread there.
    parts = *std::gmtime(&seconds);
#else
    gmtime_r(&seconds, &parts);
#endif
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return CalendarTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_wday, parts.tm_mday,
                        parts.tm_hour,        parts.tm_min,     parts.tm_sec,  static_cast<int>(ms)};
}
