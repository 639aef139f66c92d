// The file import on real files made with the ffmpeg program, checked against ffprobe.
#include "sources/FileImport.h"

#include "common/TextFormat.h"
#include "profiles/ApplyProfile.h"
#include "tests/support/ClipFormats.h"
#include "tests/support/FfprobeFacts.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace clipmoth::sources {
namespace {

using test::ClipFormat;
using test::FfprobeFacts;

// A profile that keeps the source's settings (every value -1), and one with its own values.
profiles::TFormat sourceProfile() {
    profiles::TFormat p;
    p.Name = "Same as source";
    p.Ext = ".mp4";
    p.Width = p.Height = -1;
    p.VideoBitRate = p.AudioBitRate = p.SampleRate = -1;
    p.FrameRate = -1;
    p.ChannelCount = -1;
    p.AudioEncoder = "aac";
    p.VideoEncoder = "libx264";
    return p;
}

profiles::TFormat phoneProfile() {
    profiles::TFormat p;
    p.Name = "Phone 3GP";
    p.Ext = ".3gp";
    p.Width = 176;
    p.Height = 144;
    p.VideoBitRate = 256000;
    p.FrameRate = 15;
    p.SampleRate = 8000;
    p.AudioBitRate = 12200;
    p.ChannelCount = 1;
    p.AudioEncoder = "libopencore_amrnb";
    p.VideoEncoder = "h263";
    return p;
}

// The import as the window runs it: the chosen profile applied to each new item.
ImportResult importFiles(const std::vector<std::string>& paths, SourceList& list,
                         const profiles::TFormat& profile, int profileIndex, ImportOptions options = {}) {
    // Replaces any prepareItem the caller passed. The lambda refers to this function's parameters,
    // so it must not be kept beyond the call.
    options.prepareItem = [&](TDVDItem& item) {
        profiles::ApplyProfileToItem(profile, profileIndex, item, false);
    };
    return sources::ImportFiles(paths, list, options);
}

// The temporary stream is closed at the end of the statement, so the bytes are in the file when
// this returns. An existing file is truncated first.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, not an error, so callers see a missing
// fixture only through what they do with the bytes.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every field the probe fills, but the thumbnail, as one text: the probe without a thumbnail must
// give the same.
std::string probeFacts(const TDVDItem& it) {
    // Numbers go through the stream's default format, six significant digits, so frame rates that
    // differ only beyond that compare as equal.
    std::ostringstream s;
    s << it.source.sourceName << " checked=" << it.checked << " duration=" << it.source.durationUs << " "
      << it.texts.durationText << " size=" << it.texts.sourceSizeText << " picture=" << it.source.sourceWidth
      << "x" << it.source.sourceHeight << " block=" << it.titleBlock.pictureWidth() << "x"
      << it.titleBlock.pictureHeight() << "/" << it.titleBlock.aspectCode() << " video=" << it.source.hasVideo
      << " " << it.source.sourceVideoCodec << " " << it.source.sourceVideoBitRate << " "
      << it.source.sourceFrameRate << " audio=" << it.source.hasAudio << " " << it.source.sourceAudioCodec
      << " " << it.source.sourceSampleRate << " " << it.source.sourceAudioBitRate << " "
      << it.source.sourceChannels << " aspect=" << it.source.sourceAspectText
      << " kind=" << it.source.sourceKind << " state=" << it.texts.stateText << " trim=" << it.trim.trimStart
      << "-" << it.trim.trimEnd << " output=" << it.output.outputBaseName << " " << it.texts.outputSizeText
      << " volume=" << it.output.volume;
    return s.str();
}

ImportOptions withoutThumbnails() {
    ImportOptions options;
    options.probe.thumbnail = false;
    return options;
}

// The bit rate rule worked out from ffprobe's figures.
int64_t expectedVideoBitRate(const FfprobeFacts& facts) {
    // The file must have a video stream, since the result of first is dereferenced unchecked. The
    // limits are exclusive: 1000 and 9000000 both fall through to the overall rate.
    const int64_t stream = FfprobeFacts::integer(*facts.first("video"), "bit_rate");
    // Integer division cuts to whole kbit/s: 812345 becomes 812000.
    if (stream > 1000 && stream < 9000000) return stream / 1000 * 1000;
    const int64_t overall = FfprobeFacts::integer(facts.format, "bit_rate");
    // With no usable overall rate either, the answer is a flat 1000000.
    return overall > 0 ? overall / 1000 * 1000 : 1000000;
}

class FileImportFormats : public test::FormatClipSuite<FileImportFormats> {};

// Imports one clip per format into an empty list and compares the item field by field with what
// ffprobe reports, so the expected values follow the clip and need no table here.
TEST_P(FileImportFormats, FillsTheItemAsFfprobeDescribesTheFile) {
    const ClipFormat& f = GetParam();
    const std::string path = dir->file(f.fileName);
    const auto facts = FfprobeFacts::of(path);
    ASSERT_TRUE(facts.ok());
    SourceList list;
    const auto result = importFiles({path}, list, sourceProfile(), 7);
    // A skipped file prints its reason here; the emptiness check keeps the message from indexing
    // an empty vector.
    ASSERT_EQ(result.added, 1) << (result.skipped.empty() ? "" : result.skipped[0].reason);
    ASSERT_EQ(list.count(), 1);
    const TDVDItem& it = list.at(0);

    EXPECT_EQ(it.source.sourceName, path);
    EXPECT_TRUE(it.checked);
    const int64_t duration = FfprobeFacts::micros(facts.format, "duration");
    EXPECT_EQ(it.source.durationUs, duration);
    EXPECT_EQ(it.texts.durationText, TimeText(duration));
    EXPECT_TRUE(std::regex_match(it.texts.sourceSizeText, std::regex("[0-9]+\\.[0-9]{2} (KB|MB)")))
        << it.texts.sourceSizeText;
    // atof stops at the space before the unit. The unit chosen by the import decides the divisor,
    // and 0.01 covers the rounding to two decimals.
    EXPECT_NEAR(std::atof(it.texts.sourceSizeText.c_str()),
                static_cast<double>(FfprobeFacts::integer(facts.format, "size")) /
                    (it.texts.sourceSizeText.ends_with("MB") ? 1048576.0 : 1024.0),
                0.01);

    const auto& v = *facts.first("video");
    EXPECT_EQ(it.source.sourceWidth, FfprobeFacts::integer(v, "width"));
    EXPECT_EQ(it.source.sourceHeight, FfprobeFacts::integer(v, "height"));
    EXPECT_EQ(it.titleBlock.pictureWidth(), it.source.sourceWidth);
    EXPECT_EQ(it.titleBlock.pictureHeight(), it.source.sourceHeight);
    // 999 is neither of the two known aspect codes; DVDAspectText gives "Unknown" for it.
    EXPECT_EQ(it.titleBlock.aspectCode(), 999);
    for (size_t i = 0; i < TitleBlock::kSize; ++i) {
        // Bytes 16 to 23 hold the picture width and height, 28 to 31 the aspect code. A file
        // import must leave the rest of the block zero, including the duration and the stream
        // lists that a disc title fills.
        const bool filled = (i >= 16 && i < 24) || (i >= 28 && i < 32);
        ASSERT_TRUE(filled || it.titleBlock.data()[i] == 0) << "title block byte " << i;
    }

    EXPECT_TRUE(it.source.hasVideo);
    EXPECT_EQ(it.source.hasAudio, facts.count("audio") > 0);
    EXPECT_EQ(it.source.sourceVideoCodec, FfprobeFacts::get(v, "codec_name"));
    EXPECT_EQ(it.source.sourceVideoBitRate, expectedVideoBitRate(facts));
    // The average rate comes first; r_frame_rate stands in when the average works out as 0. The
    // nominal rate below is r_frame_rate in either case.
    double fps = FfprobeFacts::ratio(v, "avg_frame_rate");
    if (fps == 0) fps = FfprobeFacts::ratio(v, "r_frame_rate");
    EXPECT_DOUBLE_EQ(it.source.sourceFrameRate, fps);
    EXPECT_DOUBLE_EQ(it.source.sourceNominalFrameRate, FfprobeFacts::ratio(v, "r_frame_rate"));
    // Without an audio stream the audio fields must be empty or zero, so nothing may be left at a
    // guessed default.
    if (const auto* a = facts.first("audio")) {
        EXPECT_EQ(it.source.sourceAudioCodec, FfprobeFacts::get(*a, "codec_name"));
        EXPECT_EQ(it.source.sourceSampleRate, FfprobeFacts::integer(*a, "sample_rate"));
        EXPECT_EQ(it.source.sourceChannels, FfprobeFacts::integer(*a, "channels"));
        EXPECT_EQ(it.source.sourceAudioBitRate, FfprobeFacts::integer(*a, "bit_rate"));
    } else {
        EXPECT_EQ(it.source.sourceAudioCodec, "");
        EXPECT_EQ(it.source.sourceSampleRate, 0);
        EXPECT_EQ(it.source.sourceChannels, 0);
        EXPECT_EQ(it.source.sourceAudioBitRate, 0);
    }
    // The aspect of the video stream, also when an audio stream comes first.
    std::string aspect = "0";
    if (const auto* video = facts.first("video")) {
        // A stated display aspect wins because pixels need not be square; without one, width over
        // height is used, so 320x240 gives 1.3333.
        const double dar = FfprobeFacts::ratio(*video, "display_aspect_ratio");
        aspect =
            FormatNumber(dar > 0 ? dar : static_cast<double>(it.source.sourceWidth) / it.source.sourceHeight);
    }
    EXPECT_EQ(it.source.sourceAspectText, aspect);

    // With a profile that keeps the source rates the estimate comes from the source's.
    const double kbytesPerSecond =
        it.source.sourceAudioBitRate / 8000.0 + it.source.sourceVideoBitRate / 8000.0;
    // Dividing bits per second by 8000 gives kilobytes per second, and the further 1000 gives
    // megabytes. For example, 128000 + 872000 bit/s is 125 kB/s, which over 60 s makes 7.5 MB.
    EXPECT_EQ(it.texts.outputSizeText, SizeText(duration / 1e6 * kbytesPerSecond / 1000.0));

    // Both this name and the kind below split at the first dot, so the expectation holds only for
    // clip names with exactly one dot: x.mp4 gives x_mp4_Output_1 and MP4.
    const std::string base = f.fileName;
    EXPECT_EQ(it.output.outputBaseName,
              base.substr(0, base.find('.')) + "_" + base.substr(base.find('.') + 1) + "_Output_1");
    EXPECT_EQ(it.output.outputName, it.output.outputBaseName);
    EXPECT_EQ(it.source.sourceKind, ToUpper(base.substr(base.find('.') + 1)));
    EXPECT_EQ(it.texts.stateText, "Ready");
    EXPECT_EQ(it.output.profileIndex, 7);
    EXPECT_EQ(it.trim.trimStart, 0);
    // A new item is trimmed to its whole length, so the end mark equals the duration.
    EXPECT_EQ(it.trim.trimEnd, duration);

    ASSERT_EQ(it.texts.thumbnail.width, kFileThumbWidth);
    ASSERT_EQ(it.texts.thumbnail.height, kFileThumbHeight);
    ASSERT_EQ(it.texts.thumbnail.bytesPerPixel, 3);
    // Row 19, column 25 is the middle of a 50x38 thumbnail; at three bytes a pixel the column
    // starts at byte 75. Bars lie only at the edges, so the middle belongs to the picture.
    const uint8_t* centre = it.texts.thumbnail.row(19) + 25 * 3;
    EXPECT_GT(centre[0] + centre[1] + centre[2], 0) << "the picture, not the black background";
}

// The command-line tool's import: no thumbnail, and every other field as the window's import.
TEST_P(FileImportFormats, WithoutAThumbnailTheSameFacts) {
    const std::string path = dir->file(GetParam().fileName);
    SourceList shown, plain;
    // Both lists start empty and use the same profile and index, so the output number and the
    // estimate can differ only through the thumbnail option.
    ASSERT_EQ(importFiles({path}, shown, sourceProfile(), 7).added, 1);
    const auto result = importFiles({path}, plain, sourceProfile(), 7, withoutThumbnails());
    ASSERT_EQ(result.added, 1) << (result.skipped.empty() ? "" : result.skipped[0].reason);
    EXPECT_TRUE(plain.at(0).texts.thumbnail.empty());
    EXPECT_FALSE(shown.at(0).texts.thumbnail.empty());
    EXPECT_EQ(probeFacts(plain.at(0)), probeFacts(shown.at(0)));
}

// The format's name becomes part of the test name, so it must be unique and made of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Formats, FileImportFormats, ::testing::ValuesIn(test::ClipFormats()),
                         [](const auto& info) { return std::string(info.param.name); });

