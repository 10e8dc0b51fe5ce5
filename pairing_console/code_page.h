// The platform half of wideToConsole: conversion of single UTF-16 units of
// the Basic Multilingual Plane to GBK bytes. One backend per platform:
// code_page_windows.cpp (the C runtime's "chs" locale) and code_page_iconv.cpp.
#pragma once

#include <platform_kernel.h>

#include <string>

struct CodePageState;

// Prepares a conversion; endConsoleCodePage undoes what this set up.
CodePageState *beginConsoleCodePage();
// Appends the GBK form of `unit` to `out`, or "?" when GBK has none.
void appendConsoleChar(CodePageState *state, WCHAR unit, std::string &out);
void endConsoleCodePage(CodePageState *state);
