/*
 * Pins the exact text that numbers, times and sizes are turned into, and which strings are
 * accepted as whole numbers, mostly through tables of values at the rounding and unit limits.
 */
#include "common/TextFormat.h"

#include <gtest/gtest.h>

namespace clipmoth {
namespace {

// At most 15 significant digits are written, which hides binary tails such as that of 23.976 and
// cuts one third after 15 threes.
TEST(FormatNumber, WritesShortestDecimalWithPointSeparator) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {23.976, "23.976"},
        {4.0, "4"},
        {-1, "-1"},
        {29.97, "29.97"},
        {0, "0"},
        {0.5, "0.5"},
        {1.0 / 3.0, "0.333333333333333"},
        {-0.001, "-0.001"},
        {44100, "44100"},
        {1e20, "1..20"}, // "e" and "+" are not digits: each becomes "."
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

TEST(TimeText, TruncatesAndNeverWrapsHours) {
    struct Case {
        int64_t us;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {999999, "00:00:00"},
        {1000000, "00:00:01"},
        {10040000, "00:00:10"},
        {61500000, "00:01:01"},
        {3600000000LL, "01:00:00"},
        {86399999999LL, "23:59:59"},
        {90000000000LL, "25:00:00"},
        {360000000000LL, "100:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeText(c.us), c.text) << c.us;
}

// The unit is chosen before rounding: 999.96 is below 1000, so it stays in MB although it prints
// as 1000.0. A gigabyte is 1000 MB here.
TEST(SizeText, MegabytesBelowOneThousandThenGigabytes) {
    struct Case {
        double mb;
        const char* text;
    } cases[] = {
        {0, "0.0 MB"},       {7.5, "7.5 MB"},       {0.04, "0.0 MB"}, {0.05, "0.1 MB"},   {12.345, "12.3 MB"},
        {999.9, "999.9 MB"}, {999.96, "1000.0 MB"}, {1000, "1.0 GB"}, {1234.5, "1.2 GB"}, {4700, "4.7 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeText(c.mb), c.text) << c.mb;
}

// The whole string has to be a number: leading spaces, trailing letters and hexadecimal are
// refused, as is empty text.
TEST(ParseInt64, AcceptsOnlyWholeSignedDecimals) {
    int64_t v = 0;
    EXPECT_TRUE(ParseInt64("320", v));
    EXPECT_EQ(v, 320);
    EXPECT_TRUE(ParseInt64("-1", v));
    EXPECT_EQ(v, -1);
    for (const char* bad : {"", "12a", " 1", "0x10", "abc"})
        EXPECT_FALSE(ParseInt64(bad, v)) << bad;
}

} // namespace
} // namespace clipmoth
