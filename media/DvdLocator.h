#pragma once
// The DVD locator: the "opendvd:" name of one DVD title with its chapter range, audio and
// subpicture streams, channel count and deinterlacing. It goes wherever a file name goes; the
// prober and the transcoder open it through DvdInput.
//   opendvd:SOURCE|Title=1,FromChapter=1,ToChapter=3,AudioID=128,SubtitleID=0,AudioChannels=2,Deinterlace=0
// SOURCE is a drive, a folder (with its trailing "/") or an ISO image. Pure functions, any thread.
#include <optional>
#include <string>

namespace clipmoth::media {

struct DvdLocator {
    std::string source;
    int title = 1;       // 1-based, in the order the library lists the titles
    int fromChapter = 1; // 1-based, inclusive
    int toChapter = 1;
    int audioId = 0;    // 0: no audio
    int subtitleId = 0; // 0: no subtitle
    int audioChannels = 0;
    bool deinterlace = false;
    bool operator==(const DvdLocator&) const = default;
};

constexpr const char* kDvdLocatorPrefix = "opendvd:";

bool IsDvdLocator(const std::string& name);
std::string BuildDvdLocator(const DvdLocator& locator);
// nullopt when the text is no well-formed locator: every field present, in order, in decimal.
std::optional<DvdLocator> ParseDvdLocator(const std::string& text);

} // namespace clipmoth::media
