// The wait while an inquiry runs. When standard error is a terminal (or a
// console), and only then, one line there counts the inquiry's seconds; it
// is erased when the wait ends, before anything else is written. Standard
// output is never touched.
#pragma once

// Blocks for `seconds` of inquiry times SIM_TIME_SCALE.
void waitForInquiry(double seconds);
