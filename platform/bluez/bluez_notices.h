// The lines that tell standard error why BlueZ could not do what btpair
// asked: each on one line, each said once a run.
#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <string>

namespace bluez {

// `text` on one line: each run of line ends and tabs becomes one space, the
// end is trimmed, and every other unprintable character shows as "?"
// (printableText).
std::string oneLine(const std::string &text);

// One line on standard error (the program's name, ": " and `line`, folded
// by oneLine), once for each line.
void notice(const std::string &line);
// The same once for each `kind` of line, whatever its text.
void noticeOnce(const std::string &kind, const std::string &line);

// Tells failureText once.
void noticeFailure(const char *method, const sdbus::Error &e);

} // namespace bluez
