#pragma once
// The run-wide text helpers: numbers, times and sizes written the same way everywhere.
#include <cstdint>
#include <string>

namespace clipmoth {

// General decimal text with at most 15 significant digits and no trailing zeros; every
// character after the first that is not a digit becomes "." so the text never depends on
// the locale (23.976 -> "23.976", 4.0 -> "4", -1 -> "-1").
std::string FormatNumber(double value);

// "%.2d:%.2d:%.2d" of a time in µs: hours, minutes, seconds, truncated; hours not wrapped.
std::string TimeText(int64_t us);

// A size in megabytes: below 1000 "0.0 MB", from 1000 on the size / 1000 as "0.0 GB".
std::string SizeText(double megabytes);

// The "0.0" picture: one decimal, rounded half away from zero, "." as separator.
std::string FormatOneDecimal(double value);

// Lower/upper case of 8-bit text (ASCII letters only, like the program's own comparisons).
std::string ToLower(std::string s);
std::string ToUpper(std::string s);

// Parses a whole decimal integer with an optional sign; false on anything else.
bool ParseInt64(const std::string& text, int64_t& out);

} // namespace clipmoth
