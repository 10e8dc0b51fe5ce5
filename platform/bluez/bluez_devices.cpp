// Inquiry and devices over BlueZ. The inquiry is a classic (BR/EDR)
// discovery on the radio's adapter; the devices are then those of the
// adapter's org.bluez.Device1 objects that the discovery saw, and the
// paired ones, in object-path order, from the scan's one listing of BlueZ's
// objects as the discovery's signals changed it, kept with their paths
// until the next listing.
#include <bt_backend.h>

#include "bluez_agent_registration.h"
#include "bluez_discovery.h"
#include "bluez_snapshot.h"

#include <map>
#include <memory>

namespace {

// The discovery of each radio whose inquiry runs: a search of every radio
// runs one on each adapter.
std::map<std::size_t, std::unique_ptr<sdbus::IProxy>> discovering;

} // namespace

bool btBackendStartInquiry(std::size_t radio)
{
    // One that cannot start counts as an inquiry that found nothing.
    std::unique_ptr<sdbus::IProxy> adapter = bluez::startDiscovery(bluez::listedAdapterPath(radio));
    if (!adapter) {
        // A new connection is a new client to BlueZ, which forgets the
        // discovery of the old one; but not while another radio's
        // discovery runs on it.
        if (bluez::heldAsDiscoveryClient() && discovering.empty())
            bluez::reconnect();
        return false;
    }
    discovering[radio] = std::move(adapter);
    return true;
}

void btBackendStopInquiry(std::size_t radio)
{
    const auto running = discovering.find(radio);
    if (running == discovering.end())
        return;
    bluez::stopDiscovery(*running->second);
    discovering.erase(running);
}

void btBackendDuringInquiry()
{
    bluez::takeSignals();
}

void btBackendListDevices(std::size_t radio)
{
    std::vector<bluez::Device> devices = bluez::listedByInquiry(bluez::listedAdapterPath(radio));
    // A listing with devices is followed by the operator's choice and
    // code: the agent gets ready meanwhile.
    const bool someListed = !devices.empty();
    bluez::keepDevices(radio, std::move(devices));
    if (someListed)
        bluez::registerAhead();
}

bool btBackendDevice(std::size_t radio, std::size_t position, BtBackendDevice &device)
{
    const bluez::Device *found = bluez::listedDevice(radio, position);
    if (found == nullptr)
        return false;
    device = {&found->name,  found->address, found->deviceClass, found->connected, found->paired || found->trusted,
              found->paired, found->lastSeen, {}};
    return true;
}
