// How btpair tells what BlueZ answered: each D-Bus error's Windows code,
// the words of a failed call, a message from BlueZ on one line, and what a
// failed StopDiscovery leaves to say. Tables of plain values, no bus.
#include "bluez_errors.h"
#include "bluez_notices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// These are std::string and not literals so that the tables can join a prefix and an error's last
// part with +.
const std::string BLUEZ = "org.bluez.Error.";
const std::string DBUS = "org.freedesktop.DBus.Error.";

} // namespace

TEST(BluezErrors, EachErrorHasTheWindowsCodeThatBtpairWords)
{
    // Three readings of one error name. pairCode departs from code in a single row, UnknownObject,
    // where the device is gone. setupCode keeps the three D-Bus timeouts and makes everything else
    // ERROR_GEN_FAILURE: BlueZ's own AuthenticationTimeout is a timeout for a pairing but not for
    // the setup. The empty name, no error at all, is success in the first two and still a failure
    // in the third, so a failed setup cannot come out as ERROR_SUCCESS.
    const struct {
        std::string error;
        DWORD code, pairCode, setupCode;
    } cases[] = {
        {"", ERROR_SUCCESS, ERROR_SUCCESS, ERROR_GEN_FAILURE},
        {DBUS + "NoReply", ERROR_TIMEOUT, ERROR_TIMEOUT, ERROR_TIMEOUT},
        {DBUS + "Timeout", ERROR_TIMEOUT, ERROR_TIMEOUT, ERROR_TIMEOUT},
        {DBUS + "TimedOut", ERROR_TIMEOUT, ERROR_TIMEOUT, ERROR_TIMEOUT},
        {BLUEZ + "AuthenticationFailed", ERROR_NOT_AUTHENTICATED, ERROR_NOT_AUTHENTICATED, ERROR_GEN_FAILURE},
        {BLUEZ + "AuthenticationRejected", ERROR_NOT_AUTHENTICATED, ERROR_NOT_AUTHENTICATED, ERROR_GEN_FAILURE},
        {BLUEZ + "AuthenticationCanceled", ERROR_CANCELLED, ERROR_CANCELLED, ERROR_GEN_FAILURE},
        {BLUEZ + "AuthenticationTimeout", ERROR_TIMEOUT, ERROR_TIMEOUT, ERROR_GEN_FAILURE},
        {BLUEZ + "ConnectionAttemptFailed", ERROR_DEVICE_NOT_CONNECTED, ERROR_DEVICE_NOT_CONNECTED, ERROR_GEN_FAILURE},
        {BLUEZ + "InProgress", ERROR_BUSY, ERROR_BUSY, ERROR_GEN_FAILURE},
        // Paired already.
        {BLUEZ + "AlreadyExists", ERROR_NO_MORE_ITEMS, ERROR_NO_MORE_ITEMS, ERROR_GEN_FAILURE},
        {BLUEZ + "InvalidArguments", ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER, ERROR_GEN_FAILURE},
        {BLUEZ + "NotSupported", ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED, ERROR_GEN_FAILURE},
        {BLUEZ + "NotReady", ERROR_DEVICE_NOT_AVAILABLE, ERROR_DEVICE_NOT_AVAILABLE, ERROR_GEN_FAILURE},
        {BLUEZ + "Failed", ERROR_GEN_FAILURE, ERROR_GEN_FAILURE, ERROR_GEN_FAILURE},
        {"com.example.Whatever", ERROR_GEN_FAILURE, ERROR_GEN_FAILURE, ERROR_GEN_FAILURE},
        // Pair on a device that BlueZ dropped meanwhile.
        {DBUS + "UnknownObject", ERROR_GEN_FAILURE, ERROR_DEVICE_NOT_CONNECTED, ERROR_GEN_FAILURE},
        // A refusal by the policy: its line says what grants the call.
        {DBUS + "AccessDenied", ERROR_GEN_FAILURE, ERROR_GEN_FAILURE, ERROR_GEN_FAILURE},
        {BLUEZ + "NotAuthorized", ERROR_GEN_FAILURE, ERROR_GEN_FAILURE, ERROR_GEN_FAILURE},
        {BLUEZ + "NotPermitted", ERROR_GEN_FAILURE, ERROR_GEN_FAILURE, ERROR_GEN_FAILURE},
    };
    for (const auto &c : cases) {
        // The three checks below would otherwise print bare numbers without the error they belong
        // to.
        SCOPED_TRACE(c.error);
        EXPECT_EQ(bluez::windowsCodeOf(c.error), c.code);
        EXPECT_EQ(bluez::pairFailureCode(c.error), c.pairCode);
        EXPECT_EQ(bluez::setupFailureCode(c.error), c.setupCode);
    }
}

