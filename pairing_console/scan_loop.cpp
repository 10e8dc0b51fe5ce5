/*
 * Starts Winsock, scans until at least one device turns up, then runs the pairing dialogue once,
 * which searches foundDevices.
 */
#include "scan_loop.h"

#include "discovery.h"
#include "pairing.h"

#include <iostream>

DeviceList foundDevices;

namespace {
const DWORD RESCAN_INTERVAL_MS = 5000;
}

int runBtpair()
{
    WSADATA wsaData;
    if (WSAStartup(MAKEWORD(2, 2), &wsaData) != 0) {
        std::cout << "初始化Winsock库失败" << std::endl;
        return -1;
    }

    for (;;) {
        foundDevices = scanBluetoothDevices();
        if (!foundDevices.empty()) {
            std::cout << "找到蓝牙设备，继续配对操作。" << std::endl;
            break;
        }
        std::cout << "没有找到蓝牙设备，正在重新扫描..." << std::endl;
        Sleep(RESCAN_INTERVAL_MS);
    }

    // Kept in a variable so that WSACleanup runs whether or not the pairing succeeded.
    const bool paired = pairSelectedDevice();
    WSACleanup();
    return paired ? 0 : -1;
}
