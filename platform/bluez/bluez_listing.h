// What the BlueZ backend keeps of its last listings: the adapters' object
// paths by radio place, and each adapter's devices with their object paths,
// through which the pairing goes without listing every object again.
#pragma once

#include <platform_bluetooth.h>

#include <cstddef>
#include <string>
#include <vector>

struct BluezDevice {
    std::string path;
    std::u16string name;
    BLUETOOTH_ADDRESS address;
    ULONG deviceClass;
    bool connected;
    bool paired;
    bool trusted;
};

// The object path of the adapter at `radio` in the last radio listing, or
// empty.
const std::string &bluezAdapterPath(std::size_t radio);

// The device with `address` in the device listings made since the last
// radio listing (the first radio's first), or null.
const BluezDevice *bluezKnownDevice(const BLUETOOTH_ADDRESS &address);
// Forgets the device listings: a new radio listing has begun.
void bluezForgetDevices();
