#include "discovery.h"

#include <bt_text.h>
#include <console_text.h>
#include <program_line.h>
#include "inquiry_progress.h"

#include <iostream>

namespace {

// A station without a radio would look like one without devices: said on
// standard error, once a run.
#ifdef _WIN32
const char *const NO_RADIO = "没有找到本机的蓝牙适配器（no Bluetooth radio）：请确认蓝牙适配器已插上、已打开，"
                             "驱动正常（演练时 simulator\\bthprops.cpl 要放在 btpair.exe 旁边，Wine 下还要设 "
                             "WINEDLLOVERRIDES=bthprops.cpl=n,b）；btpair 会一直重新扫描，按 Ctrl+C 结束";
// The rehearsal's library is loaded: its neighbourhood has no radio.
const char *const NO_RADIO_REHEARSED = "没有找到本机的蓝牙适配器（no Bluetooth radio）：正在使用模拟的蓝牙，"
                                       "它的虚拟环境里没有适配器（请在 BTSIM_SCENARIO 指定的文件的 radios 里加一个"
                                       "适配器，或不设 BTSIM_SCENARIO 而用内置环境）；btpair 会一直重新扫描，"
                                       "按 Ctrl+C 结束";

// Whether the bthprops.cpl that answers is the rehearsal's simulated one,
// which alone exports BluetoothRehearsalLibrary.
bool rehearsalLibraryLoaded()
{
    HMODULE library = GetModuleHandleW(L"bthprops.cpl");
    return library != nullptr && GetProcAddress(library, "BluetoothRehearsalLibrary") != nullptr;
}
#else
const char *const NO_RADIO = "没有找到本机的蓝牙适配器（no Bluetooth radio）：请确认蓝牙适配器已插上、已打开，"
                             "驱动正常；btpair 会一直重新扫描，按 Ctrl+C 结束";
#endif
bool noRadioSaid = false;

// Inquiry length: 30 units of 1.28 s.
const UCHAR INQUIRY_TIMEOUT_MULTIPLIER = 30;

// Output is flushed where the program waits (here: before each inquiry), not
// after every line, so a long listing goes out in few writes.
void printRadioHeader(const BLUETOOTH_RADIO_INFO &bri)
{
    std::cout << "[Local Device Name]:" << wideToConsole(bri.szName) << "\t";
    std::cout << "[Local Device Address]: " << formatBtAddress(bri.address) << "\n";
    std::cout << "------------------------蓝牙扫描结果如下----------------------------" << "\n";
}

// Lists and collects the devices that an inquiry on radio `hbr` reports.
void scanRadio(HANDLE hbr, BLUETOOTH_DEVICE_SEARCH_PARAMS &btsp, BLUETOOTH_DEVICE_INFO &btdi, DeviceList &res)
{
    btsp.fReturnAuthenticated = TRUE;
    btsp.fReturnRemembered = TRUE;
    btsp.fReturnUnknown = TRUE;
    btsp.fReturnConnected = FALSE;
    btsp.fIssueInquiry = TRUE;
    btsp.cTimeoutMultiplier = INQUIRY_TIMEOUT_MULTIPLIER;
    btsp.hRadio = hbr;

    // The operator sees the header while the inquiry runs.
    std::cout << std::flush;
    startInquiryProgress(INQUIRY_TIMEOUT_MULTIPLIER);
    HBLUETOOTH_DEVICE_FIND hbf = BluetoothFindFirstDevice(&btsp, &btdi);
    stopInquiryProgress();
    int counter = 0;
    bool found = hbf != nullptr;
    while (found) {
        ++counter;
        std::cout << counter << " " << "[Name]:" << wideToConsole(btdi.szName);
        std::cout << "\t[Address]:" << formatBtAddress(btdi.Address) << "\n";
        res.push_back(btdi);
        found = BluetoothFindNextDevice(hbf, &btdi) != FALSE;
    }
    if (hbf != nullptr)
        BluetoothFindDeviceClose(hbf);
}

} // namespace

DeviceList scanBluetoothDevices()
{
    BLUETOOTH_FIND_RADIO_PARAMS btfrp = {};
    btfrp.dwSize = sizeof(BLUETOOTH_FIND_RADIO_PARAMS);
    BLUETOOTH_RADIO_INFO bri = {};
    bri.dwSize = sizeof(BLUETOOTH_RADIO_INFO);
    BLUETOOTH_DEVICE_SEARCH_PARAMS btsp = {};
    btsp.dwSize = sizeof(BLUETOOTH_DEVICE_SEARCH_PARAMS);
    BLUETOOTH_DEVICE_INFO btdi = {};
    btdi.dwSize = sizeof(BLUETOOTH_DEVICE_INFO);
    DeviceList res;

    HANDLE hbr = nullptr;
    HBLUETOOTH_RADIO_FIND hbrf = BluetoothFindFirstRadio(&btfrp, &hbr);
    if (hbrf == nullptr) {
        // A Bluetooth stack that could not be asked has said why itself.
        if (!noRadioSaid && GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
#ifdef _WIN32
            std::cerr << programName() << ": " << (rehearsalLibraryLoaded() ? NO_RADIO_REHEARSED : NO_RADIO)
                      << std::endl;
#else
            std::cerr << programName() << ": " << NO_RADIO << std::endl;
#endif
            noRadioSaid = true;
        }
        return res;
    }

    bool haveRadio = true;
    while (haveRadio) {
        if (BluetoothGetRadioInfo(hbr, &bri) == ERROR_SUCCESS) {
            printRadioHeader(bri);
            scanRadio(hbr, btsp, btdi, res);
        }
        CloseHandle(hbr);
        haveRadio = BluetoothFindNextRadio(hbrf, &hbr) != FALSE;
    }
    BluetoothFindRadioClose(hbrf);
    return res;
}
