// benchrig_jog: moves the bench stage to the coordinates the operator types,
// cycle after cycle, without waiting for a move to finish. Ends at the end of
// input.
#include "coordinate_input.h"
#include "motion_control.h"

#include <console_args.h>

#include <iostream>

namespace {
const char *const CONTROLLER_PORT = "COM6";
}

int main(int argc, char **argv)
{
    handleArguments(argc, argv, "benchrig_jog",
                    "手动定位：在 COM6 上连接运动控制器，然后把测试台移动到每组输入的三个坐标\n"
                    "（光源轴、中继镜、平台），不等待移动结束。\n"
                    "输入结束时以退出码 0 结束：Windows 控制台上按 Ctrl+Z 再回车，Linux 终端上按 Ctrl+D；\n"
                    "Wine 下的终端里两者都不能结束输入（Ctrl+Z 会把 Wine 挂起到后台，回到前台后已不能正常使用），用 Ctrl+C 结束，"
                    "或从文件输入。");
    connectController(CONTROLLER_PORT);

    float light_Dis = 0;
    float glass_Dis = 0;
    float table_dis = 0;
    for (;;) {
        if (!readCoordinate("输入光源轴坐标：", light_Dis) || !readCoordinate("输入中继镜坐标：", glass_Dis)
            || !readCoordinate("输入平台坐标：", table_dis))
            return 0;
        std::cout << "光源轴坐标: " << light_Dis << ",中继镜坐标: " << glass_Dis << ",平台坐标: " << table_dis
                  << std::endl;
        const int status = mc_absolute_move(light_Dis, glass_Dis, table_dis, MOVE_SPEED);
        std::cout << "移动指令下发:" << status << std::endl;
    }
}
