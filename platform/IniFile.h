#pragma once
// Private-profile INI access: every call opens the file, reads or writes, and closes it again,
// so a value written anywhere is on disk when the call returns.
// Rules: section and key names compare without case; the first matching section and key win;
// text reads are cut at 2047 characters; integers are decimal or "0x" hexadecimal, anything
// else (or a missing key) gives the caller's default. A missing or unreadable file reads as empty.
#include <cstdint>
#include <optional>
#include <string>

namespace clipmoth::platform {

class IniFile {
public:
    explicit IniFile(std::string path) : m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }

    // The raw value, if the key is present.
    std::optional<std::string> find(const std::string& section, const std::string& key) const;

    std::string readString(const std::string& section, const std::string& key, const std::string& def) const;
    int64_t readInteger(const std::string& section, const std::string& key, int64_t def) const;
    bool readBool(const std::string& section, const std::string& key, bool def) const;

    // Writes replace the first matching key, or add the key (and its section) at the end.
    // On failure they return false and lastError() holds "Unable to write to <path>".
    bool writeString(const std::string& section, const std::string& key, const std::string& value);
    bool writeInteger(const std::string& section, const std::string& key, int64_t value);
    bool writeBool(const std::string& section, const std::string& key, bool value);

    const std::string& lastError() const { return m_lastError; }

    // Parses an integer the way reads do; nullopt for text that is neither decimal nor "0x" hex.
    static std::optional<int64_t> parseInteger(const std::string& text);

    static constexpr size_t kMaxRead = 2047;

private:
    std::string m_path;
    std::string m_lastError;
};

} // namespace clipmoth::platform
