// BlueZ's objects and their properties as btpair keeps them: plain values,
// read once from what sd-bus or libdbus delivered.
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace bluez {

// A property's value as btpair keeps it: of the types BlueZ's properties
// have that btpair reads (nothing for the rest).
typedef std::variant<std::monostate, std::string, sdbus::ObjectPath, bool, std::uint8_t, std::int16_t, std::uint16_t,
                     std::int32_t, std::uint32_t, std::vector<std::string>>
    Value;
typedef std::map<std::string, Value> Properties;
typedef std::map<sdbus::ObjectPath, std::map<std::string, Properties>> ManagedObjects;
// Properties as sd-bus reads them (a signal, a GetAll), and as btpair keeps them.
typedef std::map<std::string, sdbus::Variant> BusProperties;
Properties plainProperties(const BusProperties &properties);

// The objects among `objects` that have interface `name`, in object-path
// order, each with its properties of that interface.
std::vector<std::pair<const sdbus::ObjectPath *, const Properties *>> withInterface(const ManagedObjects &objects,
                                                                                    const char *name);

// The value of property `name`, or `fallback` when it is missing or of
// another type.
template <typename T>
T property(const Properties &properties, const char *name, T fallback)
{
    const auto it = properties.find(name);
    const T *value = it != properties.end() ? std::get_if<T>(&it->second) : nullptr;
    return value != nullptr ? *value : fallback;
}

} // namespace bluez
