#pragma once
// Fit to size: the rates (and, when needed, a smaller frame and a lower audio rate) that make one
// job's file fill a size limit without going over it, worked out before anything is encoded.
// The transcoder then encodes in two passes and checks the file (OutputOptions::maxSizeBytes).
// Pure functions, any thread.
#include "common/SizeLimit.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clipmoth::convert {

// What one container adds to the coded streams, measured from real files
// (tools/measure_container_overhead.sh): fixed + perSecond x seconds + fraction x payload.
struct ContainerOverhead {
    double fixedBytes = 0;
    double bytesPerSecond = 0;
    double payloadFraction = 0;
};
// By output extension as the builder writes it (".mp4", "_psp.mp4", ".mkv" ...); a container
// not in the table gets the largest of the table's values.
ContainerOverhead OverheadFor(const std::string& extension);

struct FitRequest {
    int64_t limitBytes = 0;
    int64_t lengthUs = 0;        // after trims; summed over the inputs of a merge
    std::string extension;       // the output extension
    int width = 0, height = 0;   // the frame the profile writes; 0 x 0: no picture
    double frameRate = 25;       // of the output
    int64_t audioBitRate = 0;    // bit/s the job would use; 0: no sound
    bool audioAdjustable = true; // false where the container fixes the audio rate (3GP)
    // Test seam: replaces the measured container overhead (to force the check after encoding).
    std::optional<ContainerOverhead> overhead;
};

struct FitPlan {
    bool refused = false;
    std::string message;      // the refusal, for the person
    int64_t maxLengthUs = 0;  // refused: the longest job that would fit
    int64_t videoBitRate = 0; // bit/s; 0 without a picture
    int64_t maxRate = 0;      // bit/s, the cap of the rate control
    int64_t bufSize = 0;      // bits
    int64_t audioBitRate = 0; // bit/s
    int width = 0, height = 0;
    std::vector<std::string> notes; // what was lowered and why, for the plan
};

// The share of the limit left unused, so that an encode that lands a little high still fits.
constexpr double kFitMargin = 0.02;
// The least video bit rate per pixel and frame at which a picture still looks like itself;
// below it the frame is made smaller.
constexpr double kFloorBitsPerPixel = 0.04;
// Above this per pixel and frame most pictures need no more: the plan says the file may come out
// smaller than the limit (the rate is not held back).
constexpr double kCeilingBitsPerPixel = 0.6;
// The encoders take their rate control's cap and buffer as 32-bit numbers (bit/s, bits), and the
// ffmpeg program refuses larger ones: a very short job with a large limit has its video rate held
// where its buffer (twice the rate) still fits.
constexpr int64_t kHighestRateOption = 2147483647;
// The least rates a job is made at; below them it is refused.
constexpr int64_t kLowestAudioBitRate = 32000;
constexpr int64_t kLowestVideoBitRate = 24000;

FitPlan PlanFit(const FitRequest& request);

// The frame heights, and audio rates in bit/s, that the fit steps down through.
const std::vector<int>& FitFrameHeights();
const std::vector<int64_t>& FitAudioRates();

} // namespace clipmoth::convert
