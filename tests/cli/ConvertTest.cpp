// clipmoth-cli convert, run as a program on clips made by the ffmpeg program; outputs checked
// with ffprobe.
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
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
    EXPECT_NE(r.errors.find("Cannot do convert, Error: Unknown encoder"), std::string::npos) << r.errors;
    // The window's "nothing to do" box adds nothing after the reason was given.
    EXPECT_EQ(r.errors.find("Please select the files you want to rip!"), std::string::npos) << r.errors;
    EXPECT_TRUE(filesIn(out).empty());

    // Usage errors: our own flags, and flag values that name nothing.
    const std::vector<std::vector<std::string>> bad = {{"--jobs", "11"},
                                                       {"--jobs", "x"},
                                                       {"--priority", "6"},
                                                       {"--priority", "-1"},
                                                       {"--jobs"},
                                                       {"--profile", "999"},
                                                       {"--vbr", "Fast"},
                                                       {"--norm", "SECAM"},
                                                       {"--set", "trimStart=soon"},
                                                       {"--set", "nosuch=1"},
                                                       {"--panel", "Video_size1=1*1"}};
    for (const auto& flags : bad) {
        std::vector<std::string> argv = {cli(), "convert", "--output-dir", out};
        argv.insert(argv.end(), flags.begin(), flags.end());
        if (flags.size() == 2) argv.push_back(a);
        r = test::Run(argv);
        EXPECT_EQ(r.exitCode, 2) << flags[0] << " " << (flags.size() > 1 ? flags[1] : "") << "\n" << r.errors;
    }
    EXPECT_TRUE(filesIn(out).empty());
}

// Every failure says why: the message the window would show, then the engine's reason on the
// next line; nothing is left in the output folder.
TEST_F(ConvertCommand, FailuresSayWhy) {
    const std::string a = dir.file("a.mp4");
    ASSERT_TRUE(MakeClip(a, 3, 640, 360, 25));
    const std::string notAFolder = dir.file("not a folder");
    std::ofstream(notAFolder) << "a file";
    struct Case {
        const char* what;
        std::vector<std::string> flags;
        std::string message; // the line's start
        std::string reason;  // part of the next line; empty: no reason line expected
        rlim_t fileSizeLimit = RLIM_INFINITY;
    };
    // The tool's own words for a failed job, not the window's box.
    const std::string warning = "job 1 failed, nothing written: ";
    const Case cases[] = {
        {"the output folder is a file", {"--output-dir", notAFolder}, warning, "Not a directory"},
        {"an empty trimmed range",
         {"--output-dir", out, "--set", "trimStart=1000000", "--set", "trimEnd=1000000"},
         "Cannot do convert, Error: The trimmed range of a_mp4_Output_1 is empty: it ends where it starts, "
         "at "
         "00:00:01.",
         ""},
        // The disk fills up while writing: a process may write no more than 100 kB.
        {"a full disk", {"--output-dir", out}, warning, "File too large", 100 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {cli(), "convert", "--profile", "Nokia Lumia 1520"};
        argv.insert(argv.end(), c.flags.begin(), c.flags.end());
        argv.push_back(a);
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit limited = old;
        limited.rlim_cur = c.fileSizeLimit;
        // Past the limit a write fails with EFBIG instead of ending the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        const auto r = test::Run(argv);
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(r.exitCode, 1) << r.errors;
        std::vector<std::string> lines;
        std::istringstream in(r.errors);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << r.errors;
        if (!c.reason.empty()) {
            ASSERT_GE(lines.size(), 2u) << r.errors;
            EXPECT_NE(lines[1].find(c.reason), std::string::npos) << r.errors;
        }
        EXPECT_EQ(r.errors.find("Please select the files you want to rip!"), std::string::npos) << r.errors;
        EXPECT_EQ(r.errors.find("can not be convert"), std::string::npos) << r.errors;
        EXPECT_TRUE(filesIn(out).empty()) << "no partial file";
    }
}

// Inputs the import refuses are named and left out, and a batch whose jobs all finished still
// succeeds. Names are kept whole, a backslash included, and "--" ends the flags, so a name may
// start with a dash.
TEST_F(ConvertCommand, SkippedInputsAndOddNames) {
    const std::string good = dir.file("a\\b.mp4"), dashed = dir.file("-dash.mp4"), text = dir.file("notes.txt");
    ASSERT_TRUE(MakeClip(good, 1, 160, 120));
    ASSERT_TRUE(MakeClip(dashed, 1, 160, 120));
    std::ofstream(text) << "not a video";

    auto r = test::Run({cli(), "convert", "--profile", "Nokia Lumia 510", "--output-dir", out, good, text});
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
    EXPECT_NE(r.errors.find("skipped " + text), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("1 file skipped, not converted: " + text), std::string::npos) << r.errors;
    EXPECT_EQ(filesIn(out), std::vector<std::string>{out + "/a\\b_mp4_Output_1.mp4"});

    // Nothing converted at all is still a failure.
    r = test::Run({cli(), "convert", "--profile", "Nokia Lumia 510", "--output-dir", out, text});
    EXPECT_EQ(r.exitCode, 1) << r.errors;

    fs::remove_all(out);
    fs::create_directories(out);
    // A name starting with a dash: the flags end at "--" (relative, so it really starts with one).
    r = test::Run({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" convert --profile \"Nokia Lumia 510\" "
                   "--output-dir \"$3\" -- -dash.mp4",
                   "sh", dir.path().string(), cli(), out});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(filesIn(out), std::vector<std::string>{out + "/-dash_mp4_Output_1.mp4"});
    r = test::Run({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" probe -- -dash.mp4", "sh",
                   dir.path().string(), cli()});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_NE(r.output.find("file: -dash.mp4"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("outputBaseName: -dash_mp4_Output_1"), std::string::npos) << r.output;
    r = test::Run({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" probe -dash.mp4", "sh", dir.path().string(),
                   cli()});
    EXPECT_EQ(r.exitCode, 2) << "an unknown option without --";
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