// Files for mixed imports: good ones, bad ones and look-alikes.
class FileImport : public ::testing::Test {
protected:
    // Runs once for the whole suite. The clips are shared, so a test that needs a changed file
    // works on a copy or under a new name.
    static void SetUpTestSuite() {
        dir = new test::TempDir;
        ASSERT_TRUE(
            test::MakeClip(file("good.mp4"), 2, 320, 240, 25, true, {"-c:v", "libx264", "-c:a", "aac"}));
        ASSERT_TRUE(
            test::MakeClip(file("a.b.mp4"), 1, 160, 120, 25, true, {"-c:v", "libx264", "-c:a", "aac"}));
        // Empty but present: it passes a check for existence and must fail on opening.
        writeBytes(file("zero.mp4"), "");
    }
    // The bad inputs and look-alikes, for the one test that needs them.
    static void makeOddFiles() {
        // The ASSERT macros return only from this function, which is also why it returns void. Its
        // caller has to look for a fatal failure itself.
        ASSERT_TRUE(test::MakeClip(file("it's \"my\" clip ñ é.avi"), 1, 160, 120, 25, true,
                                   {"-c:v", "mpeg4", "-c:a", "libmp3lame"}));
        const std::string whole = readBytes(file("good.mp4"));
        // A fixed seed, so the noise is the same in every run and the file cannot by chance turn
        // into something a demuxer accepts on one run only.
        std::mt19937 gen(5);
        std::string noise(200000, '\0');
        for (auto& c : noise)
            c = static_cast<char>(gen() & 0xFF);
        writeBytes(file("random.mp4"), noise);
        // ffmpeg writes an MP4's index after the picture data unless told otherwise, so the first
        // half has no index and cannot be opened.
        writeBytes(file("truncated.mp4"), whole.substr(0, whole.size() / 2));
        ASSERT_TRUE(test::MakeClip(file("cut.mkv"), 2, 320, 240, 25, true, {"-c:v", "libx264"}));
        // The argument is read in full before writeBytes truncates the same file, so rewriting it
        // in place works.
        writeBytes(file("cut.mkv"), readBytes(file("cut.mkv")).substr(0, 1500));
        // An MP4 whose index comes first, cut where its picture data begins: it opens, shows a video
        // stream, and has nothing to decode.
        ASSERT_TRUE(test::MakeClip(file("index-only.mp4"), 2, 320, 240, 25, false,
                                   {"-c:v", "libx264", "-movflags", "+faststart"}));
        const std::string indexed = readBytes(file("index-only.mp4"));
        size_t at = 0;
        // Walks the top-level boxes of the MP4. Each starts with a four-byte big-endian size,
        // which counts the header too, and a four-letter type, so adding the size reaches the next
        // box: 00 00 00 20 moves on by 32. The casts to uint8_t keep bytes above 0x7F from being
        // widened as negative numbers.
        while (at + 8 <= indexed.size() && indexed.compare(at + 4, 4, "mdat") != 0)
            at += (size_t(uint8_t(indexed[at])) << 24) | (size_t(uint8_t(indexed[at + 1])) << 16) |
                  (size_t(uint8_t(indexed[at + 2])) << 8) | size_t(uint8_t(indexed[at + 3]));
        // If there is no mdat box the walk runs to the end, and the cut below would then leave the
        // file whole.
        ASSERT_LT(at, indexed.size());
        // Keeps the eight header bytes of mdat and none of its contents.
        writeBytes(file("index-only.mp4"), indexed.substr(0, at + 8));
        std::filesystem::create_directory(file("folder.mp4"));
        // Opening a pipe for reading blocks until someone writes to it, so the import has to
        // refuse it by its file type or this test would hang.
        ASSERT_EQ(::mkfifo(file("pipe.mp4").c_str(), 0600), 0);
        ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac", file("tone.m4a")}));
        ASSERT_TRUE(test::Ffmpeg(
            {"-f", "lavfi", "-i", "testsrc2=size=160x120", "-frames:v", "1", file("still.png")}));
        // The picture is stored as cover art, marked attached_pic. The file does have a video
        // stream by type, yet the import must report none. It is built from still.png, which
        // therefore has to be made first.
        ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=duration=2", "-i", file("still.png"), "-map",
                                  "0", "-map", "1", "-c:a", "libmp3lame", "-c:v", "png", "-disposition:v",
                                  "attached_pic", file("song.mp3")}));
        // One picture at 25 fps lasts 0.040 s, the duration quoted in the expected reason.
        ASSERT_TRUE(test::MakeClip(file("one-frame.mp4"), 1, 160, 120, 25, false,
                                   {"-frames:v", "1", "-c:v", "libx264"}));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static std::string file(const std::string& name) { return dir->file(name); }
    static test::TempDir* dir;
};
// A pointer, so the directory is made in SetUpTestSuite and not during static initialisation;
// file() may be used only between set-up and tear-down.
test::TempDir* FileImport::dir = nullptr;

