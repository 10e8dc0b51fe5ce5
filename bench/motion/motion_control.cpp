/*
 * Brings the stage up and polls its motion state into the shared stateVal, which callers can also
 * write.
 */
#include "motion_control.h"

#include <platform_kernel.h>

#include <iostream>

int stateVal = 0;

void connectController(const char *port)
{
    int status = mc_init(port);
    std::cout << "连接端口:" << status << std::endl;
    status = mc_reset();
    std::cout << "初始化:" << status << std::endl;
    status = mc_home_move();
    std::cout << "回原点:" << status << std::endl;
}

void waitMotionDone(bool verbose)
{
    // Read before the first test, because stateVal still holds 2 from an earlier wait.
    mc_getState(&stateVal);
    while (stateVal != MOTION_STATE_DONE) {
        if (verbose)
            std::cout << "state: " << stateVal << std::endl;
        Sleep(POLL_INTERVAL_MS);
        mc_getState(&stateVal);
    }
}
