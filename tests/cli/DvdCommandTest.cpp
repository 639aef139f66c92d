// clipmoth-cli dvd, and plan/convert with --dvd, run as a program on discs made by
// tools/make_test_dvd.sh (see tests/support/TestDvd.h for what each title holds).
#include "tests/support/TestDvd.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace clipmoth::test {
namespace {

namespace fs = std::filesystem;

// Runs the command-line program as a child process on generated discs and judges it by its exit
// code, its printed output and its error text. The listing and plan tests compare text only, with
// inputsOf picking the source strings out of a plan so that title, chapter and track choices can
// be checked apart from the other lines. The conversion tests go on to measure the files left
// behind with ffprobe and ffmpeg: length, tone, brightness, channels and start times. Each test
// first asks TestDvd for its disc and stops if that is not ok, and writes only into temporary
// folders.
const char* const kMp4 = "MP4 Video (H.264/AAC)"; // 640*360

// Takes the arguments by value, so putting the program in front leaves the caller's list as it
// was; the tests rely on this when they reuse one base list for several runs. ProgramDir() has to
// end with a separator, as none is added here.
CommandResult cli(std::vector<std::string> args) {
    args.insert(args.begin(), ProgramDir() + "clipmoth-cli");
    return Run(args);
}

// Keeps what follows the seven characters "input: ", in printed order. An "input-options=" line
// does not match, because a hyphen follows "input" there. Output without a match gives an empty
// list, so a failed run shows up as a wrong size.
std::vector<std::string> inputsOf(const std::string& planOutput) {
    std::vector<std::string> inputs;
    std::istringstream in(planOutput);
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("input: ")) inputs.push_back(line.substr(7));
    return inputs;
}

TEST(DvdCommand, ListsTheTitles) {
    // The argument chooses the television standard: true gives the PAL disc, false the NTSC one
    // used further down.
    const auto& disc = TestDvd(true);
    ASSERT_TRUE(disc.ok);
    auto r = cli({"dvd", disc.iso});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::istringstream in(r.output);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 10u) << r.output;
    EXPECT_EQ(lines[0], "label\tCLIPMOTH_PAL");
    // Only the two ends of a title line are compared; what stands between the chapter count and
    // the picture shape is left open.
    EXPECT_TRUE(lines[1].starts_with("title 1\t00:00:06.0\tchapters 3\t")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with("\tTV(4:3)\tPAL\tmain movie")) << lines[1];
    // The bracketed number is the track's id in hexadecimal. The plan prints the same id in
    // decimal: 0x80 is AudioID=128, 0x81 is 129 and subtitle 0x20 is 32.
    EXPECT_EQ(lines[2], "\taudio 1\tEnglish[0x80]\t2 channels");
    EXPECT_EQ(lines[3], "\taudio 2\tGerman[0x81]\t2 channels");
    EXPECT_EQ(lines[4], "\tsubtitle 1\tEnglish[0x20]");
    EXPECT_TRUE(lines[5].starts_with("title 2\t00:00:02.0\tchapters 1\t")) << lines[5];
    EXPECT_TRUE(lines[8].starts_with("title 3\t00:00:04.0\tchapters 2\t")) << lines[8];
    // Ending right after PAL also shows that title 3 is not marked as the main movie.
    EXPECT_TRUE(lines[8].ends_with("\tHDTV(16:9)\tPAL")) << lines[8];
    EXPECT_EQ(lines[9], "\taudio 1\tFrench[0x80]\t6 channels");

    r = cli({"dvd", disc.folder});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.output.starts_with("title 1\t")) << "a folder has no label";

    const auto& ntsc = TestDvd(false);
    ASSERT_TRUE(ntsc.ok);
    r = cli({"dvd", "--", ntsc.iso});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    // The closing newline makes "main movie" the last field, so no damage note may follow it on a
    // whole disc.
    EXPECT_NE(r.output.find("\tTV(4:3)\tNTSC\tmain movie\n"), std::string::npos) << r.output;

    // A folder that exists but holds no titles gives exit code 1, while leaving the source out
    // altogether is a usage error with code 2.
    TempDir dir;
    r = cli({"dvd", dir.path().string() + "/"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find("No DVD title(s) found. Maybe not a valid DVD."), std::string::npos) << r.errors;
    EXPECT_EQ(cli({"dvd"}).exitCode, 2);
}

