// Programs that share one trace file: every record must arrive whole, on a
// line of its own, however long it is and however many processes append.
#include <call_trace.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const int WRITERS = 6;
const int RECORDS = 40;

// Lengths around the sizes where buffered writes used to split records.
std::size_t padLength(int writer, int record)
{
    static const std::size_t lengths[] = {1, 4000, 8191, 8192, 8193, 20000, 65536, 150000};
    return lengths[static_cast<std::size_t>(writer + record) % (sizeof lengths / sizeof lengths[0])];
}

// A trace file of this test run's own: the presets' builds of these tests
// run side by side and share the temporary folder.
std::string tracePath(const char *name)
{
    return ::testing::TempDir() + "call_trace_tests." + std::to_string(getpid()) + "." + name;
}

// What a program that writes with `write` (a process of its own, tracing to
// a file of the test's) leaves in its trace.
template <typename Write>
std::string tracedBy(const char *name, Write write)
{
    const std::string path = tracePath(name);
    std::remove(path.c_str());
    const pid_t child = fork();
    if (child == 0) {
        setenv("SIM_TRACE", path.c_str(), 1);
        write();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream trace(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return written;
}

} // namespace

TEST(CallTrace, RecordsOfConcurrentWritersNeverInterleave)
{
    const std::string path = tracePath("shared_trace.jsonl");
    std::remove(path.c_str());

    for (int writer = 0; writer < WRITERS; ++writer) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each writer opens the file on its own, as separate programs do.
            setenv("SIM_TRACE", path.c_str(), 1);
            for (int record = 0; record < RECORDS; ++record)
                TraceRecord("writer")
                    .integer("writer", writer)
                    .integer("record", record)
                    .text("pad", std::string(padLength(writer, record), static_cast<char>('a' + writer)))
                    .write();
            _exit(0);
        }
    }
    for (int writer = 0; writer < WRITERS; ++writer) {
        int status = 0;
        wait(&status);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::ifstream trace(path);
    std::set<std::pair<int, int>> seen;
    std::string line;
    while (std::getline(trace, line)) {
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(entry.is_discarded()) << "a broken line of " << line.size() << " bytes";
        const int writer = entry["writer"];
        const int record = entry["record"];
        EXPECT_EQ(entry["pad"].get<std::string>(),
                  std::string(padLength(writer, record), static_cast<char>('a' + writer)));
        EXPECT_TRUE(seen.insert({writer, record}).second);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(WRITERS * RECORDS));
    std::remove(path.c_str());
}

// A name from the air may hold characters that some readers take for line
// ends (U+0085, U+2028, U+2029): its record stays one line for every reader.
TEST(CallTrace, ARecordHoldsNoCharacterThatEndsALine)
{
    const std::string name = "a\xE2\x80\xA8" "b\xC2\x85" "c\xE2\x80\xA9" "d"; // UTF-8
    const std::string written =
        tracedBy("line_ends_trace.jsonl", [&] { TraceRecord("name").text("name", name).write(); });
    for (const char *lineEnd : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        EXPECT_EQ(written.find(lineEnd), std::string::npos) << written;
    const auto entry = nlohmann::json::parse(written, nullptr, false);
    ASSERT_FALSE(entry.is_discarded()) << written;
    EXPECT_EQ(entry["name"].get<std::string>(), name);
}

TEST(CallTrace, ANumberIsWrittenInItsShortestTextThatReadsBackTheSame)
{
    const double values[] = {0.1, 38.4, 5000, 1e21, 1e-7, -2.5, 0.30000000000000004, 1.7976931348623157e308};
    const std::string written = tracedBy("numbers_trace.jsonl", [&] {
        TraceRecord record("numbers");
        record.reals("values", std::vector<float>{0.25f, 1.1f}.data(), 2);
        for (std::size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
            record.real(("v" + std::to_string(i)).c_str(), values[i]);
        record.real("nan", std::nan("")).write();
    });
    const auto entry = nlohmann::json::parse(written, nullptr, false);
    ASSERT_FALSE(entry.is_discarded()) << written;
    for (std::size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
        const auto &value = entry["v" + std::to_string(i)];
        EXPECT_TRUE(value.is_number_float()) << written;
        EXPECT_EQ(value.get<double>(), values[i]) << written;
    }
    // No digits beyond what tells the number; a whole number stays a real.
    for (const char *text : {"\"v0\":0.1,", "\"v1\":38.4,", "\"v2\":5000.0,", "\"v6\":0.30000000000000004,"})
        EXPECT_NE(written.find(text), std::string::npos) << text << " in " << written;
    EXPECT_TRUE(entry["nan"].is_null());
    EXPECT_EQ(entry["values"][1].get<double>(), static_cast<double>(1.1f));
}
