// The checks of a settings file's fields (json_settings.h). They stay in a
// file apart from the parser's, whose inlining (and so the cost of a large
// neighbourhood's scan, scripts/benchmark-scan.sh) they would change.
#include "json_settings.h"

#include <console_text.h>

// The result points into `object`, so it is valid only while that object lives unchanged. A key
// whose value is JSON null counts as present, so the checks below refuse it instead of falling
// back.
const nlohmann::json *settingsField(const nlohmann::json &object, const char *key)
{
    // On a value that is no JSON object, find() gives end(), so every key would look absent;
    // settingsObject has to refuse such a value first.
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const std::string &settingsString(const SettingsPlace &place, const nlohmann::json &object, const char *key,
                                  bool required)
{
    // Static, because callers get a reference that must outlive this call.
    static const std::string none;
    const nlohmann::json *value = settingsField(object, key);
    if (value == nullptr) {
        // The key goes into the message and null to `place`, as there is no value to point at.
        if (required)
            place.invalid(nullptr, std::string("缺少“") + key + "”");
        return none;
    }
    if (!value->is_string())
        place.invalid(key, "应为字符串");
    return value->get_ref<const std::string &>();
}

bool settingsFlag(const SettingsPlace &place, const nlohmann::json &object, const char *key, bool fallback)
{
    const nlohmann::json *value = settingsField(object, key);
    if (value == nullptr)
        return fallback;
    if (!value->is_boolean())
        place.invalid(key, "应为 true 或 false");
    return value->get<bool>();
}

long long settingsNumber(const SettingsPlace &place, const nlohmann::json &object, const char *key, long long min,
                         long long max, long long fallback)
{
    long long number = fallback;
    const nlohmann::json *value = settingsField(object, key);
    // A value below `min` may already have overwritten `number` when the check fails; that never
    // reaches the caller, since invalid() does not return. The fallback itself is not held to the
    // bounds, and 3.0 is refused because it parses as a floating-point number.
    if (value != nullptr && !settingsJsonInteger(*value, min, max, number))
        place.invalid(key, "应为 " + std::to_string(min) + " 到 " + std::to_string(max) + " 之间的整数");
    return number;
}

const nlohmann::json &settingsList(const SettingsPlace &place, const nlohmann::json &object, const char *key)
{
    static const nlohmann::json empty = nlohmann::json::array();
    const nlohmann::json *value = settingsField(object, key);
    if (value == nullptr)
        return empty;
    if (!value->is_array())
        place.invalid(key, "应为列表");
    return *value;
}

void settingsObject(const SettingsPlace &place, const nlohmann::json &object)
{
    if (!object.is_object())
        place.invalid(nullptr, "应为 JSON 对象");
}

void settingsUnknownKey(const SettingsPlace &place, const std::string &key)
{
    // The key is arbitrary text from the file, hence printableText.
    place.invalid(nullptr, "有未知的键“" + printableText(key) + "”");
}
