// Pairing over BlueZ: Device1.Pair with this program's agent, through the
// device's path from the last listing, and trust for the paired device so
// that it reconnects without asking, as a device paired on Windows does.
#include <bt_backend.h>

#include "bluez_bus.h"
#include "bluez_errors.h"
#include "bluez_listing.h"
#include "pairing_agent.h"

#include <bt_text.h>

DWORD btBackendPair(const BLUETOOTH_ADDRESS &address, const std::u16string &code)
{
    const BluezDevice *device = bluezKnownDevice(address);
    sdbus::IConnection *bus = bluez::connection();
    if (device == nullptr || bus == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    return pairWithAgent(*bus, device->path, encodeUtf8(code.data(), code.size()));
}

DWORD btBackendTrust(const BLUETOOTH_ADDRESS &address)
{
    const BluezDevice *device = bluezKnownDevice(address);
    if (device == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    try {
        bluez::call(*bluez::proxy(device->path), bluez::PROPERTIES, "Set", std::string(bluez::DEVICE),
                    std::string("Trusted"), sdbus::Variant(true));
    } catch (const sdbus::Error &e) {
        bluez::notice("the device " + btAddressText(address) + " is paired but not trusted, so it may ask again when"
                      " it reconnects: " + bluez::failureText("Set Trusted", e));
        return windowsCodeOf(e.getName());
    }
    return ERROR_SUCCESS;
}
