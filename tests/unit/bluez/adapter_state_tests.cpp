// An adapter's state from BlueZ's properties and its rfkill switch, which
// outage gets a line, how an outage during an inquiry stands at its end,
// and the lines' words. Tables of plain values, no bus.
#include "bluez_adapter_state.h"

#include <gtest/gtest.h>

#include <string>

using bluez::AdapterState;

namespace {

// A null powerState leaves the "PowerState" key out altogether instead of storing an empty string,
// so the tables can hold both a BlueZ that lacks the property and one that reports "off".
bluez::Properties adapter(bool powered, const char *powerState = nullptr)
{
    bluez::Properties properties{{"Powered", powered}, {"Alias", std::string("station")}};
    if (powerState != nullptr)
        properties["PowerState"] = std::string(powerState);
    return properties;
}

} // namespace

TEST(BluezAdapterState, PoweredIsOnAndOffIsBlockedWhereBlueZOrTheSwitchSaysSo)
{
    // The rows fix an order of precedence. Powered true settles On, even with the switch set.
    // Failing that, either "off-blocked" or the switch gives Blocked, and what remains is Off. The
    // empty map with the switch set shows that a missing Powered counts as not powered and still
    // leaves the switch its say.
    const struct {
        bluez::Properties properties;
        bool rfkillSet;
        AdapterState state;
    } cases[] = {
        {adapter(true), false, AdapterState::On},
        {adapter(true, "on"), true, AdapterState::On}, // BlueZ's word on power wins
        {adapter(false), false, AdapterState::Off},
        {adapter(false, "off"), false, AdapterState::Off},
        {adapter(false, "off-enabling"), false, AdapterState::Off},
        // 5.82 says a refused switch-on; 5.66 has no PowerState at all.
        {adapter(false, "off-blocked"), false, AdapterState::Blocked},
        {adapter(false), true, AdapterState::Blocked},
        {adapter(false, "off"), true, AdapterState::Blocked},
        // Properties of another type, or none, are not powered.
        {{{"Powered", std::string("yes")}}, false, AdapterState::Off},
        {{}, true, AdapterState::Blocked},
    };
    // The index names the failing row, counted from 0: "case 5" is the "off-blocked" one.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(bluez::adapterStateOf(cases[i].properties, cases[i].rfkillSet), cases[i].state) << "case " << i;
}

TEST(BluezAdapterState, OneOutageGetsOneLine)
{
    // The rule is not symmetric. Blocked after Off gets a line, since there is now a block to
    // lift, while Off after Blocked gets none. Repeating a state differs too: Blocked after
    // Blocked is said, On after On is not.
    const struct {
        AdapterState saidBefore, state;
        bool said;
    } cases[] = {
        {AdapterState::On, AdapterState::Off, true},
        {AdapterState::On, AdapterState::Blocked, true},
        {AdapterState::On, AdapterState::Gone, true},
        {AdapterState::On, AdapterState::On, false},
        {AdapterState::On, AdapterState::Unknown, false},
        // Unblocked, an adapter stays off until switched on, as the blocked
        // line says already.
        {AdapterState::Blocked, AdapterState::Off, false},
        {AdapterState::Blocked, AdapterState::Blocked, true},
        {AdapterState::Blocked, AdapterState::Gone, true},
        {AdapterState::Off, AdapterState::Blocked, true},
        {AdapterState::Off, AdapterState::Gone, true},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(bluez::outageToSay(cases[i].saidBefore, cases[i].state), cases[i].said) << "case " << i;
}

TEST(BluezAdapterState, AnOutageInTheInquiryStandsAtItsEndByItsCause)
{
    // The state at the end is told as it stands when it is On, Blocked or Gone. Only Off looks
    // back at the cause, and becomes Blocked when a block began the outage.
    const struct {
        AdapterState cause, now, told;
    } cases[] = {
        {AdapterState::Off, AdapterState::On, AdapterState::On},
        {AdapterState::Blocked, AdapterState::On, AdapterState::On},
        {AdapterState::Off, AdapterState::Off, AdapterState::Off},
        // The block was lifted, the adapter not yet switched on.
        {AdapterState::Blocked, AdapterState::Off, AdapterState::Blocked},
        {AdapterState::Off, AdapterState::Blocked, AdapterState::Blocked},
        {AdapterState::Blocked, AdapterState::Gone, AdapterState::Gone},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(bluez::outageAtInquiryEnd(cases[i].cause, cases[i].now), cases[i].told) << "case " << i;
}

TEST(BluezAdapterState, EachOutageIsToldWithWhatToDo)
{
    // The title takes the last part of the object path and the name in quotes. The lines below are
    // appended to it directly, which is why the title without a name ends in a space.
    const std::string title = bluez::adapterTitle("/org/bluez/hci1", "station");
    EXPECT_EQ(title, "蓝牙适配器 hci1（“station”）");
    EXPECT_EQ(bluez::adapterTitle("/org/bluez/hci0", ""), "蓝牙适配器 hci0 ");
    EXPECT_EQ(bluez::outageLine(title, AdapterState::Off, ""),
              title + "已关闭，用不了；请用 bluetoothctl power on 打开它（有几个适配器时先用 bluetoothctl select 选中它）");
    // The word ADVICE shows where the caller's advice lands: ahead of the power-on command,
    // because a blocked adapter must be unblocked before it can be switched on.
    EXPECT_EQ(bluez::outageLine(title, AdapterState::Blocked, "ADVICE"),
              title + "被 rfkill 禁用了（blocked），用不了；ADVICE，再用 bluetoothctl power on 打开它");
    EXPECT_EQ(bluez::outageLine(title, AdapterState::Gone, ""),
              title + "已不在了（removed）：它被拔出或被系统移除；请插回适配器，用 bluetoothctl list 查看，再配对一次");
    // On is no outage, so the whole line is empty, without even the title.
    EXPECT_EQ(bluez::outageLine(title, AdapterState::On, ""), "");
    // backOnLine is given the cause of the outage, not the present state, which its words already
    // take to be on again.
    EXPECT_EQ(bluez::backOnLine(title, AdapterState::Blocked),
              title + "在搜索期间被 rfkill 禁用过（blocked during the inquiry），现在已重新打开；这次搜索可能没有找全设备");
    EXPECT_EQ(bluez::backOnLine(title, AdapterState::Off),
              title + "在搜索期间被关闭过（switched off during the inquiry），现在已重新打开；这次搜索可能没有找全设备");
}

TEST(BluezAdapterState, TheBlocksAdviceNamesTheKernelsSwitchWhereTheCommandIsMissing)
{
    // With the command installed the switches are not mentioned. Without it the first switch is
    // named: of rfkill3 and rfkill7 the path holds rfkill3. An empty list falls back to the
    // pattern rfkill*, which the shell expands.
    const struct {
        bool installed;
        std::vector<std::string> switches;
        std::string advice;
    } cases[] = {
        {true, {"rfkill3"}, "请用 rfkill unblock bluetooth 解除禁用"},
        {false, {"rfkill3", "rfkill7"},
         "请用 rfkill unblock bluetooth 解除禁用（本机没有 rfkill 命令：用 sudo apt-get install rfkill 装上它；"
         "不装也可用 echo 0 | sudo tee /sys/class/rfkill/rfkill3/soft 解除）"},
        {false, {},
         "请用 rfkill unblock bluetooth 解除禁用（本机没有 rfkill 命令：用 sudo apt-get install rfkill 装上它；"
         "不装也可用 echo 0 | sudo tee /sys/class/rfkill/rfkill*/soft 解除）"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bluez::unblockAdvice(c.installed, c.switches), c.advice);
}
