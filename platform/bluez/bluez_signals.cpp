#include "bluez_signals.h"

namespace bluez {

namespace {

const char *const OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager";

std::string fromBluez(const char *interface, const char *member)
{
    return std::string("type='signal',sender='") + SERVICE + "',interface='" + interface + "',member='" + member + "'";
}

// A signal of BlueZ's object manager: an object's path, then what it says
// of its interfaces (`What`).
template <typename What, typename Heard>
sdbus::Slot onObjectManager(sdbus::IConnection &connection, const char *member, Heard heard,
                            const Unreadable &unreadable)
{
    return connection.addMatch(fromBluez(OBJECT_MANAGER, member), [heard, unreadable](sdbus::Message &message) {
        sdbus::ObjectPath path;
        What what;
        try {
            message >> path >> what;
        } catch (const sdbus::Error &) {
            unreadable(path);
            return;
        }
        heard(path, what);
    });
}

} // namespace

sdbus::Slot onInterfacesAdded(sdbus::IConnection &connection,
                              std::function<void(const std::string &path, Interfaces &)> added,
                              const Unreadable &unreadable)
{
    return onObjectManager<Interfaces>(connection, "InterfacesAdded", added, unreadable);
}

sdbus::Slot onInterfacesRemoved(sdbus::IConnection &connection,
                                std::function<void(const std::string &path, const std::vector<std::string> &)> removed,
                                const Unreadable &unreadable)
{
    return onObjectManager<std::vector<std::string>>(connection, "InterfacesRemoved", removed, unreadable);
}

sdbus::Slot onPropertiesChanged(
    sdbus::IConnection &connection, const std::string &where,
    std::function<void(const std::string &path, const std::string &interface, const BusProperties &changed,
                       const std::vector<std::string> &invalidated)>
        changedOf,
    const Unreadable &unreadable)
{
    return connection.addMatch(fromBluez(PROPERTIES, "PropertiesChanged") + "," + where,
                               [changedOf, unreadable](sdbus::Message &message) {
                                   const std::string path = message.getPath();
                                   std::string interface;
                                   BusProperties changed;
                                   std::vector<std::string> invalidated;
                                   try {
                                       message >> interface >> changed >> invalidated;
                                   } catch (const sdbus::Error &) {
                                       unreadable(path);
                                       return;
                                   }
                                   changedOf(path, interface, changed, invalidated);
                               });
}

} // namespace bluez
