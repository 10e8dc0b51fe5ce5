#include "console_capture.h"
#include <bt_text.h>
#include <console_text.h>
#include "discovery.h"

#include "scripted_backend.h"

#include <bt_front.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Turns the records into text in list order, so one vector comparison covers order, duplicates and
// missing entries.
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
    BackendScript script;
    // The first device is written as 0a but expected as 0A: addresses pass through bytes and are
    // formatted again. Its address comes back under R4 without a name, which shows that nothing is
    // merged across radios.
    script.radios = {
        {u"R1", "00:00:00:00:00:01", ERROR_SUCCESS, true,
         {{u"A", "0a:00:00:00:00:01", false, false, false, 0}, {u"B", "0A:00:00:00:00:02", false, false, false, 0}}},
        {u"broken", "00:00:00:00:00:02", ERROR_GEN_FAILURE, true, {{u"hidden", "0C:00:00:00:00:01", false, false, false, 0}}},
        {u"R3", "00:00:00:00:00:03", ERROR_SUCCESS, true, {}},
        {u"R4", "00:00:00:00:00:04", ERROR_SUCCESS, true,
         {{u"", "0A:00:00:00:00:01", false, false, false, 0}, {u"C", "0B:00:00:00:00:03", false, true, true, 0}}},
    };
    scriptBackend(script);
    // Compared with the count after the scan rather than with zero, so handles opened earlier in
    // the process don't matter.
    const int handlesBefore = btFrontOpenHandleCount();

    DeviceList found;
    const std::string printed = captureStdout([&] { found = scanBluetoothDevices(); });

    // Numbers restart at 1 for each radio. R3 has no devices but still gets its header and title,
    // while the failed radio gets neither.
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
    EXPECT_EQ(btFrontOpenHandleCount(), handlesBefore);
}

TEST(ScanBluetoothDevices, WithoutRadiosPrintsNothingAndFindsNothing)
{
    // A default script holds no radios, so not even the title may appear.
    scriptBackend(BackendScript{});
    const int handlesBefore = btFrontOpenHandleCount();
    DeviceList found;
    EXPECT_EQ(captureStdout([&] { found = scanBluetoothDevices(); }), "");
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(btFrontOpenHandleCount(), handlesBefore);
}

TEST(ScanBluetoothDevices, KeepsEachRecordAsReported)
{
    BackendScript script;
    script.radios = {{u"R", "00:00:00:00:00:01", ERROR_SUCCESS, true,
                      {{u"测试手机", "A4:50:46:0B:3C:7E", false, false, false, 0},
                       {u"x", "00:0D:18:A1:02:5F", false, false, false, 0}}}};
    scriptBackend(script);
    DeviceList found;
    captureStdout([&] { found = scanBluetoothDevices(); });
    // Must stop the test on a mismatch, because the lines below index both entries.
    ASSERT_EQ(found.size(), 2u);
    // The reused search record must not leak the longer first name into the
    // second entry.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(found[0].szName)), u"测试手机");
    // The text is read up to its first terminator, so a leftover from the first name would show as
    // x试手机.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(found[1].szName)), u"x");
}
