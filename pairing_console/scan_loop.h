// The entry of btpair: sockets start-up, the scan loop, the pairing dialogue.
#pragma once

#include "discovery.h"

// The devices of the last scan, in report order.
extern DeviceList foundDevices;

// Runs btpair from start to end; returns the exit code: 0 when the chosen
// device was paired, -1 on any failure.
int runBtpair();
