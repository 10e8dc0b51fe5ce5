// Discovery on one of BlueZ's adapters and the devices it knows: what the
// inquiry uses, and what finds a device again that BlueZ forgot since the
// listing (BlueZ drops a device it found but did not pair after its
// TemporaryTimeout, 30 s by default).
#pragma once

#include "bluez_bus.h"
#include "bluez_listing.h"

#include <memory>
#include <string>
#include <vector>

namespace bluez {

// Starts a classic (BR/EDR) discovery on the adapter at `adapterPath`; the
// proxy to stop it with, or null when it could not start (said once).
std::unique_ptr<sdbus::IProxy> startDiscovery(const std::string &adapterPath);
// True (once) when a discovery that could not start could not be left
// either: BlueZ holds this program as a discovery client until it leaves
// the bus.
bool heldAsDiscoveryClient();
// Stops the discovery behind `adapter`. A failure is said once: that the
// discovery may go on until btpair ends where BlueZ did not answer or is
// still busy with it; that the adapter is gone where it is.
void stopDiscovery(sdbus::IProxy &adapter);

// Starting a discovery follows BlueZ's signals until it is stopped (see
// bluez_snapshot.h).

// The Device1 objects of the adapter at `adapterPath` in the scan's
// snapshot, as a Windows inquiry reports them: the devices this discovery
// saw (or that still show the RSSI of a discovery) and the paired or
// trusted ones, but no Bluetooth LE device.
std::vector<Device> listedByInquiry(const std::string &adapterPath);

// Whether BlueZ still has the object at `devicePath`.
bool deviceStillKnown(const std::string &devicePath);

// Runs a discovery on the adapter at `adapterPath` until a device with
// `address` is among its devices, for at most `units` inquiry units (times
// SIM_INQUIRY_SCALE) and never past `deadline`: one listing, then BlueZ's
// signals as they come. True, with the device in `found`, when it showed up.
bool findAgain(const std::string &adapterPath, const BLUETOOTH_ADDRESS &address, int units,
                    const Deadline &deadline, Device &found);

} // namespace bluez
