// clipmoth-cli dvd, and plan/convert with --dvd, run as a program on discs made by
// tools/make_test_dvd.sh (see tests/support/TestDvd.h for what each title holds).
#include "tests/support/TestDvd.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace clipmoth::test {
namespace {

namespace fs = std::filesystem;

const char* const kMp4 = "MP4 Video (H.264/AAC)"; // 640*360

CommandResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), ProgramDir() + "clipmoth-cli");
    return Run(args);
}

std::vector<std::string> InputsOf(const std::string& planOutput) {
    std::vector<std::string> inputs;
    std::istringstream in(planOutput);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("input: ")) inputs.push_back(line.substr(7));
    return inputs;
}

TEST(DvdCommand, ListsTheTitles) {
    const auto& disc = TestDvd(true);
    ASSERT_TRUE(disc.ok);
    auto r = Cli({"dvd", disc.iso});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::istringstream in(r.output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 10u) << r.output;
    EXPECT_EQ(lines[0], "label\tCLIPMOTH_PAL");
    EXPECT_TRUE(lines[1].starts_with("title 1\t00:00:06\tchapters 3\t")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("\tTV(4:3)\tmain movie")) << lines[1];
    EXPECT_EQ(lines[2], "\taudio 1\tEnglish[0x80]\t2 channels");
    EXPECT_EQ(lines[3], "\taudio 2\tGerman[0x81]\t2 channels");
    EXPECT_EQ(lines[4], "\tsubtitle 1\tEnglish[0x20]");
    EXPECT_TRUE(lines[5].starts_with("title 2\t00:00:02\tchapters 1\t")) << lines[5];
    EXPECT_TRUE(lines[8].starts_with("title 3\t00:00:04\tchapters 2\t")) << lines[8];
    EXPECT_TRUE(lines[8].ends_with("\tHDTV(16:9)")) << lines[8];
    EXPECT_EQ(lines[9], "\taudio 1\tFrench[0x80]\t6 channels");

    r = Cli({"dvd", disc.folder});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output.starts_with("title 1\t")) << "a folder has no label";

    TempDir dir;
    r = Cli({"dvd", dir.path().string() + "/"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find("No DVD title(s) found. Maybe not a valid DVD."), std::string::npos) << r.errors;
    EXPECT_EQ(Cli({"dvd"}).exitCode, 2);
}

TEST(DvdCommand, PlanTakesTheTitlesAndTracks) {
    const auto& disc = TestDvd(true);
    ASSERT_TRUE(disc.ok);
    TempDir out;
    const std::vector<std::string> base = {"plan",  "--profile", kMp4, "--output-dir", out.path().string(),
                                           "--dvd", disc.iso};
    auto plan = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return Cli(args);
    };
    const std::string src = "opendvd:" + disc.iso + "|";

    auto r = plan({});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(InputsOf(r.output),
              std::vector<std::string>{src + "Title=1,FromChapter=1,ToChapter=3,AudioID=128,"
                                             "SubtitleID=0,AudioChannels=2,Deinterlace=0"});
    EXPECT_NE(r.output.find("output: " + out.file("CLIPMOTH_PAL_Title1.mp4")), std::string::npos) << r.output;

    r = plan({"--titles", "all"});
    EXPECT_EQ(InputsOf(r.output).size(), 3u) << r.output << r.errors;

    r = plan({"--titles", "1", "--audio", "2", "--subtitle", "1", "--channels", "1", "--deinterlace"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(InputsOf(r.output),
              std::vector<std::string>{src + "Title=1,FromChapter=1,ToChapter=3,AudioID=129,"
                                             "SubtitleID=32,AudioChannels=1,Deinterlace=1"});

    r = plan({"--titles", "3,2", "--audio", "1", "--subtitle", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const auto inputs = InputsOf(r.output);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_NE(inputs[0].find("Title=2,FromChapter=1,ToChapter=1,AudioID=128"), std::string::npos);
    EXPECT_NE(inputs[1].find("Title=3,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,AudioChannels=2"),
              std::string::npos);

    struct Bad {
        std::vector<std::string> extra;
        int exitCode;
        std::string message;
    };
    const Bad bad[] = {
        {{"--titles", "9"}, 1, "no title 9"},
        {{"--titles", "x"}, 2, "--titles"},
        {{"--titles", "3", "--audio", "2"}, 1, "title 3 has no audio track 2"},
        {{"--titles", "2", "--subtitle", "1"}, 1, "title 2 has no subtitle track 1"},
        {{"--channels", "6"}, 2, "--channels takes 1 or 2"},
        {{"--audio", "0"}, 2, "--audio"},
        {{"extra.mp4"}, 2, "not both"},
    };
    for (const Bad& b : bad) {
        r = plan(b.extra);
        EXPECT_EQ(r.exitCode, b.exitCode) << b.extra[0];
        EXPECT_NE(r.errors.find(b.message), std::string::npos) << r.errors;
    }
    r = Cli({"plan", "--audio", "1", "a.mp4"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.errors.find("need --dvd"), std::string::npos) << r.errors;
}

// Mean luma of a rectangle of the frame at a time, from the ffmpeg program.
double RegionLuma(const std::string& file, double at, int x, int y, int w, int h) {
    auto r = Run({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(at), "-i", file, "-frames:v",
                  "1", "-vf",
                  "crop=" + std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(x) + ":" +
                      std::to_string(y),
                  "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    if (r.output.empty()) return -1;
    double sum = 0;
    for (char c : r.output)
        sum += static_cast<uint8_t>(c);
    return sum / static_cast<double>(r.output.size());
}

TEST(DvdCommand, ConvertsFourThreeAndSixteenNineTitles) {
    const auto& disc = TestDvd(true);
    ASSERT_TRUE(disc.ok);
    TempDir out;
    auto r = Cli({"convert", "--profile", kMp4, "--output-dir", out.path().string(), "--dvd", disc.folder,
                  "--titles", "2,3", "--audio", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    const std::string fourThree = out.file("_Title2.mp4");
    const std::string wide = out.file("_Title3.mp4");
    ASSERT_TRUE(fs::exists(fourThree));
    ASSERT_TRUE(fs::exists(wide));
    EXPECT_NEAR(FfprobeDuration(fourThree), 2.0, 0.15);
    EXPECT_NEAR(FfprobeDuration(wide), 4.0, 0.15);
    EXPECT_NEAR(ToneFrequency(fourThree), 440, 20);
    EXPECT_NEAR(ToneFrequency(wide), 660, 20);
    EXPECT_EQ(Ffprobe(wide, "stream=channels", "a:0"), "2");
    // In the 640 x 360 frame the 4:3 title stands between black bars; the 16:9 title fills it.
    EXPECT_EQ(Ffprobe(fourThree, "stream=width", "v:0"), "640");
    EXPECT_LT(RegionLuma(fourThree, 1.0, 0, 100, 60, 160), 20);
    EXPECT_LT(RegionLuma(fourThree, 1.0, 580, 100, 60, 160), 20);
    EXPECT_GT(RegionLuma(fourThree, 1.0, 160, 100, 320, 160), 40);
    EXPECT_GT(RegionLuma(wide, 1.0, 0, 100, 60, 160), 40);

    // A source without titles: the message, a failure, and nothing written.
    TempDir empty;
    TempDir out2;
    r = Cli({"convert", "--profile", kMp4, "--output-dir", out2.path().string(), "--dvd",
             empty.path().string() + "/"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errors.find("No DVD title(s) found. Maybe not a valid DVD."), std::string::npos) << r.errors;
    EXPECT_TRUE(fs::is_empty(out2.path()));
}

} // namespace
} // namespace clipmoth::test
