#pragma once
// Test helpers: a temporary folder that removes itself, running programs, and making media
// with the ffmpeg program through a cache that every test process of a build shares.
#include <filesystem>
#include <map>
#include <memory>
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
//
// ctest runs each test case in a process of its own, so a suite's clips would be made again for
// every case. When the command makes one file (the last argument) from generated sources
// ("-f lavfi") or from files this cache made, its result is kept in MediaCacheDir() under a hash
// of the command and the inputs' contents, and later calls copy it to the output: every caller
// gets a private copy it may change. Anything else (decoding a converted file to check it, pipes,
// numbered pictures) runs the program every time.
bool Ffmpeg(const std::vector<std::string>& args);

// A clip of testsrc2 video (and sine audio unless audio is false) made with the ffmpeg program.
// extraArgs go before the output name (codecs, rates).
bool MakeClip(const std::string& out, double seconds, int width = 320, int height = 240, int fps = 25,
              bool audio = true, const std::vector<std::string>& extraArgs = {});

// ffprobe's value of one entry, e.g. ("stream=codec_name", "v:0"); empty when absent. A plain
// "stream=" or "format=" entry of a file without programs is answered from ProbeAll.
std::string Ffprobe(const std::string& file, const std::string& entry, const std::string& streams = "");

// Everything ffprobe states of a file's format and streams, from one run of the program. Each start
// of ffprobe costs about a tenth of a second of processor time, and the media tests ask a file many
// questions, so the answer is kept for the rest of the process under the file's name and the hash
// of its contents: a file written again is read again. Keys as ffprobe's flat writer names them
// below "format." and "streams.stream.N." ("codec_name", "tags.major_brand"); values unquoted.
struct ProbedFile {
    using Entries = std::map<std::string, std::string>;
    Entries format;
    std::vector<Entries> streams; // in stream order
    bool programs = false;        // the file has programs (a transport stream), which list streams again
};
// Null when ffprobe fails.
std::shared_ptr<const ProbedFile> ProbeAll(const std::string& file);
// The streams of a stream specifier ffprobe takes ("", "v", "a:0", "s:1", "2"), or nothing when
// the specifier is another kind; the streams in order.
bool SelectStreams(const ProbedFile& probed, const std::string& selector,
                   std::vector<const ProbedFile::Entries*>& out);
// The container duration in seconds by ffprobe, or -1.
double FfprobeDuration(const std::string& file);

// The folder of this build's made test media: the environment's CLIPMOTH_TEST_MEDIA_DIR if set
// (empty: no cache), else test-media in the build tree. Entries are written under a temporary
// name and renamed into place, so parallel test processes never read half a file.
std::filesystem::path MediaCacheDir();

// A hash of a file's contents (FNV-1a, 64 bits), as 16 hex digits; empty when it cannot be read.
std::string ContentHash(const std::string& file);
// The same hash of a list of texts, each ended by a zero byte.
std::string TextHash(const std::vector<std::string>& parts);
// A name no other process or thread uses at the same time (process id and a random number), for
// an entry being made in the cache.
std::string UniqueSuffix();
// The identity of a program on PATH (its path, size and modification time), so that cache keys
// change when the program does; empty when it is not found.
std::string ProgramIdentity(const std::string& name);

// The program folder of this build (ends in "/"), where clipmoth-cli, format.dat and Data/ are.
std::string ProgramDir();
// The source tree root (ends in "/").
std::string SourceDir();

} // namespace clipmoth::test
