// How btpair shows devices: the address text that is both printed and
// typed, and device names as console (GBK) text. Typed text is decoded by
// decodeConsoleText (code_page.h).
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
