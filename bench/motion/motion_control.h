// Access to the three-axis motion stage of the test bench through the
// controller maker's library axisdrive: the five library calls the bench
// tools use, the stage constants, and the bring-up and wait routines.
#pragma once

// Library axisdrive. Every call returns a status that the tools print or
// ignore; they never act on it.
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
// Writes the current motion state to *state: MOTION_STATE_DONE once the last
// move has ended.
int mc_getState(int *state);
}

// Speed of every absolute move.
const int MOVE_SPEED = 1500;
// Motion state meaning the last move has finished.
const int MOTION_STATE_DONE = 2;
// How often waitMotionDone reads the state, in milliseconds.
const unsigned POLL_INTERVAL_MS = 1000;

// The motion state as last read.
extern int stateVal;

// Opens the controller on `port`, initialises it and homes it, printing the
// status of each of the three calls.
void connectController(const char *port);

// Returns once the stage reports MOTION_STATE_DONE, reading the state every
// POLL_INTERVAL_MS; with `verbose`, prints each state read that is not done.
// There is no time-out.
void waitMotionDone(bool verbose);
