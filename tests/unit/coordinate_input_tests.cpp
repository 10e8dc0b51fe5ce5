#include "coordinate_input.h"

#include <gtest/gtest.h>

#include <cfloat>

TEST(ParseCoordinate, AcceptsDecimalNumbersThatFitAFloat)
{
    const struct {
        const char *token;
        float value;
    } cases[] = {
        {"500", 500}, {"12.5", 12.5f}, {"-12.5", -12.5f}, {"+3", 3}, {"0", 0}, {"-0", -0.0f},
        {".5", 0.5f}, {"5.", 5}, {"1e3", 1000}, {"2.5E-1", 0.25f}, {"0.001", 0.001f},
        {"3.4028234e38", FLT_MAX}, {"1e-60", 0},
        // Just above the halfway point between two floats: rounded once up,
        // where a double would first round it down to the halfway point.
        {"16777217.0000000001", 16777218.0f},
    };
    for (const auto &c : cases) {
        float value = 42;
        EXPECT_TRUE(parseCoordinate(c.token, value)) << c.token;
        EXPECT_EQ(value, c.value) << c.token;
    }
}

TEST(ParseCoordinate, RejectsEverythingElseAndKeepsTheOldValue)
{
    for (const char *token : {"", "abc", "1.5abc", "1,5", "--1", "+", ".", "e5", "1e", "1e+", "0x10", "inf",
                              "nan", "1e39", "-3.5e38", "1" "000000000000000000000000000000000000000000"}) {
        float value = 42;
        EXPECT_FALSE(parseCoordinate(token, value)) << token;
        EXPECT_EQ(value, 42) << token;
    }
}
