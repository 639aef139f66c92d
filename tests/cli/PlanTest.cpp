// clipmoth-cli plan, run as a program on clips made by the ffmpeg program, with the shipped
// catalogue of the program folder.
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace clipmoth::test {
namespace {

// Checks the text the plan command prints for short generated clips: the jobs, their ffmpeg
// options, the output names and the exit codes. The fixture makes its clips once for the suite,
// and its plan() puts the profile and output folder in front of each test's own arguments.
// splitLines then gives lines that the tests address by position. A job with one input takes seven
// lines, so a second job starts at index 7; a size limit adds a "fit" line at the end, and each
// further merged input adds two. threads() rebuilds the part of the options that depends on the
// machine.
const char* const kMp4 = "MP4 Video (H.264/AAC)"; // 640*360, 1000 kbps, 44100 Hz, 128 kbps, stereo, H264/aac

// The newline that ends the text adds no empty entry, so a seven-line job gives exactly seven
// elements, and empty output gives an empty list.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string threads() {
    // hardware_concurrency() may return 0 when the count is unknown; that is treated as one
    // thread, for which no option is expected. With 8 threads the result is " -threads 8", whose
    // leading space lets it be appended straight to the options before it.
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    return n > 1 ? " -threads " + std::to_string(n) : "";
}

// Every test shares the same clips, so a test must not change or delete them.
class PlanCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The suite owns this folder through a plain pointer: it is created before the first test
        // and deleted after the last, so file() and out() may only be called in between.
        s_dir = new TempDir;
        // 320 x 240, 25 fps, H.264; stereo AAC at 48 kHz, so the profile's 44.1 kHz re-encodes it.
        const std::vector<std::string> codecs = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                                                 "aac",  "-ac",     "2",        "-ar",     "48000"};
        // Both clips have the same length, size and codecs, which is why the merge test can expect
        // identical input options for them.
        ASSERT_TRUE(MakeClip(s_dir->file("a.mp4"), 2, 320, 240, 25, true, codecs));
        ASSERT_TRUE(MakeClip(s_dir->file("b.mp4"), 2, 320, 240, 25, true, codecs));
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before a test runs.
        std::ofstream(s_dir->file("broken.mp4")) << "not a video";
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // Runs "plan --profile P --output-dir OUT" with the extra arguments.
    CommandResult plan(const std::vector<std::string>& extra, const std::string& profile = kMp4) {
        // The extra arguments come last, so file names given there end the command line.
        std::vector<std::string> argv = {
            ProgramDir() + "clipmoth-cli", "plan", "--profile", profile, "--output-dir", out()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return test::Run(argv);
    }
    static std::string file(const char* name) { return s_dir->file(name); }
    // Gives only a path. The test that needs the folder to exist creates it itself.
    static std::string out() { return (s_dir->path() / "out").string(); }

    static TempDir* s_dir;
};

TempDir* PlanCommand::s_dir = nullptr;

TEST_F(PlanCommand, PrintsEachJobsRecordsExactly) {
    // Times are set in microseconds, so 1500000 appears as "-t 1.5", while the untouched start
    // gives "-ss 0".
    const auto r = plan({"--set", "trimEnd=1500000", file("a.mp4")});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    // The padded width is 320 + 2 * 52 = 424, just under the 426.7 that 240 lines need for 16:9;
    // the scale makes up the rest. The whole list is compared, so an added line or a changed order
    // of options fails the test.
    const std::vector<std::string> expected = {
        "job 1",
        "input: " + file("a.mp4"),
        "input-options=[ -ss 0]",
        "output: " + out() + "/a_mp4_Output_1.mp4",
        // 4:3 into 640x360: pillarbox bars of 52 pixels, then the scale.
        "options=[ -b:v 1000k -b:a 128k -ac 2 -ar 44100 -r 25 -c:a aac -astrict experimental -c:v libx264"
        " -aspect 1.77777777777778 -t 1.5 -map 0:v -map 0:a:0 -vf \"pad=424:240:52:0:black,scale=640:360\"" +
            threads() + "]",
        "hook: none",
        "join: 0",
    };
    EXPECT_EQ(splitLines(r.output), expected);
}

TEST_F(PlanCommand, OneJobPerCheckedFileAndSkipsToStderr) {
    // The broken file and the second a.mp4 are dropped, which leaves two jobs of seven lines. The
    // exit code stays 0 because something can still be planned.
    const auto r = plan({file("a.mp4"), file("broken.mp4"), file("b.mp4"), file("a.mp4")});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const auto lines = splitLines(r.output);
    ASSERT_EQ(lines.size(), 14u) << r.output;
    EXPECT_EQ(lines[0], "job 1");
    EXPECT_EQ(lines[1], "input: " + file("a.mp4"));
    EXPECT_EQ(lines[7], "job 2");
    EXPECT_EQ(lines[8], "input: " + file("b.mp4"));
    // The number is 2 although b.mp4 is the third argument: a skipped file uses up no number.
    EXPECT_EQ(lines[10], "output: " + out() + "/b_mp4_Output_2.mp4");
    EXPECT_NE(r.errors.find("skipped " + file("broken.mp4")), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("already listed"), std::string::npos) << r.errors;
}

