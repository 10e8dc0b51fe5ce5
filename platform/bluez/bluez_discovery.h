// Discovery on one of BlueZ's adapters and the devices it knows: what the
// inquiry uses, and what finds a device again that BlueZ forgot since the
// listing (BlueZ drops a device it found but did not pair after its
// TemporaryTimeout, 30 s by default).
#pragma once

#include "bluez_bus.h"
#include "bluez_listing.h"

#include <memory>
#include <set>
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
// snapshot, as a Windows inquiry reports them (devicesIn); none where the
// adapter was off, blocked or gone when its discovery ended.
std::vector<Device> listedByInquiry(const std::string &adapterPath);

// The Device1 objects of the adapter at `adapterPath` among `objects`, in
// object-path order. With `seenByInquiry` (the paths that the discovery's
// signals spoke of), only those that a Windows inquiry reports: seen by the
// discovery (or still showing the RSSI of one; their last-seen time is
// `now`), or paired or trusted (Windows' authenticated and remembered), and
// never a Bluetooth LE device (a random address), which a classic inquiry
// cannot find. A device without an address that parses is left out.
std::vector<Device> devicesIn(const ManagedObjects &objects, const std::string &adapterPath,
                              const std::set<std::string> *seenByInquiry, const SYSTEMTIME &now);
// The name a device is listed by: its Alias, which a program may set and
// which is its Name unless set; but not the address text that BlueZ makes
// an Alias of for a device without a name.
std::u16string listedName(const Properties &properties, const BLUETOOTH_ADDRESS &address);

// Whether BlueZ still has the object at `devicePath`.
bool deviceStillKnown(const std::string &devicePath);

// Runs a discovery on the adapter at `adapterPath` until a device with
// `address` is among its devices, for at most `units` inquiry units (times
// SIM_INQUIRY_SCALE, but at least 5 s: about four inquiry units, time for a
// device in range to answer) and never past `deadline` (unless less than
// 5 s are left): one listing, then BlueZ's signals as they come.
// True, with the device in `found`, when it showed up.
bool findAgain(const std::string &adapterPath, const BLUETOOTH_ADDRESS &address, int units,
                    const Deadline &deadline, Device &found);

} // namespace bluez
