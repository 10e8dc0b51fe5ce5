/*
 * Turns environment text into checked numbers and stretches or shortens waits by one of them. Text
 * that is malformed or out of range ends the process in settingsError, so decimalSetting never
 * returns it. Calling checkSharedSettings early brings that exit forward from the first
 * scaledWait.
 */
#include "run_settings.h"

#include "call_trace.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

void settingsError(const std::string &what)
{
    std::fprintf(stderr, "simulator: %s\n", what.c_str());
    std::fflush(stderr);
    std::exit(2);
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// [-] digits [. digits]: no exponent, no hexadecimal, no "inf" or "nan".
bool isPlainDecimal(const char *text, bool whole)
{
    const char *at = text;
    if (*at == '-')
        ++at;
    if (!isDigit(*at))
        return false;
    while (isDigit(*at))
        ++at;
    // With `whole`, "2.5" stops at the point and fails the end test below.
    if (*at == '.' && !whole) {
        ++at;
        if (!isDigit(*at))
            return false;
        while (isDigit(*at))
            ++at;
    }
    return *at == '\0';
}

} // namespace

double decimalSetting(const char *name, double min, double max, double fallback, bool whole, const char *expected)
{
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return fallback;
    const double value = isPlainDecimal(text, whole) ? std::strtod(text, nullptr) : NAN;
    // Negated so that NAN, which fails every comparison, is refused too: "1e3" ends here although
    // 1000 is in range.
    if (!(value >= min && value <= max))
        settingsError(std::string(name) + " must be " + expected + ", not \"" + text + "\"");
    return value;
}

double timeScale()
{
    // Read once, at the first call; later changes to the environment have no effect.
    static const double scale =
        decimalSetting("SIM_TIME_SCALE", 0, TIME_SCALE_MAX, 1, false, "a number from 0 to 1000");
    return scale;
}

void scaledWait(double seconds)
{
    const double scaled = seconds * timeScale();
    if (scaled > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(scaled));
}

void checkSharedSettings()
{
    timeScale();
    traceEnabled();
}
