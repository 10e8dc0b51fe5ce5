// What the operator sees while an inquiry blocks: when standard error is a
// console (a terminal), one line there counts the inquiry's seconds, about
// once a second, and is erased when the inquiry ends, before anything else
// is written. A pipe or a file gets nothing; standard output is untouched.
#pragma once

// Shows the line (when standard error is a console) for an inquiry of
// `units` inquiry units (cTimeoutMultiplier), and keeps it counting until
// stopInquiryProgress.
void startInquiryProgress(int units);
// Erases the line.
void stopInquiryProgress();
