#include "bluez_discovery.h"

#include "bluez_adapter_state.h"
#include "bluez_bus_wait.h"
#include "bluez_owner.h"
#include "bluez_snapshot.h"
#include "bluez_notices.h"
#include "bluez_errors.h"

#include <bt_text.h>
#include <clock.h>
#include <env_settings.h>

#include <algorithm>
#include <set>

namespace bluez {

namespace {

bool heldAsClient = false;

// The adapters that were off, blocked or gone when their last discovery
// ended: what it saw is not listed (BlueZ drops those devices, the removal's
// signal may come after the listing, and such an adapter pairs nothing).
std::set<std::string> unusableAtInquiryEnd;

// The least time that finding a device again searches for it.
const double SHORTEST_SEARCH_AGAIN_SECONDS = 5;

// Whether anybody owns org.bluez now: a BlueZ that died, or a connection
// that broke (the bus does not answer), holds no discovery of this program.
bool stillOnTheBus()
{
    sdbus::IConnection *bus = connection();
    std::string busError;
    return bus != nullptr && !serviceOwner(*bus, busError).empty();
}

// Leaves the discovery that a StartDiscovery may have begun for this
// program although its call failed or got no answer in time (BlueZ then
// keeps the program as a discovery client, and answers every later
// StartDiscovery with InProgress); BlueZ's answer does not matter.
void leaveDiscovery(sdbus::IProxy &adapter)
{
    try {
        call(adapter, ADAPTER, "StopDiscovery");
    } catch (const sdbus::Error &e) {
        // BlueZ answers InProgress while the start it never answered is
        // pending: only this program's leaving the bus ends its client.
        if (e.getName() == "org.bluez.Error.InProgress" || timedOut(e.getName()))
            heldAsClient = true;
    }
}

} // namespace

bool heldAsDiscoveryClient()
{
    const bool held = heldAsClient;
    heldAsClient = false;
    return held;
}

std::unique_ptr<sdbus::IProxy> startDiscovery(const std::string &adapterPath)
{
    if (adapterPath.empty())
        return nullptr;
    unusableAtInquiryEnd.erase(adapterPath);
    const char *step = "SetDiscoveryFilter";
    std::unique_ptr<sdbus::IProxy> adapter;
    bool watched = false;
    try {
        adapter = proxy(adapterPath);
        const BusProperties filter = {{"Transport", sdbus::Variant(std::string("bredr"))}};
        call(*adapter, ADAPTER, step, filter);
        watchDiscovery();
        watched = true;
        step = "StartDiscovery";
        try {
            call(*adapter, ADAPTER, step);
        } catch (const sdbus::Error &e) {
            // InProgress: BlueZ holds this program as a client already
            // (an earlier call that it answered too late); once that is
            // left, the discovery starts anew.
            if (e.getName() != "org.bluez.Error.InProgress")
                throw;
            leaveDiscovery(*adapter);
            call(*adapter, ADAPTER, step);
        }
        return adapter;
    } catch (const sdbus::Error &e) {
        // Past the filter, StartDiscovery was asked: it may have begun.
        if (watched) {
            stopWatching();
            leaveDiscovery(*adapter);
        }
        noticeFailure(step, e);
        return nullptr;
    }
}

namespace {

// Says what a StopDiscovery that failed with `e` leaves on `adapterPath`.
void noticeStopFailure(const std::string &adapterPath, const sdbus::Error &e)
{
    switch (stopFailureOf(e.getName(), e.getMessage(), switchedOffDuringDiscovery(adapterPath), stillOnTheBus)) {
    case StopFailure::AdapterGone:
        noticeAdapter(adapterPath, AdapterState::Gone);
        break;
    case StopFailure::MayGoOn:
        notice(failureText("StopDiscovery", e) + "；" + adapterPath
                      + " 上的搜索可能一直进行到 btpair 结束");
        break;
    case StopFailure::Nothing:
        break;
    case StopFailure::Other:
        notice(failureText("StopDiscovery", e) + "（" + adapterPath + "）");
        break;
    }
}

// Says of each adapter that went off during the discovery: still off (or
// blocked), as at a listing; back on, that it was off for a while, so
// that the search may have missed devices.
void noticeSwitchedOff()
{
    for (const auto &adapter : takeSwitchedOff()) {
        const std::string &path = adapter.first;
        const auto properties = snapshot().find(sdbus::ObjectPath(path));
        if (properties == snapshot().end() || properties->second.count(ADAPTER) == 0) {
            unusableAtInquiryEnd.insert(path);
            continue; // gone: said where BlueZ removed it
        }
        const Properties &now = properties->second.at(ADAPTER);
        const std::string alias = property(now, "Alias", std::string());
        const AdapterState state = outageAtInquiryEnd(adapter.second, readAdapterState(path, now));
        if (state != AdapterState::On) {
            unusableAtInquiryEnd.insert(path);
            noticeAdapter(path, state, alias);
            continue;
        }
        notice(backOnLine(adapterTitle(path, alias), adapter.second));
    }
}

} // namespace

void stopDiscovery(sdbus::IProxy &adapter)
{
    try {
        call(adapter, ADAPTER, "StopDiscovery");
    } catch (const sdbus::Error &e) {
        noticeStopFailure(adapter.getObjectPath(), e);
    }
    stopWatching();
    noticeSwitchedOff();
}

std::u16string listedName(const Properties &properties, const BLUETOOTH_ADDRESS &address)
{
    std::string name = property(properties, "Name", std::string());
    const std::string alias = property(properties, "Alias", std::string());
    std::string dashed = formatBtAddress(address);
    for (char &c : dashed)
        c = c == ':' ? '-' : c;
    if (!alias.empty() && (properties.count("Name") != 0 || alias != dashed))
        name = alias;
    std::u16string wide;
    decodeUtf8(name, wide);
    return wide;
}

std::vector<Device> devicesIn(const ManagedObjects &objects, const std::string &adapterPath,
                              const std::set<std::string> *seenByInquiry, const SYSTEMTIME &now)
{
    std::vector<Device> devices;
    for (const auto &object : withInterface(objects, DEVICE)) {
        const Properties &properties = *object.second;
        if (property(properties, "Adapter", sdbus::ObjectPath()) != adapterPath)
            continue;
        Device device{*object.first,
                      adapterPath,
                      u"",
                      {},
                      property(properties, "Class", std::uint32_t(0)),
                      property(properties, "Connected", false),
                      property(properties, "Paired", false),
                      property(properties, "Trusted", false),
                      {}};
        if (!parseBtAddressText(property(properties, "Address", std::string()), device.address))
            continue;
        if (seenByInquiry != nullptr) {
            const bool seen = seenByInquiry->count(device.path) != 0 || properties.count("RSSI") != 0;
            if (property(properties, "AddressType", std::string()) == "random"
                || !(seen || device.paired || device.trusted))
                continue;
            if (seen)
                device.lastSeen = now;
        }
        device.name = listedName(properties, device.address);
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<Device> listedByInquiry(const std::string &adapterPath)
{
    if (unusableAtInquiryEnd.count(adapterPath) != 0)
        return {};
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return devicesIn(snapshot(), adapterPath, &seenInDiscovery(), now);
}

bool deviceStillKnown(const std::string &devicePath)
{
    try {
        call(*proxy(devicePath), PROPERTIES, "Get", std::string(DEVICE),
                    std::string("Address"));
    } catch (const sdbus::Error &e) {
        return !objectGone(e.getName());
    }
    return true;
}

bool findAgain(const std::string &adapterPath, const BLUETOOTH_ADDRESS &address, int units,
                    const Deadline &deadline, Device &found)
{
    // However short a scaled inquiry is, a device in range gets the time to
    // answer one.
    const Deadline searchEnd("finding the device again", inquiryUnitsSeconds(units), deadline,
                             SHORTEST_SEARCH_AGAIN_SECONDS);
    // The discovery's signals keep the snapshot up to date from here on:
    // what BlueZ holds now, then what it says it found.
    std::unique_ptr<sdbus::IProxy> adapter = startDiscovery(adapterPath);
    takeSnapshot();
    const auto known = [&] {
        for (const Device &device : devicesIn(snapshot(), adapterPath, nullptr, SYSTEMTIME{}))
            if (sameBtAddress(device.address, address)) {
                found = device;
                return true;
            }
        return false;
    };
    bool seen = known();
    sdbus::IConnection *bus = connection();
    while (!seen && adapter && bus != nullptr && !searchEnd.passed()) {
        const bool hungUp = !awaitConnection(*bus, searchEnd);
        if (!handlePending(*bus, searchEnd))
            break;
        seen = known();
        if (hungUp)
            break;
    }
    if (adapter) {
        stopDiscovery(*adapter);
        // A signal that could not be read has the objects listed again.
        seen = seen || known();
    }
    return seen;
}

} // namespace bluez
