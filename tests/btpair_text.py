"""btpair's own console texts (as characters), shared by the tests of its
builds."""

import re
from pathlib import Path

FAILED = 255  # exit code -1 as Linux shows it

TITLE = "------------------------蓝牙扫描结果如下----------------------------"
ADDRESS_PROMPT = "请输入要配对的设备MAC地址："
CODE_PROMPT = "请输入配对码：（如果不知道请输入默认7315）:"
RESCAN = "没有找到蓝牙设备，正在重新扫描..."
PAIRED = "身份验证成功，蓝牙设备已成功配对"
WRONG_CODE = "校验码出错，请手动进行设备连接"
# Outcomes in the Windows words, as the BlueZ build says them too.
GEN_FAILURE = "通用失败错误"
NOT_SUPPORTED = "不支持请求的操作"
INVALID_PARAMETER = "传递给函数的参数无效"
BUSY = "蓝牙堆栈忙"
NO_MORE_ITEMS = "没有更多的设备可以配对"
NOT_CONNECTED = "蓝牙设备未连接"
CANCELLED = "用户取消了身份验证或配对操作"
TIMED_OUT = "操作超时"
NOT_AVAILABLE = "设备不可用"

# What btpair says of each Windows code that pairing may end with.
OUTCOME_OF_CODE = {
    0: PAIRED,
    5: WRONG_CODE,  # ERROR_ACCESS_DENIED
    31: GEN_FAILURE,
    50: NOT_SUPPORTED,
    87: INVALID_PARAMETER,
    170: BUSY,
    259: NO_MORE_ITEMS,
    1167: NOT_CONNECTED,
    1223: CANCELLED,
    1244: WRONG_CODE,  # ERROR_NOT_AUTHENTICATED
    1460: TIMED_OUT,
    4319: NOT_AVAILABLE,
}

# What the BlueZ build's pairing deadlines bound, as its trace names them:
# the promised end of the pairing (the program's own end included), Pair's
# end and the end of cancelling and unregistering; read from the header that
# names them.
_BOUNDS = dict(re.findall(r'^const char \*const (\w+_ENDS) = "([^"]*)";', (
    Path(__file__).resolve().parents[1] / "platform" / "bluez" / "bluez_pairing_agent.h").read_text(), re.M))
PAIRING_ENDS, PAIR_ENDS, CLEANUP_ENDS = _BOUNDS["PAIRING_ENDS"], _BOUNDS["PAIR_ENDS"], _BOUNDS["CLEANUP_ENDS"]
