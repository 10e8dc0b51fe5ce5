// The simulators' settings files: JSON named by an environment variable.
// A file that cannot be used ends the process through settingsError (exit
// code 2, one line on standard error).
#pragma once

#include <env_settings.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

// Reads and parses the JSON file named by the setting `variable`; a path
// that is missing, a folder, unreadable or malformed ends the process.
nlohmann::json loadSettingsJsonFile(const char *variable, const std::string &path);

// Parses JSON text that came from `origin` (for error lines).
nlohmann::json parseSettingsJson(const std::string &origin, const std::string &text);

// True, with the value in `out`, when `value` is a whole JSON number from
// `min` to `max`.
bool settingsJsonInteger(const nlohmann::json &value, long long min, long long max, long long &out);

// Where in a settings file a value stands: its file decides how a refusal
// reads ("what" being the words of the checks below: "应为 true 或 false",
// ...). A key of null means the object itself.
struct SettingsPlace {
    [[noreturn]] virtual void invalid(const char *key, const std::string &what) const = 0;

protected:
    ~SettingsPlace() = default;
};

// The value of `key`, or null when the object lacks it.
const nlohmann::json *settingsField(const nlohmann::json &object, const char *key);

// The checks of one field of `object`, each refusing a value of the wrong
// kind at `place`: a string (an absent one is refused when `required`, else
// empty), a flag (`fallback` when absent), a whole number from `min` to
// `max` (`fallback` when absent), a list (empty when absent).
const std::string &settingsString(const SettingsPlace &place, const nlohmann::json &object, const char *key,
                                  bool required);
bool settingsFlag(const SettingsPlace &place, const nlohmann::json &object, const char *key, bool fallback);
long long settingsNumber(const SettingsPlace &place, const nlohmann::json &object, const char *key, long long min,
                         long long max, long long fallback);
const nlohmann::json &settingsList(const SettingsPlace &place, const nlohmann::json &object, const char *key);

// Refuses `object` at `place` unless it is a JSON object; the refusal of a
// key that is not one of `keys`.
void settingsObject(const SettingsPlace &place, const nlohmann::json &object);
void settingsUnknownKey(const SettingsPlace &place, const std::string &key);

// Refuses any key but `keys`; returns which of them the object has, one
// bit each in their order, so that a large file looks up only the keys its
// entries use.
template <std::size_t N>
unsigned settingsKeys(const SettingsPlace &place, const nlohmann::json &object, const char *const (&keys)[N])
{
    static_assert(N <= 32, "one bit a key");
    settingsObject(place, object);
    unsigned present = 0;
    for (const auto &item : object.items()) {
        std::size_t i = 0;
        while (i < N && item.key() != keys[i])
            ++i;
        if (i == N)
            settingsUnknownKey(place, item.key());
        present |= 1u << i;
    }
    return present;
}
