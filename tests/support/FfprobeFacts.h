#pragma once
// What the ffprobe program says of a file, read in one run: the format's and every stream's
// entries as text ("N/A" and absent entries read as empty). For tests that check our prober.
#include "tests/support/TestMedia.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace clipmoth::test {

struct FfprobeFacts {
    using Entries = std::map<std::string, std::string>;
    Entries format;
    std::vector<Entries> streams; // in stream order

    static FfprobeFacts of(const std::string& file) {
        FfprobeFacts f;
        auto r = Run({"ffprobe", "-v", "error", "-show_entries",
                      "format=duration,bit_rate,size,start_time:stream=index,codec_type,codec_name,bit_rate,"
                      "avg_frame_rate,r_frame_rate,width,height,display_aspect_ratio,sample_rate,channels:"
                      "stream_disposition=attached_pic",
                      "-of", "compact=nokey=0", file});
        std::istringstream in(r.output);
        std::string line;
        while (std::getline(in, line)) {
            Entries e;
            std::istringstream parts(line);
            std::string kind, part;
            std::getline(parts, kind, '|');
            while (std::getline(parts, part, '|')) {
                auto eq = part.find('=');
                if (eq == std::string::npos) continue;
                std::string value = part.substr(eq + 1);
                if (value == "N/A") value.clear();
                e[part.substr(0, eq)] = value;
            }
            if (kind == "format") {
                f.format = e;
            } else if (kind == "stream") {
                // Programs list their streams again; keep each index once.
                bool seen = false;
                for (const auto& s : f.streams)
                    seen = seen || get(s, "index") == get(e, "index");
                if (!seen) f.streams.push_back(e);
            }
        }
        std::sort(f.streams.begin(), f.streams.end(), [](const Entries& a, const Entries& b) {
            return integer(a, "index") < integer(b, "index");
        });
        return f;
    }

    bool ok() const { return !format.empty(); }

    // The first stream of a kind ("video", "audio") that is not a cover picture, or null.
    const Entries* first(const std::string& kind) const {
        for (const auto& s : streams)
            if (get(s, "codec_type") == kind && get(s, "disposition:attached_pic") != "1") return &s;
        return nullptr;
    }
    int count(const std::string& kind) const {
        int n = 0;
        for (const auto& s : streams)
            if (get(s, "codec_type") == kind && get(s, "disposition:attached_pic") != "1") ++n;
        return n;
    }

    static std::string get(const Entries& e, const std::string& key) {
        auto it = e.find(key);
        return it == e.end() ? std::string() : it->second;
    }
    static int64_t integer(const Entries& e, const std::string& key) {
        const std::string v = get(e, key);
        return v.empty() ? 0 : std::atoll(v.c_str());
    }
    // "25/1" or "4:3" as a number; 0 when absent or the denominator is 0.
    static double ratio(const Entries& e, const std::string& key) {
        const std::string v = get(e, key);
        const auto sep = v.find_first_of("/:");
        if (sep == std::string::npos) return v.empty() ? 0 : std::atof(v.c_str());
        const double den = std::atof(v.c_str() + sep + 1);
        return den == 0 ? 0 : std::atof(v.substr(0, sep).c_str()) / den;
    }
    // Seconds as whole microseconds (ffprobe writes six decimals).
    static int64_t micros(const Entries& e, const std::string& key) {
        const std::string v = get(e, key);
        if (v.empty()) return 0;
        const bool negative = v[0] == '-';
        const std::string digits = negative ? v.substr(1) : v;
        const auto dot = digits.find('.');
        int64_t whole = std::atoll(digits.substr(0, dot).c_str());
        std::string frac = dot == std::string::npos ? "" : digits.substr(dot + 1);
        frac.resize(6, '0');
        const int64_t us = whole * 1000000 + std::atoll(frac.c_str());
        return negative ? -us : us;
    }
};

// Counts the decodable frames of the first video stream with ffprobe -count_frames.
inline int64_t FfprobeVideoFrameCount(const std::string& file) {
    auto r = Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                  "stream=nb_read_frames", "-of", "default=noprint_wrappers=1:nokey=1", file});
    return std::atoll(r.output.c_str());
}

} // namespace clipmoth::test
