// Inquiry and devices over BlueZ. The inquiry is a classic (BR/EDR)
// discovery on the radio's adapter; the devices are then the
// org.bluez.Device1 objects of that adapter, in object-path order, kept with
// their paths until the next listing.
#include <bt_backend.h>

#include "bluez_bus.h"
#include "bluez_listing.h"

#include <bt_text.h>

#include <memory>

namespace {

std::unique_ptr<sdbus::IProxy> discovering;

// A device without a Name has an empty name, not BlueZ's address-shaped
// Alias.
std::vector<BluezDevice> adapterDevices(const std::string &adapterPath)
{
    std::vector<BluezDevice> devices;
    bluez::ManagedObjects objects;
    if (adapterPath.empty() || !bluez::managedObjects(objects))
        return devices;
    for (const auto &object : bluez::withInterface(objects, bluez::DEVICE)) {
        const bluez::Properties &properties = *object.second;
        if (bluez::property(properties, "Adapter", sdbus::ObjectPath()) != adapterPath)
            continue;
        BluezDevice device{*object.first, u"", {}, bluez::property(properties, "Class", std::uint32_t(0)),
                           bluez::property(properties, "Connected", false),
                           bluez::property(properties, "Paired", false), bluez::property(properties, "Trusted", false)};
        if (!parseBtAddressText(bluez::property(properties, "Address", std::string()), device.address))
            continue;
        decodeUtf8(bluez::property(properties, "Name", std::string()), device.name);
        devices.push_back(std::move(device));
    }
    return devices;
}

} // namespace

bool btBackendStartInquiry(std::size_t radio)
{
    const std::string &path = bluezAdapterPath(radio);
    if (path.empty())
        return false;
    const char *step = "SetDiscoveryFilter";
    try {
        std::unique_ptr<sdbus::IProxy> adapter = bluez::proxy(path);
        const bluez::Properties filter = {{"Transport", sdbus::Variant(std::string("bredr"))}};
        bluez::call(*adapter, bluez::ADAPTER, step, filter);
        step = "StartDiscovery";
        bluez::call(*adapter, bluez::ADAPTER, step);
        discovering = std::move(adapter);
    } catch (const sdbus::Error &e) {
        // Counts as an inquiry that found nothing.
        bluez::noticeFailure(step, e);
        return false;
    }
    return true;
}

void btBackendStopInquiry(std::size_t)
{
    if (!discovering)
        return;
    try {
        bluez::call(*discovering, bluez::ADAPTER, "StopDiscovery");
    } catch (const sdbus::Error &e) {
        bluez::notice(bluez::failureText("StopDiscovery", e) + "; discovery may go on on "
                      + discovering->getObjectPath() + " until btpair ends");
    }
    discovering.reset();
}

void btBackendListDevices(std::size_t radio)
{
    bluezKeepDevices(radio, adapterDevices(bluezAdapterPath(radio)));
}

bool btBackendDevice(std::size_t radio, std::size_t position, BtBackendDevice &device)
{
    const BluezDevice *found = bluezListedDevice(radio, position);
    if (found == nullptr)
        return false;
    device = {&found->name, found->address, found->deviceClass, found->connected, found->paired || found->trusted,
              found->paired};
    return true;
}
