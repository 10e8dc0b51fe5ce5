// How btpair shows devices and reads what the operator types: the address
// text that is both printed and typed, device names as console (GBK) text,
// and typed text as UTF-16.
#pragma once

#include <platform_bluetooth.h>

#include <cstddef>
#include <string>

// "00:1A:7D:DA:71:13": six upper-case hexadecimal pairs, most significant
// byte (rgBytes[5]) first.
std::string formatBtAddress(BLUETOOTH_ADDRESS address);

// Converts a zero-terminated UTF-16 name of at most `maxChars` units (a name
// field that fills all its units need not be terminated) to GBK console
// text. A character that GBK cannot represent and an unprintable one
// (consoleUnprintable: controls, format characters, separators, noncharacters)
// becomes "?"; the rest of the name is converted all the same.
std::string wideToConsole(const WCHAR *text, std::size_t maxChars = BLUETOOTH_MAX_NAME_SIZE);

// Decodes console (GBK) text, as the operator typed it, into UTF-16. ASCII
// text keeps one unit per byte; a byte sequence that GBK does not define
// becomes U+FFFD.
std::basic_string<WCHAR> consoleToWide(const std::string &text);
