#include "console_args.h"

#include <console_line.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

const int EXIT_USAGE = 2;

// An argument as it may be shown: control bytes would drive the terminal.
std::string shown(const char *argument)
{
    std::string text(argument);
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

} // namespace

void handleHelpAndVersion(int argc, char **argv, const char *program, const char *words, const char *usage)
{
    useConsoleText();
    if (argc != 2)
        return;
    const char *argument = argv[1];
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "/?") == 0) {
        std::cout << "用法：" << program << " " << words << (*words != '\0' ? " " : "") << "[--help | --version]\n"
                  << usage << "\n"
                  << "  --help, -h, /?   显示本说明\n"
                  << "  --version        显示版本\n"
                  << std::flush;
        std::exit(0);
    }
    if (std::strcmp(argument, "--version") == 0) {
        std::cout << program << " " << programVersion() << std::endl;
        std::exit(0);
    }
}

const char *programVersion()
{
    return BENCHRIG_VERSION;
}

void refuseArgument(const char *program, const char *argument)
{
    std::cerr << program << ": 无法识别的参数 \"" << shown(argument) << "\"，用法见 " << program << " --help"
              << std::endl;
    std::exit(EXIT_USAGE);
}

void handleArguments(int argc, char **argv, const char *program, const char *usage)
{
    handleHelpAndVersion(argc, argv, program, "", usage);
    if (argc <= 1)
        return;
    const char *argument = argv[1];
    if (argc > 2 && (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0))
        argument = argv[2];
    refuseArgument(program, argument);
}
