/*
 * Holds the last listings in two containers: adapter paths by radio number, and devices by radio
 * number. keepAdapters has to come before keepDevices, because it empties the device listings. The
 * pointers and references handed out lead into these containers and do not survive a new listing
 * of the same radio or of the adapters.
 */
#include "bluez_listing.h"

#include <bt_text.h>

#include <map>

namespace bluez {

namespace {

std::vector<std::string> adapterPaths;
std::map<std::size_t, std::vector<Device>> listings;

} // namespace

void keepAdapters(std::vector<std::string> paths)
{
    adapterPaths = std::move(paths);
    // The radio numbers may now stand for other adapters, so devices filed under the old ones
    // would mislead.
    listings.clear();
}

const std::string &listedAdapterPath(std::size_t radio)
{
    // Static, so that the returned reference outlives the call.
    static const std::string none;
    return radio < adapterPaths.size() ? adapterPaths[radio] : none;
}

void keepDevices(std::size_t radio, std::vector<Device> devices)
{
    listings[radio] = std::move(devices);
}

const Device *listedDevice(std::size_t radio, std::size_t position)
{
    // find, not an index, so that asking for an unlisted radio does not add an empty listing.
    const auto listing = listings.find(radio);
    if (listing == listings.end() || position >= listing->second.size())
        return nullptr;
    return &listing->second[position];
}

const Device *knownDevice(const BLUETOOTH_ADDRESS &address, std::size_t radio)
{
    for (const auto &listing : listings)
        if (radio == BT_ANY_RADIO || listing.first == radio)
            for (const Device &device : listing.second)
            if (sameBtAddress(device.address, address))
                return &device;
    return nullptr;
}

void replaceDevice(const Device &device)
{
    // Overwrites entries in place: pointers from listedDevice or knownDevice stay valid and then
    // show the new values.
    for (auto &listing : listings)
        for (Device &listed : listing.second)
            if (sameBtAddress(listed.address, device.address))
                listed = device;
}

} // namespace bluez
