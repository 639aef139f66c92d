// clipmoth-cli convert, run as a program on clips made by the ffmpeg program; outputs checked
// with ffprobe.
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace clipmoth::test {
namespace {

namespace fs = std::filesystem;

std::string cli() {
    return ProgramDir() + "clipmoth-cli";
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

class ConvertCommand : public ::testing::Test {
protected:
    void SetUp() override {
        out = dir.file("out");
        fs::create_directories(out);
    }
    TempDir dir;
    std::string out;
};

// Two files to a phone profile: H.264 and AAC in MP4 at the phone's 800 x 480, each as long as
// its source, a finished line for each and the batch at 100 percent.
TEST_F(ConvertCommand, TwoFilesToALumiaProfile) {
    const std::string a = dir.file("first clip.mp4"), b = dir.file("second.avi");
    ASSERT_TRUE(MakeClip(a, 2, 320, 240));
    ASSERT_TRUE(MakeClip(b, 3, 640, 360, 30, true, {"-c:v", "mpeg4", "-c:a", "libmp3lame"}));

    const auto r = test::Run(
        {cli(), "convert", "--profile", "Nokia Lumia 510", "--output-dir", out, "--jobs", "2", a, b});
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    const auto files = filesIn(out);
    ASSERT_EQ(files.size(), 2u) << r.output;
    const double durations[] = {2.0, 3.0};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        EXPECT_EQ(fs::path(files[i]).extension(), ".mp4");
        EXPECT_EQ(Ffprobe(files[i], "stream=codec_name", "v:0"), "h264");
        EXPECT_EQ(Ffprobe(files[i], "stream=pix_fmt", "v:0"), "yuv420p");
        EXPECT_EQ(Ffprobe(files[i], "stream=width", "v:0"), "800");
        EXPECT_EQ(Ffprobe(files[i], "stream=height", "v:0"), "480");
        EXPECT_EQ(Ffprobe(files[i], "stream=codec_name", "a:0"), "aac");
        EXPECT_EQ(Ffprobe(files[i], "stream=sample_rate", "a:0"), "44100");
        EXPECT_NEAR(FfprobeDuration(files[i]), durations[i], 0.1);
        EXPECT_NE(r.output.find("finished: " + files[i]), std::string::npos) << r.output;
    }
    EXPECT_NE(r.output.find("batch   100%"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\x1b["), std::string::npos) << "no terminal codes into a pipe";
}

// Every message the runner would show reaches stderr, and a batch in which a job did not finish
// exits non-zero.
TEST_F(ConvertCommand, MessagesAndExitCodes) {
    const std::string a = dir.file("a.mp4");
    ASSERT_TRUE(MakeClip(a, 1, 160, 120));

    auto r = test::Run({cli(), "convert", "--profile", "Nokia Lumia 510", "--output-dir", out, "--set",
                        "videoEncoder=NoSuchEncoder", a});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find("Cannot do convert, Error: "), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("Please select the files you want to rip!"), std::string::npos) << r.errors;
    EXPECT_TRUE(filesIn(out).empty());

    // Usage errors of our own flags.
    const std::vector<std::vector<std::string>> bad = {
        {"--jobs", "11"}, {"--jobs", "x"}, {"--priority", "6"}, {"--priority", "-1"}, {"--jobs"}};
    for (const auto& flags : bad) {
        std::vector<std::string> argv = {cli(), "convert", "--output-dir", out};
        argv.insert(argv.end(), flags.begin(), flags.end());
        if (flags.size() == 2) argv.push_back(a);
        r = test::Run(argv);
        EXPECT_EQ(r.exitCode, 2) << flags[0] << " " << (flags.size() > 1 ? flags[1] : "") << "\n" << r.errors;
    }
    EXPECT_TRUE(filesIn(out).empty());
}

// Ctrl-C cancels as the cancel button does: the running jobs stop, their partial files are
// removed, the exit code says so. A terminal closing (SIGHUP) or a polite kill (SIGTERM) is
// handled the same way.
TEST_F(ConvertCommand, InterruptCancelsTheBatch) {
    const std::string a = dir.file("long1.mp4"), b = dir.file("long2.mp4");
    ASSERT_TRUE(MakeClip(a, 60, 640, 360, 25, true, {"-c:v", "libx264", "-preset", "ultrafast"}));
    ASSERT_TRUE(MakeClip(b, 60, 640, 360, 25, true, {"-c:v", "libx264", "-preset", "ultrafast"}));

    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        int outPipe[2];
        ASSERT_EQ(::pipe(outPipe), 0);
        const std::vector<std::string> argv = {
            cli(), "convert", "--profile", "Nokia Lumia 510", "--output-dir", out, "--jobs", "2", a, b};
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(outPipe[1], 1);
            ::close(outPipe[0]);
            ::close(outPipe[1]);
            std::vector<char*> args;
            for (const auto& s : argv)
                args.push_back(const_cast<char*>(s.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(outPipe[1]);
        // Wait until both jobs report running (their partial files exist), then send the signal.
        std::string output;
        char buf[4096];
        bool sent = false;
        size_t partsSeen = 0;
        for (;;) {
            const ssize_t n = ::read(outPipe[0], buf, sizeof buf);
            if (n <= 0) break;
            output.append(buf, static_cast<size_t>(n));
            if (!sent && output.find("job 1/2") != std::string::npos &&
                output.find("job 2/2") != std::string::npos) {
                sent = true;
                partsSeen = filesIn(out).size();
                ::kill(pid, signal);
            }
        }
        ::close(outPipe[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(sent) << "the jobs ended before both reported progress:\n" << output;
        EXPECT_EQ(partsSeen, 2u) << "both jobs were writing";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), 130) << output;
        EXPECT_EQ(output.find("finished: "), std::string::npos) << output;
        EXPECT_TRUE(filesIn(out).empty()) << "partial files are removed";
    }
}

} // namespace
} // namespace clipmoth::test
