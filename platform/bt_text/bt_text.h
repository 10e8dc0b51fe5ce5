// Text forms of Bluetooth records: the address text that btpair prints and
// BlueZ and the neighbourhood files use, and UTF-8 names and codes against
// the UTF-16 of the Windows records (WCHAR is a 16-bit unit on every build).
#pragma once

#include "platform_bluetooth.h"

#include <string>

// Its names and codes are UTF-8 of console_text.h.
#include <console_text.h>

// The 48 bits of a Bluetooth address, as a number: the upper two bytes of
// the record's 64-bit field are not the address's. Two addresses are the
// same when these are.
// (Inline: a search of 100,000 devices asks this of each.)
inline unsigned long long btAddressBits(const BLUETOOTH_ADDRESS &address)
{
    return address.ullLong & 0xFFFFFFFFFFFFULL;
}
inline bool sameBtAddress(const BLUETOOTH_ADDRESS &a, const BLUETOOTH_ADDRESS &b)
{
    return btAddressBits(a) == btAddressBits(b);
}

// "00:1A:7D:DA:71:13" in either letter case, most significant byte first.
// False, leaving `address` alone, for anything else.
bool parseBtAddressText(const std::string &text, BLUETOOTH_ADDRESS &address);

// "00:1A:7D:DA:71:13": six upper-case hexadecimal pairs, most significant
// byte (rgBytes[5]) first. The one address text: btpair prints it and the
// operator types it back.
std::string formatBtAddress(BLUETOOTH_ADDRESS address);

// The part of `name` that a record holds: at most BLUETOOTH_MAX_NAME_SIZE - 1
// units, so that the field always ends in a NUL, cut between characters
// (never inside a surrogate pair).
std::u16string btRecordName(const std::u16string &name);
// Copies that part of `name` and a NUL into a record's name field.
void copyBtName(const std::u16string &name, WCHAR (&field)[BLUETOOTH_MAX_NAME_SIZE]);
// The name a record's field holds: up to its terminator, or the whole field
// without one.
std::u16string btNameOf(const WCHAR (&field)[BLUETOOTH_MAX_NAME_SIZE]);
