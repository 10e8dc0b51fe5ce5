// Every conversion and check of console and device text, for every build:
// UTF-8 (the sources, the settings files, BlueZ, the trace) against UTF-16
// (the Windows records), both against the console text of the build (GBK,
// code page 936; or UTF-8 in a build for Linux terminals), and what of a
// text from outside may reach a terminal.
#pragma once

#include <platform_kernel.h>

#include <cstddef>
#include <string>

// --- UTF-8 and UTF-16 ---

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

// --- What may reach a terminal ---

// Whether `c` must not reach a terminal as it is: a control character
// (U+0001 to U+001F, U+007F to U+009F), a format character (Unicode's
// category Cf, such as U+200B or the bidirectional overrides and isolates),
// the line and paragraph separators, or a noncharacter (U+FDD0 to U+FDEF,
// U+FFFE and U+FFFF of every plane). Text from outside (a name from the
// air, a settings file, BlueZ) shows each of them as "?", so that a line
// stays one line and reads in the order it was written.
bool consoleUnprintable(char32_t c);

// `text` (UTF-8) with each unprintable character, and each byte that is not
// part of well-formed UTF-8, shown as "?".
std::string printableText(const std::string &text);

// Whether `byte` starts a two-byte GBK (code page 936) character: 0x81 to
// 0xFE; 0x80, the euro sign, is a character of one byte.
inline bool gbkLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

// How many columns `text` (UTF-8, or GBK when `gbk`) takes: two for a
// character of the CJK ranges and for "…", one for the rest.
int displayColumns(const std::string &text, bool gbk);
// The same for console text of this build.
int consoleColumns(const std::string &consoleText);

// Joins two pieces of a line (UTF-8) by the one spacing rule of this
// system's own lines: a space between a Chinese character and a Latin
// letter, digit or sign (and between two Latin ones), none between two
// Chinese characters, none beside Chinese punctuation ("：", "“", "（").
std::string joinWords(const std::string &left, const std::string &right);

// --- Console text ---

// `utf8` as console text of this build: "?" for a character that GBK lacks
// (one for a character beyond the BMP) and for a malformed sequence; a
// build for UTF-8 terminals keeps it as it is.
std::string consoleTextOf(const std::string &utf8);

// A zero-terminated UTF-16 name of at most `maxChars` units (a name field
// that fills all its units need not be terminated) as console text. A
// character that the console text cannot represent and an unprintable one
// (consoleUnprintable) becomes "?"; the rest of the name is converted all
// the same.
std::string wideToConsole(const WCHAR *text, std::size_t maxChars);
// The same of a record's name field, of all its units.
template <std::size_t N>
std::string wideToConsole(const WCHAR (&field)[N])
{
    return wideToConsole(field, N);
}

// Decodes console text (as the operator typed it, or as a program wrote it)
// into UTF-16. ASCII text keeps one unit per byte; in code page 936 a lead
// byte and the byte after it that make no character, or a lead byte at the
// end, become one "?", as Windows reads them (in the UTF-8 build a sequence
// that is not UTF-8 becomes U+FFFD).
std::basic_string<WCHAR> decodeConsoleText(const std::string &text);
