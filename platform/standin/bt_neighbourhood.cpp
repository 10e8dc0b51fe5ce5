#include "bt_neighbourhood.h"

#include "bt_sim_control.h"
#include "sim_handles.h"
#include "sim_settings.h"

#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>

using nlohmann::json;

namespace {

std::unique_ptr<SimNeighbourhood> current;

[[noreturn]] void invalid(const std::string &origin, const std::string &where, const std::string &what)
{
    simConfigError(origin + ": " + where + " " + what);
}

void allowOnly(const std::string &origin, const std::string &where, const json &object,
               const std::set<std::string> &keys)
{
    if (!object.is_object())
        invalid(origin, where, "must be a JSON object");
    for (const auto &item : object.items())
        if (keys.count(item.key()) == 0)
            invalid(origin, where, "has an unknown key \"" + item.key() + "\"");
}

std::string stringField(const std::string &origin, const std::string &where, const json &object,
                        const char *key, bool required)
{
    if (!object.contains(key)) {
        if (required)
            invalid(origin, where, std::string("lacks \"") + key + "\"");
        return "";
    }
    if (!object[key].is_string())
        invalid(origin, where + "." + key, "must be a string");
    return object[key].get<std::string>();
}

long long integerField(const std::string &origin, const std::string &where, const json &object,
                       const char *key)
{
    if (!object.contains(key))
        return 0;
    if (!object[key].is_number_integer())
        invalid(origin, where + "." + key, "must be a whole number");
    return object[key].get<long long>();
}

bool boolField(const std::string &origin, const std::string &where, const json &object, const char *key)
{
    if (!object.contains(key))
        return false;
    if (!object[key].is_boolean())
        invalid(origin, where + "." + key, "must be true or false");
    return object[key].get<bool>();
}

const json &arrayField(const std::string &origin, const std::string &where, const json &object,
                       const char *key)
{
    static const json empty = json::array();
    if (!object.contains(key))
        return empty;
    if (!object[key].is_array())
        invalid(origin, where + "." + key, "must be a list");
    return object[key];
}

// "00:1A:7D:DA:71:13", most significant byte first, either letter case.
BLUETOOTH_ADDRESS parseAddress(const std::string &origin, const std::string &where, const std::string &text)
{
    BLUETOOTH_ADDRESS address{};
    bool ok = text.size() == 17;
    for (int i = 0; ok && i < 6; ++i) {
        const std::string pair = text.substr(i * 3, 2);
        ok = std::isxdigit(static_cast<unsigned char>(pair[0])) && std::isxdigit(static_cast<unsigned char>(pair[1]))
             && (i == 5 || text[i * 3 + 2] == ':');
        if (ok)
            address.rgBytes[5 - i] = static_cast<BYTE>(std::strtoul(pair.c_str(), nullptr, 16));
    }
    if (!ok)
        invalid(origin, where + ".address", "must read like 00:1A:7D:DA:71:13, not \"" + text + "\"");
    return address;
}

std::string upper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::u16string utf8ToUtf16(const std::string &origin, const std::string &where, const std::string &text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || (extra > 0 && i + extra >= text.size()))
            invalid(origin, where + ".name", "is not valid UTF-8");
        char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                invalid(origin, where + ".name", "is not valid UTF-8");
            cp = (cp << 6) | (c & 0x3F);
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// The name and address that radios and devices both have.
template <typename Record>
void parseIdentity(const std::string &origin, const std::string &where, const json &object, Record &record)
{
    record.name = stringField(origin, where, object, "name", false);
    record.wideName = utf8ToUtf16(origin, where, record.name);
    record.addressText = upper(stringField(origin, where, object, "address", true));
    record.address = parseAddress(origin, where, record.addressText);
}

SimDevice parseDevice(const std::string &origin, const std::string &where, const json &object)
{
    allowOnly(origin, where, object, {"name", "address", "pin", "auth_result"});
    SimDevice device{};
    parseIdentity(origin, where, object, device);
    device.hasPin = object.contains("pin");
    device.pin = stringField(origin, where, object, "pin", false);
    const long long result = integerField(origin, where, object, "auth_result");
    if (result < 0 || result > 0xFFFFFFFFLL)
        invalid(origin, where + ".auth_result", "must be a Windows error code (0 or more)");
    device.authResult = static_cast<DWORD>(result);
    return device;
}

SimRadio parseRadio(const std::string &origin, const std::string &where, const json &object)
{
    allowOnly(origin, where, object, {"name", "address", "info_error", "devices"});
    SimRadio radio{};
    parseIdentity(origin, where, object, radio);
    radio.infoError = boolField(origin, where, object, "info_error");
    const json &devices = arrayField(origin, where, object, "devices");
    for (size_t i = 0; i < devices.size(); ++i)
        radio.devices.push_back(parseDevice(origin, where + ".devices[" + std::to_string(i) + "]", devices[i]));
    return radio;
}

// Builds a neighbourhood from its JSON description; `origin` names the
// description in error lines.
SimNeighbourhood simBuildNeighbourhood(const std::string &origin, const json &root)
{
    allowOnly(origin, "the neighbourhood", root, {"winsock_error", "radios"});
    SimNeighbourhood neighbourhood{};
    neighbourhood.winsockError = static_cast<int>(integerField(origin, "the neighbourhood", root, "winsock_error"));
    const json &radios = arrayField(origin, "the neighbourhood", root, "radios");
    for (size_t i = 0; i < radios.size(); ++i)
        neighbourhood.radios.push_back(parseRadio(origin, "radios[" + std::to_string(i) + "]", radios[i]));
    return neighbourhood;
}

void simSetNeighbourhood(const SimNeighbourhood &neighbourhood)
{
    current = std::make_unique<SimNeighbourhood>(neighbourhood);
}

} // namespace

SimNeighbourhood &simNeighbourhood()
{
    if (!current) {
        const char *path = std::getenv("BTSIM_SCENARIO");
        if (path != nullptr && *path != '\0') {
            simSetNeighbourhood(simBuildNeighbourhood(std::string("BTSIM_SCENARIO file \"") + path + "\"",
                                                      simLoadJsonFile("BTSIM_SCENARIO", path)));
        } else {
            simSetNeighbourhood(simBuildNeighbourhood(
                "the built-in neighbourhood", simParseJson("the built-in neighbourhood", simDefaultNeighbourhoodJson)));
        }
    }
    return *current;
}

SimRadio &simRadio(int index)
{
    return simNeighbourhood().radios.at(static_cast<size_t>(index));
}

void simCopyName(const std::u16string &name, WCHAR (&field)[BLUETOOTH_MAX_NAME_SIZE])
{
    size_t i = 0;
    for (; i < name.size() && i < BLUETOOTH_MAX_NAME_SIZE; ++i)
        field[i] = name[i];
    if (i < BLUETOOTH_MAX_NAME_SIZE)
        field[i] = 0;
}

void btsimLoadScenarioText(const char *json)
{
    simSetNeighbourhood(simBuildNeighbourhood("scenario text", simParseJson("scenario text", json)));
}

int btsimOpenHandleCount()
{
    return simOpenHandleCount();
}
