// Pairing over BlueZ: Device1.Pair with this program's agent, and trust for
// the paired device so that it reconnects without asking, as a device paired
// on Windows does.
#include "platform_bluetooth.h"

#include "bluez_bus.h"
#include "bluez_errors.h"
#include "bluez_radio.h"
#include "bt_text.h"
#include "pairing_agent.h"

#include <cstring>

namespace {

// The platform's limit on the length of a passkey, in characters.
const ULONG MAX_PASSKEY_LENGTH = 16;

// The object path of the device with `address`, on the radio's adapter when
// one is given; empty when BlueZ has no such device or cannot be reached.
std::string devicePath(const BLUETOOTH_ADDRESS &address, const BluezRadio *radio)
{
    bluez::ManagedObjects objects;
    if (!bluez::managedObjects(objects))
        return "";
    for (const auto &device : bluez::withInterface(objects, bluez::DEVICE)) {
        BLUETOOTH_ADDRESS seen{};
        if (!parseBtAddressText(bluez::property(*device.second, "Address", std::string()), seen)
            || std::memcmp(seen.rgBytes, address.rgBytes, 6) != 0)
            continue;
        if (radio == nullptr || bluez::property(*device.second, "Adapter", sdbus::ObjectPath()) == radio->path)
            return *device.first;
    }
    return "";
}

} // namespace

DWORD BluetoothAuthenticateDevice(HWND, HANDLE hRadio, BLUETOOTH_DEVICE_INFO *pbtbi, PWSTR pszPasskey,
                                  ULONG ulPasskeyLength)
{
    if (pbtbi == nullptr || pbtbi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO)
        || (pszPasskey == nullptr && ulPasskeyLength != 0) || ulPasskeyLength > MAX_PASSKEY_LENGTH)
        return ERROR_INVALID_PARAMETER;
    const BluezRadio *radio = hRadio != nullptr ? bluezRadio(hRadio) : nullptr;
    if (hRadio != nullptr && radio == nullptr)
        return ERROR_INVALID_HANDLE;
    const std::string path = devicePath(pbtbi->Address, radio);
    if (path.empty())
        return ERROR_DEVICE_NOT_CONNECTED;

    const DWORD result = windowsCodeOf(pairWithAgent(*bluez::connection(), path, encodeUtf8(pszPasskey, ulPasskeyLength)));
    if (result == ERROR_SUCCESS) {
        pbtbi->fAuthenticated = TRUE;
        pbtbi->fRemembered = TRUE;
    }
    return result;
}

DWORD BluetoothUpdateDeviceRecord(const BLUETOOTH_DEVICE_INFO *pbtdi)
{
    if (pbtdi == nullptr || pbtdi->dwSize != sizeof(BLUETOOTH_DEVICE_INFO))
        return ERROR_INVALID_PARAMETER;
    const std::string path = devicePath(pbtdi->Address, nullptr);
    if (path.empty())
        return ERROR_DEVICE_NOT_CONNECTED;
    try {
        bluez::proxy(path)
            ->callMethod("Set")
            .onInterface(bluez::PROPERTIES)
            .withArguments(std::string(bluez::DEVICE), std::string("Trusted"), sdbus::Variant(true));
    } catch (const sdbus::Error &e) {
        return windowsCodeOf(e.getName());
    }
    return ERROR_SUCCESS;
}
