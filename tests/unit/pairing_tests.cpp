#include <bt_text.h>
#include <console_text.h>
#include <contract_checks.h>
#include "pairing.h"
#include "scan_loop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A found device's record: its address ends in `lastByte`, its name is
// `nameMark`.
BLUETOOTH_DEVICE_INFO foundRecord(BYTE lastByte, char16_t nameMark)
{
    BLUETOOTH_DEVICE_INFO record = deviceRecord();
    const BYTE bytes[6] = {lastByte, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A};
    std::memcpy(record.Address.rgBytes, bytes, 6);
    record.szName[0] = nameMark;
    return record;
}

class FindDeviceByAddress : public ::testing::Test {
protected:
    void SetUp() override
    {
        foundDevices = {foundRecord(0x0F, u'a'), foundRecord(0x1F, u'b'), foundRecord(0x0F, u'c')};
    }
    void TearDown() override { foundDevices.clear(); }
};

} // namespace

TEST_F(FindDeviceByAddress, SelectsTheMatchingRecord)
{
    BLUETOOTH_DEVICE_INFO record = {};
    ASSERT_TRUE(findDeviceByAddress("0A:0B:0C:0D:0E:1F", record));
    EXPECT_EQ(record.szName[0], u'b');
    EXPECT_EQ(std::memcmp(&record, &foundDevices[1], sizeof record), 0);
}

TEST_F(FindDeviceByAddress, ADeviceListedTwiceIsFoundAtItsFirstPlace)
{
    BLUETOOTH_DEVICE_INFO record = {};
    ASSERT_TRUE(findDeviceByAddress("0A:0B:0C:0D:0E:0F", record));
    EXPECT_EQ(record.szName[0], u'a');
}

TEST_F(FindDeviceByAddress, MatchesOnlyTheExactPrintedForm)
{
    for (const char *typed : {"0a:0b:0c:0d:0e:1f", "A:B:C:D:E:1F", "0A-0B-0C-0D-0E-1F", "0A:0B:0C:0D:0E:1F ",
                              "0A:0B:0C:0D:0E", ""}) {
        BLUETOOTH_DEVICE_INFO record = foundRecord(0x77, u'z');
        EXPECT_FALSE(findDeviceByAddress(typed, record)) << typed;
        EXPECT_EQ(record.szName[0], u'z') << "the record stays untouched for " << typed;
    }
}

TEST(AuthResultMessage, TellsEachKnownErrorAndAGenericTextForTheRest)
{
    const struct {
        DWORD code;
        const char *message;
    } cases[] = {
        {31, "通用失败错误"},
        {50, "不支持请求的操作"},
        {87, "传递给函数的参数无效"},
        {170, "蓝牙堆栈忙"},
        {259, "没有更多的设备可以配对"},
        {1167, "蓝牙设备未连接"},
        {1223, "用户取消了身份验证或配对操作"},
        {1460, "操作超时"},
        {4319, "设备不可用"},
        {5, "校验码出错，请手动进行设备连接"},
        {1244, "校验码出错，请手动进行设备连接"},
    };
    // Codes 5 and 1244 have no text of their own and stand for the fallback.
    for (const auto &c : cases)
        EXPECT_STREQ(authResultMessage(c.code), c.message) << c.code;
}
