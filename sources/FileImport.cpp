#include "sources/FileImport.h"

#include "common/FitInBox.h"
#include "common/TextFormat.h"
#include "media/Prober.h"
#include "sources/ImportProbing.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>

namespace clipmoth::sources {

namespace {

// Where the probe looks: 0.1 s in, past a possibly black or damaged first picture.
constexpr int64_t kProbeSeekUs = 100000;
// The duration a single picture reports (one frame at 25 frames per second).
constexpr const char* kSinglePictureDuration = "00:00:00.040";
// The prober's report keeps each value within this many characters of its label.
constexpr size_t kFieldScan = 51;

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// The end of a field that starts at `from`: the first of `stops` within kFieldScan characters of
// it, else the end of that window (or of the text).
size_t fieldEnd(const std::string& text, size_t from, const char* stops) {
    const size_t limit = std::min(text.size(), from + kFieldScan);
    for (size_t i = from; i < limit; ++i)
        if (std::strchr(stops, text[i])) return i;
    return limit;
}

// Area-weighted average of one channel row or column: source sample i covers [i*dst, (i+1)*dst)
// and destination sample x covers [x*src, (x+1)*src), both in units of 1/(src*dst) of the span,
// so the weights are exact integers that sum to src.
struct Span {
    int first = 0;
    std::vector<uint32_t> weights;
};

std::vector<Span> areaSpans(int src, int dst) {
    std::vector<Span> spans(static_cast<size_t>(dst));
    for (int x = 0; x < dst; ++x) {
        const int64_t lo = int64_t{x} * src;
        const int64_t hi = int64_t{x + 1} * src;
        Span& s = spans[static_cast<size_t>(x)];
        s.first = static_cast<int>(lo / dst);
        for (int i = s.first; i < src && int64_t{i} * dst < hi; ++i) {
            const int64_t a = std::max(lo, int64_t{i} * dst);
            const int64_t b = std::min(hi, int64_t{i + 1} * dst);
            s.weights.push_back(static_cast<uint32_t>(b - a));
        }
    }
    return spans;
}

// Shrinks (or copies) a BGR/BGRA picture to tw x th BGR with the area filter.
Image areaResample(const Image& src, int tw, int th) {
    Image out = Image::blank(tw, th, 3);
    const auto hs = areaSpans(src.width, tw);
    const auto vs = areaSpans(src.height, th);
    const int bpp = src.bytesPerPixel;
    // Horizontal pass into sums weighted by up to src.width per output sample.
    std::vector<uint32_t> rows(static_cast<size_t>(src.height) * static_cast<size_t>(tw) * 3);
    for (int y = 0; y < src.height; ++y) {
        const uint8_t* in = src.row(y);
        uint32_t* o = rows.data() + static_cast<size_t>(y) * static_cast<size_t>(tw) * 3;
        for (int x = 0; x < tw; ++x) {
            const Span& s = hs[static_cast<size_t>(x)];
            uint32_t b = 0, g = 0, r = 0;
            for (size_t k = 0; k < s.weights.size(); ++k) {
                const uint8_t* p =
                    in + static_cast<size_t>(s.first + static_cast<int>(k)) * static_cast<size_t>(bpp);
                b += p[0] * s.weights[k];
                g += p[1] * s.weights[k];
                r += p[2] * s.weights[k];
            }
            o[x * 3 + 0] = b;
            o[x * 3 + 1] = g;
            o[x * 3 + 2] = r;
        }
    }
    const uint64_t total = uint64_t(src.width) * uint64_t(src.height);
    for (int y = 0; y < th; ++y) {
        const Span& s = vs[static_cast<size_t>(y)];
        uint8_t* o = out.row(y);
        for (int x = 0; x < tw * 3; ++x) {
            uint64_t sum = 0;
            for (size_t k = 0; k < s.weights.size(); ++k)
                sum += uint64_t(rows[static_cast<size_t>(s.first + static_cast<int>(k)) *
                                         static_cast<size_t>(tw) * 3 +
                                     static_cast<size_t>(x)]) *
                       s.weights[k];
            o[x] = static_cast<uint8_t>(std::min<uint64_t>(255, (sum + total / 2) / total));
        }
    }
    return out;
}

} // namespace

bool ImportReplacesDvdTitles(const SourceList& list) {
    return list.count() > 0 && list.dvdMode();
}

int64_t SourceVideoBitRate(const std::string& infoText, int64_t streamBitRate) {
    std::string value;
    const auto at = infoText.find("bitrate: ");
    if (at != std::string::npos) {
        const size_t from = at + 9;
        const size_t end = fieldEnd(infoText, at, ",\r");
        if (end > from) value = infoText.substr(from, end - from);
        // Less the unit: "950 kb/s" -> "950 ".
        value = value.size() > 4 ? value.substr(0, value.size() - 4) : std::string();
    }
    if (streamBitRate > 1000 && streamBitRate < 9000000) value = std::to_string(streamBitRate / 1000);
    int64_t kbits = 0;
    if (!ParseInt64(trimmed(value), kbits)) kbits = 1000;
    return kbits * 1000;
}

std::string ReportDurationText(const std::string& infoText) {
    const auto at = infoText.find("Duration:");
    if (at == std::string::npos || at + 10 > infoText.size()) return {};
    return infoText.substr(at + 10, 12);
}

std::string ReportSizeText(const std::string& infoText) {
    const auto at = infoText.find("File Size:");
    if (at == std::string::npos) return {};
    const size_t from = at + 11;
    const size_t end = fieldEnd(infoText, at, "\r\n");
    return end > from ? ToUpper(infoText.substr(from, end - from)) : std::string();
}

std::string OutputBaseName(const std::string& path, int listCount) {
    std::string name = FileNameOf(path);
    std::replace(name.begin(), name.end(), '.', '_');
    return name + "_Output_" + std::to_string(listCount + 1);
}

std::string SourceKindOf(const std::string& path) {
    const std::string name = FileNameOf(path);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : ToUpper(name.substr(dot + 1));
}

std::string SourceAspectText(double stream0Aspect, int width, int height) {
    std::string text = FormatNumber(stream0Aspect);
    if (text == "-1") return "0";
    if (text == "0") return height > 0 ? FormatNumber(static_cast<double>(width) / height) : "0";
    return text;
}

Image MakeThumbnail(const Image& picture, int width, int height) {
    if (picture.empty() || width <= 0 || height <= 0 ||
        (picture.bytesPerPixel != 3 && picture.bytesPerPixel != 4))
        return {};
    Image out = Image::blank(width, height, 3); // black
    const FittedSize fitted = ShrinkIntoBox(picture.width, picture.height, width, height);
    const int tw = fitted.width, th = fitted.height;
    const Image small = areaResample(picture, tw, th);
    const int ox = (width - tw) / 2;
    const int oy = (height - th) / 2;
    for (int y = 0; y < th; ++y)
        std::memcpy(out.row(oy + y) + static_cast<size_t>(ox) * 3, small.row(y), static_cast<size_t>(tw) * 3);
    return out;
}

std::string ImportPath(const std::string& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) return path;
    return abs.lexically_normal().string();
}

