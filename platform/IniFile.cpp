/*
 * Reads and changes INI files as a list of text lines, keeping nothing between calls but the path
 * and the last write error. Reads go through find, which scans for the section and key; the typed
 * reads convert its text or fall back to the caller's default. Writes go through writeString,
 * which loads the lines afresh, changes or inserts one entry and replaces the file by a rename, so
 * other lines and comments keep their place.
 */
#include "platform/IniFile.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace clipmoth::platform {
namespace {

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

bool equalNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first, so "Key" does not match "Keys".
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

struct Lines {
    std::vector<std::string> lines;
    bool crlf = false;
};

// False only when the file cannot be opened; an empty file gives true and no lines. One line
// ending in "\r\n" is enough to set crlf for the whole file.
bool loadLines(const std::string& path, Lines& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            out.crlf = true;
        }
        out.lines.push_back(line);
    }
    return true;
}

// Returns the section name when the line is a section header.
std::optional<std::string> sectionOf(const std::string& line) {
    std::string t = trim(line);
    if (t.size() >= 2 && t.front() == '[') {
        // Text after the first "]" is ignored: "[ Main ] x" gives "Main".
        size_t close = t.find(']');
        if (close != std::string::npos) return trim(t.substr(1, close - 1));
    }
    return std::nullopt;
}

// Splits "key=value"; false for lines without "=".
bool keyValueOf(const std::string& line, std::string& key, std::string& value) {
    // The first "=" splits, so "a=b=c" gives the key "a" and the value "b=c". Comment marks have
    // no meaning here: ";a=1" is simply the key ";a".
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = trim(line.substr(0, eq));
    value = trim(line.substr(eq + 1));
    return true;
}

} // namespace

std::optional<std::string> IniFile::find(const std::string& section, const std::string& key) const {
    Lines f;
    if (!loadLines(m_path, f)) return std::nullopt;
    bool inSection = false;
    bool sectionSeen = false;
    for (const auto& line : f.lines) {
        if (auto s = sectionOf(line)) {
            if (inSection) return std::nullopt; // only the first matching section counts
            inSection = equalNoCase(*s, section) && !sectionSeen;
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection) continue;
        std::string k, v;
        if (keyValueOf(line, k, v) && equalNoCase(k, key)) {
            // A value wrapped in double quotes is read without them.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return std::nullopt;
}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    std::string v = find(section, key).value_or(def);
    // Counts bytes, and cuts a long default just as it cuts a stored value.
    if (v.size() > kMaxRead) v.resize(kMaxRead);
    return v;
}

std::optional<int64_t> IniFile::parseInteger(const std::string& raw) {
    std::string t = trim(raw);
    if (t.empty()) return std::nullopt;
    bool negative = false;
    size_t i = 0;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        i = 1;
    }
    int base = 10;
    // The prefix may follow a sign: "-0x10" gives -16. A bare "0x" leaves no digits and is refused
    // by the next check, as is a lone sign.
    if (t.size() > i + 1 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size()) return std::nullopt;
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        // Tested before multiplying, so v cannot wrap: 18446744073709551615 still gets through,
        // while one more as the last digit gives nullopt.
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return std::nullopt;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    int64_t s = static_cast<int64_t>(v);
    return negative ? -s : s;
}

int64_t IniFile::readInteger(const std::string& section, const std::string& key, int64_t def) const {
    auto v = find(section, key);
    if (!v) return def;
    return parseInteger(*v).value_or(def);
}

bool IniFile::readBool(const std::string& section, const std::string& key, bool def) const {
    // Any number but 0 is true. Words such as "yes" are not integers, so they give the default.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    Lines f;
    loadLines(m_path, f); // a missing file is created by the first write
    int sectionLine = -1;
    // The last line in the section that is not blank, or the header itself when nothing follows
    // it. A new key goes right after it, before the blank lines that set off the next section:
    // with "[A]", "x=1", "", "[B]" it is 1, and the entry is inserted at index 2.
    int lastKeyLine = -1;
    int keyLine = -1;
    bool inSection = false;
    for (size_t i = 0; i < f.lines.size(); ++i) {
        if (auto s = sectionOf(f.lines[i])) {
            // The next header ends the search, so a second section of the same name is never
            // changed, just as find never reads it.
            if (inSection) break;
            if (sectionLine < 0 && equalNoCase(*s, section)) {
                inSection = true;
                sectionLine = static_cast<int>(i);
                lastKeyLine = sectionLine;
            }
            continue;
        }
        if (!inSection) continue;
        std::string k, v;
        if (keyValueOf(f.lines[i], k, v)) {
            lastKeyLine = static_cast<int>(i);
            if (equalNoCase(k, key)) {
                keyLine = static_cast<int>(i);
                break;
            }
        } else if (!trim(f.lines[i]).empty()) {
            lastKeyLine = static_cast<int>(i);
        }
    }
    std::string entry = key + "=" + value;
    if (keyLine >= 0) {
        // The key keeps the spelling it already has in the file.
        std::string existing, ignored;
        keyValueOf(f.lines[static_cast<size_t>(keyLine)], existing, ignored);
        f.lines[static_cast<size_t>(keyLine)] = existing + "=" + value;
    } else if (sectionLine >= 0) {
        f.lines.insert(f.lines.begin() + lastKeyLine + 1, entry);
    } else {
        // No such section yet: header and entry go at the end of the file, which is also how an
        // empty or new file gets its first lines.
        f.lines.push_back("[" + section + "]");
        f.lines.push_back(entry);
    }

    // Write beside the file and rename over it, so a failed write never leaves half a file.
    const std::string tmp = m_path + ".tmp" + std::to_string(::getpid());
    // Stays false when the temporary file cannot be opened, so that case reaches the same error
    // below.
    bool ok = false;
    if (FILE* out = std::fopen(tmp.c_str(), "wb")) {
        // Every line is written with the one ending chosen here, so a file with mixed endings
        // comes out uniform, and its last line gets an ending even if it had none.
        const char* eol = f.crlf ? "\r\n" : "\n";
        ok = true;
        for (const auto& line : f.lines) {
            if (std::fputs(line.c_str(), out) < 0 || std::fputs(eol, out) < 0) ok = false;
        }
        // stdio buffers the text, so a full disk may show only when fclose flushes it. The result
        // must be known before the rename replaces the good file.
        if (std::fclose(out) != 0) ok = false;
        if (ok && std::rename(tmp.c_str(), m_path.c_str()) != 0) ok = false;
        if (!ok) std::remove(tmp.c_str());
    }
    if (!ok) {
        char buf[4096];
        std::snprintf(buf, sizeof buf, "Unable to write to %s", m_path.c_str());
        m_lastError = buf;
        return false;
    }
    m_lastError.clear();
    return true;
}

bool IniFile::writeInteger(const std::string& section, const std::string& key, int64_t value) {
    return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(const std::string& section, const std::string& key, bool value) {
    return writeString(section, key, value ? "1" : "0");
}

} // namespace clipmoth::platform
