/*
 * Supplies the far-view positions, which differ only in platform: 0, 130, 0.
 */
#include "focus_profile.h"

extern const FocusProfile focusProfile = {
    {0, 0, 0},
    {0, 0, 130},
    {0, 0, 0},
    "远景测试,移动到最远距离 ",
    "远景测试,请开启开启logcat ",
    "远景测试,请结束logcat ",
};
