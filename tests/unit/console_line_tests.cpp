// The status line and the other lines on standard error when standard error
// is a terminal, here a pseudo-terminal of the test's own.
#include <console_line.h>

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Standard error on a pseudo-terminal of 80 columns while it lives; what
// reaches the terminal is read all along into `screen`.
class StderrOnATerminal {
public:
    StderrOnATerminal()
    {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 24;
        if (openpty(&controller_, &terminal_, nullptr, nullptr, &size) != 0)
            return;
        saved_ = dup(STDERR_FILENO);
        dup2(terminal_, STDERR_FILENO);
        reader_ = std::thread([this] {
            char buffer[4096];
            ssize_t got;
            while ((got = read(controller_, buffer, sizeof buffer)) > 0)
                screen.append(buffer, static_cast<std::size_t>(got));
        });
    }

    ~StderrOnATerminal() { finish(); }

    bool open() const { return saved_ >= 0; }

    // Puts standard error back and reads what is left.
    void finish()
    {
        if (saved_ < 0)
            return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
        close(terminal_);
        reader_.join();
        close(controller_);
    }

    std::string screen;

private:
    int controller_ = -1;
    int terminal_ = -1;
    int saved_ = -1;
    std::thread reader_;
};

} // namespace

TEST(StderrLines, AStatusLineFromAnotherThreadNeverLandsInsideALine)
{
    StderrOnATerminal terminal;
    ASSERT_TRUE(terminal.open());
    ASSERT_EQ(statusLineColumns(), 40);

    std::atomic<bool> done{false};
    std::thread counter([&done] {
        for (int n = 0; !done; ++n)
            showStatusLine("count " + std::to_string(n % 100));
    });
    const int lines = 3000;
    for (int i = 0; i < lines; ++i)
        writeStderrLine("line " + std::to_string(i));
    done = true;
    counter.join();
    terminal.finish();

    // Each line stands at the start of an erased status line (blanks over
    // the terminal's width but its last column, then erased to the end),
    // whole; a status line shown since goes on the line after it.
    const std::string erased = "\r" + std::string(79, ' ') + "\x1b[K\r";
    int split = 0;
    std::string first;
    for (int i = 0; i < lines; ++i) {
        const std::string line = "line " + std::to_string(i);
        if (terminal.screen.find(erased + line + "\r\n") == std::string::npos && split++ == 0)
            first = line;
    }
    EXPECT_EQ(split, 0) << "split or glued to a status line, the first: " << first;
}
