/*
 * Turns a JSON description into the neighbourhood that the Bluetooth and socket calls read,
 * checking it strictly on the way. simBuildNeighbourhood works down through parseRadio to
 * parseDevice, and each level rejects unknown keys before it reads its fields. The result is kept
 * in `current`, which is filled on first use and replaced by btsimLoadScenarioText. Errors name
 * the place by a path such as radios[0].devices[2].address.
 */
#include "bt_neighbourhood.h"

#include "bt_sim_control.h"
#include "bt_text.h"
#include "sim_handles.h"
#include "sim_settings.h"

#include <cstdlib>
#include <memory>
#include <set>

using nlohmann::json;

namespace {

// Null from constant initialisation, so start-up functions in other files can fill it whatever the
// order of initialisation.
std::unique_ptr<SimNeighbourhood> current;

[[noreturn]] void invalid(const std::string &origin, const std::string &where, const std::string &what)
{
    simConfigError(origin + ": " + where + " " + what);
}

// Has to run before the field readers, which index the value by key and so need an object. A
// misspelt key is refused, not ignored.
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
    // The key is looked up first because operator[] on a constant JSON object must not be given an
    // absent key. The other field readers keep the same order.
    if (!object.contains(key)) {
        if (required)
            invalid(origin, where, std::string("lacks \"") + key + "\"");
        return "";
    }
    if (!object[key].is_string())
        invalid(origin, where + "." + key, "must be a string");
    return object[key].get<std::string>();
}

DWORD errorCodeField(const std::string &origin, const std::string &where, const json &object, const char *key)
{
    // A long long, since the upper limit 4294967295 does not fit a signed 32-bit number. An absent
    // key leaves 0, which means success.
    long long code = 0;
    if (object.contains(key) && !simJsonInteger(object[key], 0, 0xFFFFFFFFLL, code))
        invalid(origin, where + "." + key, "must be a Windows error code, a whole number from 0 to 4294967295");
    return static_cast<DWORD>(code);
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
    // Static because the function returns a reference, which must outlive the call even when the
    // list is absent.
    static const json empty = json::array();
    if (!object.contains(key))
        return empty;
    if (!object[key].is_array())
        invalid(origin, where + "." + key, "must be a list");
    return object[key];
}

// The name and address that radios and devices both have.
template <typename Record>
void parseIdentity(const std::string &origin, const std::string &where, const json &object, Record &record)
{
    if (!decodeUtf8(stringField(origin, where, object, "name", false), record.wideName))
        invalid(origin, where + ".name", "is not valid UTF-8");
    const std::string address = stringField(origin, where, object, "address", true);
    if (!parseBtAddressText(address, record.address))
        invalid(origin, where + ".address", "must read like 00:1A:7D:DA:71:13, not \"" + address + "\"");
}

SimDevice parseDevice(const std::string &origin, const std::string &where, const json &object)
{
    allowOnly(origin, where, object, {"name", "address", "pin", "auth_result"});
    SimDevice device{};
    parseIdentity(origin, where, object, device);
    // hasPin separates no PIN, where the passkey is not compared, from an empty PIN, which only an
    // empty passkey matches. `authenticated` is not an accepted key and starts false.
    device.hasPin = object.contains("pin");
    device.pin = stringField(origin, where, object, "pin", false);
    device.authResult = errorCodeField(origin, where, object, "auth_result");
    return device;
}

SimRadio parseRadio(const std::string &origin, const std::string &where, const json &object)
{
    allowOnly(origin, where, object, {"name", "address", "info_error", "devices"});
    SimRadio radio{};
    parseIdentity(origin, where, object, radio);
    radio.infoError = boolField(origin, where, object, "info_error");
    const json &devices = arrayField(origin, where, object, "devices");
    radio.devices.reserve(devices.size());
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
    neighbourhood.winsockError = errorCodeField(origin, "the neighbourhood", root, "winsock_error");
    const json &radios = arrayField(origin, "the neighbourhood", root, "radios");
    for (size_t i = 0; i < radios.size(); ++i)
        neighbourhood.radios.push_back(parseRadio(origin, "radios[" + std::to_string(i) + "]", radios[i]));
    return neighbourhood;
}

// Destroys the previous neighbourhood, so references from simNeighbourhood and simRadio must not
// be kept across this call. Open handles hold an index and from then on refer to the new list.
void simSetNeighbourhood(SimNeighbourhood neighbourhood)
{
    current = std::make_unique<SimNeighbourhood>(std::move(neighbourhood));
}

} // namespace

void simLoadNeighbourhood()
{
    // A neighbourhood already set stays, so scenario text loaded by a test is not overwritten from
    // the environment.
    if (current)
        return;
    const char *path = std::getenv("BTSIM_SCENARIO");
    // An empty BTSIM_SCENARIO counts as unset.
    if (path != nullptr && *path != '\0') {
        simSetNeighbourhood(simBuildNeighbourhood(std::string("BTSIM_SCENARIO file \"") + path + "\"",
                                                  simLoadJsonFile("BTSIM_SCENARIO", path)));
    } else {
        simSetNeighbourhood(simBuildNeighbourhood(
            "the built-in neighbourhood", simParseJson("the built-in neighbourhood", simDefaultNeighbourhoodJson)));
    }
}

SimNeighbourhood &simNeighbourhood()
{
    simLoadNeighbourhood();
    return *current;
}

// Throws std::out_of_range for an index outside the list; a negative one turns into a huge size_t
// and fails the same way.
SimRadio &simRadio(int index)
{
    return simNeighbourhood().radios.at(static_cast<size_t>(index));
}

// The text is parsed and checked in full before the old neighbourhood is replaced. The handle
// table is not cleared.
void btsimLoadScenarioText(const char *json)
{
    simSetNeighbourhood(simBuildNeighbourhood("scenario text", simParseJson("scenario text", json)));
}

int btsimOpenHandleCount()
{
    return simOpenHandleCount();
}
