// UTF-8 against UTF-16.
#include "console_text.h"

namespace {

const char16_t REPLACEMENT = 0xFFFD;

// Length of the UTF-8 sequence that `lead` starts and the bits it carries;
// 0 for a byte that cannot start one.
int sequenceLength(unsigned char lead, char32_t &bits)
{
    if (lead < 0x80) {
        bits = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        bits = lead & 0x1F;
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        bits = lead & 0x0F;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        bits = lead & 0x07;
        return 4;
    }
    return 0;
}

void appendUtf8(char32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool readUtf8Character(const std::string &text, std::size_t at, char32_t &cp, std::size_t &length)
{
    cp = 0;
    const int expected = sequenceLength(static_cast<unsigned char>(text[at]), cp);
    int taken = expected;
    for (int k = 1; k < expected; ++k) {
        const std::size_t next = at + static_cast<std::size_t>(k);
        if (next >= text.size() || (static_cast<unsigned char>(text[next]) & 0xC0) != 0x80) {
            taken = k;
            break;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(text[next]) & 0x3F);
    }
    length = static_cast<std::size_t>(taken == 0 ? 1 : taken);
    const bool overlong = (expected == 3 && cp < 0x800) || (expected == 4 && cp < 0x10000);
    return expected != 0 && taken == expected && !overlong && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

bool decodeUtf8(const std::string &text, std::u16string &out)
{
    out.clear();
    out.reserve(text.size());
    bool clean = true;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t length = 0;
        const bool wellFormed = readUtf8Character(text, i, cp, length);
        i += length;
        if (!wellFormed) {
            out.push_back(REPLACEMENT);
            clean = false;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return clean;
}

std::string encodeUtf8(const char16_t *units, std::size_t count)
{
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00), out);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(REPLACEMENT, out);
        } else {
            appendUtf8(unit, out);
        }
    }
    return out;
}
