// The code page half of console text, one file per build:
// code_page_windows.cpp (code page 936 through the system's conversions),
// code_page_icu.cpp (code page 936 through ICU) and code_page_utf8.cpp (the UTF-8
// of a Linux terminal). decodeConsoleText (console_text.h) is the other
// direction.
#pragma once

#include <platform_kernel.h>

#include <cstddef>
#include <string>

// Appends the console form of `count` UTF-16 units, none of them a
// surrogate, to `out`: "?" for each character that the code page lacks.
void appendConsoleRun(const WCHAR *units, std::size_t count, std::string &out);