TEST_F(FileImport, SkipsWhatCannotBeAVideoWithItsReasonAndImportsTheRest) {
    makeOddFiles();
    // A failed ASSERT in makeOddFiles ends only that function; without this check the test would
    // go on with files missing.
    if (HasFatalFailure()) return;
    // The order matters: good.mp4 comes again at the end to be refused as a duplicate, and the
    // skipped list is compared in this order. Reasons are matched by their beginning, since the
    // library's own error text may follow.
    struct Expect {
        const char* name;
        const char* reason; // empty: imported
    } files[] = {
        {"good.mp4", ""},
        {"zero.mp4", "cannot open: "},
        {"random.mp4", "cannot open: "},
        {"truncated.mp4", "cannot open: "},
        {"cut.mkv", "cannot open: "},
        {"index-only.mp4", "no decodable video frame"},
        {"folder.mp4", "cannot open: Is a directory"},
        {"pipe.mp4", "cannot open: Not a regular file"},
        {"missing.mp4", "cannot open: No such file or directory"},
        {"tone.m4a", "no video stream"},
        {"song.mp3", "no video stream"},
        {"one-frame.mp4", "single picture (duration 00:00:00.040)"},
        {"still.png", "single picture (duration 00:00:00.040)"},
        {"it's \"my\" clip ñ é.avi", ""},
        {"good.mp4", "already listed"},
    };
    std::vector<std::string> paths;
    for (const auto& f : files)
        paths.push_back(file(f.name));
    SourceList list;
    const auto result = importFiles(paths, list, phoneProfile(), 3);

    // Without thumbnails the same files are refused for the same reasons: the probe still
    // decodes a picture of each.
    SourceList plain;
    const auto plainResult = importFiles(paths, plain, phoneProfile(), 3, withoutThumbnails());
    EXPECT_EQ(plainResult.added, result.added);
    ASSERT_EQ(plainResult.skipped.size(), result.skipped.size());
    for (size_t i = 0; i < result.skipped.size(); ++i) {
        EXPECT_EQ(plainResult.skipped[i].path, result.skipped[i].path);
        EXPECT_EQ(plainResult.skipped[i].reason, result.skipped[i].reason);
    }

    // Two of the fifteen paths are imported; the other thirteen must each appear in the skipped
    // list.
    EXPECT_EQ(result.added, 2);
    EXPECT_FALSE(result.replacedDvdTitles);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0).source.sourceName, file("good.mp4"));
    EXPECT_EQ(list.at(0).output.outputName, "good_mp4_Output_1");
    EXPECT_EQ(list.at(1).source.sourceName, file("it's \"my\" clip ñ é.avi"));
    // The number counts items in the list, not paths given: this is the fourteenth path but the
    // second item.
    EXPECT_EQ(list.at(1).output.outputName, "it's \"my\" clip ñ é_avi_Output_2");
    EXPECT_EQ(list.at(1).source.sourceKind, "AVI");

    // Steps through the skipped list alongside the table, moving on only for entries with a
    // reason. The check after the loop catches skips that no entry expected.
    size_t skip = 0;
    for (const auto& f : files) {
        if (!*f.reason) continue;
        ASSERT_LT(skip, result.skipped.size());
        EXPECT_EQ(result.skipped[skip].path, file(f.name));
        EXPECT_TRUE(result.skipped[skip].reason.starts_with(f.reason))
            << f.name << ": " << result.skipped[skip].reason;
        ++skip;
    }
    EXPECT_EQ(skip, result.skipped.size());

    // The chosen profile's settings, copied into the new item.
    const TDVDItem& it = list.at(0);
    const auto p = phoneProfile();
    EXPECT_EQ(it.output.profileIndex, 3);
    EXPECT_EQ(it.output.profileName, p.Name);
    EXPECT_EQ(it.output.outputExt, p.Ext);
    EXPECT_EQ(it.output.outputWidth, p.Width);
    EXPECT_EQ(it.output.outputHeight, p.Height);
    EXPECT_EQ(it.output.videoBitRate, p.VideoBitRate);
    EXPECT_EQ(it.output.frameRate, p.FrameRate);
    EXPECT_EQ(it.output.sampleRate, p.SampleRate);
    EXPECT_EQ(it.output.audioBitRate, p.AudioBitRate);
    EXPECT_EQ(it.output.channels, p.ChannelCount);
    EXPECT_EQ(it.output.audioEncoder, p.AudioEncoder);
    EXPECT_EQ(it.output.videoEncoder, p.VideoEncoder);
    // Estimated from the profile's rates: (12200 + 256000) / 8000 kB/s for 2 s.
    EXPECT_EQ(it.texts.outputSizeText, "0.1 MB");
    // Left as a new item has them.
    EXPECT_EQ(it.output.volume, -1);
    EXPECT_EQ(it.job.progressPercent, 0);
    EXPECT_EQ(it.job.jobPositionUs, 0);
    EXPECT_EQ(it.job.jobTotalUs, 0);
    EXPECT_EQ(it.job.statusText, "");
    EXPECT_FALSE(it.effects.anyEffect());
    EXPECT_FALSE(it.crop.cropActive);
    EXPECT_EQ(it.crop.cropLeft + it.crop.cropRight + it.crop.cropTop + it.crop.cropBottom, 0);
    EXPECT_EQ(list.currentIndex(), -1) << "the import itself leaves the current index";
}

