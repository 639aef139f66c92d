#include "profiles/Format.h"

#include "common/SizeLimit.h"
#include "common/TextFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

namespace clipmoth::profiles {

const char* const kCategoryNames[kCategoryCount] = {"Recent", "Lumia",   "Nseries", "Xseries", "Eseries",
                                                    "Asha",   "5series", "Other",   "Video",   "Audio",
                                                    "HD",     "Web",     "Today"};

const char* const kCatalogueFailure = "Initialization failed, please reinstall! Code=003";

const char* CategoryName(int category) {
    return category >= 0 && category < kCategoryCount ? kCategoryNames[category] : "";
}

const std::vector<std::string>& KnownIconNames() {
    // The last six picture the page of today's phones and apps.
    static const std::vector<std::string> names = {
        "3GP",       "3GP2",      "702T",        "AAC",       "AC3",      "AIFF",     "ASF",       "ASHA201",
        "ASHA300",   "ASHA302",   "ASHA309",     "ASHA311",   "AU",       "AVI",      "C2",        "C6",
        "C7",        "DV",        "E5",          "E6",        "E66",      "E7",       "E73",       "FACEBOOK",
        "FLAC",      "FLV",       "HDAVI",       "HDMKV",     "HDMOV",    "HDMP4",    "HDMPG",     "HDTS",
        "HDWMV",     "LUMIA1020", "LUMIA1520",   "LUMIA2520", "LUMIA510", "LUMIA610", "LUMIA610C", "LUMIA710",
        "LUMIA800",  "LUMIA800C", "LUMIA810",    "LUMIA820",  "LUMIA822", "LUMIA900", "LUMIA920",  "LUMIA928",
        "LUMIAICON", "M4A",       "M4V",         "MKA",       "MKV",      "MOV",      "MP3",       "MP4",
        "MPG",       "MYSPACE",   "N3050",       "N3070",     "N3080",    "N3090",    "N3110",     "N5230",
        "N5530",     "N5630",     "N5700",       "N5800",     "N603",     "N700",     "N701",      "N8",
        "N810",      "N86",       "N9",          "N900",      "N950",     "N97",      "N97MINI",   "OGG",
        "ORO",       "OTHERS",    "PUREVIEW808", "SWF",       "T7",       "WAV",      "WMA",       "WMV",
        "X1",        "X2",        "X3",          "X5",        "X6",       "X7",       "YAHOO",     "YOUTUBE",
        "PHONE",     "PHONEHEVC", "VERTICAL",    "AV1",       "VP9",      "VOICE",
        "SEND16",    "SEND25",    "SEND100",
    };
    return names;
}

namespace {

// The file as the reader sees it: a list of lines consumed from the front. Line 0 is never
// looked at; the current line is always the one after it. Every access is checked, so a file
// that ends early fails instead of reading past its end.
class LineReader {
public:
    explicit LineReader(std::vector<std::string> lines) : m_lines(std::move(lines)) {}

    bool atEnd() const { return m_pos >= m_lines.size(); }
    const std::string& current() const { return m_lines[m_pos]; }
    void advance() { ++m_pos; }
    // 1-based line number in the file, for the failure detail.
    size_t lineNumber() const { return m_pos + 1; }

private:
    std::vector<std::string> m_lines;
    size_t m_pos = 1;
};

// Lines end at CR LF, LF or a lone CR; a final line break does not start an empty line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    bool pending = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            pending = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
            pending = true;
        }
    }
    if (pending) lines.push_back(std::move(line));
    return lines;
}

// The text between the first ">" and the next "<" after it; empty when no "<" follows. A line
// without ">" gives the text before its first "<" (nothing when it has none either).
std::string elementValue(const std::string& line) {
    const size_t gt = line.find('>');
    if (gt == std::string::npos) {
        const size_t lt = line.find('<');
        return lt == std::string::npos ? std::string() : line.substr(0, lt);
    }
    const size_t lt = line.find('<', gt + 1);
    if (lt == std::string::npos) return {};
    return line.substr(gt + 1, lt - gt - 1);
}

// A decimal integer with an optional sign that fits 32 bits, and nothing else.
bool parseInt32(const std::string& text, int32_t& out) {
    size_t digits = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) digits = 1;
    if (digits == text.size()) return false;
    for (size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    // from_chars takes a "-" but not a "+".
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(first, last, v, 10);
    if (ec != std::errc() || end != last) return false;
    out = v;
    return true;
}

