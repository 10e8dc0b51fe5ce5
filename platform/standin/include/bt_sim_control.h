// Control interface of the simulated Bluetooth neighbourhood, for tests that
// call the program's routines in-process.
#pragma once

// Replaces the neighbourhood with the one described by `json` (the format of
// BTSIM_SCENARIO files).
void btsimLoadScenarioText(const char *json);

// Handles of the simulated platform (radio, radio search, device search)
// that are open right now.
int btsimOpenHandleCount();