TEST_F(FileImport, TheSameFileTwiceIsListedOnce) {
    SourceList list;
    ASSERT_EQ(importFiles({file("good.mp4")}, list, sourceProfile(), 0).added, 1);
    // Unchecked by hand, so that MakeListReady further down has something to check again.
    list.at(0).checked = false;
    // The same file by another spelling of its path is still the same file.
    const std::string other = dir->path().string() + "/./sub/../good.mp4";
    // The other path goes through sub and back, which the file system resolves only if sub exists.
    std::filesystem::create_directory(file("sub"));
    const auto again = importFiles({file("good.mp4"), other}, list, sourceProfile(), 0);
    EXPECT_EQ(again.added, 0);
    ASSERT_EQ(again.skipped.size(), 2u);
    EXPECT_EQ(again.skipped[0].reason, "already listed");
    EXPECT_EQ(again.skipped[1].reason, "already listed");
    EXPECT_EQ(list.count(), 1);

    // Making the list ready afterwards: the first item current and checked again.
    list.setCurrentIndex(-1);
    EXPECT_TRUE(MakeListReady(list));
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_TRUE(list.at(0).checked);
    SourceList empty;
    // With nothing to select it returns false and leaves the index at -1.
    EXPECT_FALSE(MakeListReady(empty));
    EXPECT_EQ(empty.currentIndex(), -1);
}

