// The Bluetooth front over a scripted backend: what every backend gets from
// the front (checks, handles, records, search filters, error codes, the
// order of the backend's calls), whatever stack is behind it.
#include "scripted_backend.h"

#include <bluetooth_contract.h>
#include <contract_checks.h>

#include <bt_front.h>
#include <bt_text.h>
#include <platform_bluetooth.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {


// The usual script: one radio whose query succeeds. Tests that need more push them onto
// script.radios, and the position in that list is the number in the backend's log, so "list 0" is
// this radio. With inquiryStarts false the radio and its devices are there but an inquiry on it
// cannot start.
BackendScript oneRadio(std::vector<ScriptedDevice> devices, bool inquiryStarts = true)
{
    BackendScript script;
    script.radios = {{u"Bench", "00:1A:7D:DA:71:13", ERROR_SUCCESS, inquiryStarts, std::move(devices)}};
    return script;
}

BLUETOOTH_FIND_RADIO_PARAMS radioParams()
{
    BLUETOOTH_FIND_RADIO_PARAMS btfrp = {};
    // Win32 records carry their own size, and a call refuses one whose size is wrong, so the
    // helpers set it before anything else.
    btfrp.dwSize = sizeof btfrp;
    return btfrp;
}

// The booleans are positional, so their order matters at each call: authenticated, remembered,
// unknown, connected, then the inquiry. A null radio makes the search cover every radio.
BLUETOOTH_DEVICE_SEARCH_PARAMS searchParams(HANDLE radio, bool authenticated, bool remembered, bool unknown,
                                            bool connected, bool inquiry = false)
{
    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = {};
    btsp.dwSize = sizeof btsp;
    btsp.fReturnAuthenticated = authenticated;
    btsp.fReturnRemembered = remembered;
    btsp.fReturnUnknown = unknown;
    btsp.fReturnConnected = connected;
    btsp.fIssueInquiry = inquiry;
    // Windows counts this in units of 1.28 seconds, so 30 is 38.4 seconds, within its limit of 48
    // units.
    btsp.cTimeoutMultiplier = 30;
    btsp.hRadio = radio;
    return btsp;
}

std::string addressOf(const BLUETOOTH_DEVICE_INFO &btdi)
{
    return formatBtAddress(btdi.Address);
}

// Opens the first radio of the script (what the backend was asked for that
// is then forgotten); the test closes it.
class FrontTest : public ::testing::Test {
protected:
    // Returns nothing because ASSERT_NE can only be used in a void function. On failure
    // radioSearch stays null, which TearDown relies on.
    void open(const BackendScript &script)
    {
        scriptBackend(script);
        BLUETOOTH_FIND_RADIO_PARAMS btfrp = radioParams();
        // One call yields two handles, the search and its first radio, and each has to be closed
        // on its own.
        radioSearch = BluetoothFindFirstRadio(&btfrp, &radio);
        ASSERT_NE(radioSearch, nullptr);
        // Setting the script again empties the log of calls, so a test's expectations start from
        // its own first call. The handles opened above stay valid across it.
        scriptBackend(script);
    }
    // GoogleTest runs this even when an ASSERT ended the test early. It closes just the two
    // handles that open() made; a test closes for itself whatever else it opens.
    void TearDown() override
    {
        if (radioSearch != nullptr) {
            EXPECT_TRUE(CloseHandle(radio));
            EXPECT_TRUE(BluetoothFindRadioClose(radioSearch));
        }
        // Compared after both closes, or the fixture's own handles would be counted as left open.
        EXPECT_EQ(btFrontOpenHandleCount(), handlesBefore) << "every handle the test opened is closed";
    }
    // The addresses that a search with `btsp` reports, in order.
    std::vector<std::string> search(BLUETOOTH_DEVICE_SEARCH_PARAMS btsp)
    {
        std::vector<std::string> found;
        BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
        HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&btsp, &btdi);
        if (devices == nullptr) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
            return found;
        }
        // BluetoothFindFirstDevice has already filled in the first device, so the body must run
        // before the first call for the next one.
        do
            found.push_back(addressOf(btdi));
        while (BluetoothFindNextDevice(devices, &btdi));
        // Read before the search is closed, since a further call may change the thread's last
        // error.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
        EXPECT_TRUE(BluetoothFindDeviceClose(devices));
        return found;
    }

    // Set when the fixture is constructed, which happens anew for each test and before open(), so
    // handles held elsewhere in the program do not upset the comparison.
    int handlesBefore = btFrontOpenHandleCount();
    HBLUETOOTH_RADIO_FIND radioSearch = nullptr;
    HANDLE radio = nullptr;
};

