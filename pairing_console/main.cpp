// btpair: pairs this PC with a Bluetooth device chosen by the operator.
#include "scan_loop.h"

int main()
{
    return runBtpair();
}
