// The pairing dialogue: the operator picks a listed device by its address
// and gives a pairing code; the platform's Bluetooth stack authenticates it.
#pragma once

#include <platform_bluetooth.h>

#include <string>

// The chosen device (a copy of its entry in foundDevices) and the pairing
// code as typed.
extern BLUETOOTH_DEVICE_INFO targetDevice;
extern std::string passKey;

// Asks for an address and a pairing code, authenticates the device and
// prints the outcome. True when the device was authenticated.
bool pairSelectedDevice();

// Copies into `record` the first entry of foundDevices whose address text
// equals `text` exactly; false, leaving `record` alone, when none does.
bool findDeviceByAddress(const std::string &text, BLUETOOTH_DEVICE_INFO &record);

// Prompts for the pairing code, reads it into passKey and echoes it.
void readPassKey();

// The operator's words for an authentication result other than success.
const char *authResultMessage(DWORD result);
