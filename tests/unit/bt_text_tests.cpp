// The address text that btpair prints and the operator types back.
#include <bt_text.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

BLUETOOTH_ADDRESS addressOf(std::vector<unsigned> msbFirst)
{
    BLUETOOTH_ADDRESS address = {};
    for (int i = 0; i < 6; ++i)
        address.rgBytes[5 - i] = static_cast<BYTE>(msbFirst[static_cast<size_t>(i)]);
    return address;
}

} // namespace

TEST(FormatBtAddress, MostSignificantByteFirstUpperCaseZeroPadded)
{
    const struct {
        std::vector<unsigned> bytes;
        const char *text;
    } cases[] = {
        {{0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13}, "00:1A:7D:DA:71:13"},
        {{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, "0A:0B:0C:0D:0E:0F"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FF:FF:FF:FF:FF:FF"},
        {{0, 0, 0, 0, 0, 0}, "00:00:00:00:00:00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatBtAddress(addressOf(c.bytes)), c.text);
}

TEST(FormatBtAddress, IgnoresTheTwoUnusedHighBytesAsTheAddressesEqualityDoes)
{
    const BLUETOOTH_ADDRESS clean = addressOf({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    BLUETOOTH_ADDRESS address = clean;
    address.ullLong |= 0xFFFF000000000000ULL;
    EXPECT_EQ(formatBtAddress(address), "12:34:56:78:9A:BC");
    EXPECT_TRUE(sameBtAddress(address, clean));
    EXPECT_EQ(btAddressBits(address), 0x123456789ABCULL);
    EXPECT_FALSE(sameBtAddress(address, addressOf({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD})));
}
