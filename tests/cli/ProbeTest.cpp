// clipmoth-cli probe, run as a program on files made by the ffmpeg program.
#include "tests/support/FfprobeFacts.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace clipmoth::test {
namespace {

// Runs the probe command on generated files and checks its report, exit code and error text.
// parseBlocks cuts the report at each "file" line into Blocks, which keep the order of the field
// names as well as their values, so a test can compare the order with kItemFields and then look up
// single fields. The fixture makes two clips that are accepted, a sound-only file and an empty
// one, once for the suite. Values of the accepted clips are held against what ffprobe says of the
// same files, so few of them are written out by hand.
std::string cli() {
    return ProgramDir() + "clipmoth-cli";
}

// One "file: PATH" block of the output: its lines in order, and by name.
struct Block {
    // The map sorts its keys and holds each once, so the printed order, and any repeated name, is
    // kept here.
    std::vector<std::string> names;
    std::map<std::string, std::string> values;
    // Looks a field up without inserting it. A field that was not printed comes back as
    // "<absent>", which tells it apart from one printed with an empty value.
    std::string operator[](const std::string& name) const {
        auto it = values.find(name);
        return it == values.end() ? "<absent>" : it->second;
    }
};

std::vector<Block> parseBlocks(const std::string& output) {
    std::vector<Block> blocks;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Splits at the first ": " only, so the value may contain more of them: "skipped: cannot
        // open: ..." gives the name "skipped" and the value "cannot open: ...". A line without the
        // separator is kept as a name with an empty value.
        const auto sep = line.find(": ");
        const std::string name = sep == std::string::npos ? line : line.substr(0, sep);
        const std::string value = sep == std::string::npos ? "" : line.substr(sep + 2);
        // The new block has to be opened before the line is stored, so that "file" becomes the
        // first name of its own block. Anything printed ahead of the first "file" line is dropped
        // by the next check.
        if (name == "file") blocks.emplace_back();
        if (blocks.empty()) continue;
        blocks.back().names.push_back(name);
        blocks.back().values[name] = value;
    }
    return blocks;
}

// The item fields an import fills, in the order the command prints them.
// clang-format off
const std::vector<std::string> kItemFields = {
    "file", "sourceName", "checked", "durationUs", "durationText", "sourceSizeText", "thumbnail", "profileIndex",
    "profileName", "outputExt", "outputWidth", "outputHeight", "videoBitRate", "frameRate", "sampleRate",
    "audioBitRate", "channels", "audioEncoder", "videoEncoder", "sourceWidth", "sourceHeight", "pictureWidth",
    "pictureHeight", "aspectCode", "volume", "progressPercent", "jobPositionUs", "jobTotalUs", "statusText",
    "hasVideo", "hasAudio", "sourceVideoBitRate", "sourceVideoCodec", "sourceAudioCodec", "sourceFrameRate",
    "sourceNominalFrameRate", "sourceColorTransfer", "sourceBitDepth",
    "sourceSampleRate", "sourceAudioBitRate", "sourceChannels", "sourceAspectText", "outputSizeText", "stateText",
    "outputBaseName", "outputName", "sourceKind", "trimStart", "trimEnd", "brightness", "contrast", "saturation",
    "mosaic", "blur", "sharpen", "emboss", "noise", "oldFilm", "red", "green", "blue", "flip", "mirror", "cropActive",
    "cropLeftPx", "cropRightPx", "cropTopPx", "cropBottomPx", "selLeft", "selRight", "selTop", "selBottom",
    "cropLeft", "cropRight", "cropTop", "cropBottom", "scaleX", "scaleY"};
// clang-format on

class ProbeCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Owned by the suite and deleted in TearDownTestSuite; the tests add files of their own
        // but leave these as they are.
        dir = new TempDir;
        ASSERT_TRUE(
            MakeClip(dir->file("a.b.mp4"), 2, 320, 240, 25, true, {"-c:v", "libx264", "-c:a", "aac"}));
        ASSERT_TRUE(MakeClip(dir->file("my clip ñ.avi"), 1, 176, 144, 25, true,
                             {"-c:v", "mpeg4", "-c:a", "libmp3lame"}));
        // Has sound but no picture, to be skipped with "no video stream".
        ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", dir->file("tone.m4a")}));
        // Opening the stream is enough to create the file; as nothing is written, it stays at zero
        // bytes.
        std::ofstream(dir->file("empty.mp4")).flush();
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static TempDir* dir;
};
TempDir* ProbeCommand::dir = nullptr;

