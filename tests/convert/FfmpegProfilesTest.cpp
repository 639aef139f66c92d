// The data check of the shipped catalogue: every profile's (but today's, see CheckedByTodaysTest) option
// strings, built for a small generated clip exactly as a batch would build them, must be accepted by the
// ffmpeg program and produce a file. Profiles whose jobs are the same but for the output's name are run once.
#include "media/TranscodeOptions.h"
#include "tests/convert/ProfileJobs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace clipmoth::convert {
namespace {

// The option strings as the ffmpeg program's arguments, split as our engine splits them.
std::vector<std::string> arguments(const std::string& options) {
    auto args = media::SplitOptions(options);
    EXPECT_TRUE(args) << options;
    return args ? *args : std::vector<std::string>{};
}

TEST(FfmpegProfiles, EveryShippedProfileConvertsWithTheFfmpegProgram) {
    auto catalogue = profiles::Catalogue::load(test::ProgramDir() + "format.dat");
    ASSERT_TRUE(catalogue) << catalogue.error().full();
    ASSERT_GT(catalogue->count(), 0);

    test::TempDir dir;
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(test_support::MakePhoneClip(clip));

    std::set<std::string> run; // job keys already run
    for (int p = 0; p < catalogue->count(); ++p) {
        if (test_support::CheckedByTodaysTest(catalogue->at(p))) continue;
        const std::string name = catalogue->at(p).Name;
        SCOPED_TRACE("profile " + std::to_string(p) + " \"" + name + "\"");
        const auto job = test_support::PlanProfileJob(*catalogue, p, clip, dir.path());
        ASSERT_TRUE(job);
        if (!run.insert(test_support::JobKey(*job)).second) continue;
        const auto& input = job->input;
        const auto* output = &job->output;

        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error"};
        for (auto& a : arguments(input.options))
            argv.push_back(a);
        argv.insert(argv.end(), {"-i", input.fileName});
        for (auto& a : arguments(output->options))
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
