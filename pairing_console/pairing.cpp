#include "pairing.h"

#include <bt_text.h>
#include <console_text.h>
#include "scan_loop.h"

#include <iostream>

BLUETOOTH_DEVICE_INFO targetDevice = {};
std::string passKey;

bool findDeviceByAddress(const std::string &text, BLUETOOTH_DEVICE_INFO &record)
{
    for (const BLUETOOTH_DEVICE_INFO &device : foundDevices) {
        // The typed text is compared, not parsed, so its letter case and separators must be those
        // that formatBtAddress writes.
        if (formatBtAddress(device.Address) == text) {
            record = device;
            return true;
        }
    }
    return false;
}

void readPassKey()
{
    std::cout << "请输入配对码：（如果不知道请输入默认7315）:";
    // A read at the end of input leaves the string untouched; clearing it first makes that an
    // empty code, not an earlier one.
    passKey.clear();
    std::cin >> passKey;
    std::cout << "您输入的配对码为: " << passKey << std::endl;
}

const char *authResultMessage(DWORD result)
{
    switch (result) {
    case ERROR_GEN_FAILURE:
        return "通用失败错误";
    case ERROR_NOT_SUPPORTED:
        return "不支持请求的操作";
    case ERROR_INVALID_PARAMETER:
        return "传递给函数的参数无效";
    case ERROR_BUSY:
        return "蓝牙堆栈忙";
    case ERROR_NO_MORE_ITEMS:
        return "没有更多的设备可以配对";
    case ERROR_DEVICE_NOT_CONNECTED:
        return "蓝牙设备未连接";
    case ERROR_CANCELLED:
        return "用户取消了身份验证或配对操作";
    case ERROR_TIMEOUT:
        return "操作超时";
    case ERROR_DEVICE_NOT_AVAILABLE:
        return "设备不可用";
    default:
        return "校验码出错，请手动进行设备连接";
    }
}

bool pairSelectedDevice()
{
    std::cout << "请输入要配对的设备MAC地址：";
    std::string macAddress;
    std::cin >> macAddress;
    if (!findDeviceByAddress(macAddress, targetDevice)) {
        std::cout << "未找到MAC地址为 " << macAddress << " 的设备。" << std::endl;
        return false;
    }

    readPassKey();
    // The code as the characters typed: decoded from the console's code page.
    std::basic_string<WCHAR> wPassKey = decodeConsoleText(passKey);

    // The length counts characters, not bytes, and leaves out the terminator.
    const DWORD result = BluetoothAuthenticateDevice(nullptr, nullptr, &targetDevice, &wPassKey[0],
                                                     static_cast<ULONG>(wPassKey.size()));
    if (result != ERROR_SUCCESS) {
        std::cout << authResultMessage(result) << std::endl;
        return false;
    }
    std::cout << "身份验证成功，蓝牙设备已成功配对" << std::endl;
    BluetoothUpdateDeviceRecord(&targetDevice);
    return true;
}
