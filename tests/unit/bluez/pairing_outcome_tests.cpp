// What a pairing through BlueZ comes to: after Pair's answer, after a
// cancel, and what the agent answers to whom. Tables of plain values, no
// bus; a fact that costs a call is asked only where the outcome turns on it.
#include "bluez_agent_methods.h"
#include "bluez_agent_registration.h"
#include "bluez_pairing_outcome.h"

#include <gtest/gtest.h>

#include <string>

using bluez::Cancelled;
using bluez::PairEnd;

namespace {

const std::string BLUEZ = "org.bluez.Error.";
const std::string NO_REPLY = "org.freedesktop.DBus.Error.NoReply";

// Which of the facts a decision asked: b(luez lost), n(ow bonded), a(dapter).
struct Asked {
    std::string which;
    std::function<bool()> fact(char name, bool value)
    {
        return [this, name, value] {
            which += name;
            return value;
        };
    }
};

} // namespace

TEST(BluezPairingOutcome, AnAnsweredPairEndsAsBlueZHoldsTheDevice)
{
    const struct {
        std::string error;
        bool bondedBefore, bluezLost, bondedNow, adapterUnusable;
        PairEnd end;
        const char *asked;
    } cases[] = {
        {"", false, false, false, false, PairEnd::Paired, ""},
        {"", true, false, false, false, PairEnd::Paired, ""},
        {BLUEZ + "AuthenticationFailed", false, false, false, false, PairEnd::Failed, "na"},
        // The service search after the bonding failed: the bond stands.
        {BLUEZ + "Failed", false, false, true, false, PairEnd::BondedWithoutServices, "n"},
        {BLUEZ + "AuthenticationCanceled", false, false, true, true, PairEnd::BondedWithoutServices, "n"},
        // Bonded by an earlier pairing: this Pair's failure is told.
        {BLUEZ + "AuthenticationFailed", true, false, true, false, PairEnd::Failed, "a"},
        // Refused at once, whatever BlueZ holds: paired already, or another
        // program's pairing of the device runs (and may bond it meanwhile).
        {BLUEZ + "AlreadyExists", false, false, true, false, PairEnd::Failed, "a"},
        {BLUEZ + "InProgress", false, false, true, false, PairEnd::Failed, "a"},
        {BLUEZ + "AuthenticationFailed", false, false, false, true, PairEnd::AdapterUnusable, "na"},
        // No answer: BlueZ or the bus gone, or BlueZ's own NoReply.
        {NO_REPLY, false, true, false, false, PairEnd::BluezLost, "b"},
        {NO_REPLY, false, false, false, false, PairEnd::Failed, "bna"},
        {NO_REPLY, false, false, true, false, PairEnd::BondedWithoutServices, "bn"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error + (c.bondedBefore ? " bonded before" : ""));
        Asked asked;
        const bluez::AnsweredPair answer{c.error, c.bondedBefore, asked.fact('b', c.bluezLost),
                                         asked.fact('n', c.bondedNow), asked.fact('a', c.adapterUnusable)};
        EXPECT_EQ(bluez::answeredPairEnd(answer), c.end);
        EXPECT_EQ(asked.which, c.asked);
    }
}

