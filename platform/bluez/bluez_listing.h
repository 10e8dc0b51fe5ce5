// What the BlueZ backend keeps of its last listings: the adapters' object
// paths by radio place, and each adapter's devices with their object paths,
// through which the pairing goes without listing every object again. The
// radio and device listings write it; the pairing reads it.
#pragma once

#include <bt_backend.h>
#include <platform_bluetooth.h>

#include <cstddef>
#include <string>
#include <vector>

namespace bluez {

struct Device {
    std::string path;
    std::string adapterPath;
    std::u16string name;
    BLUETOOTH_ADDRESS address;
    ULONG deviceClass;
    bool connected;
    bool paired;
    bool trusted;
    SYSTEMTIME lastSeen; // the listing's time, for a device this discovery saw
    bool pairedHere = false; // this program's Pair of it succeeded
};

// A new radio listing: the adapters' paths in radio order. The device
// listings of the last one are forgotten.
void keepAdapters(std::vector<std::string> paths);
// The object path of the adapter at `radio` in the last radio listing, or
// empty.
const std::string &listedAdapterPath(std::size_t radio);

// The devices that the adapter at `radio` listed last.
void keepDevices(std::size_t radio, std::vector<Device> devices);
// The device at `position` of that listing, or null past its end.
const Device *listedDevice(std::size_t radio, std::size_t position);

// The device with `address` in the device listings of `radio` (of any
// radio: BT_ANY_RADIO, the first radio's first) made since the last radio
// listing, or null.
const Device *knownDevice(const BLUETOOTH_ADDRESS &address, std::size_t radio = BT_ANY_RADIO);
// Puts `device` (found again under a new object) in the place of every
// listed device with its address.
void replaceDevice(const Device &device);

} // namespace bluez
