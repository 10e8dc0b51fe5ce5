// Text forms of Bluetooth records: the address text that btpair prints and
// BlueZ and the neighbourhood files use, and UTF-8 names and codes against
// the UTF-16 of the Windows records (WCHAR is a 16-bit unit on every build).
#pragma once

#include "platform_bluetooth.h"

#include <string>

// "00:1A:7D:DA:71:13" in either letter case, most significant byte first.
// False, leaving `address` alone, for anything else.
bool parseBtAddressText(const std::string &text, BLUETOOTH_ADDRESS &address);

// "00:1A:7D:DA:71:13": six upper-case hexadecimal pairs, most significant
// byte (rgBytes[5]) first. The one address text: btpair prints it and the
// operator types it back.
std::string formatBtAddress(BLUETOOTH_ADDRESS address);

// Reads the UTF-8 character that starts at byte `at` of `text`: true, with
// its code point in `cp` and its bytes in `length`, when it is well formed;
// false for a stray byte, a cut or overlong sequence or an encoded
// surrogate, `length` then the bytes of that broken sequence (at least 1).
bool readUtf8Character(const std::string &text, std::size_t at, char32_t &cp, std::size_t &length);

// Decodes UTF-8 into UTF-16. A malformed sequence (a stray byte, a cut or
// overlong sequence, an encoded surrogate) becomes U+FFFD and the rest is
// decoded all the same; the result is false when that happened.
bool decodeUtf8(const std::string &text, std::u16string &out);

// Encodes UTF-16 units as UTF-8; a lone surrogate becomes U+FFFD.
std::string encodeUtf8(const char16_t *units, std::size_t count);
#ifdef _WIN32
inline std::string encodeUtf8(const WCHAR *units, std::size_t count)
{
    static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR is a UTF-16 unit");
    return encodeUtf8(reinterpret_cast<const char16_t *>(units), count);
}
#endif

// The part of `name` that a record holds: at most BLUETOOTH_MAX_NAME_SIZE - 1
// units, so that the field always ends in a NUL, cut between characters
// (never inside a surrogate pair).
std::u16string btRecordName(const std::u16string &name);
// Copies that part of `name` and a NUL into a record's name field.
void copyBtName(const std::u16string &name, WCHAR (&field)[BLUETOOTH_MAX_NAME_SIZE]);
// The name a record's field holds: up to its terminator, or the whole field
// without one.
std::u16string btNameOf(const WCHAR (&field)[BLUETOOTH_MAX_NAME_SIZE]);
