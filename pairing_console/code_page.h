// The platform half of the console text conversions: UTF-16 to the console
// code page and back. One backend per build: code_page_windows.cpp (the C
// runtime's "chs" locale, code page 936), code_page_iconv.cpp (GBK through
// iconv) and code_page_utf8.cpp (the UTF-8 of a Linux terminal).
#pragma once

#include <platform_kernel.h>

#include <cstddef>
#include <string>

struct CodePageState;

// Prepares a conversion to console text; endConsoleCodePage undoes what this
// set up.
CodePageState *beginConsoleCodePage();
// Appends the console form of `count` UTF-16 units, none of them a
// surrogate, to `out`: "?" for each character that the code page lacks.
void appendConsoleRun(CodePageState *state, const WCHAR *units, std::size_t count, std::string &out);
void endConsoleCodePage(CodePageState *state);

// Decodes console text (as the operator typed it) into UTF-16. ASCII text
// keeps one unit per byte; a byte sequence that the code page does not
// define becomes U+FFFD.
std::basic_string<WCHAR> decodeConsoleText(const std::string &text);
