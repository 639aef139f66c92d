#pragma once
// One output profile as read from format.dat, and the catalogue that holds them for the run.
#include "common/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace clipmoth::profiles {

struct TFormat {
    int32_t ID = 0;
    std::string
        Ext; // with its point; may be a pseudo extension (".psp", ".ipod", ".rm10", ".vcd", ".svcd", ".dvd")
    std::string Extra;
    std::string Icon;
    int32_t Category = 0; // chooser page 1..12 after compaction
    std::string Name;
    std::string Note;
    std::string Resolutions; // comma lists of the panel's combos
    std::string FrameRates;
    std::string VideoBitRates;
    std::string AudioBitRates;
    std::string SampleRates;
    std::string ChannelList;
    std::string AudioEnclist;
    std::string VideoEnclist;
    int32_t Width = 0; // -1 = as the source
    int32_t Height = 0;
    int64_t VideoBitRate = 0; // bit/s, -1 automatic
    double FrameRate = 0;     // fps (file value / 1000)
    int64_t SampleRate = 0;   // Hz, -1 as the source
    int64_t AudioBitRate = 0; // bit/s, -1 automatic
    int32_t ChannelCount = 0; // -1 automatic
    int32_t Value1 = 0, Value2 = 0, Value3 = 0;
    std::string AudioEncoder;
    std::string VideoEncoder;
    int32_t Norm = 0; // 0 Auto, 1 PAL, 2 NTSC
    int32_t Formate = 0;
    // A size limit the profile asks for (fit to size), in bytes; 0: none. A profile asks for one
    // with an optional "<MaxSize>" line after the other trailing elements, holding a size text
    // such as 25M or 16MiB (K, M, G are powers of 1000; KiB, MiB, GiB of 1024). Applying the
    // profile copies it into each item's maxSizeBytes, like the profile's other defaults.
    int64_t MaxSize = 0;
};

// The chooser's pages: "Recent", the eleven pages of phones and formats of the catalogue's first
// edition, and "Today" (phones and apps of now).
constexpr int kCategoryCount = 13;
// The chooser's page names, page 0 to 12.
extern const char* const kCategoryNames[kCategoryCount];
// kCategoryNames[category], or "" for a number outside 0..12 (a catalogue with more than twelve
// categories compacts past the last page).
const char* CategoryName(int category);

// The start-up failure of a missing, unreadable or malformed format.dat.
extern const char* const kCatalogueFailure;

// The icon names the program can picture a profile with.
const std::vector<std::string>& KnownIconNames();

class Catalogue {
public:
    // Reads, sorts and compacts the catalogue text. A file that does not follow the layout fails
    // with "Initialization failed, please reinstall! Code=003".
    static Result<Catalogue> parse(const std::string& text);
    static Result<Catalogue> load(const std::string& path);

    int count() const { return static_cast<int>(m_profiles.size()); }
    const TFormat& at(int i) const { return m_profiles.at(static_cast<size_t>(i)); }
    TFormat& at(int i) { return m_profiles.at(static_cast<size_t>(i)); }
    bool contains(int i) const { return i >= 0 && i < count(); }

    // The stored index when it lies in the catalogue, otherwise profile 0.
    int resolveIndex(int stored) const { return contains(stored) ? stored : 0; }

    // First profile whose Name matches (case-insensitive), or -1.
    int findByName(const std::string& name) const;

    std::vector<TFormat>& profiles() { return m_profiles; }
    const std::vector<TFormat>& profiles() const { return m_profiles; }

private:
    std::vector<TFormat> m_profiles;
};

// The current profile at start-up from the stored ProFiles/Default: an index outside the
// catalogue (a settings file written for a longer catalogue) falls back to profile 0.
int StartupProfileIndex(int stored, int profileCount);
// True when a stored recent slot names a profile of the catalogue; -1 (empty) and indices
// outside the catalogue are not shown.
bool IsUsableRecent(int stored, int profileCount);
// The recent slots (Recent_1 first) that name profiles, in slot order.
std::vector<int> UsableRecentProfiles(const std::vector<int>& slots, int profileCount);

// Splits a comma list of the panel: items separated by ","; leading spaces and control
// characters skipped at the start and after each comma; a quoted item runs to its closing
// quote (a doubled quote is one quote); a trailing comma adds an empty item.
std::vector<std::string> SplitCommaList(const std::string& text);

} // namespace clipmoth::profiles