TEST_F(FileImport, OutputNamesCountTheItemsAlreadyListed) {
    SourceList list;
    for (int i = 0; i < 3; ++i) {
        // These items bypass the import, so their paths need not exist; only their number counts.
        // Three listed items make the next output name end in 4.
        auto item = SourceList::createItem();
        item->source.sourceName = "/elsewhere/" + std::to_string(i) + ".mp4";
        list.append(std::move(item));
    }
    ASSERT_EQ(importFiles({file("a.b.mp4")}, list, sourceProfile(), 0).added, 1);
    EXPECT_EQ(list.at(3).output.outputBaseName, "a_b_mp4_Output_4");

    SourceList fresh;
    ASSERT_EQ(importFiles({file("a.b.mp4")}, fresh, sourceProfile(), 0).added, 1);
    EXPECT_EQ(fresh.at(0).output.outputBaseName, "a_b_mp4_Output_1");
}

TEST_F(FileImport, FilesReplaceDvdTitles) {
    // Builds a new list for each case, since every import changes it. Both the items and the
    // list's DVD mode are set, and the cases below tell the two apart.
    auto dvdList = [] {
        SourceList list;
        for (int i = 0; i < 2; ++i) {
            auto item = SourceList::createItem();
            item->source.sourceKind = "DVD";
            list.append(std::move(item));
        }
        list.setDvdMode(true);
        return list;
    };
    {
        SourceList list = dvdList();
        EXPECT_TRUE(ImportReplacesDvdTitles(list));
        const auto result = importFiles({file("good.mp4")}, list, sourceProfile(), 0);
        EXPECT_TRUE(result.replacedDvdTitles);
        EXPECT_FALSE(list.dvdMode());
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(list.at(0).source.sourceKind, "MP4");
        // Numbered 1, so the two titles are removed before the name is made; counting them would
        // give 3.
        EXPECT_EQ(list.at(0).output.outputName, "good_mp4_Output_1");
    }
    {
        // Nothing importable: the titles are gone all the same and the list is empty.
        SourceList list = dvdList();
        // The titles are dropped before it is known whether any file can be imported, so a caller
        // who wants to ask the user must do so beforehand, with ImportReplacesDvdTitles.
        const auto result = importFiles({file("zero.mp4")}, list, sourceProfile(), 0);
        EXPECT_TRUE(result.replacedDvdTitles);
        EXPECT_EQ(list.count(), 0);
        EXPECT_FALSE(list.dvdMode());
    }
    {
        // After "Clear" the list is still in DVD mode but nothing needs asking.
        SourceList list = dvdList();
        list.clear();
        EXPECT_FALSE(ImportReplacesDvdTitles(list));
        const auto result = importFiles({file("good.mp4")}, list, sourceProfile(), 0);
        // DVD mode still ends, but with no titles lost the result does not report a replacement.
        EXPECT_FALSE(result.replacedDvdTitles);
        EXPECT_FALSE(list.dvdMode());
        EXPECT_EQ(list.count(), 1);
    }
    {
        SourceList files;
        ASSERT_EQ(importFiles({file("good.mp4")}, files, sourceProfile(), 0).added, 1);
        EXPECT_FALSE(ImportReplacesDvdTitles(files));
    }
}

