// Windows build: the Bluetooth and Windows Sockets interfaces come from the
// system headers and link against bthprops and ws2_32.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <bluetoothapis.h>

// Exported by bthprops.cpl (and in its import library) but missing from the
// mingw-w64 headers.
extern "C" DWORD WINAPI BluetoothAuthenticateDevice(HWND hwndParent, HANDLE hRadio,
                                                    BLUETOOTH_DEVICE_INFO *pbtbi, PWSTR pszPasskey,
                                                    ULONG ulPasskeyLength);

static_assert(sizeof(BLUETOOTH_FIND_RADIO_PARAMS) == 4, "radio search record");
static_assert(sizeof(BLUETOOTH_RADIO_INFO) == 520, "radio record");
static_assert(sizeof(BLUETOOTH_DEVICE_SEARCH_PARAMS) == 40, "device search record");
static_assert(sizeof(BLUETOOTH_DEVICE_INFO) == 560, "device record");
