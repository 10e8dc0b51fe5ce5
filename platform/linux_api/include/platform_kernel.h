// The parts of the Windows kernel interface that the programs use, declared
// for the Linux builds (the simulated platform and BlueZ). Types keep their
// Windows widths (DWORD and BOOL are 32 bits, WCHAR is a 16-bit UTF-16
// unit) so that the records built from them have their Windows sizes.
#pragma once

#include <cstdint>

typedef std::uint8_t BYTE;
typedef std::uint8_t UCHAR;
typedef std::uint16_t WORD;
typedef std::uint16_t USHORT;
typedef std::uint32_t DWORD;
typedef std::uint32_t ULONG;
typedef std::uint64_t ULONGLONG;
typedef std::int32_t BOOL;
typedef char16_t WCHAR;
typedef WCHAR *PWSTR;
typedef void *HANDLE;
typedef void *HWND;

#define WINAPI
#define TRUE 1
#define FALSE 0

#define ERROR_SUCCESS 0L
#define ERROR_GEN_FAILURE 31L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BUSY 170L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_SERVICE_NOT_ACTIVE 1062L
#define ERROR_DEVICE_NOT_CONNECTED 1167L
#define ERROR_NOT_FOUND 1168L
#define ERROR_CANCELLED 1223L
#define ERROR_NOT_AUTHENTICATED 1244L
#define ERROR_TIMEOUT 1460L
#define ERROR_REVISION_MISMATCH 1306L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_DEVICE_NOT_AVAILABLE 4319L
#define ERROR_NOT_READY 21L

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME;

// The current time in UTC.
void GetSystemTime(SYSTEMTIME *lpSystemTime);

// Blocks for `dwMilliseconds` times SIM_TIME_SCALE (a test setting, 1 unless
// set).
void Sleep(DWORD dwMilliseconds);

// Releases a radio handle of the Bluetooth front.
BOOL CloseHandle(HANDLE hObject);

// The standard streams as handles, and whether a handle is a console (on
// Linux: a terminal).
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)
HANDLE GetStdHandle(DWORD nStdHandle);
BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD *lpMode);

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
