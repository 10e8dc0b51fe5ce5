// What the operator types ahead on a Linux terminal while a program counts
// and does not read: a Windows console shows typed-ahead text where the
// next read takes it, after its prompt; a terminal echoes it at once, on
// the count line, which the count then writes over. While held, the
// terminal's echo and line editing are off and the keys wait in the
// terminal; let go, they are taken out and edited as the terminal's line
// editing would have edited them (line_editing.h, with the terminal's own
// editing keys), and standard input's next read shows each line of them
// after what was written before it (its prompt) and reads it first. A line
// left unfinished is edited on by the keys typed after it, by the same
// rules, until it is complete.
#include "typed_ahead.h"

#include "line_editing.h"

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
// The keys typed while held, as the reads they make and the line they
// leave unfinished; of the reads, how many at the front were echoed as
// they were typed.
TypedLines &typed = *new TypedLines;
std::size_t echoedReads = 0;

// The editing keys of the terminal's settings `t`.
EditingKeys editingKeysOf(const termios &t)
{
    EditingKeys keys;
    keys.erase = t.c_cc[VERASE];
    keys.kill = t.c_cc[VKILL];
    keys.wordErase = t.c_cc[VWERASE];
    keys.literalNext = t.c_cc[VLNEXT];
    keys.endOfFile = t.c_cc[VEOF];
    keys.reprint = t.c_cc[VREPRINT];
    keys.endOfLine = t.c_cc[VEOL];
    keys.extended = (t.c_lflag & IEXTEN) != 0;
#ifdef BENCHRIG_CONSOLE_UTF8
    keys.gbk = false;
#else
    keys.gbk = true;
#endif
    return keys;
}

// Turns the terminal's echo and line editing off, its settings kept in
// `saved`, so that a read takes each key as it comes (at least `least` of
// them: 0, a read that does not wait); false when the terminal refused.
bool takeKeysItself(cc_t least)
{
    if (tcgetattr(STDIN_FILENO, &saved) != 0)
        return false;
    termios keys = saved;
    keys.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    keys.c_cc[VMIN] = least;
    keys.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &keys) != 0)
        return false;
    held = 1;
    return true;
}

// Adds `keys` to what was typed as the terminal's line editing would.
void keep(const char *keys, std::size_t count)
{
    const EditingKeys editing = editingKeysOf(saved);
    for (std::size_t i = 0; i < count; ++i)
        editKey(typed, static_cast<unsigned char>(keys[i]), editing);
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

// Standard input from a terminal: the kept reads first, one at each
// read, shown as they are taken; then the terminal.
class TerminalInput : public std::streambuf {
protected:
    int underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        buffer_.clear();
        if (typed.reads.empty() && (!typed.line.empty() || typed.literal))
            finishTheLine();
        if (!typed.reads.empty()) {
            buffer_ = typed.reads.front();
            typed.reads.erase(typed.reads.begin());
            if (echoedReads > 0) {
                --echoedReads;
            } else {
                std::cout.flush();
                echo(buffer_);
            }
            // An end of file typed at a line's start.
            if (buffer_.empty())
                return traits_type::eof();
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
    // The line left unfinished when the keys were let go, shown after what
    // was written before it and edited on by the keys typed now, as the
    // terminal would have edited it, until a read is complete.
    static void finishTheLine()
    {
        std::cout.flush();
        echo(typed.line);
        if (!takeKeysItself(1)) {
            // The terminal edits the rest of the line: it comes after this.
            typed.reads.push_back(typed.line);
            typed.line.clear();
            echoedReads = 1;
            return;
        }
        const EditingKeys keys = editingKeysOf(saved);
        while (typed.reads.empty()) {
            char chunk[256];
            const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                // The terminal is gone: what was typed is all there is.
                typed.reads.push_back(typed.line);
                typed.line.clear();
                break;
            }
            std::string shown;
            for (ssize_t i = 0; i < got; ++i)
                shown += editKey(typed, static_cast<unsigned char>(chunk[i]), keys);
            echo(shown);
        }
        echoedReads = typed.reads.size();
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        held = 0;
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
        takeKeysItself(0);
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
