// What the operator types ahead on a Linux terminal while a program counts
// and does not read: a Windows console shows typed-ahead text where the
// next read takes it, after its prompt; a terminal echoes it at once, on
// the count line, which the count then writes over. While held, the
// terminal's echo and line editing are off and the keys wait in the
// terminal; let go, they are taken out (with the terminal's erase and kill
// keys applied), and standard input's next read shows each line of them
// after what was written before it (its prompt) and reads it first.
#include "typed_ahead.h"

#ifndef _WIN32

#include <csignal>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace {

termios saved;
volatile std::sig_atomic_t held = 0;
// The keys typed while held, as the lines they make.
std::string &kept = *new std::string;

// The bytes of the character (UTF-8) that ends `text`, which runs past
// `start`.
std::size_t lastCharacterBytes(const std::string &text, std::size_t start)
{
    std::size_t bytes = 1;
    while (text.size() - bytes > start && (static_cast<unsigned char>(text[text.size() - bytes]) & 0xC0) == 0x80)
        ++bytes;
    return bytes;
}

// Adds `keys` to the kept lines as the terminal's line editing would.
void keep(const char *keys, std::size_t count)
{
    // Where the line that the keys go on starts.
    const std::size_t lastEnd = kept.rfind('\n');
    std::size_t start = lastEnd == std::string::npos ? 0 : lastEnd + 1;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char key = static_cast<unsigned char>(keys[i]);
        if (key == saved.c_cc[VERASE] || key == '\b') {
            if (kept.size() > start)
                kept.erase(kept.size() - lastCharacterBytes(kept, start));
        } else if (key == saved.c_cc[VKILL]) {
            kept.erase(start);
        } else {
            kept.push_back(static_cast<char>(key));
            if (key == '\n')
                start = kept.size();
        }
    }
}

// Shows `text` where the terminal echoes.
void echo(const std::string &text)
{
    const int fd = isatty(STDOUT_FILENO) == 1 ? STDOUT_FILENO : STDERR_FILENO;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

// Standard input from a terminal: the kept lines first, one line at each
// read, shown as they are taken; then the terminal.
class TerminalInput : public std::streambuf {
protected:
    int underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        buffer_.clear();
        if (!kept.empty()) {
            const std::size_t end = kept.find('\n');
            const std::size_t take = end == std::string::npos ? kept.size() : end + 1;
            buffer_ = kept.substr(0, take);
            kept.erase(0, take);
            std::cout.flush();
            echo(buffer_);
        } else {
            char chunk[4096];
            const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0)
                return traits_type::eof();
            buffer_.assign(chunk, static_cast<std::size_t>(got));
        }
        setg(&buffer_[0], &buffer_[0], &buffer_[0] + buffer_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string buffer_;
};

} // namespace

void readTerminalInputThroughKeptKeys()
{
    if (isatty(STDIN_FILENO) == 1)
        std::cin.rdbuf(new TerminalInput); // never destroyed: read until exit
}

void holdTypedAhead(bool hold)
{
    if (isatty(STDIN_FILENO) != 1 || hold == (held != 0))
        return;
    if (hold) {
        if (tcgetattr(STDIN_FILENO, &saved) != 0)
            return;
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
        quiet.c_cc[VMIN] = 0;
        quiet.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0)
            held = 1;
        return;
    }
    char keys[4096];
    ssize_t got = 0;
    while ((got = read(STDIN_FILENO, keys, sizeof keys)) > 0)
        keep(keys, static_cast<std::size_t>(got));
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    held = 0;
}

void restoreTerminalOnSignal()
{
    if (held)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

#else

void readTerminalInputThroughKeptKeys()
{
}

void holdTypedAhead(bool)
{
}

void restoreTerminalOnSignal()
{
}

#endif