// Paired (authenticated and remembered), remembered only, unknown and
// connected, and unknown.
const std::vector<ScriptedDevice> KINDS = {
    {u"paired", "0A:00:00:00:00:01", false, true, true, 0},
    {u"remembered", "0A:00:00:00:00:02", false, true, false, 0},
    {u"connected", "0A:00:00:00:00:03", true, false, false, 0},
    {u"unknown", "0A:00:00:00:00:04", false, false, false, 0},
};

} // namespace

TEST_F(FrontTest, TheSearchFlagsChooseTheDevicesReported)
{
    open(oneRadio(KINDS));
    // The flags add up: a device is reported if one of them fits it. The paired device is also
    // remembered, so the remembered flag alone brings both 01 and 02. Unknown means neither
    // remembered nor authenticated, so it includes 03 although that one is connected. No flag at
    // all finds nothing. The order is that of the script.
    const struct {
        bool authenticated, remembered, unknown, connected;
        std::vector<std::string> expected;
    } cases[] = {
        {true, true, true, false, {"0A:00:00:00:00:01", "0A:00:00:00:00:02", "0A:00:00:00:00:03", "0A:00:00:00:00:04"}},
        {true, false, false, false, {"0A:00:00:00:00:01"}},
        {false, true, false, false, {"0A:00:00:00:00:01", "0A:00:00:00:00:02"}},
        {false, false, true, false, {"0A:00:00:00:00:03", "0A:00:00:00:00:04"}},
        {false, false, false, true, {"0A:00:00:00:00:03"}},
        {false, false, false, false, {}},
    };
    // The four flags are printed as digits on a failure, so "0100" is the row that asks for
    // remembered devices.
    for (const auto &c : cases)
        EXPECT_EQ(search(searchParams(radio, c.authenticated, c.remembered, c.unknown, c.connected)), c.expected)
            << c.authenticated << c.remembered << c.unknown << c.connected;
}

TEST_F(FrontTest, ARecordCarriesWhatTheBackendSaidOfTheDevice)
{
    // The fields run year, month, day of the week, day, hour, minute, second, millisecond. The two
    // times differ in everything but the year, so swapping last seen and last used would fail the
    // test.
    const SYSTEMTIME seen{2026, 12, 0, 20, 9, 41, 7, 250};
    const SYSTEMTIME used{2026, 11, 1, 30, 23, 59, 59, 999};
    open(oneRadio({{u"测试手机", "A4:50:46:0B:3C:7E", true, true, true, 0x5A020C, seen, used}}));
    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(radio, true, true, true, true);
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    // Leftovers from an earlier use of the record. The expected name has four units, so the one at
    // index 4 sits exactly where the terminator belongs and would lengthen the name if it
    // survived.
    btdi.szName[0] = u'x';
    btdi.szName[1] = u'y';
    btdi.szName[4] = u'z';
    HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&btsp, &btdi);
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(addressOf(btdi), "A4:50:46:0B:3C:7E");
    EXPECT_EQ(btdi.dwSize, sizeof btdi);
    EXPECT_EQ(btdi.ulClassofDevice, 0x5A020Cu);
    EXPECT_TRUE(btdi.fConnected && btdi.fRemembered && btdi.fAuthenticated);
    // A SYSTEMTIME is eight 16-bit fields without padding, so comparing its bytes compares exactly
    // its values.
    EXPECT_EQ(std::memcmp(&btdi.stLastSeen, &seen, sizeof seen), 0);
    EXPECT_EQ(std::memcmp(&btdi.stLastUsed, &used, sizeof used), 0);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(btdi.szName)), u"测试手机");
    EXPECT_EQ(btdi.szName[4], 0) << "what the record held before is cleared";
    EXPECT_TRUE(BluetoothFindDeviceClose(devices));
}

