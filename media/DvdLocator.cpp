/*
 * Writes a DvdLocator as one line of text and reads it back. The builder emits the seven fields in
 * a fixed order and checks nothing; the parser accepts that order alone, without spaces, and
 * applies the range checks, so a locator with values in range comes back equal.
 */
#include "media/DvdLocator.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace clipmoth::media {

bool IsDvdLocator(const std::string& name) {
    return name.starts_with(kDvdLocatorPrefix);
}

std::string BuildDvdLocator(const DvdLocator& l) {
    // The fixed text and seven 32-bit numbers stay below 160 characters; the source, of any
    // length, is joined outside the buffer.
    char fields[256];
    std::snprintf(
        fields, sizeof fields,
        "|Title=%d,FromChapter=%d,ToChapter=%d,AudioID=%d,SubtitleID=%d,AudioChannels=%d,Deinterlace=%d",
        l.title, l.fromChapter, l.toChapter, l.audioId, l.subtitleId, l.audioChannels, l.deinterlace ? 1 : 0);
    return kDvdLocatorPrefix + l.source + fields;
}

std::optional<DvdLocator> ParseDvdLocator(const std::string& text) {
    if (!IsDvdLocator(text)) return std::nullopt;
    // The source may itself hold "|": the fields start at the last "|Title=".
    const size_t bar = text.rfind("|Title=");
    const size_t prefix = std::string_view(kDvdLocatorPrefix).size();
    // With the bar right after the prefix, at 8, the source is empty.
    if (bar == std::string::npos || bar <= prefix) return std::nullopt;
    DvdLocator l;
    l.source = text.substr(prefix, bar - prefix);
    std::string_view rest(text);
    rest.remove_prefix(bar + 1);
    static const char* const kNames[] = {"Title",      "FromChapter",   "ToChapter",  "AudioID",
                                         "SubtitleID", "AudioChannels", "Deinterlace"};
    int values[7] = {};
    for (int i = 0; i < 7; ++i) {
        const std::string_view name = kNames[i];
        if (!rest.starts_with(name) || rest.size() <= name.size() || rest[name.size()] != '=')
            return std::nullopt;
        rest.remove_prefix(name.size() + 1);
        const char* begin = rest.data();
        const char* end = begin + rest.size();
        // from_chars takes a minus sign but no plus or blank, and fails on overflow. A negative
        // value gets through here and is refused by the checks at the end.
        auto [ptr, ec] = std::from_chars(begin, end, values[i]);
        if (ec != std::errc() || ptr == begin) return std::nullopt;
        rest.remove_prefix(static_cast<size_t>(ptr - begin));
        if (i < 6) {
            if (!rest.starts_with(',')) return std::nullopt;
            rest.remove_prefix(1);
        }
    }
    // Catches text after the last number, such as a trailing comma.
    if (!rest.empty()) return std::nullopt;
    l.title = values[0];
    l.fromChapter = values[1];
    l.toChapter = values[2];
    l.audioId = values[3];
    l.subtitleId = values[4];
    l.audioChannels = values[5];
    if (values[6] != 0 && values[6] != 1) return std::nullopt;
    l.deinterlace = values[6] == 1;
    if (l.title < 1 || l.fromChapter < 1 || l.toChapter < l.fromChapter || l.audioId < 0 ||
        l.subtitleId < 0 || l.audioChannels < 0 || l.source.empty())
        return std::nullopt;
    return l;
}

} // namespace clipmoth::media
