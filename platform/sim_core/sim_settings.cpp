#include "sim_settings.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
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
        if (end == text || *end != '\0' || !std::isfinite(value) || value < 0)
            simConfigError(std::string("SIM_TIME_SCALE must be a number of 0 or more, not \"") + text + "\"");
        return value;
    }();
    return scale;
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
    } catch (const nlohmann::json::parse_error &e) {
        simConfigError(origin + " is not valid JSON: " + e.what());
    }
}

nlohmann::json simLoadJsonFile(const char *variable, const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        simConfigError(std::string(variable) + " names \"" + path + "\", which cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return simParseJson(std::string(variable) + " file \"" + path + "\"", text.str());
}
