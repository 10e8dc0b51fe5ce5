// Call trace of the simulated platform.
//
// When SIM_TRACE names a file, every simulated call appends one JSON object
// to it, one per line, with at least a "call" key. The file is opened for
// appending once per process and each record goes out in one write, so the
// records of programs that share one trace file never interleave.
#pragma once

#include <nlohmann/json.hpp>

// True when SIM_TRACE names a trace file. The first call opens it; a file
// that cannot be opened for appending ends the process (exit code 2). Calls
// that are traced often build their record only when this is true.
bool simTracing();

// Appends `entry` to the trace file, if one is set.
void simTrace(const nlohmann::ordered_json &entry);
