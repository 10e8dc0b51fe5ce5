// Access to the three-axis motion stage of the test bench through the
// controller maker's library axisdrive (its five calls: axisdrive.h): the
// stage constants, and the bring-up and wait routines.
#pragma once

#include <axisdrive.h>

// Speed of every absolute move.
const int MOVE_SPEED = 1500;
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
