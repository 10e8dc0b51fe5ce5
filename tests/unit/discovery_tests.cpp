#include "console_capture.h"
#include "device_text.h"
#include "discovery.h"

#include <bt_sim_control.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> addressesOf(const DeviceList &devices)
{
    std::vector<std::string> addresses;
    for (const auto &device : devices)
        addresses.push_back(formatBtAddress(device.Address));
    return addresses;
}

const char *const TITLE = "------------------------蓝牙扫描结果如下----------------------------\n";

} // namespace

TEST(ScanBluetoothDevices, ListsEveryRadioWithItsOwnNumberingAndClosesEveryHandle)
{
    btsimLoadScenarioText(u8R"({"radios": [
        {"name": "R1", "address": "00:00:00:00:00:01", "devices": [
            {"name": "A", "address": "0a:00:00:00:00:01"}, {"name": "B", "address": "0A:00:00:00:00:02"}]},
        {"name": "broken", "address": "00:00:00:00:00:02", "info_error": true, "devices": [
            {"name": "hidden", "address": "0C:00:00:00:00:01"}]},
        {"name": "R3", "address": "00:00:00:00:00:03", "devices": []},
        {"name": "R4", "address": "00:00:00:00:00:04", "devices": [
            {"name": "", "address": "0A:00:00:00:00:01"}, {"name": "C", "address": "0B:00:00:00:00:03"}]}
    ]})");

    DeviceList found;
    const std::string printed = captureStdout([&] { found = scanBluetoothDevices(); });

    EXPECT_EQ(printed, std::string("[Local Device Name]:R1\t[Local Device Address]: 00:00:00:00:00:01\n") + TITLE
                           + "1 [Name]:A\t[Address]:0A:00:00:00:00:01\n"
                             "2 [Name]:B\t[Address]:0A:00:00:00:00:02\n"
                             "[Local Device Name]:R3\t[Local Device Address]: 00:00:00:00:00:03\n"
                           + TITLE + "[Local Device Name]:R4\t[Local Device Address]: 00:00:00:00:00:04\n" + TITLE
                           + "1 [Name]:\t[Address]:0A:00:00:00:00:01\n"
                             "2 [Name]:C\t[Address]:0B:00:00:00:00:03\n");
    // The device seen by two radios is listed twice; the radio whose query
    // failed contributes nothing.
    EXPECT_EQ(addressesOf(found), (std::vector<std::string>{"0A:00:00:00:00:01", "0A:00:00:00:00:02",
                                                            "0A:00:00:00:00:01", "0B:00:00:00:00:03"}));
    for (const auto &device : found)
        EXPECT_EQ(device.dwSize, sizeof(BLUETOOTH_DEVICE_INFO));
    EXPECT_EQ(btsimOpenHandleCount(), 0);
}

TEST(ScanBluetoothDevices, WithoutRadiosPrintsNothingAndFindsNothing)
{
    btsimLoadScenarioText(u8R"({"radios": []})");
    DeviceList found;
    EXPECT_EQ(captureStdout([&] { found = scanBluetoothDevices(); }), "");
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(btsimOpenHandleCount(), 0);
}

TEST(ScanBluetoothDevices, KeepsEachRecordAsReported)
{
    btsimLoadScenarioText(u8R"({"radios": [{"name": "R", "address": "00:00:00:00:00:01", "devices": [
        {"name": "测试手机", "address": "A4:50:46:0B:3C:7E"}, {"name": "x", "address": "00:0D:18:A1:02:5F"}]}]})");
    DeviceList found;
    captureStdout([&] { found = scanBluetoothDevices(); });
    ASSERT_EQ(found.size(), 2u);
    // The reused search record must not leak the longer first name into the
    // second entry.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(found[0].szName)), u"测试手机");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(found[1].szName)), u"x");
}
