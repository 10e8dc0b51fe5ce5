/*
 * Asks the bus daemon who owns BlueZ's name, listens for changes of that owner, and records a loss
 * as flags on the Pairing. The match handler only sets bluezGone, while stillThere makes a fresh
 * call and passes a mismatch to lostBluez, which also writes the notice and supplies the code.
 * Both compare with pairing.bluezOwner; while that is empty, the handler takes any change as a
 * loss and stillThere takes any owner as BlueZ.
 */
#include "bluez_owner.h"

#include "bluez_bus.h"
#include "bluez_notices.h"
#include "bluez_errors.h"

namespace bluez {

namespace {

const char *const DBUS_SERVICE = "org.freedesktop.DBus";
const char *const DBUS_PATH = "/org/freedesktop/DBus";

} // namespace

const char *const BLUEZ_LEFT = "org.bluez 离开了系统总线或换了主人";

std::string serviceOwner(sdbus::IConnection &connection, std::string &busError)
{
    std::string owner;
    busError.clear();
    try {
        auto bus = sdbus::createProxy(connection, DBUS_SERVICE, DBUS_PATH);
        bus->callMethod("GetNameOwner")
            .onInterface(DBUS_SERVICE)
            .withTimeout(callDeadline("GetNameOwner").left())
            .withArguments(std::string(SERVICE))
            .storeResultsTo(owner);
    } catch (const sdbus::Error &e) {
        owner.clear();
        // Nobody owning the name is a real answer from the bus, so busError stays empty and
        // stillThere blames BlueZ, not the bus.
        if (e.getName() != "org.freedesktop.DBus.Error.NameHasNoOwner")
            busError = errorText(e);
    }
    return owner;
}

sdbus::Slot watchServiceOwner(sdbus::IConnection &connection, Pairing &pairing)
{
    // The handler holds `pairing` by reference, so the Pairing must outlive the returned slot.
    return connection.addMatch(std::string("type='signal',sender='") + DBUS_SERVICE + "',interface='" + DBUS_SERVICE
                                   + "',member='NameOwnerChanged',arg0='" + SERVICE + "'",
                               [&pairing](sdbus::Message &message) {
                                   std::string name, oldOwner, newOwner;
                                   try {
                                       message >> name >> oldOwner >> newOwner;
                                   } catch (const sdbus::Error &) {
                                       return;
                                   }
                                   // Before BlueZ's name is known, any change is one.
                                   if (name == SERVICE
                                       && (pairing.bluezOwner.empty() || newOwner != pairing.bluezOwner))
                                       pairing.bluezGone = true;
                               });
}

DWORD lostBluez(Pairing &pairing, bool busBroke, const std::string &why)
{
    (busBroke ? pairing.busGone : pairing.bluezGone) = true;
    notice("配对过程中 BlueZ 不见了（BlueZ went away）：" + why);
    return ERROR_DEVICE_NOT_CONNECTED;
}

bool stillThere(sdbus::IConnection &connection, Pairing &pairing, DWORD &code)
{
    std::string busError;
    const std::string owner = serviceOwner(connection, busError);
    // Before BlueZ's reply named it, whoever owns org.bluez is BlueZ.
    if (!owner.empty() && (owner == pairing.bluezOwner || pairing.bluezOwner.empty()))
        return true;
    // A restarted BlueZ ends here too: with bluezOwner ":1.5" and owner ":1.9", busError is empty,
    // so bluezGone is set.
    code = busError.empty() ? lostBluez(pairing, false, BLUEZ_LEFT)
                            : lostBluez(pairing, true, "系统总线不再应答：" + busError);
    return false;
}

} // namespace bluez
