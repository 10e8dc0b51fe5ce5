// What tells this bthprops.cpl from the system's: a name that only the
// rehearsal's library exports, so that a program can fit what it says to
// the Bluetooth it has (a neighbourhood without a radio, not a library in
// the wrong place).
#include <windows.h>

extern "C" BOOL WINAPI BluetoothRehearsalLibrary()
{
    return TRUE;
}