void NameForList(TDVDItem& item, int listCount) {
    item.output.outputBaseName = OutputBaseName(item.source.sourceName, listCount);
    item.output.outputName = item.output.outputBaseName;
}

Result<std::unique_ptr<TDVDItem>> ProbeFile(const std::string& fullPath, const ProbeOptions& options) {
    media::Prober prober;
    if (auto opened = prober.open(fullPath); !opened) return makeError("cannot open", opened.error().detail);
    // Without a thumbnail any picture proves the video decodes: the first one, without a seek.
    if (options.thumbnail) prober.seek(kProbeSeekUs);
    bool decoded = prober.decodeNextVideoFrame();
    if (!decoded && options.thumbnail && !prober.videoStreams().empty()) {
        // A stream whose only key frame is its first picture (a short clip, a broadcast or camera
        // recording cut anywhere) has nothing to start from after the seek: read it again from its
        // first byte. (A seek back to 0 is no help: a transport stream has no index, and the
        // demuxer's search for time 0 lands past that key frame too.)
        prober.close();
        if (prober.open(fullPath)) decoded = prober.decodeNextVideoFrame();
    }
    if (!decoded)
        return makeError(prober.videoStreams().empty() ? "no video stream" : "no decodable video frame");
    const std::string info = prober.fileInfoText();
    const std::string clock = ReportDurationText(info);
    if (clock == kSinglePictureDuration)
        return makeError(std::string("single picture (duration ") + kSinglePictureDuration + ")");
    const int width = prober.pictureWidth();
    const int height = prober.pictureHeight();

    auto item = SourceList::createItem();
    TDVDItem& it = *item;
    it.source.sourceName = fullPath;
    it.checked = true;
    it.source.durationUs = prober.durationUs();
    it.texts.durationText = clock.substr(0, 8);
    it.texts.sourceSizeText = ReportSizeText(info);

    // The thumbnail shows the picture after the one just decoded; a file that has none keeps an
    // empty thumbnail.
    Image picture;
    // Shrunk while converted to four times the thumbnail's size: the thumbnail's own averaging
    // then sees the same picture, without a full-size copy of an HD frame.
    if (options.thumbnail && prober.decodeNextVideoFrame() &&
        prober.copyPicture(picture, 3, kFileThumbWidth * 4, kFileThumbHeight * 4))
        it.texts.thumbnail = MakeThumbnail(picture);

    it.source.sourceWidth = width;
    it.source.sourceHeight = height;
    it.titleBlock.setPictureWidth(width);
    it.titleBlock.setPictureHeight(height);
    it.titleBlock.setAspectCode(999);
    it.output.volume = -1;
    it.job.progressPercent = 0;
    it.job.jobPositionUs = 0;
    it.job.jobTotalUs = 0;
    it.job.statusText.clear();
    it.source.hasVideo = !prober.videoStreams().empty();
    it.source.hasAudio = !prober.audioStreams().empty();

    const media::VideoStreamInfo* video = prober.defaultVideoStream();
    const media::AudioStreamInfo* audio = prober.defaultAudioStream();
    it.source.sourceVideoBitRate = SourceVideoBitRate(info, video ? video->bitRate : 0);
    it.source.sourceVideoCodec = video ? ToLower(video->codecName) : std::string();
    it.source.sourceAudioCodec = audio ? ToLower(audio->codecName) : std::string();
    it.source.sourceColorTransfer = video ? video->colorTransfer : std::string();
    it.source.sourceBitDepth = video ? video->bitDepth : 8;
    it.source.sourceFrameRate =
        video && video->frameRateDen != 0
            ? static_cast<double>(video->frameRateNum) / static_cast<double>(video->frameRateDen)
            : 0.0;
    it.source.sourceNominalFrameRate = video ? static_cast<double>(video->nominalRateNum) /
                                                   static_cast<double>(std::max(video->nominalRateDen, 1))
                                             : 0.0;
    if (audio) {
        it.source.sourceSampleRate = audio->sampleRate;
        it.source.sourceAudioBitRate = audio->bitRate;
        it.source.sourceChannels = audio->channels;
    }
    // The aspect of the video stream the job maps, wherever it sits among the streams.
    it.source.sourceAspectText = SourceAspectText(prober.videoDisplayAspect(), width, height);
    it.texts.stateText = "Ready";
    it.source.sourceKind = SourceKindOf(fullPath);
    it.trim.trimStart = 0;
    it.trim.trimEnd = it.source.durationUs;
    return item;
}

ImportResult ImportFiles(const std::vector<std::string>& paths, SourceList& list,
                         const ImportOptions& options) {
    ImportRun run(paths, list, options.prepareItem);
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<std::pair<size_t, ProbeOutcome>> ready; // guarded by lock
    ProbePool pool(
        run.fullPaths(), run.needsProbe(), options.threads,
        [&](size_t i, ProbeOutcome outcome) {
            {
                std::lock_guard guard(lock);
                ready.emplace_back(i, std::move(outcome));
            }
            arrived.notify_one();
        },
        options.probe);
    while (!run.finished()) {
        std::deque<std::pair<size_t, ProbeOutcome>> batch;
        {
            std::unique_lock guard(lock);
            arrived.wait(guard, [&] { return !ready.empty(); });
            batch.swap(ready);
        }
        for (auto& [i, outcome] : batch)
            run.probed(i, std::move(outcome));
    }
    return run.result();
}

bool MakeListReady(SourceList& list) {
    if (list.empty()) return false;
    list.setCurrentIndex(0);
    list.at(0).checked = true;
    list.notifyChanged(0);
    return true;
}

} // namespace clipmoth::sources