TEST_F(FileImport, UnreadableFileIsSkipped) {
    const std::string locked = file("locked.mp4");
    std::filesystem::copy_file(file("good.mp4"), locked, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // Root can read a file whatever its mode, in which case the import would succeed and the test
    // would prove nothing.
    if (::access(locked.c_str(), R_OK) == 0) GTEST_SKIP() << "running with rights that read any file";
    SourceList list;
    const auto result = importFiles({locked, file("good.mp4")}, list, sourceProfile(), 0);
    EXPECT_EQ(result.added, 1);
    ASSERT_EQ(result.skipped.size(), 1u);
    EXPECT_EQ(result.skipped[0].reason, "cannot open: Permission denied");
}

// An H.264 transport stream whose only key frame is its first picture, as a short clip or a
// recording cut anywhere often is: nothing decodes after the 0.1 s seek, so the import decodes
// from the start rather than skipping the file.
TEST_F(FileImport, TransportStreamWithOneKeyFrameAtItsStart) {
    const std::string ts = file("one-key.ts");
    ASSERT_TRUE(test::MakeClip(
        ts, 2, 320, 240, 25, false,
        {"-c:v", "libx264", "-x264-params", "keyint=1000:min-keyint=1000:scenecut=0", "-f", "mpegts"}));
    // Prints one line of flags for each video packet, a key frame's starting with K. One K at the
    // start and none after a line break means a single key frame, even if a change in the
    // encoder's behaviour broke the options above.
    const std::string flags = test::Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                         "packet=flags", "-of", "csv=p=0", ts})
                                  .output;
    ASSERT_TRUE(flags.starts_with("K") && flags.find("\nK") == std::string::npos)
        << "the fixture must hold one key frame, at its start";
    SourceList list;
    const auto result = importFiles({ts}, list, sourceProfile(), 0);
    ASSERT_EQ(result.added, 1) << (result.skipped.empty() ? "" : result.skipped[0].reason);
    const TDVDItem& it = list.at(0);
    EXPECT_EQ(it.source.sourceVideoCodec, "h264");
    EXPECT_EQ(it.source.sourceKind, "TS");
    EXPECT_EQ(it.source.sourceWidth, 320);
    EXPECT_EQ(it.source.sourceHeight, 240);
    EXPECT_FALSE(it.texts.thumbnail.empty());

    // The fallback to decoding from the start must also work when the picture is only checked and
    // not kept.
    SourceList plain;
    ASSERT_EQ(importFiles({ts}, plain, sourceProfile(), 0, withoutThumbnails()).added, 1);
    EXPECT_EQ(probeFacts(plain.at(0)), probeFacts(it));
}

