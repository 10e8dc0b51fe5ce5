#include "clock.h"

#include <env_settings.h>

#include <thread>

namespace {

const char *const EXPECTED = "0 到 1000 之间的数（普通小数写法，如 0.1）";

// Both scales are checked with the other settings, before anything runs.
__attribute__((init_priority(1000))) const SettingsCheck scalesCheck([] { inquiryScale(); });

} // namespace

double timeScale()
{
    static const double scale = decimalSetting("SIM_TIME_SCALE", 0, TIME_SCALE_MAX, 1, false, EXPECTED);
    return scale;
}

double scaledSeconds(double seconds)
{
    return seconds * timeScale();
}

double inquiryScale()
{
    static const double scale = decimalSetting("SIM_INQUIRY_SCALE", 0, TIME_SCALE_MAX, timeScale(), false, EXPECTED);
    return scale;
}

double inquirySeconds(double seconds)
{
    return seconds * inquiryScale();
}

std::chrono::steady_clock::duration clockDuration(double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

void waitSeconds(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}