TEST_F(FrontTest, AnInquiryComesBeforeTheListingAndOneThatCannotStartFindsNothing)
{
    open(oneRadio(KINDS));
    EXPECT_EQ(search(searchParams(radio, true, true, true, false, true)).size(), 4u);
    const std::vector<std::string> &calls = backendCalls();
    // An ASSERT, because taking the first three entries of a shorter log would read past its end.
    ASSERT_GE(calls.size(), 3u);
    // The inquiry is stopped before the devices are listed. Only the first three calls are
    // compared; what follows them is left open.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"inquiry 0", "stop 0", "list 0"}));

    // The same devices are scripted, but the inquiry is refused. There is then nothing to stop,
    // and the front must not list what the backend already knows as if it had just been found.
    scriptBackend(oneRadio(KINDS, false));
    EXPECT_TRUE(search(searchParams(radio, true, true, true, false, true)).empty());
    EXPECT_EQ(backendCalls(), (std::vector<std::string>{"inquiry 0"}));

    // The new script clears the log, so entry 0 below is this search's first call and not the
    // failed inquiry.
    scriptBackend(oneRadio(KINDS));
    EXPECT_EQ(search(searchParams(radio, true, true, true, false, false)).size(), 4u);
    EXPECT_EQ(backendCalls().at(0), "list 0") << "no inquiry unless asked";
}

