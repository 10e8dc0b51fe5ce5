// The agent's registration with BlueZ and the watches that a pairing
// follows (BlueZ's bus name, its devices' and adapters' signals). Once a
// listing has shown devices, both are made ahead, while the operator types
// the address and the code, so that the pairing sends Pair at once: what
// the watches heard since then says which of the listing's facts still
// hold, where the pairing would otherwise ask BlueZ again.
#pragma once

#include "bluez_pairing_state.h"

#include <deadline.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace bluez {

struct Registration {
    sdbus::IConnection *connection = nullptr;
    Pairing pairing; // what the agent answers for; its device is set when the pairing starts
    std::unique_ptr<sdbus::IObject> agent;
    std::vector<sdbus::Slot> watches;
    bool registered = false;
    // Heard since the watches began: the objects that BlueZ removed, the
    // devices it said bonded, the adapters whose Powered changed, and
    // whether a signal could not be read (then nothing heard is sure).
    std::set<std::string> removed;
    std::set<std::string> bonded;
    std::set<std::string> switched;
    bool unreadable = false;
};

// A registration on `connection` with its watches begun and its agent
// published, not yet registered with BlueZ (the watches' AddMatch may
// throw sdbus::Error).
std::unique_ptr<Registration> newRegistration(sdbus::IConnection &connection);

// Registers the agent of `registration` with BlueZ (capability
// DisplayOnly), waiting until `deadline`, and notes BlueZ's unique name
// from the reply, which alone the agent answers; throws sdbus::Error.
void registerWithBluez(Registration &registration, const Deadline &deadline);

// Registers the agent ahead of the pairing, once; where BlueZ refuses or
// does not answer, quietly nothing: the pairing then registers as it
// starts and says what went wrong.
void registerAhead();

// What the watches heard of one device and its adapter since the listing.
struct Heard {
    bool ahead = false;          // the registration was made ahead of the pairing
    bool unreadable = false;     // a signal could not be read
    bool adapterChanged = false; // switched (Powered) or removed
    bool deviceRemoved = false;
    bool deviceBonded = false;
};
Heard heardOf(const Registration *ahead, const std::string &adapterPath, const std::string &devicePath);

// What the pairing must still ask BlueZ before Pair: whether the adapter
// can be used, whether BlueZ still holds the device, whether the device
// is bonded already; what is not asked is known from the listing and what
// the watches heard since (`known`: whether BlueZ holds the device).
struct BeforePair {
    bool askAdapter;
    bool askDevice;
    bool askBonded;
    bool known;
};
BeforePair beforePair(const Heard &heard);

// Takes the registration made ahead, for the pairing to own, once what
// came meanwhile is handled, where it still stands (BlueZ kept its bus
// name, the connection is the same); null otherwise (one that no longer
// stands is dropped).
std::unique_ptr<Registration> takeRegistrationAhead();

// A registration that outlives the pairing that used it (a pairing that
// succeeded: the agent goes once the record is updated), and its end:
// UnregisterAgent until `deadline`.
void keepUntilRecordUpdated(std::unique_ptr<Registration> registration);
void unregisterKept(const Deadline &deadline);

// Asks BlueZ to forget the agent of `registration`, until `deadline`.
void unregister(Registration &registration, const Deadline &deadline);

} // namespace bluez