// The values between successive pairs of double quotes of the header line.
std::vector<std::string> quotedValues(const std::string& line) {
    std::vector<std::string> values;
    size_t pos = 0;
    for (;;) {
        const size_t open = line.find('"', pos);
        if (open == std::string::npos) break;
        const size_t close = line.find('"', open + 1);
        if (close == std::string::npos) break;
        values.push_back(line.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return values;
}

class Reader {
public:
    explicit Reader(const std::string& text) : m_in(splitLines(text)) {}

    Result<std::vector<TFormat>> read() {
        std::vector<TFormat> profiles;
        for (;;) {
            if (m_in.atEnd()) return fail("the file ends before </Product>");
            if (Contains(m_in.current(), "</Product>")) break;
            TFormat f;
            if (!readProfile(f)) return fail(m_problem);
            profiles.push_back(std::move(f));
        }
        return profiles;
    }

private:
    Error fail(const std::string& what) const {
        return makeError(kCatalogueFailure, "format.dat line " + std::to_string(m_line) + ": " + what);
    }

    // The current line, remembering where we are for the failure detail.
    bool line(const std::string*& out, const char* what) {
        m_line = m_in.lineNumber();
        if (m_in.atEnd()) {
            m_problem = std::string("missing line (") + what + ")";
            return false;
        }
        out = &m_in.current();
        return true;
    }
    bool skip(const char* what) {
        const std::string* l = nullptr;
        if (!line(l, what)) return false;
        m_in.advance();
        return true;
    }
    bool text(std::string& out, const char* what) {
        const std::string* l = nullptr;
        if (!line(l, what)) return false;
        out = elementValue(*l);
        m_in.advance();
        return true;
    }
    bool number(int32_t& out, const char* what) {
        std::string value;
        if (!text(value, what)) return false;
        if (!parseInt32(value, out)) {
            m_problem = std::string("bad number \"") + value + "\" (" + what + ")";
            return false;
        }
        return true;
    }
    bool number64(int64_t& out, const char* what) {
        int32_t v = 0;
        if (!number(v, what)) return false;
        out = v; // the file holds 32-bit values; the wide fields take them sign-extended
        return true;
    }
    // An optional element is recognised by its tag on the current line.
    bool has(const char* tag) const { return !m_in.atEnd() && Contains(m_in.current(), tag); }

    bool readProfile(TFormat& f) {
        const std::string* header = nullptr;
        if (!line(header, "header")) return false;
        const auto values = quotedValues(*header);
        if (values.size() < 5) {
            m_problem = "the header holds fewer than five quoted values";
            return false;
        }
        if (!parseInt32(values[0], f.ID)) {
            m_problem = "bad number \"" + values[0] + "\" (ID)";
            return false;
        }
        f.Ext = values[1];
        f.Extra = values[2];
        f.Icon = values[3];
        if (!parseInt32(values[4], f.Category)) {
            m_problem = "bad number \"" + values[4] + "\" (Category)";
            return false;
        }
        m_in.advance();

        if (!text(f.Name, "Name") || !skip("after Name")) return false;
        if (!text(f.Note, "Note") || !text(f.Resolutions, "Resolutions") ||
            !text(f.FrameRates, "FrameRates") || !text(f.VideoBitRates, "VideoBitRates") ||
            !text(f.AudioBitRates, "AudioBitRates") || !text(f.SampleRates, "SampleRates") ||
            !text(f.ChannelList, "ChannelList"))
            return false;

        if (has("<AudioEnclist>") && !text(f.AudioEnclist, "AudioEnclist")) return false;
        if (has("<AudioEnclist/>")) m_in.advance();
        if (has("<VideoEnclist>") && !text(f.VideoEnclist, "VideoEnclist")) return false;
        if (has("<VideoEnclist/>")) m_in.advance();

        if (!skip("before Width") || !number(f.Width, "Width")) return false;
        if (!skip("after Width")) return false;
        int32_t frameRate = 0;
        if (!number(f.Height, "Height") || !number64(f.VideoBitRate, "VideoBitRate") ||
            !number(frameRate, "FrameRate") || !number64(f.SampleRate, "SampleRate") ||
            !number64(f.AudioBitRate, "AudioBitRate") || !number(f.ChannelCount, "ChannelCount") ||
            !number(f.Value1, "Value1") || !number(f.Value2, "Value2") || !number(f.Value3, "Value3"))
            return false;
        f.FrameRate = frameRate / 1000.0; // stored in thousandths of a frame per second

        if (has("<AudioEncoder>") && !text(f.AudioEncoder, "AudioEncoder")) return false;
        if (has("<AudioEncoder/>")) m_in.advance();
        if (has("<VideoEncoder>") && !text(f.VideoEncoder, "VideoEncoder")) return false;
        if (has("<VideoEncoder/>")) m_in.advance();
        if (has("<Norm>") && !number(f.Norm, "Norm")) return false;
        if (has("<Formate>") && !number(f.Formate, "Formate")) return false;
        if (has("<MaxSize>")) {
            std::string limit;
            if (!text(limit, "MaxSize")) return false;
            const auto bytes = ParseSizeLimit(limit);
            if (!bytes) {
                m_problem = "bad size \"" + limit + "\" (MaxSize)";
                return false;
            }
            f.MaxSize = *bytes;
        }

        return skip("closing line") && skip("closing line");
    }

    LineReader m_in;
    size_t m_line = 1;
    std::string m_problem;
};

// Renumbers the sorted categories 1, 2, 3 ... without gaps. The first profile keeps its value;
// each later change of the file value opens the next group.
void compactCategories(std::vector<TFormat>& profiles) {
    if (profiles.empty()) return;
    int32_t group = profiles[0].Category;     // number of the group opened last
    int32_t groupFile = profiles[0].Category; // its value in the file
    int32_t previousFile = profiles[0].Category;
    for (size_t i = 1; i < profiles.size(); ++i) {
        const int32_t file = profiles[i].Category;
        if (file != previousFile && file != groupFile) {
            ++group;
            groupFile = file;
        }
        if (file == groupFile) profiles[i].Category = group;
        previousFile = file;
    }
}

} // namespace

Result<Catalogue> Catalogue::parse(const std::string& text) {
    auto read = Reader(text).read();
    if (!read) return read.error();
    Catalogue c;
    c.m_profiles = std::move(read.value());
    if (c.m_profiles.empty()) {
        // Everything downstream starts from profile 0; a catalogue without one cannot run.
        return makeError(kCatalogueFailure, "format.dat holds no profile");
    }
    // Stable by category, so profiles of one page keep their file order (the same order as
    // the repeated neighbour exchanges of a bubble sort).
    std::stable_sort(c.m_profiles.begin(), c.m_profiles.end(),
                     [](const TFormat& a, const TFormat& b) { return a.Category < b.Category; });
    compactCategories(c.m_profiles);
    return c;
}

Result<Catalogue> Catalogue::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError(kCatalogueFailure, "cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return makeError(kCatalogueFailure, "cannot read " + path);
    return parse(text.str());
}

int Catalogue::findByName(const std::string& name) const {
    const auto lower = [](std::string s) {
        for (auto& ch : s)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    };
    const std::string wanted = lower(name);
    for (int i = 0; i < count(); ++i)
        if (lower(m_profiles[static_cast<size_t>(i)].Name) == wanted) return i;
    return -1;
}

int StartupProfileIndex(int stored, int profileCount) {
    return stored >= 0 && stored < profileCount ? stored : 0;
}

bool IsUsableRecent(int stored, int profileCount) {
    return stored >= 0 && stored < profileCount;
}

std::vector<int> UsableRecentProfiles(const std::vector<int>& slots, int profileCount) {
    std::vector<int> out;
    std::copy_if(slots.begin(), slots.end(), std::back_inserter(out),
                 [&](int v) { return IsUsableRecent(v, profileCount); });
    return out;
}

std::vector<std::string> SplitCommaList(const std::string& text) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::vector<std::string> items;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && blank(text[i]))
        ++i;
    if (i == n) return items;
    for (;;) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i; // closing quote
                    break;
                }
                item += text[i++];
            }
            // Anything between the closing quote and the next comma stays with the item.
            while (i < n && text[i] != ',')
                item += text[i++];
        } else {
            while (i < n && text[i] != ',')
                item += text[i++];
        }
        items.push_back(std::move(item));
        if (i >= n) break;
        ++i; // the comma
        while (i < n && blank(text[i]))
            ++i;
        if (i >= n) {
            items.emplace_back(); // a comma at the very end adds an empty item
            break;
        }
    }
    return items;
}

} // namespace clipmoth::profiles