// A phone clip in changing light, at 60 fps and then at 20: its average lies between, its
// nominal rate is the 60 every picture's time falls on.
TEST_F(FileImport, VariableRateClipKeepsItsNominalRate) {
    const std::string clip = file("vfr.mp4");
    // The filter keeps every picture in the first second of each two and every third one in the
    // second: 60, then 20. Over 4 s that is 160 pictures, 40 a second on average, within the
    // limits below. The vfr mode keeps the gaps from being filled with repeated pictures.
    ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=60:d=4", "-vf",
                              "select='if(lt(mod(t,2),1),1,not(mod(n,3)))'", "-vsync", "vfr", "-c:v",
                              "libx264", "-preset", "ultrafast", clip}));
    SourceList list;
    ASSERT_EQ(importFiles({clip}, list, sourceProfile(), 0).added, 1);
    const TDVDItem& it = list.at(0);
    EXPECT_DOUBLE_EQ(it.source.sourceNominalFrameRate, 60);
    EXPECT_GT(it.source.sourceFrameRate, 30);
    EXPECT_LT(it.source.sourceFrameRate, 50);
}

// A portrait phone clip, stored landscape with a quarter-turn display matrix: upright sizes and
// aspect with or without the thumbnail, and the thumbnail upright too.
TEST_F(FileImport, TurnedClipIsUprightWithOrWithoutAThumbnail) {
    const std::string wide = file("wide.mp4"), turned = file("turned.mp4");
    ASSERT_TRUE(test::MakeClip(wide, 1, 320, 180, 25, true, {"-c:v", "libx264", "-c:a", "aac"}));
    // The streams are copied, so the stored pictures stay 320x180 and only the rotation is added.
    // The import has to swap the sizes itself.
    ASSERT_TRUE(test::Ffmpeg({"-i", wide, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}));
    SourceList shown, plain;
    ASSERT_EQ(importFiles({turned}, shown, sourceProfile(), 0).added, 1);
    ASSERT_EQ(importFiles({turned}, plain, sourceProfile(), 0, withoutThumbnails()).added, 1);
    const TDVDItem& it = shown.at(0);
    EXPECT_EQ(it.source.sourceWidth, 180);
    EXPECT_EQ(it.source.sourceHeight, 320);
    EXPECT_EQ(it.source.sourceAspectText, FormatNumber(180.0 / 320.0));
    // Fitted into 50 x 38, a 9:16 picture is taller than wide: black on both sides.
    ASSERT_FALSE(it.texts.thumbnail.empty());
    // At 38 rows high the picture is about 21 columns wide, leaving some 14 black columns on each
    // side: column 0 lies in a bar, column 25 in the picture. An unturned thumbnail would fill
    // column 0.
    const uint8_t* left = it.texts.thumbnail.row(19);
    const uint8_t* centre = it.texts.thumbnail.row(19) + 25 * 3;
    EXPECT_EQ(left[0] + left[1] + left[2], 0);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
    EXPECT_TRUE(plain.at(0).texts.thumbnail.empty());
    EXPECT_EQ(probeFacts(plain.at(0)), probeFacts(it));
}

} // namespace
} // namespace clipmoth::sources
