// Inquiry and devices over BlueZ. The inquiry is a classic (BR/EDR)
// discovery on the radio's adapter; the devices are then those of the
// adapter's org.bluez.Device1 objects that the discovery saw, and the
// paired ones, in object-path order, from the scan's one listing of BlueZ's
// objects as the discovery's signals changed it, kept with their paths
// until the next listing.
#include <bt_backend.h>

#include "bluez_discovery.h"

#include <memory>

namespace {

std::unique_ptr<sdbus::IProxy> discovering;

} // namespace

bool btBackendStartInquiry(std::size_t radio)
{
    // One that cannot start counts as an inquiry that found nothing.
    discovering = bluezStartDiscovery(bluezAdapterPath(radio));
    return discovering != nullptr;
}

void btBackendStopInquiry(std::size_t)
{
    if (discovering)
        bluezStopDiscovery(*discovering);
    discovering.reset();
}

void btBackendListDevices(std::size_t radio)
{
    bluezKeepDevices(radio, bluezListedByInquiry(bluezAdapterPath(radio)));
}

bool btBackendDevice(std::size_t radio, std::size_t position, BtBackendDevice &device)
{
    const BluezDevice *found = bluezListedDevice(radio, position);
    if (found == nullptr)
        return false;
    device = {&found->name,  found->address, found->deviceClass, found->connected, found->paired || found->trusted,
              found->paired, found->lastSeen, {}};
    return true;
}
