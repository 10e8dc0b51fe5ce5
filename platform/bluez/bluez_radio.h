// The radios of the BlueZ platform: BlueZ's adapters, as open radio handles.
#pragma once

#include "platform_bluetooth.h"

#include <string>

struct BluezRadio {
    std::string path;        // the adapter's object path
    std::u16string alias;    // its Alias
    BLUETOOTH_ADDRESS address;
    ULONG deviceClass;
    bool powered;
};

// The adapter behind an open radio handle, or null when `handle` is none.
const BluezRadio *bluezRadio(HANDLE handle);
