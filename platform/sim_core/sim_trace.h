// Call trace of the simulated platform.
//
// When SIM_TRACE names a file, every simulated call appends one JSON object
// to it, one per line, with at least a "call" key. Appending opens and closes
// the file each time, so processes that share one trace file interleave whole
// lines.
#pragma once

#include <nlohmann/json.hpp>

// Appends `entry` to the trace file, if one is set.
void simTrace(const nlohmann::ordered_json &entry);
