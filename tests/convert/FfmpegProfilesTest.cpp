// The data check of the shipped catalogue: every profile's option strings, built for a small
// generated clip exactly as a batch would build them, must be accepted by the ffmpeg program and
// produce a file.
#include "convert/OptionBuilder.h"
#include "profiles/ApplyProfile.h"
#include "profiles/Format.h"
#include "profiles/Panel.h"
#include "sources/FileImport.h"
#include "tests/support/TestMedia.h"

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
    // A phone-camera-like source: H.264 and stereo AAC in MP4, 320 x 240, two seconds.
    ASSERT_TRUE(test::MakeClip(clip, 2, 320, 240, 25, true,
                               {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"}));

    for (int p = 0; p < catalogue->count(); ++p) {
        const std::string name = catalogue->at(p).Name;
        SCOPED_TRACE("profile " + std::to_string(p) + " \"" + name + "\"");
        const std::filesystem::path outDir = dir.path() / ("p" + std::to_string(p));
        std::filesystem::create_directory(outDir);

        sources::SourceList list;
        sources::ImportFiles({clip}, list, catalogue->at(p), p);
        ASSERT_TRUE(sources::MakeListReady(list));
        profiles::PanelModel panel;
        ASSERT_TRUE(profiles::ApplyProfile(list, *catalogue, p, panel));

        BatchContext batch;
        batch.processorCount = 2;
        auto& item = list.at(0);
        const auto output =
            BuildOutputOptions(item, *catalogue, PanelChoicesOf(panel, outDir.string(), false, false), batch);
        ASSERT_TRUE(output);
        const auto input = BuildInputOptions(item);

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
        std::filesystem::remove_all(outDir, ec);
    }
}

} // namespace
} // namespace clipmoth::convert