TEST(BluezPairingOutcome, ACancelledPairIsPairedWhereTheDeviceEndedBonded)
{
    const struct {
        std::string error;
        bool bonded;
        Cancelled cancelled;
        bool asked;
        std::string words;
    } cases[] = {
        {"", true, Cancelled::Bonded, true, "，BlueZ 已应答"},
        {"", false, Cancelled::Unpaired, true, "，BlueZ 已应答"},
        // Nothing left to cancel: the bonding had just completed.
        {BLUEZ + "DoesNotExist", true, Cancelled::Bonded, true, "，BlueZ 答已没有可取消的配对（ANSWER）"},
        {BLUEZ + "Failed", false, Cancelled::Unpaired, true, "，BlueZ 已应答：ANSWER"},
        // BlueZ did not answer the cancel: nothing more is asked of it.
        {NO_REPLY, true, Cancelled::Unanswered, false, "，BlueZ 已应答：ANSWER"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        bool asked = false;
        EXPECT_EQ(bluez::cancelledAs(c.error,
                                     [&] {
                                         asked = true;
                                         return c.bonded;
                                     }),
                  c.cancelled);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(bluez::cancelAnswerWords(c.error, "ANSWER"), c.words);
    }
}

TEST(BluezPairingOutcome, ADeviceIsBondedByBondedOrPaired)
{
    const struct {
        bluez::Properties properties;
        bool bonded;
    } cases[] = {
        {{}, false},
        {{{"Bonded", true}}, true},
        {{{"Paired", true}}, true},
        {{{"Bonded", false}, {"Paired", false}}, false},
        {{{"Bonded", false}, {"Paired", true}}, true},
        {{{"Connected", true}, {"Trusted", true}}, false},
        {{{"Paired", std::string("yes")}}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(bluez::deviceBonded(cases[i].properties), cases[i].bonded) << "case " << i;
}

TEST(BluezPairingOutcome, BeforePairBlueZIsAskedOnlyWhatTheWatchesDidNotHear)
{
    // ahead, unreadable, adapter changed, device removed, device bonded ->
    // ask adapter, ask device, ask bonded, known
    const struct {
        bluez::Heard heard;
        bluez::BeforePair asks;
    } cases[] = {
        // No agent ahead, or a signal that could not be read: all is asked.
        {{false, false, false, false, false}, {true, true, true, true}},
        {{true, true, false, false, false}, {true, true, true, true}},
        // Nothing heard: the listing holds.
        {{true, false, false, false, false}, {false, false, false, true}},
        // The adapter switched or removed: its state is asked.
        {{true, false, true, false, false}, {true, false, false, true}},
        // The device removed (BlueZ's TemporaryTimeout, or its adapter
        // switched off, whose own signal comes later): the adapter is
        // asked, and the device found again.
        {{true, false, false, true, false}, {true, false, false, false}},
        // Bonded since the listing: known without asking.
        {{true, false, false, false, true}, {false, false, false, true}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const bluez::BeforePair asks = bluez::beforePair(cases[i].heard);
        const bluez::BeforePair &want = cases[i].asks;
        EXPECT_EQ(asks.askAdapter, want.askAdapter) << "case " << i;
        EXPECT_EQ(asks.askDevice, want.askDevice) << "case " << i;
        EXPECT_EQ(asks.askBonded, want.askBonded) << "case " << i;
        EXPECT_EQ(asks.known, want.known) << "case " << i;
    }
}

TEST(BluezPairingOutcome, TheAgentAnswersOnlyBlueZAboutTheDeviceBeingPaired)
{
    const std::string paired = "/org/bluez/hci0/dev_A4_50_46_0B_3C_7E";
    const struct {
        std::string sender, device;
        const char *refused;
    } cases[] = {
        {":1.7", paired, nullptr},
        {":1.7", "", nullptr}, // Release, Cancel
        {":1.9", paired, "only BlueZ is answered"},
        {"", paired, "only BlueZ is answered"},
        {":1.7", "/org/bluez/hci0/dev_00_00_00_00_00_01", "not the device being paired"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sender + " " + c.device);
        const char *refused = bluez::askerRefused(c.sender, ":1.7", c.device, paired);
        EXPECT_EQ(refused == nullptr ? std::string("answered") : std::string(refused),
                  c.refused == nullptr ? std::string("answered") : std::string(c.refused));
    }
}

TEST(BluezPairingOutcome, ATypedCodeIsAPasskeyOfOneToSixDigits)
{
    const struct {
        std::string code;
        std::optional<std::uint32_t> passkey;
    } cases[] = {
        {"0", 0u},      {"1", 1u},         {"000123", 123u}, {"999999", 999999u},
        {"", {}},       {"1234567", {}},   {"12a4", {}},     {" 123", {}},
        {"-1", {}},     {"１２３", {}}, // full-width digits
    };
    for (const auto &c : cases)
        EXPECT_EQ(bluez::passkeyOf(c.code), c.passkey) << c.code;
}
