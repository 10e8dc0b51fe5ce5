/*
 * Supplies the near-view positions: light 500 and relay 80 hold while the platform goes from 0 to
 * 110, then all return to 0.
 */
#include "focus_profile.h"

extern const FocusProfile focusProfile = {
    "benchrig_near",
    "近景对焦扫描测试：通过 adb 准备手机，在 COM8 上连接运动控制器，启动相机测试程序，\n"
    "把测试台依次移动到三个位置，中间暂停以开启和结束 logcat 抓取。\n"
    "退出码：0 流程已走完，1 有 adb 命令无法启动。",
    {500, 80, 0},
    {500, 80, 110},
    {0, 0, 0},
    "近景测试,移动到最远距离 ",
    "近景测试,请开启开启logcat ",
    "近景测试,请结束logcat ",
};
