// One scan of the Bluetooth neighbourhood.
#pragma once

#include <platform_bluetooth.h>

#include <deque>

// A scan's result: device records in report order. A deque, so that a long
// list grows without ever copying the records it holds.
typedef std::deque<BLUETOOTH_DEVICE_INFO> DeviceList;

// Opens every local radio in turn, prints its name and address, runs a
// device inquiry on it and prints a numbered line per device found. Returns
// every reported device, radio by radio, in report order (a device seen by
// two radios is in the list twice). An empty list is a normal result.
DeviceList scanBluetoothDevices();
