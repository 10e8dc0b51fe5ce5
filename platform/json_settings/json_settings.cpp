#include "json_settings.h"

#include <console_text.h>

#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

// Only a regular file (or what a link leads to) is read: a folder opens as
// a stream on some systems and then claims an absurd size.
bool isFolder(const std::string &path)
{
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
}

// Where the parser stopped, as "第 L 行第 C 列" (counted as the parser
// counts them in its own report: lines from 1, a line's bytes from 1).
std::string parsePlace(const std::string &text, std::size_t byte)
{
    std::size_t line = 1;
    std::size_t column = 0;
    for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return "第 " + std::to_string(line) + " 行第 " + std::to_string(column + 1) + " 列";
}

} // namespace

nlohmann::json parseSettingsJson(const std::string &origin, const std::string &text)
{
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error &e) {
        settingsError(origin + "在" + parsePlace(text, e.byte) + "不是有效的 JSON（not valid JSON）："
                      + printableText(e.what()));
    } catch (const nlohmann::json::exception &e) {
        // Malformed text, and also numbers beyond the range of a double.
        settingsError(origin + "不是有效的 JSON（not valid JSON）：" + printableText(e.what()));
    }
}

nlohmann::json loadSettingsJsonFile(const char *variable, const std::string &path)
{
    if (isFolder(path))
        settingsError(std::string("设置 ") + variable + " 指定的“" + printableText(path) + "”是文件夹，不是文件（a folder）");
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in && in.seekg(0, std::ios::end) && in.tellg() >= 0) {
        // A file: read whole.
        text.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(&text[0], static_cast<std::streamsize>(text.size()));
    } else if (in.is_open()) {
        // A pipe or the like, which has no size: as it comes.
        in.clear();
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!in)
        settingsError(std::string("设置 ") + variable + " 指定的“" + printableText(path) + "”无法读取（cannot be read）");
    return parseSettingsJson(std::string("设置 ") + variable + " 的文件“" + printableText(path) + "”", text);
}

bool settingsJsonInteger(const nlohmann::json &value, long long min, long long max, long long &out)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<unsigned long long>();
        if (max < 0 || number > static_cast<unsigned long long>(max))
            return false;
        out = static_cast<long long>(number);
        return out >= min;
    }
    if (!value.is_number_integer())
        return false;
    out = value.get<long long>();
    return out >= min && out <= max;
}
