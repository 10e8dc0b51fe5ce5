// btpair: pairs this PC with a Bluetooth device chosen by the operator.
#include "scan_loop.h"

#include <console_args.h>

int main(int argc, char **argv)
{
    handleArguments(argc, argv, "btpair",
                    "列出本机蓝牙适配器和扫描到的蓝牙设备（没有设备时每 5 秒重新扫描，按 Ctrl+C 结束），\n"
                    "然后输入要配对设备的 MAC 地址和配对码，由蓝牙协议栈完成配对。\n"
                    "退出码：0 配对成功，-1 未配对（Linux 的 shell 显示为 255）。");
    return runBtpair();
}
