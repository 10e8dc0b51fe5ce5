#include "bluez_listing.h"

#include <bt_text.h>

#include <map>

namespace {

std::vector<std::string> adapterPaths;
std::map<std::size_t, std::vector<BluezDevice>> listings;

} // namespace

void bluezKeepAdapters(std::vector<std::string> paths)
{
    adapterPaths = std::move(paths);
    listings.clear();
}

const std::string &bluezAdapterPath(std::size_t radio)
{
    static const std::string none;
    return radio < adapterPaths.size() ? adapterPaths[radio] : none;
}

void bluezKeepDevices(std::size_t radio, std::vector<BluezDevice> devices)
{
    listings[radio] = std::move(devices);
}

const BluezDevice *bluezListedDevice(std::size_t radio, std::size_t position)
{
    const auto listing = listings.find(radio);
    if (listing == listings.end() || position >= listing->second.size())
        return nullptr;
    return &listing->second[position];
}

const BluezDevice *bluezKnownDevice(const BLUETOOTH_ADDRESS &address, std::size_t radio)
{
    for (const auto &listing : listings)
        if (radio == BT_ANY_RADIO || listing.first == radio)
            for (const BluezDevice &device : listing.second)
            if (sameBtAddress(device.address, address))
                return &device;
    return nullptr;
}

void bluezReplaceDevice(const BluezDevice &device)
{
    for (auto &listing : listings)
        for (BluezDevice &listed : listing.second)
            if (sameBtAddress(listed.address, device.address))
                listed = device;
}
