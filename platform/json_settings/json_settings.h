// The simulators' settings files: JSON named by an environment variable.
// A file that cannot be used ends the process through settingsError (exit
// code 2, one line on standard error).
#pragma once

#include <env_settings.h>

#include <nlohmann/json.hpp>

#include <string>

// Reads and parses the JSON file named by the setting `variable`; a path
// that is missing, a folder, unreadable or malformed ends the process.
nlohmann::json loadSettingsJsonFile(const char *variable, const std::string &path);

// Parses JSON text that came from `origin` (for error lines).
nlohmann::json parseSettingsJson(const std::string &origin, const std::string &text);

// True, with the value in `out`, when `value` is a whole JSON number from
// `min` to `max`.
bool settingsJsonInteger(const nlohmann::json &value, long long min, long long max, long long &out);
