// How btpair shows devices: the address text that is both printed and
// typed (formatBtAddress, from bt_text.h), and device names as console (GBK)
// text. Typed text is decoded by decodeConsoleText (code_page.h).
#pragma once

#include <bt_text.h>
#include <platform_bluetooth.h>

#include <cstddef>
#include <string>

// Converts a zero-terminated UTF-16 name of at most `maxChars` units (a name
// field that fills all its units need not be terminated) to GBK console
// text. A character that GBK cannot represent and an unprintable one
// (consoleUnprintable: controls, format characters, separators, noncharacters)
// becomes "?"; the rest of the name is converted all the same.
std::string wideToConsole(const WCHAR *text, std::size_t maxChars = BLUETOOTH_MAX_NAME_SIZE);
