// What a pairing through BlueZ comes to, decided from what BlueZ answered
// and holds: plain values in, the outcome out. A fact that costs a call to
// learn comes as a function, asked only where the outcome turns on it.
#pragma once

#include "bluez_values.h"

#include <functional>
#include <string>

namespace bluez {

// Whether BlueZ's properties of a device (of org.bluez.Device1) say that it
// is bonded: Bonded, which BlueZ (5.66 too) sets and signals at once when
// the controller reports a link key to keep, or Paired, which a Get reads
// as it is from then on but whose signal waits for the search of the
// device's services.
bool deviceBonded(const Properties &properties);

// A Pair that BlueZ answered.
struct AnsweredPair {
    std::string error;   // BlueZ's error name; empty when Pair succeeded
    bool bondedBefore;   // BlueZ held the device paired before this Pair
    // Whether BlueZ or the bus is gone: asked of an error that says that
    // the call got no answer in time (sd-bus answers a pending call so when
    // the connection closes).
    std::function<bool()> bluezLost;
    // Whether BlueZ said during Pair, or says now, that the device is bonded.
    std::function<bool()> bondedNow;
    // Whether the device's adapter is off, blocked or gone now.
    std::function<bool()> adapterUnusable;
};

enum class PairEnd {
    Paired,
    BluezLost,             // told by the loss
    BondedWithoutServices, // bonded by this Pair, whose service search failed: paired
    AdapterUnusable,       // the adapter's line; not connected
    Failed,                // BlueZ's error, told with its code (pairFailureCode)
};
PairEnd answeredPairEnd(const AnsweredPair &answer);

// What became of a Pair cancelled because it did not end in time.
enum class Cancelled { Unanswered, Unpaired, Bonded };
// Of the cancel's error (`error`, empty when BlueZ answered it): where
// BlueZ answered, whatever it answered, whether this pairing bonded the
// device after all (`bondedByPairing()`: the person at the device may
// accept in the last moment).
Cancelled cancelledAs(const std::string &error, const std::function<bool()> &bondedByPairing);
// How a line tells what BlueZ answered the cancel (`answer`: its error as
// errorText gives it).
std::string cancelAnswerWords(const std::string &error, const std::string &answer);

} // namespace bluez
