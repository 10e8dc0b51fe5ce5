// Settings of the simulated platform, read from the environment.
//
// Each piece of the simulated platform checks its settings when the program
// starts (simCheckCommonSettings and the loaders below), before the program
// has printed anything or called anything: a setting that cannot be used as
// given ends the process with exit code 2 after one line on standard error,
// so a simulation never goes on with something other than what was asked.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// Ends the process with exit code 2 after one line on standard error.
[[noreturn]] void simConfigError(const std::string &what);

// The largest SIM_TIME_SCALE: with it the longest wait of the platform (a
// Sleep of 2^32 - 1 ms) still fits the clock.
const double SIM_TIME_SCALE_MAX = 1000;

// SIM_TIME_SCALE: the factor on every simulated duration, from 0 (no waiting
// at all) to SIM_TIME_SCALE_MAX; 1 when unset.
double simTimeScale();

// Checks the settings that every simulated piece shares: SIM_TIME_SCALE and
// SIM_TRACE (which must name a file that can be opened for appending).
void simCheckCommonSettings();

// Blocks for `seconds` of simulated time (already scaled by the caller's
// model, not yet by SIM_TIME_SCALE).
void simWait(double seconds);

// Reads and parses a JSON file named by the setting `variable`; a file that
// is missing or malformed ends the process through simConfigError.
nlohmann::json simLoadJsonFile(const char *variable, const std::string &path);

// Parses JSON text that came from `origin` (for error lines).
nlohmann::json simParseJson(const std::string &origin, const std::string &text);

// True, with the value in `out`, when `value` is a whole JSON number from
// `min` to `max`.
bool simJsonInteger(const nlohmann::json &value, long long min, long long max, long long &out);
