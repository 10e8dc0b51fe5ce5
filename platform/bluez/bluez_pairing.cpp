// bluez::Pairing over BlueZ: Device1.Pair with this program's agent, through the
// device's path from the last listing; and the record's update, which keeps
// a new name as the device's Alias and trusts a paired device so that it
// reconnects without asking, as a device paired on Windows does.
// A device that BlueZ forgot since the listing is sought again first.
#include <bt_backend.h>

#include "bluez_adapter_state.h"
#include "bluez_agent_registration.h"
#include "bluez_bus.h"
#include "bluez_discovery.h"
#include "bluez_errors.h"
#include "bluez_listing.h"
#include "bluez_pairing_agent.h"
#include "bluez_notices.h"

#include <bt_text.h>
#include <env_settings.h>

namespace {

// Of the pairing's time, how long a forgotten device is sought again.
const int FIND_AGAIN_UNITS = 8;

} // namespace

DWORD btBackendPair(std::size_t radio, const BLUETOOTH_ADDRESS &address, const std::u16string &code)
{
    const bluez::PairingClock clock = bluez::pairingClock();
    const bluez::Device *listed = bluez::knownDevice(address, radio);
    sdbus::IConnection *bus = bluez::connection();
    if (listed == nullptr || bus == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    bluez::Device device = *listed;
    // What the agent's watches heard since the listing spares asking BlueZ
    // again before Pair.
    std::unique_ptr<bluez::Registration> registration = bluez::takeRegistrationAhead();
    const bluez::Heard heard = bluez::heardOf(registration.get(), device.adapterPath, device.path);
    const bluez::BeforePair asks = bluez::beforePair(heard);
    device.paired = device.paired || heard.deviceBonded;
    // BlueZ drops the devices that it found when an adapter is switched
    // off, blocked or removed.
    if (asks.askAdapter && bluez::adapterUnusable(device.adapterPath))
        return ERROR_DEVICE_NOT_CONNECTED;
    if (!(asks.askDevice ? bluez::deviceStillKnown(device.path) : asks.known)) {
        bluez::Device found;
        if (!bluez::findAgain(device.adapterPath, address, FIND_AGAIN_UNITS, clock.pairUntil, found)) {
            if (bluez::adapterUnusable(device.adapterPath))
                return ERROR_DEVICE_NOT_CONNECTED;
            bluez::notice("设备 " + formatBtAddress(address) + " 在列出之后已从 BlueZ 中消失（" + device.path
                          + "），在 " + device.adapterPath
                          + " 上重新搜索也没有找到（did not find it again）；请把设备拿近、设为可被发现，再配对一次");
            return ERROR_DEVICE_NOT_CONNECTED;
        }
        bluez::replaceDevice(found);
        device = found;
    }
    const DWORD result = bluez::pairWithAgent(*bus, device, encodeUtf8(code.data(), code.size()), clock,
                                              asks.askBonded, std::move(registration));
    if (result == ERROR_SUCCESS) {
        device.paired = device.pairedHere = true;
        bluez::replaceDevice(device);
    }
    return result;
}

DWORD btBackendUpdateRecord(const BLUETOOTH_ADDRESS &address, const std::u16string &name)
{
    // The agent of a pairing that succeeded goes once the record is
    // updated, however that ends.
    struct AgentGoes {
        ~AgentGoes() { bluez::unregisterKept(bluez::callDeadline("UnregisterAgent")); }
    } agentGoes;
    const bluez::Device *device = bluez::knownDevice(address);
    if (device == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    // A new name is kept as the device's Alias, which later listings show; a
    // record holds only the start of a long name, which is no new name.
    if (name != btRecordName(device->name)) {
        try {
            bluez::call(*bluez::proxy(device->path), bluez::PROPERTIES, "Set", std::string(bluez::DEVICE),
                        std::string("Alias"), sdbus::Variant(encodeUtf8(name.data(), name.size())));
        } catch (const sdbus::Error &e) {
            bluez::notice("设备 " + formatBtAddress(address) + " 保留原名：" + bluez::failureText("Set Alias", e));
            return bluez::windowsCodeOf(e.getName());
        }
    }
    // Trust is for a paired (bonded) device alone: one that is not may not
    // connect unasked because a program named it. After this program's own
    // Pair succeeded, BlueZ need not be asked.
    try {
        if (!device->pairedHere && !bluez::deviceBondedNow(device->path, bluez::callDeadline("Get Bonded")))
            return ERROR_SUCCESS;
    } catch (const sdbus::Error &e) {
        bluez::notice("设备 " + formatBtAddress(address) + " 未设为受信任，因为 BlueZ 没有说它是否已配对："
                      + bluez::failureText("Get Paired", e));
        return bluez::windowsCodeOf(e.getName());
    }
    try {
        bluez::call(*bluez::proxy(device->path), bluez::PROPERTIES, "Set", std::string(bluez::DEVICE),
                    std::string("Trusted"), sdbus::Variant(true));
    } catch (const sdbus::Error &e) {
        bluez::notice("设备 " + formatBtAddress(address) + " 已配对但未设为受信任（paired but not trusted），重新连接时"
                      "可能再次询问，可用 bluetoothctl trust " + formatBtAddress(address) + " 设为受信任："
                      + bluez::failureText("Set Trusted", e));
        return bluez::windowsCodeOf(e.getName());
    }
    return ERROR_SUCCESS;
}
