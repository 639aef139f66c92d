#pragma once
// The run-wide text helpers: numbers, times and sizes written the same way everywhere.
#include <cstdint>
#include <string>
#include <string_view>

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
// Parses a whole finite decimal number with "." as its point (never the locale's) and an
// optional sign; with allowExponent false, "1e3" is no number. False on anything else.
bool ParseDouble(const std::string& text, double& out, bool allowExponent = true);

// True when part occurs in text.
inline bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The last component of a "/"-separated path ("a/b/c.mp4" -> "c.mp4").
std::string FileNameOf(const std::string& path);

} // namespace clipmoth
