#include "line_editing.h"

#include <console_text.h>

namespace {

// Where the last character of `line` starts, in the encoding of `keys`.
std::size_t lastCharacterStart(const std::string &line, const EditingKeys &keys)
{
    if (line.empty())
        return 0;
    if (keys.gbk) {
        // Only a scan from the start tells a GBK trail byte from a character.
        std::size_t at = 0;
        std::size_t last = 0;
        while (at < line.size()) {
            last = at;
            at += gbkLeadByte(static_cast<unsigned char>(line[at])) && at + 1 < line.size() ? 2 : 1;
        }
        return last;
    }
    std::size_t at = line.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// How the echo of a character of `bytes` is taken back: a "\b \b" for each
// column that it took.
std::string rubOut(const std::string &bytes, const EditingKeys &keys)
{
    std::string echo;
    const int columns = displayColumns(bytes, keys.gbk);
    for (int i = 0; i < columns; ++i)
        echo += "\b \b";
    return echo;
}

// How the terminal echoes a typed key: a control character (but a tab) as
// ^X, anything else as it is.
std::string echoOf(unsigned char key)
{
    if (key == 0x7F)
        return "^?";
    if (key < 0x20 && key != '\t')
        return std::string("^") + static_cast<char>(key + 0x40);
    return std::string(1, static_cast<char>(key));
}

std::string eraseLast(std::string &line, const EditingKeys &keys)
{
    const std::size_t start = lastCharacterStart(line, keys);
    const std::string character = line.substr(start);
    line.erase(start);
    return rubOut(character.size() == 1 ? echoOf(static_cast<unsigned char>(character[0])) : character, keys);
}

bool wordCharacter(char c)
{
    const unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || c == '_';
}

} // namespace

std::string editKey(TypedLines &typed, unsigned char key, const EditingKeys &keys)
{
    std::string &line = typed.line;
    const auto is = [key](unsigned char named) { return named != 0 && key == named; };
    if (typed.literal) {
        typed.literal = false;
        line.push_back(static_cast<char>(key));
        return "\b" + echoOf(key);
    }
    if (key == '\n' || is(keys.endOfLine)) {
        line.push_back(static_cast<char>(key));
        typed.reads.push_back(line);
        line.clear();
        return "\n";
    }
    if (is(keys.endOfFile)) {
        typed.reads.push_back(line);
        line.clear();
        return "";
    }
    if (is(keys.erase))
        return eraseLast(line, keys);
    if (is(keys.kill)) {
        std::string echo;
        while (!line.empty())
            echo += eraseLast(line, keys);
        return echo;
    }
    if (keys.extended && is(keys.wordErase)) {
        // As the kernel does: back over what is no word, then over the word.
        std::string echo;
        bool inWord = false;
        while (!line.empty()) {
            const std::size_t start = lastCharacterStart(line, keys);
            const bool word = line.size() - start == 1 && wordCharacter(line[start]);
            if (inWord && !word)
                break;
            inWord = inWord || word;
            echo += eraseLast(line, keys);
        }
        return echo;
    }
    if (keys.extended && is(keys.literalNext)) {
        typed.literal = true;
        return "^";
    }
    if (keys.extended && is(keys.reprint))
        return echoOf(key) + "\n" + line;
    line.push_back(static_cast<char>(key));
    return echoOf(key);
}