TEST_F(ProbeCommand, PrintsEachFileAsTheImportFillsItOrWhyItWasSkipped) {
    const std::string mp4 = dir->file("a.b.mp4");
    const std::string avi = dir->file("my clip ñ.avi");
    // The first file is named again at the end to provoke "already listed". Blocks come in the
    // order of the arguments, accepted or not, and a single skipped file is enough for exit code
    // 1.
    auto r = test::Run({cli(), "probe", mp4, dir->file("empty.mp4"), dir->file("tone.m4a"), avi, mp4});
    EXPECT_EQ(r.exitCode, 1) << "not every file was accepted";
    const auto blocks = parseBlocks(r.output);
    ASSERT_EQ(blocks.size(), 5u) << r.output;

    // Compares the complete list, so a missing, added or moved field fails here.
    EXPECT_EQ(blocks[0].names, kItemFields);
    EXPECT_EQ(blocks[0]["file"], mp4);
    EXPECT_EQ(blocks[1].names, (std::vector<std::string>{"file", "skipped"}));
    EXPECT_TRUE(blocks[1]["skipped"].starts_with("cannot open: ")) << blocks[1]["skipped"];
    EXPECT_EQ(blocks[2]["skipped"], "no video stream");
    EXPECT_EQ(blocks[3].names, kItemFields);
    EXPECT_EQ(blocks[4]["skipped"], "already listed");

    // The accepted files, against what ffprobe says of them.
    for (const auto* b : {&blocks[0], &blocks[3]}) {
        const std::string path = (*b)["file"];
        SCOPED_TRACE(path);
        const auto facts = FfprobeFacts::of(path);
        // Both clips were made with picture and sound, so both lookups have a stream to
        // dereference.
        const auto& v = *facts.first("video");
        const auto& a = *facts.first("audio");
        EXPECT_EQ((*b)["sourceName"], path);
        EXPECT_EQ((*b)["durationUs"], std::to_string(FfprobeFacts::micros(facts.format, "duration")));
        EXPECT_EQ((*b)["sourceVideoCodec"], FfprobeFacts::get(v, "codec_name"));
        EXPECT_EQ((*b)["sourceWidth"], FfprobeFacts::get(v, "width"));
        EXPECT_EQ((*b)["sourceHeight"], FfprobeFacts::get(v, "height"));
        EXPECT_EQ((*b)["sourceFrameRate"], "25");
        EXPECT_EQ((*b)["sourceNominalFrameRate"], "25");
        EXPECT_EQ((*b)["sourceAudioCodec"], FfprobeFacts::get(a, "codec_name"));
        EXPECT_EQ((*b)["sourceSampleRate"], FfprobeFacts::get(a, "sample_rate"));
        EXPECT_EQ((*b)["sourceChannels"], FfprobeFacts::get(a, "channels"));
        EXPECT_EQ((*b)["sourceAudioBitRate"], FfprobeFacts::get(a, "bit_rate"));
        // The stream's own rate when it states one, else the file's overall rate.
        const int64_t streamRate = FfprobeFacts::integer(v, "bit_rate");
        const int64_t rate = streamRate > 0 ? streamRate : FfprobeFacts::integer(facts.format, "bit_rate");
        // Integer division drops the part below 1000: a rate of 123456 is expected as "123000".
        EXPECT_EQ((*b)["sourceVideoBitRate"], std::to_string(rate / 1000 * 1000));
        // The same size is expected for a 4:3 and an 11:9 picture, so the thumbnail does not
        // follow the shape of the source.
        EXPECT_EQ((*b)["thumbnail"], "50x38x24");
        EXPECT_EQ((*b)["aspectCode"], "999");
        EXPECT_EQ((*b)["checked"], "true");
        EXPECT_EQ((*b)["stateText"], "Ready");
        EXPECT_EQ((*b)["volume"], "-1");
        // A fresh import is untrimmed, so the end of the range equals the full length.
        EXPECT_EQ((*b)["trimEnd"], (*b)["durationUs"]);
    }
    // The plain ratio of width to height with 15 significant digits: 320 / 240 here and 176 / 144
    // below.
    EXPECT_EQ(blocks[0]["sourceAspectText"], "1.33333333333333");
    EXPECT_EQ(blocks[3]["sourceAspectText"], "1.22222222222222");
    // The folder is left out and each dot of "a.b.mp4" becomes an underscore, the one before the
    // extension included.
    EXPECT_EQ(blocks[0]["outputName"], "a_b_mp4_Output_1");
    EXPECT_EQ(blocks[0]["sourceKind"], "MP4");
    EXPECT_EQ(blocks[3]["outputName"], "my clip ñ_avi_Output_2") << "numbered by the items listed before";
    EXPECT_EQ(blocks[3]["sourceKind"], "AVI");
}

