/*
 * Works out how a snapshot is saved: its width, its resampled pixels, its proposed name, its
 * folder and its extension. StretchForSnapshot takes the width from SnapshotWidth and hands it
 * with the unchanged height to ResampleHermite, which builds one table of weights for the columns
 * and one for the rows. The functions keep no state between calls, so they can be called in any
 * order.
 */
#include "preview/Snapshot.h"

#include "common/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace clipmoth::preview {

namespace {

// Rounds towards zero to an even number: 853 gives 852, and 1 gives 0, which is why the callers
// apply a minimum of 2.
int evenDown(long value) {
    return static_cast<int>(value - (value % 2));
}

// The W:H between the parentheses of an aspect text; false when there is none to read.
bool aspectOf(const std::string& text, int& w, int& h) {
    const size_t open = text.find('(');
    // Searching from the "(" skips a stray ")" before it; with no "(" the search starts at 0 and
    // the next line rejects the text.
    const size_t close = text.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return false;
    const std::string inner = text.substr(open + 1, close - open - 1);
    const size_t colon = inner.find(':');
    if (colon == std::string::npos) return false;
    int64_t a = 0, b = 0;
    if (!ParseInt64(inner.substr(0, colon), a) || !ParseInt64(inner.substr(colon + 1), b)) return false;
    // Both numbers end up in 1 to 1000, so the caller's division by h cannot be by zero.
    if (a <= 0 || b <= 0 || a > 1000 || b > 1000) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// The weight falls from 1 at distance 0 through 0.5 at 0.5 to 0 at 1 and beyond, and is never
// negative.
double hermite(double t) {
    t = std::abs(t);
    return t < 1 ? (2 * t - 3) * t * t + 1 : 0;
}

struct Tap {
    int index;
    float weight;
};

// For each output position, the input positions it is made of and their weights (summing to 1).
std::vector<std::vector<Tap>> taps(int inSize, int outSize) {
    std::vector<std::vector<Tap>> all(static_cast<size_t>(outSize));
    const double scale = static_cast<double>(inSize) / outSize;
    const double widen = std::max(scale, 1.0); // a smaller picture takes in more of the input
    for (int o = 0; o < outSize; ++o) {
        // Pixel centres lie at half steps. Shrinking 4 to 2, output 0 has scale 2 and centre 0.5,
        // so it reads inputs -1 to 2 with raw weights 0.156, 0.844, 0.844, 0.156.
        const double centre = (o + 0.5) * scale - 0.5;
        const int first = static_cast<int>(std::ceil(centre - widen));
        const int last = static_cast<int>(std::floor(centre + widen));
        double sum = 0;
        auto& list = all[static_cast<size_t>(o)];
        for (int i = first; i <= last; ++i) {
            const double w = hermite((i - centre) / widen);
            if (w <= 0) continue;
            // Positions outside the picture count as its edge pixel, so one index can appear in
            // several taps.
            list.push_back({std::clamp(i, 0, inSize - 1), static_cast<float>(w)});
            sum += w;
        }
        // Without a usable weight the nearest input pixel is taken, which also avoids dividing by
        // a zero sum.
        if (list.empty() || sum <= 0) {
            list.assign(1, {std::clamp(static_cast<int>(std::lround(centre)), 0, inSize - 1), 1.0f});
            continue;
        }
        for (auto& t : list)
            t.weight = static_cast<float>(t.weight / sum);
    }
    return all;
}

} // namespace

int SnapshotWidth(int width, int height, const std::string& aspectText, int sarNum, int sarDen) {
    if (width <= 0 || height <= 0) return width;
    if (aspectText != "Unknown") {
        int w = 0, h = 0;
        if (!aspectOf(aspectText, w, h)) return width;
        // A height of 480 at 16:9 gives 853.3, rounded to 853 and then down to 852.
        return std::max(2, evenDown(std::lround(static_cast<double>(height) * w / h)));
    }
    if (sarNum <= 0 || sarDen <= 0 || sarNum == sarDen) return width;
    return std::max(2, evenDown(std::lround(static_cast<double>(width) * sarNum / sarDen)));
}

Image ResampleHermite(const Image& in, int width, int height) {
    if (in.empty() || width <= 0 || height <= 0 || (width == in.width && height == in.height)) return in;
    const int bpp = in.bytesPerPixel;
    const auto across = taps(in.width, width);
    const auto down = taps(in.height, height);
    // Across first, into floats, then down into the bytes.
    std::vector<float> mid(static_cast<size_t>(width) * static_cast<size_t>(in.height) *
                           static_cast<size_t>(bpp));
    for (int y = 0; y < in.height; ++y) {
        const uint8_t* src = in.row(y);
        float* dst =
            mid.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * static_cast<size_t>(bpp);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bpp; ++c) {
                // The intermediate values stay unrounded, so rounding to bytes happens only once,
                // after the second pass.
                float v = 0;
                for (const Tap& t : across[static_cast<size_t>(x)])
                    v += t.weight * src[t.index * bpp + c];
                dst[x * bpp + c] = v;
            }
    }
    Image out = Image::blank(width, height, bpp);
    const size_t midRow = static_cast<size_t>(width) * static_cast<size_t>(bpp);
    for (int y = 0; y < height; ++y) {
        uint8_t* dst = out.row(y);
        for (int x = 0; x < width * bpp; ++x) {
            float v = 0;
            for (const Tap& t : down[static_cast<size_t>(y)])
                v += t.weight * mid[static_cast<size_t>(t.index) * midRow + static_cast<size_t>(x)];
            // The weights sum to 1 only within float precision, so the result is clamped before it
            // is narrowed to a byte.
            dst[x] = static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
    }
    return out;
}

Image StretchForSnapshot(const Image& frame, const std::string& aspectText, int sarNum, int sarDen) {
    if (frame.empty()) return frame;
    // With the height unchanged each row's only tap is itself at weight 1, so only the width is
    // really filtered.
    return ResampleHermite(frame, SnapshotWidth(frame.width, frame.height, aspectText, sarNum, sarDen),
                           frame.height);
}

std::string ProposedSnapshotName(int itemIndex, const std::tm& t) {
    char stamp[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d.%02d.%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return "Title" + std::to_string(itemIndex + 1) + "(" + stamp + ")";
}

std::string SnapshotFolder(const std::string& snapDir) {
    if (!snapDir.empty() && snapDir.back() == '/') return snapDir;
    return snapDir + "/";
}

std::string WithSnapshotExtension(const std::string& chosen, int filterIndex) {
    const std::string ext = filterIndex == kJpegFilter ? ".jpg" : ".bmp";
    // The size check keeps the subtraction from wrapping below zero. With the JPEG filter "a.BMP"
    // becomes "a.jpg", while "a.jpeg" becomes "a.jpeg.jpg".
    if (chosen.size() >= 4) {
        const std::string tail = ToLower(chosen.substr(chosen.size() - 4));
        if (tail == ".jpg" || tail == ".bmp") return chosen.substr(0, chosen.size() - 4) + ext;
    }
    return chosen + ext;
}

bool IsBitmapName(const std::string& name) {
    return name.size() >= 4 && ToLower(name.substr(name.size() - 4)) == ".bmp";
}

} // namespace clipmoth::preview
