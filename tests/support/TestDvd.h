#pragma once
// Test discs made by tools/make_test_dvd.sh (dvdauthor, spumux, genisoimage and the ffmpeg
// program), once per build and norm, in the media cache (MediaCacheDir(); without a cache, once
// per test process in a temporary folder removed at exit). The disc is shared: a test that
// changes it works on a copy.
//   title 1: 4:3, 6 s, 3 chapters of 2 s; AC-3 "English" 440 Hz (0x80), AC-3 "German" 1000 Hz
//            (0x81); subtitle "English" (0x20): a white box at x 200..520, 110..50 rows above the
//            bottom, for the whole title
//   title 2: 4:3, 2 s, 1 chapter; the same audio; no subtitle
//   title 3: 16:9, 4 s, 2 chapters; AC-3 5.1 "French" 660 Hz (0x80)
#include <string>

namespace clipmoth::test {

struct TestDisc {
    std::string folder; // holds VIDEO_TS; ends in "/"
    std::string iso;
    std::string label; // the ISO's volume label
    bool ok = false;
};

// PAL (720x576, 25 fps) or NTSC (720x480, 29.97 fps).
const TestDisc& TestDvd(bool pal = true);

// A copy of the disc's folder at dest whose video and audio packets all carry the scrambling
// bits, as those of a CSS-encrypted disc do.
bool MakeScrambledCopy(const TestDisc& disc, const std::string& dest);

// A damaged disc: the first `fraction` of the disc's ISO image (whole 2048-byte sectors) at dest,
// as a scratched disc or an interrupted copy leaves it. Cut at 0.4, title 1 breaks off in the
// middle of its pictures, title 2's pictures are all past the cut, and title 3's title set
// cannot be read at all.
bool MakeTruncatedImage(const TestDisc& disc, const std::string& dest, double fraction);

// The frequency in Hz of the tone in a file's first audio stream, from its zero crossings.
double ToneFrequency(const std::string& file);

} // namespace clipmoth::test