TEST_F(PlanCommand, PanelThenSetInTheirOwnOrder) {
    // --set runs after every --panel, wherever it stands on the line.
    const auto r = plan({"--set", "volume=100", "--panel", "Audio_Volume=50", "--panel",
                         "Video_size1=320*180", "--set", "brightness=3", file("a.mp4")});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const auto lines = splitLines(r.output);
    ASSERT_EQ(lines.size(), 7u) << r.output;
    // Calling rfind with position 0 can only match at the very start, so this is a prefix test;
    // the same form is used throughout these tests.
    EXPECT_EQ(lines[4].rfind("options=[ -vol 100 -b:v 1000k ", 0), 0u) << lines[4];
    EXPECT_NE(lines[4].find("scale=320:180\""), std::string::npos) << lines[4];
    // Effects are drawn on the source frame, on a picture made smaller or larger alike.
    EXPECT_EQ(lines[5], "hook: input");
    const auto up = plan({"--set", "brightness=3", file("a.mp4")});
    // Here at() throws on output that is too short, so a failed run ends as a failed test and does
    // not read past the end.
    EXPECT_EQ(splitLines(up.output).at(5), "hook: input");
}

TEST_F(PlanCommand, CropKeysOfEveryKindSetTheOneCrop) {
    // 320 x 240 is shown in the edit dialog at 303 x 227 from x 29: the selection's right edge at
    // 180 is frame pixel 159.47, rounded to 159. The scales follow from the picture's size.
    const auto r = plan({"--set", "cropActive=1", "--set", "selRight=180", "--set", "cropBottomPx=120",
                         "--set", "cropTop=20", "--set", "scaleX=3", file("a.mp4")});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const auto lines = splitLines(r.output);
    ASSERT_EQ(lines.size(), 7u) << r.output;
    // The filter reads width, height, x, y. The right edge is (180 - 29) * 320 / 303 = 159.47, and
    // as the left edge stays at 0 the width is 159. The bottom is given directly in frame pixels,
    // so the height is 120 - 20 = 100.
    EXPECT_NE(lines[4].find("\"crop=159:100:0:20,"), std::string::npos) << lines[4];
}

TEST_F(PlanCommand, VbrNormAndMerge) {
    // A quality step takes the place of the video bit rate, so "-b:v" must be gone while the audio
    // rate stays. The two spaces after "-qscale 4" are part of the expected text.
    const auto vbr = plan({"--vbr", "Medium", file("a.mp4")});
    ASSERT_EQ(vbr.exitCode, 0) << vbr.errors;
    const std::string options = splitLines(vbr.output).at(4);
    EXPECT_EQ(options.rfind("options=[ -qscale 4  -b:a 128k ", 0), 0u) << options;
    EXPECT_EQ(options.find("-b:v"), std::string::npos) << options;

    // The norm given on the command line wins over the one in the profile, both in the file name
    // and in the ffmpeg target.
    const auto dvd = plan({"--norm", "PAL", file("a.mp4")}, "DVD (NTSC)");
    ASSERT_EQ(dvd.exitCode, 0) << dvd.errors;
    const auto dvdLines = splitLines(dvd.output);
    EXPECT_EQ(dvdLines.at(3), "output: " + out() + "/a_mp4_Output_1_pal_dvd.mpg");
    EXPECT_NE(dvdLines.at(4).find(" -target pal-dvd "), std::string::npos) << dvdLines.at(4);

    // One job: every item an input with its own trimmed range; the output of the last, without "-t".
    const auto merged = plan({"--merge", "--set", "trimStart=500000", file("a.mp4"), file("b.mp4")});
    ASSERT_EQ(merged.exitCode, 0) << merged.errors;
    const auto m = splitLines(merged.output);
    ASSERT_EQ(m.size(), 9u) << merged.output;
    EXPECT_EQ(m[0], "job 1");
    EXPECT_EQ(m[1], "input: " + file("a.mp4"));
    // Each input also carries its own way into the common frame.
    const std::string fit = "input-options=[ -ss 0.5 -t 1.5 -vf \"pad=424:240:52:0:black,scale=640:360\"]";
    EXPECT_EQ(m[2], fit);
    EXPECT_EQ(m[3], "input: " + file("b.mp4"));
    EXPECT_EQ(m[4], fit);
    EXPECT_EQ(m[5], "output: " + out() + "/b_mp4_Output_2.mp4");
    // The lengths are already limited on the inputs. A further "-t 1.5" on the output would cut
    // the joined 3 s in half.
    EXPECT_EQ(m[6].find(" -t "), std::string::npos) << m[6];
    EXPECT_EQ(m[8], "join: 1");
}