TEST_F(ProbeCommand, ExitCodeTellsWhetherEveryFileWasAccepted) {
    EXPECT_EQ(test::Run({cli(), "probe", dir->file("a.b.mp4"), dir->file("my clip ñ.avi")}).exitCode, 0);
    EXPECT_EQ(test::Run({cli(), "probe", dir->file("missing.mp4")}).exitCode, 1);
    EXPECT_EQ(test::Run({cli(), "probe", dir->path().string()}).exitCode, 1) << "a folder";
    // Without a file the command line itself is wrong, which gives 2 and not the 1 of a file that
    // was not accepted.
    auto none = test::Run({cli(), "probe"});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.errors.find("usage: clipmoth-cli probe [--verbose] [--] FILE..."), std::string::npos);
}

// A damaged file: the libraries' complaints about it reach stderr only with --verbose; what is
// printed of the file is the same either way.
TEST_F(ProbeCommand, DecoderChatterOnlyWhenVerbose) {
    const std::string whole = dir->file("whole.ts"), cut = dir->file("cut.ts");
    ASSERT_TRUE(MakeClip(whole, 2, 320, 240, 25, false, {"-c:v", "mpeg2video", "-f", "mpegts"}));
    {
        // The middle of the stream: it starts inside a picture, without the sequence header.
        std::ifstream in(whole, std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as a function
        // declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 3000u);
        // Transport stream packets are 188 bytes long. Dividing and multiplying by 188 rounds a
        // third of the size down to a packet start, and the 100 then lands inside that packet:
        // 300000 bytes give 99828 + 100 = 99928. The temporary stream closes with the statement,
        // so the file is complete before the program reads it.
        std::ofstream(cut, std::ios::binary) << bytes.substr(bytes.size() / 3 / 188 * 188 + 100);
    }
    const auto quiet = test::Run({cli(), "probe", cut});
    const auto verbose = test::Run({cli(), "probe", "--verbose", cut});
    EXPECT_EQ(quiet.errors, "");
    EXPECT_NE(verbose.errors, "");
    // The two runs only have to agree; whether the cut file is accepted is not laid down here.
    EXPECT_EQ(quiet.output, verbose.output);
    EXPECT_EQ(quiet.exitCode, verbose.exitCode);
}

TEST_F(ProbeCommand, RelativeNamesBecomeFullPaths) {
    // Run through a shell only to change the working folder; the name itself has no quoting issues.
    auto r = test::Run(
        {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" probe a.b.mp4", "sh", dir->path().string(), cli()});
    // After the script text, "sh" becomes $0, the folder $1 and the program $2. With exec the
    // program replaces the shell, so this is its own exit code. The program's path must still be
    // valid after the change of folder.
    EXPECT_EQ(r.exitCode, 0);
    const auto blocks = parseBlocks(r.output);
    ASSERT_EQ(blocks.size(), 1u);
    // The "file" line repeats the argument as typed, while sourceName holds the full path.
    EXPECT_EQ(blocks[0]["file"], "a.b.mp4");
    EXPECT_EQ(blocks[0]["sourceName"], dir->file("a.b.mp4"));
}

} // namespace
} // namespace clipmoth::test
