// The autofocus sweep test: prepares the phone over adb, brings up the stage
// controller, starts the camera test application and steps the stage through
// the profile's three positions, pausing for the operator to start and stop
// the log capture.
#include "focus_profile.h"
#include "motion_control.h"

#include <console_args.h>
#include <platform_commands.h>

#include <iostream>

namespace {

const char *const CONTROLLER_PORT = "COM8";

// Run in this order before the controller comes up.
const char *const PREPARE_COMMANDS[] = {
    "adb root",
    "adb logcat -G 256M",
    "adb shell setprop vendor.debug.camera.af.fullsweep 1",
};
const char *const START_APP_COMMAND = "adb shell am start com.example.focusprobe/.Camera2";

// A command that cannot be started ends the test; it did not run, so the
// exit code says so.
const int EXIT_COMMAND_NOT_STARTED = 1;

// Starts a command line and leaves it running; only whether it could be
// started is looked at.
bool startCommand(const char *commandLine)
{
    return startCommandLine(commandLine) != nullptr;
}

int failureExit()
{
    std::cout << "Error adb devices command not supported!" << std::endl;
    pauseConsole();
    return EXIT_COMMAND_NOT_STARTED;
}

void moveTo(const StagePosition &position)
{
    mc_absolute_move(position.light, position.relay, position.platform, MOVE_SPEED);
}

} // namespace

int main(int argc, char **argv)
{
    handleArguments(argc, argv, focusProfile.programName, focusProfile.usage);
    for (const char *command : PREPARE_COMMANDS)
        if (!startCommand(command))
            return failureExit();

    connectController(CONTROLLER_PORT);
    if (!startCommand(START_APP_COMMAND))
        return failureExit();

    std::cout << focusProfile.firstMoveMessage << std::endl;
    moveTo(focusProfile.first);
    stateVal = 0;
    waitMotionDone(true);

    std::cout << focusProfile.firstPauseMessage << std::endl;
    pauseConsole();
    moveTo(focusProfile.second);
    waitMotionDone(false);

    std::cout << focusProfile.secondPauseMessage << std::endl;
    pauseConsole();
    moveTo(focusProfile.last);
    waitMotionDone(false);

    std::cout << "已回到最远点 " << std::endl;
    pauseConsole();
    return 0;
}
