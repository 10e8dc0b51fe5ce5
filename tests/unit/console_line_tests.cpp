// The status line and the other lines on standard error when standard error
// is a terminal, here a pseudo-terminal of the test's own.
#include <console_line.h>
#include <line_editing.h>

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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

// Keys taken as the terminal's canonical line editing takes them: a table
// of keys typed, and the reads and the unfinished line they leave.
TEST(LineEditing, KeysAreEditedAsTheTerminalEditsThem)
{
    const std::string gbkA = "\xB0\xA1"; // 啊 in GBK
    const std::string utf8A = "\xE5\x95\x8A"; // 啊 in UTF-8
    const struct {
        std::string keys;
        bool gbk;
        bool extended;
        std::vector<std::string> reads;
        std::string line;
    } cases[] = {
        {"ab\x7f" "c\n", false, true, {"ac\n"}, ""},
        {"x" + utf8A + "\x7f", false, true, {}, "x"},
        {"x" + gbkA + "\x7f", true, true, {}, "x"},
        // A GBK trail byte in the ASCII range is no character of its own.
        {"x\x81\x40\x7f", true, true, {}, "x"},
        {"zz\x15" "ab\n", false, true, {"ab\n"}, ""},
        {"junk\x17" "ab", false, true, {}, "ab"},
        {"0A:0B\x17", false, true, {}, "0A:"},
        {"0A:  \x17", false, true, {}, ""},
        {"a\x16\x17" "b", false, true, {}, "a\x17" "b"},
        {"a\x17", false, false, {}, "a\x17"},
        {"ab\x12" "c", false, true, {}, "abc"},
        {"ab\x04" "c", false, true, {"ab"}, "c"},
        {"\x04", false, true, {""}, ""},
        {"\x7f\x15\x17", false, true, {}, ""},
    };
    for (const auto &c : cases) {
        EditingKeys keys;
        keys.gbk = c.gbk;
        keys.extended = c.extended;
        TypedLines typed;
        for (char key : c.keys)
            editKey(typed, static_cast<unsigned char>(key), keys);
        EXPECT_EQ(typed.reads, c.reads) << c.keys;
        EXPECT_EQ(typed.line, c.line) << c.keys;
    }
}

TEST(LineEditing, AnEraseTakesBackTheColumnsThatTheCharacterTook)
{
    EditingKeys keys;
    keys.gbk = true;
    TypedLines typed;
    for (char key : std::string("a\xB0\xA1"))
        editKey(typed, static_cast<unsigned char>(key), keys);
    EXPECT_EQ(editKey(typed, 0x7F, keys), "\b \b\b \b");
    EXPECT_EQ(editKey(typed, 0x7F, keys), "\b \b");
    editKey(typed, 0x01, keys);
    // A control character showed as ^A.
    EXPECT_EQ(editKey(typed, 0x7F, keys), "\b \b\b \b");
}
