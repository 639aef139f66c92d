// The data check of the shipped catalogue: every profile's option strings, built for a small
// generated clip exactly as a batch would build them, must be accepted by the ffmpeg program and
// produce a file.
#include "tests/convert/ProfileJobs.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace clipmoth::convert {
namespace {

// Splits an option string into arguments: blanks separate them, and a double-quoted part (the
// filter chain) is one argument without its quotes.
std::vector<std::string> SplitOptions(const std::string& options) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool quoted = false;
    for (char c : options) {
        if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if (c == ' ' && !quoted) {
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(current);
    return args;
}

TEST(FfmpegProfiles, SplitOptionsKeepsTheQuotedChain) {
    EXPECT_EQ(SplitOptions(" -qscale 4  -b:a 128k -vf \"crop=1:2:0:0,scale=320:240\" -vn "),
              (std::vector<std::string>{"-qscale", "4", "-b:a", "128k", "-vf", "crop=1:2:0:0,scale=320:240",
                                        "-vn"}));
}

TEST(FfmpegProfiles, EveryShippedProfileConvertsWithTheFfmpegProgram) {
    auto catalogue = profiles::Catalogue::load(test::ProgramDir() + "format.dat");
    ASSERT_TRUE(catalogue) << catalogue.error().full();
    ASSERT_GT(catalogue->count(), 0);

    test::TempDir dir;
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(test_support::MakePhoneClip(clip));

    for (int p = 0; p < catalogue->count(); ++p) {
        const std::string name = catalogue->at(p).Name;
        SCOPED_TRACE("profile " + std::to_string(p) + " \"" + name + "\"");
        const auto job = test_support::PlanProfileJob(*catalogue, p, clip, dir.path());
        ASSERT_TRUE(job);
        const auto& input = job->input;
        const auto* output = &job->output;

        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error"};
        for (auto& a : SplitOptions(input.options))
            argv.push_back(a);
        argv.insert(argv.end(), {"-i", input.fileName});
        for (auto& a : SplitOptions(output->options))
            argv.push_back(a);
        argv.push_back(output->fileName);
        const auto r = test::Run(argv);
        EXPECT_EQ(r.exitCode, 0) << "options:" << output->options << "\n" << r.errors;
        std::error_code ec;
        const bool written = std::filesystem::is_regular_file(output->fileName, ec) &&
                             std::filesystem::file_size(output->fileName, ec) > 0;
        EXPECT_TRUE(written) << "no output file " << output->fileName;
        std::filesystem::remove_all(std::filesystem::path(output->fileName).parent_path(), ec);
    }
}

} // namespace
} // namespace clipmoth::convert
