#include "focus_profile.h"

extern const FocusProfile focusProfile = {
    {500, 80, 0},
    {500, 80, 110},
    {0, 0, 0},
    "近景测试,移动到最远距离 ",
    "近景测试,请开启开启logcat ",
    "近景测试,请结束logcat ",
};
