#pragma once
// Shared by the whole-catalogue checks: a phone-camera-like clip, and one profile's job for it,
// built exactly as a batch builds it (import, apply the profile, build).
#include "convert/OptionBuilder.h"
#include "profiles/ApplyProfile.h"
#include "profiles/Format.h"
#include "profiles/Panel.h"
#include "sources/FileImport.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace clipmoth::convert::test_support {

// H.264 and stereo AAC in MP4, 320 x 240, half a second: every profile's encoders start, write and
// end, and the catalogue runs cost half what a second does.
inline constexpr double kPhoneClipSeconds = 0.5;
inline bool MakePhoneClip(const std::string& path) {
    return test::MakeClip(path, kPhoneClipSeconds, 320, 240, 25, true,
                          {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"});
}

// The "Today" page's profiles are converted, through our engine and the ffmpeg program, with
// stricter checks (codecs, tags, size, rate, colour, index) by TodayProfiles, which fails when one
// of them has no row there; the whole-catalogue runs leave them to it.
inline bool CheckedByTodaysTest(const profiles::TFormat& format) {
    return format.Extra == "today";
}

// Profile p's job for the clip, writing into a folder of its own under baseDir; nothing, with a test failure,
// when the import, the profile or the builder refuses.
inline std::optional<Job> PlanProfileJob(const profiles::Catalogue& catalogue, int p, const std::string& clip,
                                         const std::filesystem::path& baseDir) {
    const std::string outDir = (baseDir / ("p" + std::to_string(p))).string();
    std::filesystem::create_directory(outDir);
    sources::SourceList list;
    sources::ImportFiles({clip}, list);
    profiles::PanelModel panel;
    if (!sources::MakeListReady(list) || !profiles::ApplyProfile(list, catalogue, p, panel)) {
        ADD_FAILURE() << "profile " << p << " could not be applied to the clip";
        return std::nullopt;
    }
    BatchContext batch;
    batch.processorCount = 2;
    auto& item = list.at(0);
    const auto output =
        BuildOutputOptions(item, catalogue, PanelChoicesOf(panel, outDir, false, false), batch);
    if (!output) {
        ADD_FAILURE() << "profile " << p << " built no options";
        return std::nullopt;
    }
    return Job{BuildInputOptions(item), *output};
}

// What decides a job's conversion: its option strings, hooks, join, size limit and the output's
// container, everything but the output's folder and name. Many phone models share one setting, so
// the whole-catalogue runs convert each distinct job once and hold every profile to its result.
inline std::string JobKey(const Job& job) {
    const auto& o = job.output;
    return job.input.fileName + "\n" + job.input.options + "\n" +
           std::filesystem::path(o.fileName).extension().string() + "\n" + o.options + "\n" +
           std::to_string(o.videoInputHook) + std::to_string(o.videoOutputHook) + std::to_string(o.join) +
           "\n" + std::to_string(o.maxSizeBytes);
}

} // namespace clipmoth::convert::test_support
