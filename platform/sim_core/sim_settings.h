// Settings of the simulated platform, read from the environment.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Ends the process with exit code 2 after one line on standard error.
// Used for settings that cannot be used as given: a simulation must never go
// on silently with something other than what was asked for.
[[noreturn]] void simConfigError(const std::string &what);

// SIM_TIME_SCALE: the factor on every simulated duration (default 1, 0 means
// no waiting at all).
double simTimeScale();

// Blocks for `seconds` of simulated time (already scaled by the caller's
// model, not yet by SIM_TIME_SCALE).
void simWait(double seconds);

// Reads and parses a JSON file named by the setting `variable`; a file that
// is missing or malformed ends the process through simConfigError.
nlohmann::json simLoadJsonFile(const char *variable, const std::string &path);

// Parses JSON text that came from `origin` (for error lines).
nlohmann::json simParseJson(const std::string &origin, const std::string &text);
