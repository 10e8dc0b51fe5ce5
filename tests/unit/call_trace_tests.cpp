// Programs that share one trace file: every record must arrive whole, on a
// line of its own, however long it is and however many processes append.
#include <call_trace.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

const int WRITERS = 6;
const int RECORDS = 40;

// Lengths around the sizes where buffered writes used to split records.
std::size_t padLength(int writer, int record)
{
    static const std::size_t lengths[] = {1, 4000, 8191, 8192, 8193, 20000, 65536, 150000};
    return lengths[static_cast<std::size_t>(writer + record) % (sizeof lengths / sizeof lengths[0])];
}

} // namespace

TEST(CallTrace, RecordsOfConcurrentWritersNeverInterleave)
{
    const std::string path = ::testing::TempDir() + "shared_trace.jsonl";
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
}

// A name from the air may hold characters that some readers take for line
// ends (U+0085, U+2028, U+2029): its record stays one line for every reader.
TEST(CallTrace, ARecordHoldsNoCharacterThatEndsALine)
{
    const std::string path = ::testing::TempDir() + "line_ends_trace.jsonl";
    std::remove(path.c_str());
    const std::string name = "a\xE2\x80\xA8" "b\xC2\x85" "c\xE2\x80\xA9" "d"; // UTF-8
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("SIM_TRACE", path.c_str(), 1);
        TraceRecord("name").text("name", name).write();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::ifstream trace(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
    for (const char *lineEnd : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        EXPECT_EQ(written.find(lineEnd), std::string::npos) << written;
    const auto entry = nlohmann::json::parse(written, nullptr, false);
    ASSERT_FALSE(entry.is_discarded()) << written;
    EXPECT_EQ(entry["name"].get<std::string>(), name);
}
