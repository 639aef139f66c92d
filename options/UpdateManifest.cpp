/*
 * Turns fetched manifest text into a Manifest in one forward pass. The text is cut into lines, the
 * first goes to ParseVersion, those before the download marker become the message and link, and
 * the rest is read in pairs. ParseManifest returns as soon as a part is missing, so fields after
 * that point keep their defaults. Markers must fill their whole line exactly; spaces around them
 * are not trimmed.
 */
#include "options/UpdateManifest.h"

#include <cctype>
#include <cstdlib>

namespace clipmoth::options {
namespace {

// The views point into `text` and are valid only while it lives. A final LF yields one more, empty
// line: "a\n" gives "a" and "".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A manifest saved with CR LF line ends reads as if it had plain LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

std::string_view trim(std::string_view s) {
    // The cast matters: isspace is undefined for negative char values, which bytes above 127 can
    // be.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

} // namespace

double ParseVersion(std::string_view line) {
    line = trim(line);
    size_t i = 0;
    bool digits = false;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
        ++i;
        digits = true;
    }
    if (i < line.size() && line[i] == '.') {
        size_t j = i + 1;
        while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j])))
            ++j;
        // A point counts only with a digit after it: ".5" is 0.5, but for "6." `i` stays on the
        // point and the whole-line check returns 0.
        if (j > i + 1) {
            digits = true;
            i = j;
        }
    }
    // The whole line must be the number: "6.3 beta" or "v7" is not a version.
    if (!digits || i != line.size()) return 0;
    // strtod needs a terminated string, which a view does not promise, hence the copy.
    return std::strtod(std::string(line).c_str(), nullptr);
}

bool IsWebAddress(std::string_view address) {
    auto startsWith = [&](std::string_view scheme) {
        if (address.size() <= scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

Manifest ParseManifest(std::string_view text) {
    Manifest m;
    std::vector<std::string_view> lines = splitLines(text);
    if (lines.empty()) return m;
    m.version = ParseVersion(lines[0]);

    size_t marker = 1;
    while (marker < lines.size() && lines[marker] != "<download>")
        ++marker;
    // Without the marker only the version is reported; message lines already passed are not kept.
    if (marker >= lines.size()) return m;
    m.hasDownload = true;

    std::string message;
    for (size_t i = 1; i < marker; ++i) {
        if (i > 1) message += '\n';
        message += lines[i];
    }
    // The search runs over the joined text, so the link may start in mid-line. The 6 skips
    // "<link>" itself, and the link is copied out before resize cuts it off.
    if (auto at = message.find("<link>"); at != std::string::npos) {
        m.hasLink = true;
        m.link = std::string(trim(std::string_view(message).substr(at + 6)));
        message.resize(at);
    }
    m.message = std::move(message);

    size_t i = marker + 1;
    while (i < lines.size() && lines[i] != "<end>") {
        if (i + 1 >= lines.size() || lines[i + 1] == "<end>") return m; // a URL without its destination
        std::string_view dest = lines[i + 1];
        // A destination line of 8 characters or fewer gives an empty destination, which TargetPath
        // takes as the program folder.
        m.files.push_back({std::string(trim(lines[i])), std::string(dest.size() > 8 ? dest.substr(8) : "")});
        i += 2;
    }
    m.complete = i < lines.size();
    return m;
}

} // namespace clipmoth::options
