// The Windows Bluetooth and Windows Sockets interfaces that btpair uses,
// declared for the Linux builds, with the Windows signatures. The records have
// the layout and sizes of the Windows records; the Bluetooth front
// (platform/bt_front) implements the calls over whichever backend the build
// links: the simulated neighbourhood or BlueZ.
#pragma once

#include "platform_kernel.h"

#define BLUETOOTH_MAX_NAME_SIZE 248

// 48-bit device address, byte 0 least significant.
typedef union _BLUETOOTH_ADDRESS {
    ULONGLONG ullLong;
    BYTE rgBytes[6];
} BLUETOOTH_ADDRESS;

typedef struct _BLUETOOTH_FIND_RADIO_PARAMS {
    DWORD dwSize;
} BLUETOOTH_FIND_RADIO_PARAMS;

typedef struct _BLUETOOTH_RADIO_INFO {
    DWORD dwSize;
    BLUETOOTH_ADDRESS address;
    WCHAR szName[BLUETOOTH_MAX_NAME_SIZE];
    ULONG ulClassofDevice;
    USHORT lmpSubversion;
    USHORT manufacturer;
} BLUETOOTH_RADIO_INFO;

typedef struct _BLUETOOTH_DEVICE_INFO {
    DWORD dwSize;
    BLUETOOTH_ADDRESS Address;
    ULONG ulClassofDevice;
    BOOL fConnected;
    BOOL fRemembered;
    BOOL fAuthenticated;
    SYSTEMTIME stLastSeen;
    SYSTEMTIME stLastUsed;
    WCHAR szName[BLUETOOTH_MAX_NAME_SIZE];
} BLUETOOTH_DEVICE_INFO;

typedef struct _BLUETOOTH_DEVICE_SEARCH_PARAMS {
    DWORD dwSize;
    BOOL fReturnAuthenticated;
    BOOL fReturnRemembered;
    BOOL fReturnUnknown;
    BOOL fReturnConnected;
    BOOL fIssueInquiry;
    UCHAR cTimeoutMultiplier;
    HANDLE hRadio;
} BLUETOOTH_DEVICE_SEARCH_PARAMS;

static_assert(sizeof(BLUETOOTH_FIND_RADIO_PARAMS) == 4, "radio search record");
static_assert(sizeof(BLUETOOTH_RADIO_INFO) == 520, "radio record");
static_assert(sizeof(BLUETOOTH_DEVICE_SEARCH_PARAMS) == 40, "device search record");
static_assert(sizeof(BLUETOOTH_DEVICE_INFO) == 560, "device record");

typedef struct BtRadioFind *HBLUETOOTH_RADIO_FIND;
typedef struct BtDeviceFind *HBLUETOOTH_DEVICE_FIND;

HBLUETOOTH_RADIO_FIND BluetoothFindFirstRadio(BLUETOOTH_FIND_RADIO_PARAMS *pbtfrp, HANDLE *phRadio);
BOOL BluetoothFindNextRadio(HBLUETOOTH_RADIO_FIND hFind, HANDLE *phRadio);
BOOL BluetoothFindRadioClose(HBLUETOOTH_RADIO_FIND hFind);
DWORD BluetoothGetRadioInfo(HANDLE hRadio, BLUETOOTH_RADIO_INFO *pRadioInfo);

HBLUETOOTH_DEVICE_FIND BluetoothFindFirstDevice(BLUETOOTH_DEVICE_SEARCH_PARAMS *pbtsp,
                                                BLUETOOTH_DEVICE_INFO *pbtdi);
BOOL BluetoothFindNextDevice(HBLUETOOTH_DEVICE_FIND hFind, BLUETOOTH_DEVICE_INFO *pbtdi);
BOOL BluetoothFindDeviceClose(HBLUETOOTH_DEVICE_FIND hFind);

DWORD BluetoothAuthenticateDevice(HWND hwndParent, HANDLE hRadio, BLUETOOTH_DEVICE_INFO *pbtbi,
                                  PWSTR pszPasskey, ULONG ulPasskeyLength);
DWORD BluetoothUpdateDeviceRecord(BLUETOOTH_DEVICE_INFO *pbtdi);

// Windows Sockets start-up record; the Linux backends fill only the versions.
typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
} WSADATA;

#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))

int WSAStartup(WORD wVersionRequested, WSADATA *lpWSAData);
int WSACleanup();
