#include "console_args.h"

#include <console_line.h>
#include <console_text.h>
#include <program_line.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

const int EXIT_USAGE = 2;

// An argument as it may be shown: read in the console's encoding, with each
// character that would drive the terminal or reorder the line (a C0 or C1
// control, a format character) as "?", as every other text from outside.
std::string shown(const char *argument)
{
    return wideToConsole(decodeConsoleText(argument).c_str(), SIZE_MAX);
}

bool helpWord(const char *argument)
{
    return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "/?") == 0;
}

} // namespace

void handleHelpAndVersion(int argc, char **argv, const char *program, const char *words, const char *usage)
{
    useConsoleText();
    if (argc != 2)
        return;
    const char *argument = argv[1];
    if (helpWord(argument)) {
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
    std::cerr << programName() << ": 无法识别的参数 \"" << shown(argument) << "\"，用法见 " << program << " --help"
              << std::endl;
    std::exit(EXIT_USAGE);
}

void handleArguments(int argc, char **argv, const char *program, const char *usage)
{
    handleHelpAndVersion(argc, argv, program, "", usage);
    if (argc <= 1)
        return;
    const char *argument = argv[1];
    // After a word that the program takes, the word that it does not.
    if (argc > 2 && (helpWord(argument) || std::strcmp(argument, "--version") == 0))
        argument = argv[2];
    refuseArgument(program, argument);
}
