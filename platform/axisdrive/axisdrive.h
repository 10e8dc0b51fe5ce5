// The interface of the motion controller maker's library axisdrive: the five
// calls the bench tools make, with plain C names. On Windows the controller's
// axisdrive.dll implements them (axisdrive.def lists its exports for the
// import library); the simulated stage implements them too, as
// libaxisdrive.so on Linux and as a simulated axisdrive.dll.
#pragma once

// The motion state that means the last move has finished; any other value
// means it has not.
const int MOTION_STATE_DONE = 2;

extern "C" {
// Opens the controller on the serial port `port` ("COM8", "COM6", ...).
int mc_init(const char *port);
// Initialises the controller.
int mc_reset();
// Sends all axes to their origin.
int mc_home_move();
// Starts a move of the light-source, relay-lens and platform axes to the
// given absolute coordinates; returns while the move is under way.
int mc_absolute_move(float axis1, float axis2, float axis3, int speed);
// Writes the current motion state to *state: MOTION_STATE_DONE once the
// last move has ended.
int mc_getState(int *state);
}
