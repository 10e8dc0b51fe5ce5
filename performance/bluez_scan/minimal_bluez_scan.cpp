// The least a listing of BlueZ's devices needs: one GetManagedObjects, and
// each adapter's devices printed as btpair prints them. The yardstick of
// scripts/benchmark-bluez-scan.sh.
#include <sdbus-c++/sdbus-c++.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

typedef std::map<std::string, sdbus::Variant> Properties;

template <typename T>
T property(const Properties &properties, const char *name, T fallback)
{
    const auto it = properties.find(name);
    // The type is tested before get, which throws on a mismatch; a device without a Name thus
    // prints an empty one.
    return it != properties.end() && it->second.containsValueOfType<T>() ? it->second.get<T>() : fallback;
}

} // namespace

int main()
{
    auto bus = sdbus::createSystemBusConnection();
    auto root = sdbus::createProxy(*bus, "org.bluez", "/");
    // One reply holds adapters and devices alike, keyed by object path and then interface name, so
    // both loops below read this map and make no further call.
    std::map<sdbus::ObjectPath, std::map<std::string, Properties>> objects;
    root->callMethod("GetManagedObjects").onInterface("org.freedesktop.DBus.ObjectManager").storeResultsTo(objects);
    for (const auto &adapter : objects) {
        const auto radio = adapter.second.find("org.bluez.Adapter1");
        if (radio == adapter.second.end())
            continue;
        std::printf("[Local Device Name]:%s\t[Local Device Address]: %s\n",
                    property(radio->second, "Alias", std::string()).c_str(),
                    property(radio->second, "Address", std::string()).c_str());
        // Restarts for each adapter and grows only when a device is printed, so two devices of one
        // adapter are 1 and 2 whatever objects lie between them.
        int number = 0;
        for (const auto &object : objects) {
            const auto device = object.second.find("org.bluez.Device1");
            // The test for end must come first, as the second one dereferences the iterator. A
            // device without an Adapter falls back to an empty path, which matches no adapter.
            if (device == object.second.end()
                || property(device->second, "Adapter", sdbus::ObjectPath()) != adapter.first)
                continue;
            std::printf("%d [Name]:%s\t[Address]:%s\n", ++number, property(device->second, "Name", std::string()).c_str(),
                        property(device->second, "Address", std::string()).c_str());
        }
    }
    return 0;
}