TEST(BluezErrors, KindsOfErrorAreToldApart)
{
    // No row sets more than one of the four flags, so a name that slipped into a second kind would
    // fail here. BlueZ's NotAuthorized counts as a refusal just as the bus's AccessDenied does,
    // and a plain Failed belongs to none of the kinds.
    const struct {
        std::string error;
        bool timedOut, objectGone, serviceMissing, refused;
    } cases[] = {
        {DBUS + "NoReply", true, false, false, false},
        {DBUS + "UnknownObject", false, true, false, false},
        {DBUS + "UnknownMethod", false, true, false, false},
        {DBUS + "UnknownInterface", false, true, false, false},
        {DBUS + "InvalidArgs", false, true, false, false},
        {DBUS + "ServiceUnknown", false, false, true, false},
        {DBUS + "NameHasNoOwner", false, false, true, false},
        {DBUS + "AccessDenied", false, false, false, true},
        {BLUEZ + "NotAuthorized", false, false, false, true},
        {BLUEZ + "Failed", false, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(bluez::timedOut(c.error), c.timedOut);
        EXPECT_EQ(bluez::objectGone(c.error), c.objectGone);
        EXPECT_EQ(bluez::serviceMissing(c.error), c.serviceMissing);
        EXPECT_EQ(bluez::refusedByPolicy(c.error), c.refused);
    }
}

TEST(BluezErrors, AFailedCallIsToldOnOneLineWithWhatGrantsARefusedOne)
{
    // An empty message drops the parentheses as well. In the row with control characters, "\r\n"
    // and the tab each become one space, the escape character becomes "?", and the two spaces at
    // the end are dropped, which leaves "two lines ?[2J".
    const struct {
        std::string error, message, text, failure;
    } cases[] = {
        {BLUEZ + "Failed", "Resource temporarily unavailable", BLUEZ + "Failed (Resource temporarily unavailable)",
         "BlueZ 的 Pair 调用失败：" + BLUEZ + "Failed (Resource temporarily unavailable)"},
        {BLUEZ + "Failed", "", BLUEZ + "Failed", "BlueZ 的 Pair 调用失败：" + BLUEZ + "Failed"},
        // A message from BlueZ cannot break the line or act on the terminal.
        {BLUEZ + "Failed", "two\r\nlines\t\x1b[2J  ", BLUEZ + "Failed (two lines ?[2J)",
         "BlueZ 的 Pair 调用失败：" + BLUEZ + "Failed (two lines ?[2J)"},
        {DBUS + "AccessDenied", "Rejected send message", DBUS + "AccessDenied (Rejected send message)",
         "系统的 D-Bus 策略拒绝了 btpair 对 BlueZ 的调用 Pair：" + DBUS
             + "AccessDenied (Rejected send message)；请以 root 身份运行 btpair，或加入发行版的 BlueZ "
               "策略指定的用户组（通常是 \"bluetooth\"）"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // One error goes through both functions because failureText builds on errorText: the
        // ordinary line is a fixed opening followed by that text, and the refused one puts the
        // text between the refusal and the advice.
        const sdbus::Error error(c.error, c.message);
        EXPECT_EQ(bluez::errorText(error), c.text);
        EXPECT_EQ(bluez::failureText("Pair", error), c.failure);
    }
}

TEST(BluezErrors, OneLineFoldsLineEndsAndTabsAndShowsTheUnprintable)
{
    // A run of line ends and tabs folds into one space, and one at either end vanishes. The "?"
    // replaces a character and not a byte: the three bytes of the override give one mark, as does
    // the lone byte \xff. The literal is split after \x9b because a hex escape takes in every hex
    // digit that follows, and "2J" starts with one.
    const struct {
        std::string text, line;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a\r\nb", "a b"},
        {"a\n\n\tb", "a b"},
        {"\nlead", "lead"},
        {"trail  \n", "trail"},
        {"蓝牙\t适配器", "蓝牙 适配器"},
        {"bell\a", "bell?"},
        {"bad \xff byte", "bad ? byte"},
        // A C1 control and a bidirectional override, as UTF-8.
        {"c1 \xc2\x9b" "2J", "c1 ?2J"},
        {"rtl \xe2\x80\xae" "x", "rtl ?x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bluez::oneLine(c.text), c.line) << c.text;
}

TEST(BluezErrors, AFailedStopDiscoveryIsSaidOnlyWhereADiscoveryMayBeLeft)
{
    using bluez::StopFailure;
    // The error name decides most rows. Failed is split by its message: "No discovery started"
    // leaves nothing to say, even with a line end after it, while another message gives Other.
    // NoReply is the one error that turns on whether BlueZ is still there, so it is the one that
    // may spend a call on asking.
    const struct {
        std::string error, message;
        // What the callback returns; it has a bearing only in rows where asked is true.
        bool onTheBus;
        StopFailure failure;
        bool asked; // whether BlueZ's presence was asked
        // Rows that leave this out get false. When true it silences InProgress, turning MayGoOn
        // into Nothing, but a removed adapter is still told as AdapterGone.
        bool wentOff = false; // the adapter was switched off or blocked meanwhile
    } cases[] = {
        {DBUS + "UnknownObject", "", true, StopFailure::AdapterGone, false},
        {BLUEZ + "InProgress", "", true, StopFailure::MayGoOn, false},
        // BlueZ 5.66 restarts the discovery of an adapter back on: the
        // outage's own line says that the search may have missed devices.
        {BLUEZ + "InProgress", "", true, StopFailure::Nothing, false, true},
        {DBUS + "UnknownObject", "", true, StopFailure::AdapterGone, false, true},
        {DBUS + "NoReply", "", true, StopFailure::MayGoOn, true},
        {DBUS + "NoReply", "", false, StopFailure::Nothing, true},
        {DBUS + "ServiceUnknown", "", false, StopFailure::Nothing, false},
        {DBUS + "Disconnected", "", false, StopFailure::Nothing, false},
        // Switched off, the adapter ended the discovery; its line says so.
        {BLUEZ + "NotReady", "Resource Not Ready", true, StopFailure::Nothing, false},
        {BLUEZ + "Failed", "No discovery started\n", true, StopFailure::Nothing, false},
        {BLUEZ + "Failed", "Operation failed", true, StopFailure::Other, false},
        {DBUS + "AccessDenied", "", true, StopFailure::Other, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error + " " + c.message);
        // Declared inside the loop so that a call made for one row cannot count for the next.
        bool asked = false;
        EXPECT_EQ(bluez::stopFailureOf(c.error, c.message, c.wentOff,
                                       [&] {
                                           asked = true;
                                           return c.onTheBus;
                                       }),
                  c.failure);
        // Has to follow the check above, since the callback runs, if at all, while stopFailureOf
        // is being evaluated there.
        EXPECT_EQ(asked, c.asked);
    }
}
