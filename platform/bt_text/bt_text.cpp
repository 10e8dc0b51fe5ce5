#include "bt_text.h"

#include <algorithm>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

bool parseBtAddressText(const std::string &text, BLUETOOTH_ADDRESS &address)
{
    if (text.size() != 17)
        return false;
    BLUETOOTH_ADDRESS parsed{};
    for (int i = 0; i < 6; ++i) {
        const int high = hexValue(text[i * 3]);
        const int low = hexValue(text[i * 3 + 1]);
        if (high < 0 || low < 0 || (i < 5 && text[i * 3 + 2] != ':'))
            return false;
        // The text runs opposite to the storage: in 00:1A:7D:DA:71:13 the pair 1A is i = 1 and
        // lands in rgBytes[4] as 1 * 16 + 10.
        parsed.rgBytes[5 - i] = static_cast<BYTE>(high * 16 + low);
    }
    address = parsed;
    return true;
}

std::string formatBtAddress(BLUETOOTH_ADDRESS address)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text(17, ':');
    for (int i = 0; i < 6; ++i) {
        const BYTE byte = address.rgBytes[5 - i];
        text[i * 3] = digits[byte >> 4];
        text[i * 3 + 1] = digits[byte & 0xF];
    }
    return text;
}

namespace {

// How many units of `name` a record holds: never half a surrogate pair.
std::size_t recordNameLength(const std::u16string &name)
{
    std::size_t length = std::min(name.size(), static_cast<std::size_t>(BLUETOOTH_MAX_NAME_SIZE - 1));
    if (length < name.size() && length > 0 && name[length - 1] >= 0xD800 && name[length - 1] <= 0xDBFF)
        --length;
    return length;
}

} // namespace

std::u16string btRecordName(const std::u16string &name)
{
    return name.substr(0, recordNameLength(name));
}

void copyBtName(const std::u16string &name, WCHAR (&field)[BLUETOOTH_MAX_NAME_SIZE])
{
    const std::size_t length = recordNameLength(name);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length), field);
    field[length] = 0;
}

std::u16string btNameOf(const WCHAR (&field)[BLUETOOTH_MAX_NAME_SIZE])
{
    std::size_t length = 0;
    // The bound is tested first, so that a field without a NUL is not read past its end.
    while (length < BLUETOOTH_MAX_NAME_SIZE && field[length] != 0)
        ++length;
    return std::u16string(reinterpret_cast<const char16_t *>(field), length);
}