TEST_F(PlanCommand, MaxSizeFitsEachFileOrTheMergedOne) {
    // Two seconds into 500 KB: the rates fill it, the frame stays.
    const auto one = plan({"--max-size", "500K", file("a.mp4")});
    ASSERT_EQ(one.exitCode, 0) << one.errors;
    auto lines = splitLines(one.output);
    ASSERT_EQ(lines.size(), 8u) << one.output;
    EXPECT_EQ(lines[7].rfind("fit: 500000 bytes, 00:00:02: video ", 0), 0u) << lines[7];
    EXPECT_NE(lines[7].find("frame 640x360"), std::string::npos) << lines[7];
    EXPECT_NE(lines[4].find(" -maxrate "), std::string::npos) << lines[4];

    // Binary units; with --merge one limit for the merged file over both lengths.
    const auto merged = plan({"--merge", "--max-size", "1MiB", file("a.mp4"), file("b.mp4")});
    ASSERT_EQ(merged.exitCode, 0) << merged.errors;
    lines = splitLines(merged.output);
    ASSERT_EQ(lines.size(), 10u) << merged.output;
    EXPECT_EQ(lines[9].rfind("fit: 1048576 bytes, 00:00:04: ", 0), 0u) << lines[9];

    // Too little room even for the sound: refused with the longest length that fits.
    const auto refused = plan({"--max-size", "10K", file("a.mp4")});
    EXPECT_EQ(refused.exitCode, 1);
    lines = splitLines(refused.output);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("refused: ", 0), 0u) << refused.output;
    EXPECT_NE(lines.back().find("At most 00:00:01 fits"), std::string::npos) << lines.back();

    const auto help = test::Run({ProgramDir() + "clipmoth-cli", "plan", "--help"});
    EXPECT_NE(help.output.find("--max-size SIZE"), std::string::npos);
    EXPECT_NE(help.output.find("KiB, MiB, GiB (powers of 1024)"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("K, M or G (powers of 1000)"), std::string::npos) << help.output;
}

TEST_F(PlanCommand, TwoJobsNeverShareAFile) {
    std::filesystem::create_directories(out());
    // The first job has to avoid this file on disk. The second must also avoid the name just
    // planned for the first, which does not exist yet, and so gets "_(new_2)".
    std::ofstream(out() + "/same.mp4") << "x";
    const auto r = plan({"--set", "outputName=same", file("a.mp4"), file("b.mp4")});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const auto lines = splitLines(r.output);
    EXPECT_EQ(lines.at(3), "output: " + out() + "/same_(new_1).mp4");
    EXPECT_EQ(lines.at(10), "output: " + out() + "/same_(new_2).mp4");
    // The output folder is shared by the suite, so a file left here could change the names other
    // tests expect.
    std::filesystem::remove(out() + "/same.mp4");
}

TEST_F(PlanCommand, Failures) {
    // Code 2 marks a command line that cannot be understood, code 1 one that is valid but leaves
    // nothing to do. The table is local to the test because its rows call file(), which needs the
    // suite's folder to exist.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {"unknown flag", {"--frobnicate", file("a.mp4")}, 2, "unknown option --frobnicate"},
        {"no file", {"--merge"}, 2, "no file given"},
        {"panel without =", {"--panel", "Video_size1", file("a.mp4")}, 2, "NAME=VALUE"},
        {"unknown panel list", {"--panel", "Colour=red", file("a.mp4")}, 2, "no panel list \"Colour\""},
        {"item not in the list", {"--panel", "Video_size1=999*999", file("a.mp4")}, 2, "640*360, 854*480"},
        {"unknown field", {"--set", "sparkle=1", file("a.mp4")}, 2, "no item field \"sparkle\""},
        {"bad value", {"--set", "trimStart=soon", file("a.mp4")}, 2, "trimStart cannot take \"soon\""},
        {"bad selection edge", {"--set", "selLeft=1.5", file("a.mp4")}, 2, "selLeft cannot take \"1.5\""},
        {"bad scale", {"--set", "scaleY=wide", file("a.mp4")}, 2, "scaleY cannot take \"wide\""},
        {"bad vbr", {"--vbr", "Best", file("a.mp4")}, 2, "Highest, Medium or Lowest"},
        {"bad size", {"--max-size", "25X", file("a.mp4")}, 2, "--max-size takes a size such as 25M"},
        {"nothing imported", {file("broken.mp4")}, 1, "no file could be imported"},
        {"nothing to build", {"--set", "stateText=Done", file("a.mp4")}, 1, "nothing to build"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = plan(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output << r.errors;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
        // When a run fails this way, no part of a plan may reach the normal output.
        EXPECT_EQ(r.output, "");
    }
    // A flag value that names nothing is a usage error.
    const auto unknownProfile = plan({file("a.mp4")}, "No Such Phone");
    EXPECT_EQ(unknownProfile.exitCode, 2);
    EXPECT_NE(unknownProfile.errors.find("no profile named \"No Such Phone\""), std::string::npos);
    const auto outOfRange = plan({file("a.mp4")}, "100000");
    EXPECT_EQ(outOfRange.exitCode, 2);
}

} // namespace
} // namespace clipmoth::test