TEST_F(FrontTest, HandlesOfTheWrongKindOrClosedAreRefused)
{
    open(oneRadio(KINDS));
    // With this search open the test holds one live handle of each kind: a radio, a radio search
    // and a device search. Each is then passed where another kind is expected, so a refusal can
    // only come from the kind and not from the handle being closed.
    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(radio, true, true, true, false);
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&btsp, &btdi);
    ASSERT_NE(devices, nullptr);
    HANDLE other = nullptr;
    BLUETOOTH_RADIO_INFO bri = radioRecord();

    // The handle types differ at compile time, so the casts are needed to get the wrong kind as
    // far as the front at all.
    EXPECT_FALSE(BluetoothFindNextRadio(reinterpret_cast<HBLUETOOTH_RADIO_FIND>(radio), &other));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(BluetoothFindNextRadio(reinterpret_cast<HBLUETOOTH_RADIO_FIND>(devices), &other));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(BluetoothFindRadioClose(reinterpret_cast<HBLUETOOTH_RADIO_FIND>(devices)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A refused close must leave the handle as it was: radioSearch is still closed properly in
    // TearDown, and devices further down.
    EXPECT_FALSE(BluetoothFindDeviceClose(reinterpret_cast<HBLUETOOTH_DEVICE_FIND>(radioSearch)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // This call returns its error code directly, as pairing does, so there is no last error to
    // read.
    EXPECT_EQ(BluetoothGetRadioInfo(radioSearch, &bri), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(BluetoothGetRadioInfo(devices, &bri), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(BluetoothFindNextDevice(reinterpret_cast<HBLUETOOTH_DEVICE_FIND>(radioSearch), &btdi));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A wrong handle in hRadio is an error and is not taken for "no radio given", which would
    // search all of them.
    BLUETOOTH_DEVICE_SEARCH_PARAMS onASearch = searchParams(radioSearch, true, true, true, false);
    EXPECT_EQ(BluetoothFindFirstDevice(&onASearch, &btdi), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(BluetoothAuthenticateDevice(nullptr, radioSearch, &btdi, nullptr, 0),
              static_cast<DWORD>(ERROR_INVALID_HANDLE));
#ifndef _WIN32
    // On Linux the radios are the only handles that CloseHandle takes.
    EXPECT_FALSE(CloseHandle(radioSearch));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
#endif

    EXPECT_TRUE(BluetoothFindDeviceClose(devices));
    // Nothing is opened between the two closes, so the value cannot have passed to a new handle in
    // the meantime.
    EXPECT_FALSE(BluetoothFindDeviceClose(devices)) << "a search closes once";
    EXPECT_FALSE(BluetoothFindNextDevice(devices, &btdi));
}

TEST_F(FrontTest, ARadioSearchWalksTheRadiosAsTheyStoodWhenItBegan)
{
    BackendScript script = oneRadio({});
    script.radios.push_back({u"Broken", "00:00:00:00:00:02", ERROR_GEN_FAILURE, true, {}});
    open(script);
    // The backend now has a single radio, yet the search still hands out the second one below: the
    // list was taken when the search began and is not read again.
    scriptBackend(oneRadio({}));

    BLUETOOTH_RADIO_INFO bri = radioRecord();
    ASSERT_EQ(BluetoothGetRadioInfo(radio, &bri), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(bri.szName)), u"Bench");
    // oneRadio sets neither the class nor the two values below it; the scripted backend supplies
    // them.
    EXPECT_EQ(bri.ulClassofDevice, 0x20104u);
    EXPECT_EQ(bri.lmpSubversion, 0x1234);
    EXPECT_EQ(bri.manufacturer, 0x0002);
    HANDLE second = nullptr;
    // Finding the radio succeeds although its script holds an error. The failure shows only when
    // its details are asked for.
    ASSERT_TRUE(BluetoothFindNextRadio(radioSearch, &second));
    EXPECT_EQ(BluetoothGetRadioInfo(second, &bri), static_cast<DWORD>(ERROR_GEN_FAILURE))
        << "a radio whose query fails says so";
    HANDLE third = nullptr;
    // The end of the search opens no handle, so there is nothing to close for third.
    EXPECT_FALSE(BluetoothFindNextRadio(radioSearch, &third));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    // Closing a radio leaves the search alone, which TearDown closes later, but the closed handle
    // is refused from then on.
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_EQ(BluetoothGetRadioInfo(second, &bri), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Does without the fixture, whose open() insists on finding a radio.
TEST(Front, NoRadioGivesNoSearch)
{
    scriptBackend(BackendScript{});
    BLUETOOTH_FIND_RADIO_PARAMS btfrp = radioParams();
    HANDLE radio = nullptr;
    EXPECT_EQ(BluetoothFindFirstRadio(&btfrp, &radio), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    // A stack that could not be asked is no stack without radios.
    BackendScript unreachable;
    // An error from listing the radios comes through unchanged. Were it turned into
    // ERROR_NO_MORE_ITEMS, a caller could not tell a stopped service from a machine without
    // Bluetooth.
    unreachable.radiosError = ERROR_SERVICE_NOT_ACTIVE;
    scriptBackend(unreachable);
    EXPECT_EQ(BluetoothFindFirstRadio(&btfrp, &radio), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
}

// The contract of the nine calls (the one every Bluetooth holds) over the
// scripted backend, from one thread and from eight. The script answers a
// pairing as a stack answers one of a device paired already: the contract
// pairs only such devices.
TEST(FrontContract, TheFrontOverAScriptedBackendHoldsTheContract)
{
    BackendScript script = oneRadio(KINDS);
    script.pairResult = ERROR_NO_MORE_ITEMS;
    scriptBackend(script);
    const int handlesBefore = btFrontOpenHandleCount();
    // The contract counts its failed checks in a running total instead of using GoogleTest's
    // macros, so only the difference before and after tells how this run went.
    const int failedBefore = contractFailures();
    callContract();
    threadContract(3);
    EXPECT_EQ(contractFailures(), failedBefore) << "each failed check is printed above";
    EXPECT_EQ(btFrontOpenHandleCount(), handlesBefore) << "every handle the contract opened is closed";
}

TEST(FrontContract, ARefusedCallReachesNoBackend)
{
    scriptBackend(oneRadio(KINDS));
    argumentContract();
    // Starting the backend and listing its radios are allowed. An inquiry, a listing, a pairing or
    // an update in the log would mean that a call with bad arguments got through.
    for (const std::string &call : backendCalls())
        EXPECT_TRUE(call == "start" || call == "radios") << call;
}

TEST_F(FrontTest, ASearchWithoutARadioFindsTheDevicesOfEveryRadio)
{
    // The four kinds are spread over three radios, so each address in the result also shows which
    // radio it came from. 03 is on the radio whose inquiry fails and is missing although the
    // connected flag asks for it.
    BackendScript script = oneRadio({KINDS[0], KINDS[1]});
    script.radios.push_back({u"Second", "00:00:00:00:00:02", ERROR_SUCCESS, true, {KINDS[3]}});
    script.radios.push_back({u"Third", "00:00:00:00:00:03", ERROR_SUCCESS, false, {KINDS[2]}});
    open(script);
    // The third radio's inquiry cannot start: it finds nothing.
    EXPECT_EQ(search(searchParams(nullptr, true, true, true, true, true)),
              (std::vector<std::string>{"0A:00:00:00:00:01", "0A:00:00:00:00:02", "0A:00:00:00:00:04"}));
    // One inquiry for all of them, at the same time.
    const std::vector<std::string> &calls = backendCalls();
    ASSERT_GE(calls.size(), 8u);
    // The log opens with "radios" because a search without a radio has to ask which there are. All
    // three inquiries are begun before the first is stopped, so the radios share one waiting time,
    // and every stop comes before the first listing. Radio 2 gets neither a stop nor a listing.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 8),
              (std::vector<std::string>{"radios", "inquiry 0", "inquiry 1", "inquiry 2", "stop 0", "stop 1", "list 0",
                                        "list 1"}));
    // Counted over the whole log, since the comparison above covers just the first eight entries.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "list 2"), 0);
}

TEST(Front, CallsFromEightThreadsAtOnceAreServedOneAtATime)
{
    BackendScript script = oneRadio(KINDS);
    script.radios.push_back({u"Second", "00:00:00:00:00:02", ERROR_SUCCESS, true, KINDS});
    scriptBackend(script);
    const int handlesBefore = btFrontOpenHandleCount();
    std::vector<std::thread> threads;
    // Sized before the threads start and with one slot for each, so they can count without a lock
    // and no growth of the vector moves the slots beneath them.
    std::vector<int> found(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&found, t] {
            for (int round = 0; round < 200; ++round) {
                BLUETOOTH_FIND_RADIO_PARAMS btfrp = radioParams();
                HANDLE radio = nullptr;
                HBLUETOOTH_RADIO_FIND radios = BluetoothFindFirstRadio(&btfrp, &radio);
                // A round that finds no radio is not reported here, but the total checked at the
                // end then falls short.
                if (radios == nullptr)
                    continue;
                do {
                    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = searchParams(radio, true, true, true, true);
                    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
                    HBLUETOOTH_DEVICE_FIND devices = BluetoothFindFirstDevice(&btsp, &btdi);
                    if (devices != nullptr) {
                        do
                            ++found[static_cast<std::size_t>(t)];
                        while (BluetoothFindNextDevice(devices, &btdi));
                        BluetoothFindDeviceClose(devices);
                    }
                    // Closed before the loop's condition runs, because the next radio's handle
                    // overwrites this variable.
                    CloseHandle(radio);
                } while (BluetoothFindNextRadio(radios, &radio));
                BluetoothFindRadioClose(radios);
            }
        });
    // The counts may be read only once each thread has finished writing its own.
    for (std::thread &thread : threads)
        thread.join();
    for (int count : found)
        EXPECT_EQ(count, 200 * 2 * 4);
    // On Windows too, where a closed radio handle's value may meanwhile be
    // another thread's new radio or another object.
    EXPECT_EQ(btFrontOpenHandleCount(), handlesBefore);
}

TEST(Front, PairingChecksTheRecordAndTheCodeAndPassesTheBackendsAnswerOn)
{
    BackendScript script = oneRadio(KINDS);
    scriptBackend(script);
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    btdi.Address = addressFromText("0A:00:00:00:00:04");
    // One longer than the 16 characters allowed, so that the refused length of 17 still lies
    // inside the array. The elements after the four digits are zero.
    WCHAR code[17] = {'7', '3', '1', '5'};

    // Four refusals in turn: no record, a record without its size, a code length without a code,
    // and a code that is too long.
    EXPECT_EQ(BluetoothAuthenticateDevice(nullptr, nullptr, nullptr, code, 4), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    BLUETOOTH_DEVICE_INFO unsized = btdi;
    unsized.dwSize = 0;
    EXPECT_EQ(BluetoothAuthenticateDevice(nullptr, nullptr, &unsized, code, 4), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(BluetoothAuthenticateDevice(nullptr, nullptr, &btdi, nullptr, 4), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(BluetoothAuthenticateDevice(nullptr, nullptr, &btdi, code, 17), static_cast<DWORD>(ERROR_INVALID_PARAMETER))
        << "at most 16 characters";
    // The front settles all four refusals by itself, and none leaves an entry in the log.
    EXPECT_TRUE(backendCalls().empty());

    // The front hands each code on without mapping it, the bare number as much as the named ones.
    // Success comes last, which leaves the script answering success for the calls after the loop.
    const DWORD results[] = {ERROR_CANCELLED, ERROR_TIMEOUT, 5, ERROR_SUCCESS};
    for (DWORD result : results) {
        script.pairResult = result;
        scriptBackend(script);
        // A fresh copy for each result, because a successful pairing writes its flags into the
        // record and the caller's would otherwise carry them into the next round.
        BLUETOOTH_DEVICE_INFO target = btdi;
        EXPECT_EQ(BluetoothAuthenticateDevice(nullptr, nullptr, &target, code, 4), result);
        EXPECT_EQ(backendCalls(), (std::vector<std::string>{"pair 0A:00:00:00:00:04 7315"}));
        // BOOL is an int, so comparing with FALSE first makes a true bool to set against the other
        // side.
        EXPECT_EQ(target.fAuthenticated != FALSE, result == ERROR_SUCCESS) << result;
        EXPECT_EQ(target.fRemembered != FALSE, result == ERROR_SUCCESS) << result;
    }
    scriptBackend(script);
    // A null code is accepted with length 0, where above it was refused with length 4.
    EXPECT_EQ(BluetoothAuthenticateDevice(nullptr, nullptr, &btdi, nullptr, 0), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(backendCalls(), (std::vector<std::string>{"pair 0A:00:00:00:00:04 "})) << "an empty code is passed on";
}

TEST_F(FrontTest, ARadioGivenToPairingLimitsItToThatRadio)
{
    BackendScript script = oneRadio(KINDS);
    // Both radios know the same devices, so the handle passed in is all that can decide which
    // radio pairs.
    script.radios.push_back({u"Second", "00:00:00:00:00:02", ERROR_SUCCESS, true, KINDS});
    open(script);
    HANDLE second = nullptr;
    ASSERT_TRUE(BluetoothFindNextRadio(radioSearch, &second));
    // Clears what the walk to the second radio left in the log, which is compared whole below.
    scriptBackend(script);
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    btdi.Address = addressFromText("0A:00:00:00:00:04");
    WCHAR code[] = {'7', '3', '1', '5', 0};
    // The second radio goes first, so the answer cannot come from simply taking the radios in
    // order. The log adds "on 1" or "on 0" for a given radio; pairing without one logs no such
    // ending.
    EXPECT_EQ(BluetoothAuthenticateDevice(nullptr, second, &btdi, code, 4), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(BluetoothAuthenticateDevice(nullptr, radio, &btdi, code, 4), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(backendCalls(), (std::vector<std::string>{"pair 0A:00:00:00:00:04 7315 on 1",
                                                        "pair 0A:00:00:00:00:04 7315 on 0"}));
    EXPECT_TRUE(CloseHandle(second));
}

TEST_F(FrontTest, UpdatingARecordHandsTheBackendItsAddressAndName)
{
    BackendScript script = oneRadio(KINDS);
    // An unusual result, so that the check below can tell the backend's answer from one the front
    // made up.
    script.updateResult = ERROR_DEVICE_NOT_CONNECTED;
    open(script);
    // Only an address that a search found can be updated.
    BLUETOOTH_DEVICE_INFO stranger = deviceRecord();
    stranger.Address = addressFromText("0A:00:00:00:0F:FF");
    EXPECT_EQ(BluetoothUpdateDeviceRecord(&stranger), static_cast<DWORD>(ERROR_NOT_FOUND));
    EXPECT_TRUE(backendCalls().empty());
    // Run for its effect alone: it makes the scripted addresses known to the front, without which
    // the updates below would end in ERROR_NOT_FOUND as the stranger's did.
    search(searchParams(radio, true, true, true, true));
    // Clears the log but not what the front remembers of the search, so the address below still
    // counts as found.
    scriptBackend(script);
    EXPECT_EQ(BluetoothUpdateDeviceRecord(nullptr), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
    btdi.Address = addressFromText("0A:00:00:00:00:01");
    copyBtName(u"新名字", btdi.szName);
    EXPECT_EQ(BluetoothUpdateDeviceRecord(&btdi), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(backendCalls(), (std::vector<std::string>{"update 0A:00:00:00:00:01 " + encodeUtf8(u"新名字", 3)}));
    // A name that fills the field has no terminator; the field is the name.
    for (WCHAR &unit : btdi.szName)
        unit = u'n';
    scriptBackend(script);
    BluetoothUpdateDeviceRecord(&btdi);
    // The name must be taken by the size of the field: with no terminator in it, reading on to the
    // next zero would run into whatever follows the record.
    EXPECT_EQ(backendCalls(), (std::vector<std::string>{"update 0A:00:00:00:00:01 " + std::string(BLUETOOTH_MAX_NAME_SIZE, 'n')}));
}

TEST(Front, ARecordsNameAlwaysEndsInsideItsFieldAndNeverSplitsACharacter)
{
    const std::u16string pair = u"\U0001F600"; // two UTF-16 units
    // The field has 248 units, one of them for the terminator, which leaves 247. With 246 letters
    // and the pair, a cut at 247 would keep half of the pair, so the whole pair goes and 246
    // remain. With 245 letters the pair ends exactly at 247 and stays.
    const struct {
        std::u16string name;
        std::u16string kept;
    } cases[] = {
        {std::u16string(260, u'n'), std::u16string(247, u'n')},
        {std::u16string(248, u'n'), std::u16string(247, u'n')},
        {std::u16string(247, u'n'), std::u16string(247, u'n')},
        {std::u16string(246, u'n') + pair, std::u16string(246, u'n')},
        {std::u16string(245, u'n') + pair, std::u16string(245, u'n') + pair},
    };
    for (const auto &c : cases) {
        BLUETOOTH_DEVICE_INFO btdi = deviceRecord();
        // Filled without a single zero, so a terminator that copyBtName failed to write cannot be
        // there by luck.
        std::fill(std::begin(btdi.szName), std::end(btdi.szName), u'x');
        copyBtName(c.name, btdi.szName);
        EXPECT_EQ(btNameOf(btdi.szName), c.kept) << c.name.size();
        EXPECT_EQ(btdi.szName[c.kept.size()], 0);
    }
}

#ifndef _WIN32
TEST(Front, SocketsStartUpIsTheBackendsAnswer)
{
    BackendScript script;
    // WSAStartup returns its error directly, so the scripted number must come back unchanged.
    script.socketsStartup = 10091;
    scriptBackend(script);
    WSADATA data;
    EXPECT_EQ(WSAStartup(0x0202, &data), 10091);
    script.socketsStartup = 0;
    scriptBackend(script);
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    // On success the requested version is filled in. That start is then matched by one WSACleanup;
    // the failed one above needs none.
    EXPECT_EQ(data.wVersion, 0x0202);
    EXPECT_EQ(WSACleanup(), 0);
}
#endif

// Whichever call a program makes first, the backend is started once, before
// anything else is asked of it. Each call runs first in a process of its own.
class FirstCall : public ::testing::TestWithParam<std::pair<const char *, std::function<void()>>> {
};

TEST_P(FirstCall, StartsTheBackendBeforeAnythingElse)
{
    // In this style GoogleTest starts the test program afresh for the child, so the backend has
    // not been started by earlier tests. A plain fork would copy their state and spoil the count.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the exit code comes back from the child, so all the conditions are folded into it: one
    // start right after the call under test, still one after a second call, and nothing asked of
    // the backend before it. The empty pattern accepts whatever the child prints. Handles are left
    // open there, as the process ends at once.
    EXPECT_EXIT(
        {
            scriptBackend(oneRadio(KINDS));
            GetParam().second();
            const int startedByTheFirstCall = backendStarts();
            BLUETOOTH_FIND_RADIO_PARAMS btfrp = radioParams();
            HANDLE radio = nullptr;
            BluetoothFindFirstRadio(&btfrp, &radio);
            std::exit(startedByTheFirstCall == 1 && backendStarts() == 1 && backendCallsBeforeStart() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

namespace {

// Kept at namespace scope because the functions in the list below capture nothing and run later,
// in the child process, where they need arguments that still exist.
BLUETOOTH_DEVICE_INFO record = deviceRecord();
BLUETOOTH_RADIO_INFO radioInfo = radioRecord();
BLUETOOTH_DEVICE_SEARCH_PARAMS params = searchParams(nullptr, true, true, true, false);
BLUETOOTH_FIND_RADIO_PARAMS findParams = radioParams();
HANDLE radioHandle = nullptr;
WSADATA sockets;

} // namespace

// Several of the calls get a null handle and are bound to fail, which is intended: even a refused
// call must have started the backend. Each lambda has a type of its own, so wrapping it in
// std::function gives all the pairs the one type the suite takes. The last argument names each
// test after its call, so names must be unique and made of letters, digits and underscores. A new
// entry point belongs in this list.
INSTANTIATE_TEST_SUITE_P(
    EveryCall, FirstCall,
    ::testing::Values(
        std::make_pair("FindFirstRadio", std::function<void()>([] { BluetoothFindFirstRadio(&findParams, &radioHandle); })),
        std::make_pair("FindNextRadio", std::function<void()>([] { BluetoothFindNextRadio(nullptr, &radioHandle); })),
        std::make_pair("FindRadioClose", std::function<void()>([] { BluetoothFindRadioClose(nullptr); })),
        std::make_pair("GetRadioInfo", std::function<void()>([] { BluetoothGetRadioInfo(nullptr, &radioInfo); })),
        std::make_pair("FindFirstDevice", std::function<void()>([] { BluetoothFindFirstDevice(&params, &record); })),
        std::make_pair("FindNextDevice", std::function<void()>([] { BluetoothFindNextDevice(nullptr, &record); })),
        std::make_pair("FindDeviceClose", std::function<void()>([] { BluetoothFindDeviceClose(nullptr); })),
        std::make_pair("AuthenticateDevice",
                       std::function<void()>([] { BluetoothAuthenticateDevice(nullptr, nullptr, &record, nullptr, 0); })),
        std::make_pair("UpdateDeviceRecord", std::function<void()>([] { BluetoothUpdateDeviceRecord(&record); }))
#ifndef _WIN32
            ,
        std::make_pair("WSAStartup", std::function<void()>([] { WSAStartup(0x0202, &sockets); })),
        std::make_pair("CloseHandle", std::function<void()>([] { CloseHandle(nullptr); }))
#endif
            ),
    [](const ::testing::TestParamInfo<FirstCall::ParamType> &info) { return std::string(info.param.first); });
