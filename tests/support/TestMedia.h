#pragma once
// Test helpers: a temporary folder that removes itself, running programs, and making media
// with the ffmpeg program.
#include <filesystem>
#include <string>
#include <vector>

namespace clipmoth::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

struct CommandResult {
    int exitCode = -1;
    std::string output; // stdout
    std::string errors; // stderr
};

// Runs argv[0] with the arguments (no shell), capturing both streams.
CommandResult Run(const std::vector<std::string>& argv);

// Runs the ffmpeg program with "-y -hide_banner -loglevel error" and the given arguments;
// true when it exited with 0.
bool Ffmpeg(const std::vector<std::string>& args);

// A clip of testsrc2 video (and sine audio unless audio is false) made with the ffmpeg program.
// extraArgs go before the output name (codecs, rates).
bool MakeClip(const std::string& out, double seconds, int width = 320, int height = 240, int fps = 25,
              bool audio = true, const std::vector<std::string>& extraArgs = {});

// ffprobe's value of one entry, e.g. ("stream=codec_name", "v:0"); empty when absent.
std::string Ffprobe(const std::string& file, const std::string& entry, const std::string& streams = "");
// The container duration in seconds by ffprobe, or -1.
double FfprobeDuration(const std::string& file);

// The program folder of this build (ends in "/"), where clipmoth-cli, format.dat and Data/ are.
std::string ProgramDir();
// The source tree root (ends in "/").
std::string SourceDir();

} // namespace clipmoth::test
