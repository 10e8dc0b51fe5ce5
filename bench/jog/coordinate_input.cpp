#include "coordinate_input.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// [+-] digits [. digits] | [+-] . digits, then an optional exponent.
bool isDecimalNumber(const std::string &token)
{
    size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < token.size() && isDigit(token[i]))
        ++i, ++digits;
    if (i < token.size() && token[i] == '.') {
        ++i;
        while (i < token.size() && isDigit(token[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < token.size() && isDigit(token[i]))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    return i == token.size();
}

} // namespace

bool parseCoordinate(const std::string &token, float &value)
{
    if (!isDecimalNumber(token))
        return false;
    // Rounded once, straight to float, as the stream's extraction rounds:
    // through a double first, a number halfway between two floats after
    // the double's rounding would be rounded twice.
    const float parsed = std::strtof(token.c_str(), nullptr);
    if (!std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool readCoordinate(const char *prompt, float &value)
{
    for (;;) {
        std::cout << prompt;
        std::string token;
        if (!(std::cin >> token)) {
            std::cout << std::endl;
            return false;
        }
        if (parseCoordinate(token, value))
            return true;
        std::cout << "输入无效，请输入数字" << std::endl;
        std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
}
