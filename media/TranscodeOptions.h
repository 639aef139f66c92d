#pragma once
// The transcoder's option strings, parsed the way the ffmpeg program reads its command line:
// input options (" -vn -ss 1.5 -t 10", and in joined tasks " -vf CHAIN") and output options (" -b:v 800k -b:a
// 128k -ac 2 -ar 44100 -r 25 -c:a aac -c:v libx264 -aspect 16:9 -t 10 -map 0:v -map 0:a:0 -vf
// "scale=800:480""). Per-stream options: the last occurrence wins. Only the options below are known; anything
// else is refused with a message naming it, as is a value the option cannot take. Pure functions, any thread.
#include "common/Result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace clipmoth::media {

struct Ratio {
    int num = 0;
    int den = 1;
    bool operator==(const Ratio&) const = default;
};

struct InputPlan {
    std::optional<int64_t> startUs;    // -ss: accurate seek, this time becomes 0
    std::optional<int64_t> durationUs; // -t: read this much from the start point
    bool noVideo = false;              // -vn: the file's video streams are discarded
    bool noAudio = false;              // -an
    bool noSubtitle = false;           // -sn
    // -vf: this input's own picture chain in a joined task (its crop, bars and scale into the
    // common frame), in place of the output's; "null" for none. Not an option of the program,
    // which never joins inputs.
    std::string filters;
};

// "-map FILE[:TYPE[:INDEX]][?]"
struct StreamMap {
    int file = 0;
    char type = 0;  // 0 every kind, 'v', 'a' or 's'
    int index = -1; // -1 every stream of the kind; with type 0 the stream's index in the file
    bool optional = false;
    std::string text; // as written, for messages
};

enum class Norm { Unknown, Pal, Ntsc, Film };

struct VideoSettings {
    bool disabled = false;          // -vn
    std::string codec;              // encoder name, "copy", or empty for the format's default
    std::optional<int64_t> bitRate; // bit/s
    std::optional<int64_t> maxRate;
    std::optional<int64_t> minRate;
    std::optional<int64_t> bufSize; // bits
    std::optional<int> gop;
    std::optional<double> qscale;   // -qscale / -q:v (the program reads -qscale as -q:v)
    std::optional<Ratio> frameRate; // -r
    std::optional<Ratio> aspect;    // -aspect: display aspect of the output picture
    int width = 0;                  // -s (0: not given)
    int height = 0;
    std::string pixelFormat;                         // -pix_fmt
    std::optional<uint32_t> tag;                     // -tag:v as a fourcc
    std::optional<int> strict;                       // -vstrict
    std::string filters;                             // -vf
    std::map<std::string, std::string> codecOptions; // encoder-private options (svcd's scan_offset, -preset)
    // Colour tags written on the output (-colorspace, -color_primaries, -color_trc, -color_range);
    // empty: the decoded source's own.
    std::string colorspace, colorPrimaries, colorTrc, colorRange;
};

struct AudioSettings {
    bool disabled = false; // -an
    std::string codec;
    std::optional<int64_t> bitRate;
    std::optional<int> channels;   // -ac
    std::optional<int> sampleRate; // -ar
    std::optional<uint32_t> tag;
    std::optional<int> strict;                       // -astrict
    std::map<std::string, std::string> codecOptions; // encoder-private options (libopus's -application)
};

struct SubtitleSettings {
    bool disabled = false; // -sn
    std::string codec;     // only "copy" is carried out
};

struct OutputPlan {
    std::string format; // -f; empty: guessed from the file name
    VideoSettings video;
    AudioSettings audio;
    SubtitleSettings subtitle;
    std::vector<StreamMap> maps;       // empty: automatic stream selection
    std::optional<int64_t> durationUs; // -t
    int volume = 256;                  // -vol, 256 = unchanged
    std::optional<int> threads;        // -threads (0 = automatic)
    std::string target;                // -target as resolved, e.g. "pal-dvd"; empty without
    // Muxer settings of the disc targets.
    std::optional<int> packetSize;
    std::optional<int64_t> muxRate; // bit/s
    std::optional<int64_t> preloadUs;
    std::map<std::string, std::string> formatOptions; // muxer options (-movflags)
};

// Splits an option string at blanks; double quotes group (and are removed). Single quotes are
// kept for the filter parser, which has its own quoting.
Result<std::vector<std::string>> SplitOptions(const std::string& text);

Result<InputPlan> ParseInputOptions(const std::string& text);

// guessNorm is asked only for a "-target" without "pal-", "ntsc-" or "film-"; when it is empty
// or answers Unknown, the options fail ("Could not determine norm ...").
Result<OutputPlan> ParseOutputOptions(const std::string& text, const std::function<Norm()>& guessNorm = {});

// Parsers of single values, as the program reads them; nullopt for a bad text.
std::optional<int64_t> ParseBitRate(const std::string& text); // "128k", "12.2k", "1150000", "2M"
std::optional<int64_t> ParseTimeUs(const std::string& text);  // "1.5", "90", "00:01:30.5"
std::optional<Ratio> ParseFrameRate(const std::string& text); // "25", "23.976", "30000/1001", "ntsc"
std::optional<Ratio> ParseAspect(const std::string& text);    // "16:9", "4/3", "1.7778"
std::optional<uint32_t> ParseTag(const std::string& text);    // "DIVX" (fourcc) or a number

} // namespace clipmoth::media
