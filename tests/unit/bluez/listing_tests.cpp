// Which of BlueZ's devices a Windows inquiry lists, and by what name: from
// BlueZ's objects as plain values, no bus.
#include "bluez_discovery.h"
#include "bluez_names.h"

#include <bt_text.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const std::string ADAPTER = "/org/bluez/hci0";

bluez::Properties device(const char *address, bluez::Properties more = {})
{
    bluez::Properties properties{{"Address", std::string(address)}, {"Adapter", sdbus::ObjectPath(ADAPTER)}};
    for (auto &property : more)
        properties[property.first] = property.second;
    return properties;
}

std::string path(const char *name)
{
    return ADAPTER + "/dev_" + name;
}

BLUETOOTH_ADDRESS address(const char *text)
{
    BLUETOOTH_ADDRESS parsed{};
    EXPECT_TRUE(parseBtAddressText(text, parsed));
    return parsed;
}

} // namespace

TEST(BluezListing, ADeviceIsListedByItsAliasButNotByTheAddressBlueZMadeOfIt)
{
    const struct {
        bluez::Properties properties;
        std::u16string name;
    } cases[] = {
        {{{"Name", std::string("Phone")}, {"Alias", std::string("Phone")}}, u"Phone"},
        {{{"Name", std::string("Phone")}, {"Alias", std::string("测试手机")}}, u"测试手机"},
        // No name: BlueZ's Alias is the address with dashes.
        {{{"Alias", std::string("A4-50-46-0B-3C-7E")}}, u""},
        {{{"Alias", std::string("a4-50-46-0b-3c-7e")}}, u"a4-50-46-0b-3c-7e"},
        {{{"Alias", std::string("Set by a program")}}, u"Set by a program"},
        // A device named after its own address keeps that name.
        {{{"Name", std::string("A4-50-46-0B-3C-7E")}, {"Alias", std::string("A4-50-46-0B-3C-7E")}},
         u"A4-50-46-0B-3C-7E"},
        {{{"Name", std::string("Phone")}}, u"Phone"},
        {{}, u""},
        // Not UTF-8 from the air: each bad byte one replacement character.
        {{{"Alias", std::string("x\xff")}}, u"x\uFFFD"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(bluez::listedName(cases[i].properties, address("A4:50:46:0B:3C:7E")), cases[i].name)
            << "case " << i;
}

TEST(BluezListing, AnInquiryListsTheDevicesItSawAndThePairedOnesButNoLEDevice)
{
    bluez::ManagedObjects objects;
    const auto add = [&](const char *name, bluez::Properties properties) {
        objects[sdbus::ObjectPath(path(name))][bluez::DEVICE] = std::move(properties);
    };
    add("01", device("00:00:00:00:00:01")); // seen by a signal
    add("02", device("00:00:00:00:00:02", {{"RSSI", std::int16_t(-60)}})); // seen by an earlier discovery
    add("03", device("00:00:00:00:00:03", {{"Paired", true}})); // paired, not in range
    add("04", device("00:00:00:00:00:04", {{"Trusted", true}}));
    add("05", device("00:00:00:00:00:05")); // known, not seen
    add("06", device("C0:00:00:00:00:06", {{"AddressType", std::string("random")}, {"RSSI", std::int16_t(-40)}}));
    add("07", device("not an address", {{"RSSI", std::int16_t(-40)}}));
    objects[sdbus::ObjectPath("/org/bluez/hci1/dev_08")][bluez::DEVICE] =
        bluez::Properties{{"Address", std::string("00:00:00:00:00:08")},
                          {"Adapter", sdbus::ObjectPath("/org/bluez/hci1")},
                          {"RSSI", std::int16_t(-40)}};
    objects[sdbus::ObjectPath(ADAPTER)][bluez::ADAPTER] = bluez::Properties{{"Powered", true}};
    const std::set<std::string> seen = {path("01"), path("06"), path("07")};
    const SYSTEMTIME now{2027, 1, 0, 4, 12, 30, 15, 250};

    const struct {
        const std::set<std::string> *seen;
        std::vector<std::string> listed;
    } cases[] = {
        {&seen, {"01", "02", "03", "04"}},
        // Finding a device again: every device of the adapter with an address.
        {nullptr, {"01", "02", "03", "04", "05", "06"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> listed;
        for (const bluez::Device &found : bluez::devicesIn(objects, ADAPTER, c.seen, now)) {
            listed.push_back(found.path.substr(found.path.size() - 2));
            EXPECT_EQ(found.adapterPath, ADAPTER);
            // Only what the inquiry saw has been seen now.
            const bool sawNow = c.seen != nullptr && (found.path == path("01") || found.path == path("02"));
            EXPECT_EQ(found.lastSeen.wYear, sawNow ? 2027 : 0) << found.path;
        }
        EXPECT_EQ(listed, c.listed);
    }
    const std::vector<bluez::Device> listed = bluez::devicesIn(objects, ADAPTER, &seen, now);
    EXPECT_TRUE(listed[2].paired && !listed[2].trusted);
    EXPECT_TRUE(listed[3].trusted && !listed[3].paired);
    EXPECT_EQ(formatBtAddress(listed[0].address), "00:00:00:00:00:01");
}
