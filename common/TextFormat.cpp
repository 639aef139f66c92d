/*
 * Writes numbers, times and sizes as text and reads numbers back. The two parsers set out only on
 * success, so a value the caller put there survives a failure. SizeText leaves its rounding to
 * FormatOneDecimal.
 */
#include "common/TextFormat.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace clipmoth {

std::string FormatNumber(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string s = buf;
    // Starts at 1 so that a leading minus sign survives.
    for (size_t i = 1; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) s[i] = '.';
    return s;
}

std::string TimeText(int64_t us) {
    const int64_t totalSeconds = us / 1000000;
    const int64_t hours = totalSeconds / 3600;
    // For 3725000000 µs the total is 3725 s, which gives 01:02:05.
    const int64_t minutes = (totalSeconds / 60) % 60;
    const int64_t seconds = totalSeconds % 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
    return buf;
}

std::string FormatOneDecimal(double value) {
    // Round half away from zero on the decimal, not on the binary value: 0.05 must give 0.1.
    double scaled = value * 10.0;
    double rounded = std::round(scaled + (scaled >= 0 ? 1e-9 : -1e-9));
    long long tenths = static_cast<long long>(rounded);
    // The sign is written apart because -5 / 10 is 0 and would lose it: -0.5 gives -5 tenths and
    // "-0.5". A value that rounds to zero, such as -0.04, gets no minus.
    bool negative = tenths < 0;
    long long a = negative ? -tenths : tenths;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%lld.%lld", negative ? "-" : "", a / 10, a % 10);
    return buf;
}

std::string SizeText(double megabytes) {
    if (megabytes < 1000.0) return FormatOneDecimal(megabytes) + " MB";
    return FormatOneDecimal(megabytes / 1000.0) + " GB";
}

std::string ToLower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string ToUpper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool ParseInt64(const std::string& text, int64_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // errno reports a number beyond 64 bits, and the end pointer shows missing digits or text left
    // over.
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    // strtoll skips leading white space by itself, so it has to be refused here.
    if (std::isspace(static_cast<unsigned char>(text[0]))) return false;
    out = v;
    return true;
}

bool ParseDouble(const std::string& text, double& out, bool allowExponent) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a minus sign but no plus.
    if (*first == '+') ++first;
    double v = 0;
    const auto format = allowExponent ? std::chars_format::general : std::chars_format::fixed;
    const auto [end, ec] = std::from_chars(first, last, v, format);
    // from_chars also reads "inf" and "nan", hence the isfinite test.
    if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
    out = v;
    return true;
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace clipmoth
