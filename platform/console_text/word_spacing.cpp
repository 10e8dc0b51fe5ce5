// The one spacing rule of this system's own lines, where a line is made of
// pieces: Chinese beside Latin letters and numbers.
#include "console_text.h"

namespace {

enum class Edge { None, Latin, Chinese, Punctuation };

// What kind of character `cp` is, for the spacing between words.
Edge edgeOf(char32_t cp)
{
    if (cp == U' ' || cp == 0)
        return Edge::None;
    if (cp < 0x80)
        return Edge::Latin;
    // CJK punctuation, full-width forms and the typographic quotes.
    if ((cp >= 0x3000 && cp <= 0x303F) || (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x2018 && cp <= 0x201F)
        || cp == 0x2026)
        return Edge::Punctuation;
    return Edge::Chinese;
}

// The last character of `text`, 0 when it is empty, "?" where it is no
// well-formed UTF-8.
char32_t lastCharacter(const std::string &text)
{
    if (text.empty())
        return 0;
    std::size_t lead = text.size() - 1;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
        --lead;
    char32_t cp = 0;
    std::size_t length = 0;
    return readUtf8Character(text, lead, cp, length) && lead + length == text.size() ? cp : U'?';
}

} // namespace

std::string joinWords(const std::string &left, const std::string &right)
{
    char32_t first = 0;
    std::size_t length = 0;
    if (!right.empty() && !readUtf8Character(right, 0, first, length))
        first = U'?';
    const Edge a = edgeOf(lastCharacter(left)), b = edgeOf(first);
    const bool spaced = (a == Edge::Latin && (b == Edge::Latin || b == Edge::Chinese))
                        || (a == Edge::Chinese && b == Edge::Latin);
    return left + (spaced ? " " : "") + right;
}
