#include "bluez_values.h"

namespace bluez {

namespace {

template <typename T>
bool take(const sdbus::Variant &variant, Value &value)
{
    if (!variant.containsValueOfType<T>())
        return false;
    value = variant.get<T>();
    return true;
}

} // namespace

Properties plainProperties(const BusProperties &properties)
{
    Properties plain;
    for (const auto &property : properties) {
        const sdbus::Variant &v = property.second;
        Value value;
        if (take<std::string>(v, value) || take<sdbus::ObjectPath>(v, value) || take<bool>(v, value)
            || take<std::uint8_t>(v, value) || take<std::int16_t>(v, value) || take<std::uint16_t>(v, value)
            || take<std::int32_t>(v, value) || take<std::uint32_t>(v, value)
            || take<std::vector<std::string>>(v, value))
            plain.emplace(property.first, std::move(value));
    }
    return plain;
}

std::vector<std::pair<const sdbus::ObjectPath *, const Properties *>> withInterface(const ManagedObjects &objects,
                                                                                    const char *name)
{
    std::vector<std::pair<const sdbus::ObjectPath *, const Properties *>> found;
    for (const auto &object : objects) {
        const auto interface = object.second.find(name);
        if (interface != object.second.end())
            found.emplace_back(&object.first, &interface->second);
    }
    return found;
}

} // namespace bluez