TEST(DvdCommand, PlanTakesTheTitlesAndTracks) {
    const auto& disc = TestDvd(true);
    ASSERT_TRUE(disc.ok);
    TempDir out;
    const std::vector<std::string> base = {"plan",  "--profile", kMp4, "--output-dir", out.path().string(),
                                           "--dvd", disc.iso};
    // Copies the base arguments on each call and appends the extra ones, so no run sees the
    // options of an earlier one.
    auto plan = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return cli(args);
    };
    const std::string src = "opendvd:" + disc.iso + "|";

    // With no title or track options a single job is planned: title 1 with all its chapters, its
    // first audio track, no subtitle (id 0), two channels and no deinterlacing. Comparing the
    // whole list also proves that no second input is printed.
    auto r = plan({});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(inputsOf(r.output),
              std::vector<std::string>{src + "Title=1,FromChapter=1,ToChapter=3,AudioID=128,"
                                             "SubtitleID=0,AudioChannels=2,Deinterlace=0"});
    EXPECT_NE(r.output.find("output: " + out.file("CLIPMOTH_PAL_Title1.mp4")), std::string::npos) << r.output;

    r = plan({"--titles", "all"});
    EXPECT_EQ(inputsOf(r.output).size(), 3u) << r.output << r.errors;

    // The numbers given are positions in the title's own listing, counted from 1, not ids: audio 2
    // becomes 129 and subtitle 1 becomes 32.
    r = plan({"--titles", "1", "--audio", "2", "--subtitle", "1", "--channels", "1", "--deinterlace"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(inputsOf(r.output),
              std::vector<std::string>{src + "Title=1,FromChapter=1,ToChapter=3,AudioID=129,"
                                             "SubtitleID=32,AudioChannels=1,Deinterlace=1"});

    // Asked for as "3,2", the titles still come out in disc order. Subtitle 0 is a valid way to
    // ask for none, whereas audio 0 is refused below.
    r = plan({"--titles", "3,2", "--audio", "1", "--subtitle", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const auto inputs = inputsOf(r.output);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_NE(inputs[0].find("Title=2,FromChapter=1,ToChapter=1,AudioID=128"), std::string::npos);
    EXPECT_NE(inputs[1].find("Title=3,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,AudioChannels=2"),
              std::string::npos);

    struct Bad {
        std::vector<std::string> extra;
        int exitCode;
        std::string message;
    };
    // Code 1 stands for a well-formed request that this disc cannot meet, such as title 9; code 2
    // stands for a command line that is wrong in itself, including a file named next to --dvd.
    const Bad bad[] = {
        {{"--titles", "9"}, 1, "no title 9"},
        {{"--titles", "x"}, 2, "--titles"},
        {{"--channels", "6"}, 2, "--channels takes 1 or 2"},
        {{"--audio", "0"}, 2, "--audio"},
        {{"extra.mp4"}, 2, "not both"},
    };
    for (const Bad& b : bad) {
        r = plan(b.extra);
        // The first extra argument labels a failing row, so every row needs at least one.
        EXPECT_EQ(r.exitCode, b.exitCode) << b.extra[0];
        EXPECT_NE(r.errors.find(b.message), std::string::npos) << r.errors;
    }
    // A track a title lacks: the title's first, or none, and the title says so; the others keep
    // the track asked for.
    r = plan({"--titles", "all", "--audio", "2", "--subtitle", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const auto all = inputsOf(r.output);
    ASSERT_EQ(all.size(), 3u) << r.output;
    // The comma after the subtitle id closes the number; without it an expected 3 would also match
    // 32.
    EXPECT_NE(all[0].find("Title=1,FromChapter=1,ToChapter=3,AudioID=129,SubtitleID=32,"), std::string::npos);
    EXPECT_NE(all[1].find("Title=2,FromChapter=1,ToChapter=1,AudioID=129,SubtitleID=0,"), std::string::npos);
    EXPECT_NE(all[2].find("Title=3,FromChapter=1,ToChapter=2,AudioID=128,SubtitleID=0,"), std::string::npos);
    EXPECT_NE(r.errors.find("title 2 has no subtitle track 1: it is converted without subtitles"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("title 3 has no audio track 2: its audio track 1 (French[0x80]) is used"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("title 3 has no subtitle track 1"), std::string::npos) << r.errors;
    // Title 1 has both tracks and must not be mentioned. Title 2 has a second audio track and
    // lacks only the subtitle, so a note about its audio would be wrong.
    EXPECT_EQ(r.errors.find("title 1 has"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("title 2 has no audio"), std::string::npos) << r.errors;

    // The channel count asked for reaches the output's options, whatever the profile's.
    for (const char* channels : {"1", "2"}) {
        // Title 3 has six source channels, so both 1 and 2 ask for a real mix-down.
        r = plan({"--titles", "3", "--channels", channels});
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        EXPECT_NE(r.output.find(std::string(" -ac ") + channels + " "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(std::string("AudioChannels=") + channels), std::string::npos) << r.output;
    }

    r = cli({"plan", "--audio", "1", "a.mp4"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.errors.find("need --dvd"), std::string::npos) << r.errors;
}

// Mean luma of a rectangle of the frame at a time, from the ffmpeg program.
double regionLuma(const std::string& file, double at, int x, int y, int w, int h) {
    // Seeks to the time, cuts out the rectangle from one frame and writes it as one gray byte per
    // pixel to standard output. The crop filter wants width and height before x and y: the call
    // with 0, 100, 60, 160 becomes "crop=60:160:0:100" and yields 9600 bytes.
    auto r = Run({"ffmpeg", "-nostdin", "-v", "error", "-ss", std::to_string(at), "-i", file, "-frames:v",
                  "1", "-vf",
                  "crop=" + std::to_string(w) + ":" + std::to_string(h) + ":" + std::to_string(x) + ":" +
                      std::to_string(y),
                  "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    // No frame means no bytes, and the division below would be by zero. The result -1 lies under
    // any real mean, so a check that a region is brighter than 40 fails on it.
    if (r.output.empty()) return -1;
    double sum = 0;
    // A plain char may be signed, in which case a bright pixel of 200 would be added as -56; the
    // cast keeps the range at 0 to 255.
    for (char c : r.output)
        sum += static_cast<uint8_t>(c);
    return sum / static_cast<double>(r.output.size());
}

TEST(DvdCommand, ConvertsFourThreeAndSixteenNineTitles) {
    const auto& disc = TestDvd(true);
    ASSERT_TRUE(disc.ok);
    TempDir out;
    auto r = cli({"convert", "--profile", kMp4, "--output-dir", out.path().string(), "--dvd", disc.folder,
                  "--titles", "2,3", "--audio", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    // The folder source has no label, so nothing precedes "_Title2"; the image file gives names
    // such as "CLIPMOTH_PAL_Title1".
    const std::string fourThree = out.file("_Title2.mp4");
    const std::string wide = out.file("_Title3.mp4");
    ASSERT_TRUE(fs::exists(fourThree));
    ASSERT_TRUE(fs::exists(wide));
    EXPECT_NEAR(FfprobeDuration(fourThree), 2.0, 0.15);
    EXPECT_NEAR(FfprobeDuration(wide), 4.0, 0.15);
    // The titles carry different tones, so this also shows that each file got the sound of its own
    // title.
    EXPECT_NEAR(ToneFrequency(fourThree), 440, 20);
    EXPECT_NEAR(ToneFrequency(wide), 660, 20);
    EXPECT_EQ(Ffprobe(wide, "stream=channels", "a:0"), "2");
    // In the 640 x 360 frame the 4:3 title stands between black bars; the 16:9 title fills it.
    EXPECT_EQ(Ffprobe(fourThree, "stream=width", "v:0"), "640");
    // A 4:3 picture 360 lines high is 480 wide, which leaves bars of (640 - 480) / 2 = 80 pixels.
    // The strips at 0 to 59 and 580 to 639 stay 20 pixels clear of the picture's edges, and the
    // block from 160 to 479 lies wholly inside it.
    EXPECT_LT(regionLuma(fourThree, 1.0, 0, 100, 60, 160), 20);
    EXPECT_LT(regionLuma(fourThree, 1.0, 580, 100, 60, 160), 20);
    EXPECT_GT(regionLuma(fourThree, 1.0, 160, 100, 320, 160), 40);
    EXPECT_GT(regionLuma(wide, 1.0, 0, 100, 60, 160), 40);

    // A source without titles: the message, a failure, and nothing written.
    TempDir empty;
    TempDir out2;
    r = cli({"convert", "--profile", kMp4, "--output-dir", out2.path().string(), "--dvd",
             empty.path().string() + "/"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.errors.find("No DVD title(s) found. Maybe not a valid DVD."), std::string::npos) << r.errors;
    EXPECT_TRUE(fs::is_empty(out2.path()));
}

// A disc image cut short is never a success: the listing names the titles it cannot give in full
// (or at all), converting such a title fails with the reason and leaves no file, and only
// --keep-partial keeps what can be read, saying so.
TEST(DvdCommand, ADamagedDiscIsNeverASuccess) {
    const auto& disc = TestDvd(true);
    ASSERT_TRUE(disc.ok);
    TempDir dir;
    const std::string cut = dir.file("truncated.iso");
    // The cut must fall inside title 1 and leave too little of title 3 to read, as the listing
    // below expects. A different fraction or a changed disc layout can break that.
    ASSERT_TRUE(MakeTruncatedImage(disc, cut, 0.4));

    auto r = cli({"dvd", cut});
    // Listing a damaged disc still exits with 0; the damage is told in the line of each title.
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.output.find("\tmain movie\tdamaged: cannot be read in full\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("title 3\tcannot be read\n"), std::string::npos) << r.output;
    // The counterpart on the whole disc: neither phrase may appear there, or finding them above
    // would prove nothing.
    r = cli({"dvd", disc.iso});
    EXPECT_EQ(r.output.find("damaged"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("cannot be read"), std::string::npos) << r.output;

    const std::string out = dir.file("out");
    fs::create_directories(out);
    const std::vector<std::string> convert = {"convert", "--profile", kMp4, "--output-dir", out, "--dvd", cut};
    r = cli(convert);
    EXPECT_EQ(r.exitCode, 1) << r.output << r.errors;
    EXPECT_NE(r.errors.find("job 1 failed"), std::string::npos) << r.errors;
    // The time is matched only up to "00:00:0", because the exact second depends on where the cut
    // falls.
    EXPECT_NE(r.errors.find("The disc cannot be read in title 1 at about 00:00:0"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("can not be convert"), std::string::npos) << "the tool's own words";
    EXPECT_TRUE(fs::is_empty(out)) << "no partial file";

    auto keep = convert;
    // Goes right behind the command word, which has to stay first, and before the options that
    // take values, so no pair is split.
    keep.insert(keep.begin() + 1, "--keep-partial");
    r = cli(keep);
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_NE(r.errors.find("What could be read was kept."), std::string::npos) << r.errors;
    // The name carries no "(new_1)" addition, since the failed run before left the folder empty.
    const std::string kept = out + "/CLIPMOTH_PAL_Title1.mp4";
    ASSERT_TRUE(fs::exists(kept));
    const double seconds = FfprobeDuration(kept);
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 5.0) << "shorter than the 6 s title";

    r = cli({"convert", "--keep-partial", "--profile", kMp4, "--output-dir", out, "a.mp4"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.errors.find("--keep-partial needs --dvd"), std::string::npos) << r.errors;
}

// A DVD title to the DVD profile: the output decodes without a complaint about its times, and its
// sound starts with its picture (within one AC-3 frame) instead of a tenth of a second later.
TEST(DvdCommand, DvdToDvdStartsSoundWithThePicture) {
    const auto& disc = TestDvd(true);
    ASSERT_TRUE(disc.ok);
    TempDir out;
    auto r = cli({"convert", "--profile", "DVD (PAL)", "--output-dir", out.path().string(), "--dvd", disc.iso,
                  "--titles", "1,3", "--channels", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    for (const char* name : {"CLIPMOTH_PAL_Title1_pal_dvd.mpg", "CLIPMOTH_PAL_Title3_pal_dvd.mpg"}) {
        SCOPED_TRACE(name);
        const std::string file = out.file(name);
        ASSERT_TRUE(fs::exists(file));
        // Decodes the whole file and throws the frames away; only the messages of warning level
        // and above matter here.
        const auto decode = test::Run({"ffmpeg", "-nostdin", "-v", "warning", "-i", file, "-f", "null", "-"});
        EXPECT_EQ(decode.errors.find("non monotonic"), std::string::npos) << decode.errors;
        EXPECT_EQ(decode.errors.find("non monotonically"), std::string::npos) << decode.errors;
        EXPECT_EQ(decode.errors.find("DTS discontinuity"), std::string::npos) << decode.errors;
        const double video = std::stod(Ffprobe(file, "stream=start_time", "v:0"));
        const double audio = std::stod(Ffprobe(file, "stream=start_time", "a:0"));
        // An AC-3 frame is 1536 samples, which at 48 kHz last 1536 / 48000 = 0.032 s. The absolute
        // value allows the sound to lead or to lag by that much.
        EXPECT_LE(std::abs(audio - video), 0.032) << "sound starts " << (audio - video) * 1000 << " ms off";
        EXPECT_EQ(Ffprobe(file, "stream=channels", "a:0"), "1") << "--channels 1";
    }
}

} // namespace
} // namespace clipmoth::test
