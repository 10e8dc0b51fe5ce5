/*
 * Turns environment variables and JSON text into checked values, and ends the process through
 * simConfigError when one cannot be used. simLoadJsonFile reads a whole file and hands its text to
 * simParseJson, so unreadable and malformed files leave by the same exit. The time scale is read
 * once and kept, so simWait applies one factor for the life of the process.
 */
#include "sim_settings.h"

#include "sim_trace.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

void simConfigError(const std::string &what)
{
    std::fprintf(stderr, "simulator: %s\n", what.c_str());
    std::fflush(stderr);
    std::exit(2);
}

double simTimeScale()
{
    static const double scale = [] {
        const char *text = std::getenv("SIM_TIME_SCALE");
        if (text == nullptr || *text == '\0')
            return 1.0;
        char *end = nullptr;
        const double value = std::strtod(text, &end);
        // strtod stops at the first character it cannot use: "abc" leaves end at text and "2x"
        // leaves it at the x, so both are refused. It also accepts "nan", which would pass both
        // range comparisons, hence isfinite.
        if (end == text || *end != '\0' || !std::isfinite(value) || value < 0 || value > SIM_TIME_SCALE_MAX)
            simConfigError(std::string("SIM_TIME_SCALE must be a number from 0 to 1000, not \"") + text + "\"");
        return value;
    }();
    return scale;
}

void simCheckCommonSettings()
{
    simTimeScale();
    simTracing();
}

void simWait(double seconds)
{
    const double scaled = seconds * simTimeScale();
    if (scaled > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(scaled));
}

nlohmann::json simParseJson(const std::string &origin, const std::string &text)
{
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception &e) {
        // Malformed text, and also numbers beyond the range of a double.
        simConfigError(origin + " is not valid JSON: " + e.what());
    }
}

nlohmann::json simLoadJsonFile(const char *variable, const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opened at its end, so tellg gives the size; -1 marks a failed open.
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    std::string text;
    if (size >= 0) {
        text.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        in.read(&text[0], size);
    }
    if (size < 0 || !in)
        simConfigError(std::string(variable) + " names \"" + path + "\", which cannot be read");
    return simParseJson(std::string(variable) + " file \"" + path + "\"", text);
}

bool simJsonInteger(const nlohmann::json &value, long long min, long long max, long long &out)
{
    if (value.is_number_unsigned()) {
        // Compared as unsigned, so 2^64 - 1 is refused instead of wrapping to -1. A negative max
        // is ruled out first, as its cast would become a huge bound.
        const auto number = value.get<unsigned long long>();
        if (max < 0 || number > static_cast<unsigned long long>(max))
            return false;
        out = static_cast<long long>(number);
        return out >= min;
    }
    if (!value.is_number_integer())
        return false;
    out = value.get<long long>();
    return out >= min && out <= max;
}
