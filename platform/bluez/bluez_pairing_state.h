// What one pairing through this program's agent knows, shared by the
// agent's methods, the wait for Pair and the watch on BlueZ's bus name.
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <string>

namespace bluez {

struct Pairing {
    std::string code;
    std::string devicePath;
    std::string adapterPath;
    std::string address; // as the operator typed it
    std::string bluezOwner; // the unique bus name of bluetoothd
    sdbus::IObject *agent = nullptr;
    bool bluezGone = false;
    bool busGone = false;
    bool pairTimedOut = false; // Pair did not answer in time: it is cancelled
    bool adapterGone = false; // BlueZ removed the device's adapter
    bool bondedBefore = false; // BlueZ held the device paired before this Pair
    bool bonded = false; // BlueZ said during Pair that the device is paired
    bool bondHeeded = false; // the wait for Pair knows of the bonding
};

} // namespace bluez
