#include "bt_neighbourhood.h"

#include <bt_text.h>
#include <console_text.h>
#include <json_settings.h>

#include <cstdlib>
#include <memory>

using nlohmann::json;

namespace {

// Set before main runs: a pointer, which needs no construction of its own.
std::unique_ptr<SimNeighbourhood> current;

// Where in the description a value stands; spelt out only for an error line,
// so a large neighbourhood costs no text per device.
struct Place final : SettingsPlace {
    Place(const std::string &origin, int radio, int device) : origin(origin), radio(radio), device(device) {}

    const std::string &origin;
    int radio;  // -1: the neighbourhood itself
    int device; // -1: the radio itself

    [[noreturn]] void invalid(const char *key, const std::string &what) const override
    {
        std::string where = radio < 0 ? "蓝牙环境" : "radios[" + std::to_string(radio) + "]";
        if (device >= 0)
            where += ".devices[" + std::to_string(device) + "]";
        if (key != nullptr)
            where += std::string(".") + key;
        settingsError(origin + "：" + joinWords(where, what));
    }
};

DWORD errorCodeField(const Place &place, const json &object, const char *key)
{
    long long code = 0;
    const json *value = settingsField(object, key);
    if (value != nullptr && !settingsJsonInteger(*value, 0, 0xFFFFFFFFLL, code))
        place.invalid(key, "应为 Windows 错误码，0 到 4294967295 之间的整数");
    return static_cast<DWORD>(code);
}

// The classes of device that a neighbourhood may name by a word.
struct NamedClass {
    const char *word;
    ULONG value;
};
const NamedClass NAMED_CLASSES[] = {
    {"phone", 0x5A020C},    // smartphone; telephony, object transfer, capturing, networking
    {"headset", 0x240404},  // wearable headset; audio, rendering
    {"computer", 0x1C010C}, // laptop; object transfer, capturing, networking
    {"keyboard", 0x002540}, // keyboard peripheral; limited discoverable
    {"uncategorised", 0x001F00},
};

// A class of device: a number of 24 bits, or one of the words above.
ULONG classField(const Place &place, const json &object, ULONG fallback)
{
    const json *value = settingsField(object, "class_of_device");
    if (value == nullptr)
        return fallback;
    if (value->is_string()) {
        for (const NamedClass &named : NAMED_CLASSES)
            if (value->get_ref<const std::string &>() == named.word)
                return named.value;
    } else {
        long long number = 0;
        if (settingsJsonInteger(*value, 0, 0xFFFFFF, number))
            return static_cast<ULONG>(number);
    }
    place.invalid("class_of_device", "应为 0 到 16777215（0xFFFFFF）之间的整数，或 \"phone\"、\"headset\"、"
                                     "\"computer\"、\"keyboard\"、\"uncategorised\" 之一");
}

// The name and address that radios and devices both have.
template <typename Record>
void parseIdentity(const Place &place, const json &object, Record &record)
{
    if (!decodeUtf8(settingsString(place, object, "name", false), record.wideName))
        place.invalid("name", "不是有效的 UTF-8");
    const std::string &address = settingsString(place, object, "address", true);
    if (!parseBtAddressText(address, record.address))
        place.invalid("address", "应写成 00:1A:7D:DA:71:13 这样，不能是“" + printableText(address) + "”");
}

// Where a device stands with this computer when the program starts.
void parseState(const Place &place, const json &object, SimDevice &device)
{
    const std::string &state = settingsString(place, object, "state", false);
    if (state == "paired")
        device.remembered = device.authenticated = true;
    else if (state == "remembered")
        device.remembered = true;
    else if (!state.empty() && state != "unknown")
        place.invalid("state", "应为 \"unknown\"、\"remembered\" 或 \"paired\"，不能是“" + printableText(state) + "”");
}

const long long MOST_INQUIRIES = 1000000;

// A device's keys, in the order of their bits in what allowOnly returns.
enum DeviceKey { NAME, ADDRESS, PIN, AUTH_RESULT, CLASS_OF_DEVICE, STATE, IN_RANGE_FROM, IN_RANGE_UNTIL };

SimDevice parseDevice(const Place &place, const json &object)
{
    static const char *const keys[] = {"name",  "address",       "pin",           "auth_result", "class_of_device",
                                       "state", "in_range_from", "in_range_until"};
    const unsigned present = settingsKeys(place, object, keys);
    const auto has = [present](DeviceKey key) { return (present >> key & 1u) != 0; };
    SimDevice device{};
    device.deviceClass = 0x001F00; // uncategorised
    device.inRangeFrom = 1;
    parseIdentity(place, object, device);
    device.hasPin = has(PIN);
    if (has(PIN))
        device.pin = settingsString(place, object, "pin", false);
    if (has(AUTH_RESULT))
        device.authResult = errorCodeField(place, object, "auth_result");
    if (has(CLASS_OF_DEVICE))
        device.deviceClass = classField(place, object, device.deviceClass);
    if (has(STATE))
        parseState(place, object, device);
    if (has(IN_RANGE_FROM))
        device.inRangeFrom = static_cast<unsigned>(
            settingsNumber(place, object, "in_range_from", 1, MOST_INQUIRIES, device.inRangeFrom));
    if (has(IN_RANGE_UNTIL))
        device.inRangeUntil = static_cast<unsigned>(
            settingsNumber(place, object, "in_range_until", device.inRangeFrom, MOST_INQUIRIES, device.inRangeUntil));
    return device;
}

SimRadio parseRadio(const Place &place, const json &object)
{
    static const char *const keys[] = {"name",           "address",      "info_error", "devices", "class_of_device",
                                       "lmp_subversion", "manufacturer"};
    settingsKeys(place, object, keys);
    SimRadio radio{};
    parseIdentity(place, object, radio);
    radio.infoError = settingsFlag(place, object, "info_error", false);
    radio.deviceClass = classField(place, object, 0x1C010C);
    radio.lmpSubversion = static_cast<USHORT>(settingsNumber(place, object, "lmp_subversion", 0, 0xFFFF, 1));
    // 0xFFFF: the company identifier kept for tests, which no product has.
    radio.manufacturer = static_cast<USHORT>(settingsNumber(place, object, "manufacturer", 0, 0xFFFF, 0xFFFF));
    const json &devices = settingsList(place, object, "devices");
    radio.devices.reserve(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i)
        radio.devices.push_back(parseDevice({place.origin, place.radio, static_cast<int>(i)}, devices[i]));
    return radio;
}

// Builds a neighbourhood from its JSON description; `origin` names the
// description in error lines.
SimNeighbourhood simBuildNeighbourhood(const std::string &origin, const json &root)
{
    static const char *const keys[] = {"winsock_error", "radios"};
    const Place top{origin, -1, -1};
    settingsKeys(top, root, keys);
    SimNeighbourhood neighbourhood{};
    neighbourhood.winsockError = errorCodeField(top, root, "winsock_error");
    const json &radios = settingsList(top, root, "radios");
    for (std::size_t i = 0; i < radios.size(); ++i)
        neighbourhood.radios.push_back(parseRadio({origin, static_cast<int>(i), -1}, radios[i]));
    return neighbourhood;
}

void simSetNeighbourhood(const std::string &origin, SimNeighbourhood neighbourhood)
{
    neighbourhood.origin = origin;
    current = std::make_unique<SimNeighbourhood>(std::move(neighbourhood));
}

} // namespace

void simLoadNeighbourhood()
{
    if (current)
        return;
    const char *path = settingText(Setting::BTSIM_SCENARIO);
    if (path != nullptr) {
        const std::string origin = std::string("设置 BTSIM_SCENARIO 的文件“") + printableText(path) + "”";
        simSetNeighbourhood(origin, simBuildNeighbourhood(origin, loadSettingsJsonFile("BTSIM_SCENARIO", path)));
    } else {
        simSetNeighbourhood("内置的蓝牙环境", simBuildNeighbourhood(
            "内置的蓝牙环境", parseSettingsJson("内置的蓝牙环境", simDefaultNeighbourhoodJson)));
    }
}

bool simInRange(const SimRadio &radio, const SimDevice &device)
{
    const unsigned now = radio.inquiries == 0 ? 1 : radio.inquiries;
    return device.inRangeFrom <= now && (device.inRangeUntil == 0 || now <= device.inRangeUntil);
}

SimNeighbourhood &simNeighbourhood()
{
    simLoadNeighbourhood();
    return *current;
}

SimRadio &simRadio(std::size_t index)
{
    return simNeighbourhood().radios.at(index);
}

const std::string &simNeighbourhoodOrigin()
{
    return simNeighbourhood().origin;
}
