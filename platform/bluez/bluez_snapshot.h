// BlueZ's objects as one scan sees them: one GetManagedObjects when the scan
// lists the radios, kept up to date during each discovery by BlueZ's
// signals (objects added and removed, properties changed), which also tell
// which devices the discovery saw.
#pragma once

#include "bluez_adapter_state.h"
#include "bluez_bus.h"

#include <map>
#include <set>
#include <string>

namespace bluez {

// Lists BlueZ's objects anew; false when BlueZ cannot be reached (said
// once).
bool takeSnapshot();
// The objects of the last snapshot, as the signals since have changed them.
const ManagedObjects &snapshot();

// Follows BlueZ's signals from now on, noting the devices they are about as
// seen; stopWatching() handles what arrived meanwhile and stops.
void watchDiscovery();
void stopWatching();
// Handles the signals that came while a discovery is watched, without
// waiting for more: an adapter switched off is told by its cause (the
// rfkill switch) while that cause still holds.
void takeSignals();
// The devices (by path) that a signal spoke of while a discovery was
// watched since the last snapshot.
const std::set<std::string> &seenInDiscovery();

// The adapters that BlueZ said were switched off while a discovery was
// watched (by their paths, with the state they went to: off, or blocked by
// rfkill), each once; taking them forgets them.
std::map<std::string, AdapterState> takeSwitchedOff();
// Whether BlueZ said so of the adapter at `path`, not taking it.
bool switchedOffDuringDiscovery(const std::string &path);

} // namespace bluez
