// Every profile of the shipped catalogue (but today's, see CheckedByTodaysTest) converts a
// half-second clip through our transcoder, with the option strings the option builder writes for
// it, as a batch would build them. Profiles whose jobs are the same but for the output's name
// share one conversion.
#include "media/EventQueue.h"
#include "media/Transcoder.h"
#include "tests/convert/ProfileJobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace clipmoth::convert {
namespace {

struct PlannedJob {
    std::vector<std::string> profiles; // "p \"name\"" of every profile with this job
    media::InputOptions input;
    media::OutputOptions output;
};

TEST(EngineProfiles, EveryShippedProfileConvertsThroughOurEngine) {
    auto catalogue = profiles::Catalogue::load(test::ProgramDir() + "format.dat");
    ASSERT_TRUE(catalogue) << catalogue.error().full();
    ASSERT_GT(catalogue->count(), 0);

    test::TempDir dir;
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(test_support::MakePhoneClip(clip));

    media::EventQueue queue;
    media::Transcoder transcoder(queue.dispatcher());
    std::map<int, std::pair<bool, bool>> ends; // task -> finished, failed
    bool ended = false;
    media::TranscoderEvents events;
    events.onTerminate = [&](int task, bool finished, bool failed) {
        if (task < 0)
            ended = true;
        else
            ends[task] = {finished, failed};
    };
    transcoder.setEvents(events);

    std::vector<PlannedJob> jobs;      // by task index
    std::map<std::string, int> taskOf; // job key -> task
    for (int p = 0; p < catalogue->count(); ++p) {
        if (test_support::CheckedByTodaysTest(catalogue->at(p))) continue;
        const std::string name = catalogue->at(p).Name;
        const std::string profile = std::to_string(p) + " \"" + name + "\"";
        SCOPED_TRACE("profile " + profile);
        const auto job = test_support::PlanProfileJob(*catalogue, p, clip, dir.path());
        ASSERT_TRUE(job);
        const std::string key = test_support::JobKey(*job);
        if (const auto same = taskOf.find(key); same != taskOf.end()) {
            jobs[static_cast<size_t>(same->second)].profiles.push_back(profile);
            continue;
        }
        const auto& input = job->input;
        const auto* output = &job->output;

        const int t = transcoder.AddTask(input.fileName, input);
        ASSERT_GE(t, 0) << transcoder.lastErrorMessage();
        if (transcoder.SetOutput(t, output->fileName, *output) < 0) {
            ADD_FAILURE() << "refused, options:" << output->options << "\n" << transcoder.lastErrorMessage();
            transcoder.RemoveTask(t); // the last one: the other tasks keep their indices
            continue;
        }
        taskOf[key] = t;
        jobs.push_back({{profile}, input, *output});
    }

    std::printf("%d profiles, %zu distinct jobs (today's profiles are left to TodayProfiles)\n",
                catalogue->count(), jobs.size());
    transcoder.StartTask(2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(30);
    while (!ended && std::chrono::steady_clock::now() < deadline)
        queue.waitAndRun(std::chrono::milliseconds(500));
    ASSERT_TRUE(ended);

    for (size_t t = 0; t < jobs.size(); ++t) {
        const auto& job = jobs[t];
        std::string profiles;
        for (const auto& p : job.profiles)
            profiles += (profiles.empty() ? "" : ", ") + p;
        SCOPED_TRACE("profiles " + profiles + " options:" + job.output.options);
        ASSERT_TRUE(ends.count(static_cast<int>(t)));
        EXPECT_TRUE(ends[static_cast<int>(t)].first) << transcoder.taskError(static_cast<int>(t));
        if (!ends[static_cast<int>(t)].first) continue;
        // A file ffprobe reads, of about the clip's length, with the streams the options ask for.
        const std::string& file = job.output.fileName;
        const double seconds = test::FfprobeDuration(file);
        if (seconds < 0) { // a container that states no duration (SWF): count its pictures instead
            EXPECT_GT(
                std::atoi(test::Run({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                     "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file})
                              .output.c_str()),
                static_cast<int>(test_support::kPhoneClipSeconds * 20))
                << file;
        } else {
            // The slack is the containers' and sound encoders' granularity (WMA and MP3 in AVI end
            // up to an eighth of a second late), not a share of the clip.
            EXPECT_NEAR(seconds, test_support::kPhoneClipSeconds, 0.15) << file;
        }
        const bool audioOnly = job.output.options.find("-vn") != std::string::npos;
        EXPECT_EQ(test::Ffprobe(file, "stream=codec_type", "v:0").empty(), audioOnly) << file;
        EXPECT_EQ(test::Ffprobe(file, "stream=codec_type", "a:0"), "audio") << file;
    }
}

} // namespace
} // namespace clipmoth::convert
