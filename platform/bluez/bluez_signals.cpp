#include "bluez_signals.h"

namespace bluez {

namespace {

const char *const OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager";

std::string fromBluez(const char *interface, const char *member)
{
    return std::string("type='signal',sender='") + SERVICE + "',interface='" + interface + "',member='" + member + "'";
}

} // namespace

sdbus::Slot onInterfacesAdded(sdbus::IConnection &connection,
                              std::function<void(const std::string &path, std::map<std::string, BusProperties> &)> added,
                              const Unreadable &unreadable)
{
    return connection.addMatch(fromBluez(OBJECT_MANAGER, "InterfacesAdded"), [added, unreadable](sdbus::Message &message) {
        sdbus::ObjectPath path;
        std::map<std::string, BusProperties> interfaces;
        try {
            message >> path >> interfaces;
        } catch (const sdbus::Error &) {
            unreadable(path);
            return;
        }
        added(path, interfaces);
    });
}

sdbus::Slot onInterfacesRemoved(sdbus::IConnection &connection,
                                std::function<void(const std::string &path, const std::vector<std::string> &)> removed,
                                const Unreadable &unreadable)
{
    return connection.addMatch(fromBluez(OBJECT_MANAGER, "InterfacesRemoved"),
                               [removed, unreadable](sdbus::Message &message) {
                                   sdbus::ObjectPath path;
                                   std::vector<std::string> interfaces;
                                   try {
                                       message >> path >> interfaces;
                                   } catch (const sdbus::Error &) {
                                       unreadable(path);
                                       return;
                                   }
                                   removed(path, interfaces);
                               });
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
