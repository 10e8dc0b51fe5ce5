#include "bluez_notices.h"

#include "bluez_errors.h"

#include <console_text.h>
#include <program_line.h>

#include <set>

namespace bluez {

namespace {

// What was said this run: each line, or each kind of line, once.
std::set<std::string> said;

} // namespace

std::string oneLine(const std::string &text)
{
    std::string line;
    bool gap = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\n' && text[i] != '\r' && text[i] != '\t')
            continue;
        // The text between two line ends or tabs, after one space.
        if (i > start) {
            if (gap && !line.empty() && line.back() != ' ')
                line += ' ';
            line += printableText(text.substr(start, i - start));
        }
        gap = true;
        start = i + 1;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

void noticeOnce(const std::string &kind, const std::string &text)
{
    if (said.insert(kind).second)
        writeProgramLine(oneLine(text));
}

void notice(const std::string &text)
{
    const std::string line = oneLine(text);
    noticeOnce(line, line);
}

void noticeFailure(const char *method, const sdbus::Error &e)
{
    notice(failureText(method, e));
}

} // namespace bluez
