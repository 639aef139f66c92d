/*
 * Turns a written size into whole bytes: the leading digits and points are split off as the
 * number, the lower-cased rest is looked up as a factor, and the product is checked for range.
 */
#include "common/SizeLimit.h"

#include "common/TextFormat.h"

#include <cctype>
#include <cmath>
#include <map>

namespace clipmoth {

std::optional<int64_t> ParseSizeLimit(const std::string& text) {
    size_t end = 0;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
        ++end;
    double number = 0;
    if (end == 0 || !ParseDouble(text.substr(0, end), number, false)) return std::nullopt;
    std::string unit = ToLower(text.substr(end));
    while (!unit.empty() && unit.front() == ' ')
        unit.erase(unit.begin());
    static const std::map<std::string, double> units = {
        {"", 1},           {"b", 1},          {"k", 1e3},        {"kb", 1e3},       {"m", 1e6},
        {"mb", 1e6},       {"g", 1e9},        {"gb", 1e9},       {"kib", 1024.0},   {"mib", 1048576.0},
        {"gib", 1073741824.0}};
    const auto u = units.find(unit);
    if (u == units.end()) return std::nullopt;
    // Rounded down after multiplying: "1.5k" gives 1500, while "0.5" gives 0 and is refused below.
    // The upper bound keeps the cast within int64_t.
    const double bytes = std::floor(number * u->second);
    if (!(bytes >= 1) || bytes > 1e15) return std::nullopt;
    return static_cast<int64_t>(bytes);
}

} // namespace clipmoth
