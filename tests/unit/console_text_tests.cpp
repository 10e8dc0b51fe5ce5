// Console text: names from the air and typed text against the console.
#include <console_text.h>
#include <platform_bluetooth.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

std::basic_string<WCHAR> wide(std::u16string text)
{
    return std::basic_string<WCHAR>(text.begin(), text.end());
}

} // namespace

// The expected texts are literals of this test, which the build encodes in
// the programs' console charset (GBK, or UTF-8 for a Linux terminal).
TEST(WideToConsole, ConvertsNamesToConsoleText)
{
    const struct {
        std::u16string name;
        std::string console;
    } cases[] = {
        {u"", ""},
        {u"BT Headset", "BT Headset"},
        {u"测试手机", "测试手机"},
        {u"x\U0001F600y", "x?y"},   // beyond the BMP: one character, one "?"
        {u"x\xD800y", "x?y"},        // a lone surrogate
        // Control characters from the air never reach the terminal.
        {u"a\x1B]0;title\x07" u"b", "a?]0;title?b"},
        {u"1\r\n2 [Name]:fake\tx", "1??2 [Name]:fake?x"},
        {u"\x01\x1F\x7F\x80\x9F\xB7", "?????·"},
        // Format characters would reorder or break what the terminal shows.
        {u"A\u202EB\u200BC\u200FD\u2028E\u2066F\uFEFFG", "A?B?C?D?E?F?G"},
        {u"\u00AD\u061C\u2029\u2060\uFFF9", "?????"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wideToConsole(wide(c.name).c_str(), SIZE_MAX), c.console) << "case of " << c.console;
}

#ifndef BENCHRIG_CONSOLE_UTF8
TEST(WideToConsole, ConvertsNamesToGbk)
{
    const struct {
        std::u16string name;
        std::string gbk;
    } cases[] = {
        {u"测试手机", "\xB2\xE2\xCA\xD4\xCA\xD6\xBB\xFA"},
        // Characters that GBK lacks become "?", the rest is still converted.
        {u"A\u0E01B", "A?B"},
        {u"\u0E01测", "?\xB2\xE2"},
        {u"\xB7", "\xA1\xA4"},
        // Code page 936's own: the euro sign, and the private-use characters
        // of its user-defined bytes.
        {u"€", "\x80"},
        {u"\uE000\uE5E5\uF8F5", "\xAA\xA1\xA3\xA0\xFF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wideToConsole(wide(c.name).c_str(), SIZE_MAX), c.gbk) << "case of " << c.gbk;
}
#else
TEST(WideToConsole, ConvertsNamesToUtf8)
{
    EXPECT_EQ(wideToConsole(wide(u"测\u0E01").c_str(), SIZE_MAX), "\xE6\xB5\x8B\xE0\xB8\x81");
}
#endif

TEST(WideToConsole, StopsAtTheEndOfAFullNameField)
{
    // A name that fills all 248 units of the field has no terminator; the
    // unit after the field must not be read.
    WCHAR field[BLUETOOTH_MAX_NAME_SIZE + 4];
    for (WCHAR &unit : field)
        unit = 'n';
    field[BLUETOOTH_MAX_NAME_SIZE] = 'X';
    EXPECT_EQ(wideToConsole(field, BLUETOOTH_MAX_NAME_SIZE), std::string(BLUETOOTH_MAX_NAME_SIZE, 'n'));
}

#ifndef BENCHRIG_CONSOLE_UTF8
TEST(WideToConsole, NeedsAtMostTwoBytesPerCharacter)
{
    std::u16string name(BLUETOOTH_MAX_NAME_SIZE - 1, u'蓝');
    EXPECT_EQ(wideToConsole(wide(name).c_str(), SIZE_MAX).size(), 2 * name.size());
}
#endif

TEST(ConsoleToWide, DecodesTypedConsoleText)
{
    const struct {
        std::string gbk;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"7315", u"7315"},
        {"配对", u"配对"},
        {"a测b", u"a测b"},
#ifndef BENCHRIG_CONSOLE_UTF8
        // Code page 936's own: the euro sign, a byte that starts no GBK
        // character, and the user-defined area, as Windows maps them.
        {"\x80", u"€"},
        {"\xFF" "1测", u"\uF8F5" "1测"},
        {"\xA3\xA0\xAA\xA1", u"\uE5E5\uE000"},
        // A lead byte takes the next byte whatever it is: a pair that is no
        // character is one "?", and so is a lead byte at the end.
        {"\x81\x30" "A", u"?A"},
        {"A\x81", u"A?"},
#endif
    };
    for (const auto &c : cases)
        EXPECT_EQ(decodeConsoleText(c.gbk), wide(c.wide)) << "case of " << c.gbk;
}

// btpair converts on its main thread while the platform's lines (BlueZ's
// among them) may be converted on others: no conversion disturbs another.
TEST(WideToConsole, ConvertsTheSameOnManyThreadsAtOnce)
{
    const std::string expected = wideToConsole(wide(u"测试手机 Phone").c_str(), SIZE_MAX);
    const std::string line = consoleTextOf("蓝牙适配器 hci0");
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 2000; ++round)
                if (wideToConsole(wide(u"测试手机 Phone").c_str(), SIZE_MAX) != expected || consoleTextOf("蓝牙适配器 hci0") != line
                    || decodeConsoleText(expected) != wide(u"测试手机 Phone"))
                    ++wrong;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// One spacing rule where a line is made of pieces: a space between Chinese
// and a Latin letter or number, none between Chinese characters, none
// beside Chinese punctuation.
TEST(JoinWords, SpacesChineseFromLatinAndNothingElse)
{
    const struct {
        const char *left, *right, *joined;
    } cases[] = {
        {u8"应为", u8"0 到 1000 之间的数", u8"应为 0 到 1000 之间的数"},
        {u8"蓝牙环境", u8"有未知的键“x”", u8"蓝牙环境有未知的键“x”"},
        {u8"radios[0].name", u8"应为字符串", u8"radios[0].name 应为字符串"},
        {u8"设置 SIM_TIME_SCALE", u8"is", u8"设置 SIM_TIME_SCALE is"},
        {u8"不可用：", u8"0", u8"不可用：0"},
        {u8"应为", u8"“phone”", u8"应为“phone”"},
        {u8"设置", u8"", u8"设置"},
        {u8"", u8"应为", u8"应为"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(joinWords(c.left, c.right), std::string(c.joined)) << c.left << " + " << c.right;
}

// The columns of GBK text: two for each two-byte character (lead bytes 0x81
// to 0xFE), one for ASCII and for the one-byte euro sign 0x80.
TEST(DisplayColumns, CountsGbkByItsLeadBytes)
{
    const struct {
        std::string text;
        int columns;
    } cases[] = {
        {"abc", 3},
        {"\xB2\xE2\xCA\xD4", 4},       // 测试
        {"\x80" "5", 2},               // the euro sign, then a digit
        {"\x80\xB2\xE2", 3},           // the euro sign, then 测
        {"1\xB2\xE2" "2", 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(displayColumns(c.text, true), c.columns) << "case of " << c.text;
}
