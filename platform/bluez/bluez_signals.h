// BlueZ's signals that btpair follows, each matched to org.bluez as its
// sender and read into plain values: objects added and removed, properties
// changed. A signal that sd-bus cannot read (a noncharacter in a name from
// the air) goes to `unreadable` with the object's path as far as it was
// read (empty when none), never to the bus library as an error, which would
// close the connection.
#pragma once

#include "bluez_bus.h"

#include <functional>
#include <string>
#include <vector>

namespace bluez {

using Unreadable = std::function<void(const std::string &path)>;
// An object's interfaces with their properties, as a signal brings them.
using Interfaces = std::map<std::string, BusProperties>;

sdbus::Slot onInterfacesAdded(sdbus::IConnection &connection,
                              std::function<void(const std::string &path, Interfaces &)> added,
                              const Unreadable &unreadable);
sdbus::Slot onInterfacesRemoved(sdbus::IConnection &connection,
                                std::function<void(const std::string &path, const std::vector<std::string> &)> removed,
                                const Unreadable &unreadable);
// `where` narrows the objects: "path='...'" or "path_namespace='...'".
sdbus::Slot onPropertiesChanged(
    sdbus::IConnection &connection, const std::string &where,
    std::function<void(const std::string &path, const std::string &interface, const BusProperties &changed,
                       const std::vector<std::string> &invalidated)>
        changedOf,
    const Unreadable &unreadable);

} // namespace bluez
