#include "tests/support/TestMedia.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace clipmoth::test {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("clipmoth-test-" + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            m_path = candidate;
            break;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // Restore permissions a test may have taken away, so the folder can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

namespace {
std::string readAll(int fd) {
    std::string s;
    std::array<char, 65536> buf;
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n <= 0) break;
        s.append(buf.data(), static_cast<size_t>(n));
    }
    return s;
}
} // namespace

CommandResult Run(const std::vector<std::string>& argv) {
    CommandResult r;
    // stderr goes to a temporary file so that neither pipe can fill up and block the child.
    char errName[] = "/tmp/clipmoth-stderr-XXXXXX";
    int errFd = ::mkstemp(errName);
    int outPipe[2];
    if (errFd < 0 || ::pipe(outPipe) != 0) return r;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errFd, 2);
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    r.output = readAll(outPipe[0]);
    ::close(outPipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ::lseek(errFd, 0, SEEK_SET);
    r.errors = readAll(errFd);
    ::close(errFd);
    ::unlink(errName);
    return r;
}

bool Ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = Run(argv);
    if (r.exitCode != 0) std::fprintf(stderr, "ffmpeg failed: %s\n", r.errors.c_str());
    return r.exitCode == 0;
}

bool MakeClip(const std::string& out, double seconds, int width, int height, int fps, bool audio,
              const std::vector<std::string>& extraArgs) {
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                                         ":rate=" + std::to_string(fps) +
                                         ":duration=" + std::to_string(seconds)};
    if (audio) {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds)});
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back(out);
    return Ffmpeg(args);
}

std::string Ffprobe(const std::string& file, const std::string& entry, const std::string& streams) {
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    if (!streams.empty()) argv.insert(argv.end(), {"-select_streams", streams});
    argv.insert(argv.end(), {"-show_entries", entry, "-of", "default=noprint_wrappers=1:nokey=1", file});
    auto r = Run(argv);
    std::string s = r.output;
    // First line only.
    auto nl = s.find('\n');
    if (nl != std::string::npos) s.resize(nl);
    while (!s.empty() && (s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

double FfprobeDuration(const std::string& file) {
    std::string s = Ffprobe(file, "format=duration");
    if (s.empty() || s == "N/A") return -1;
    return std::atof(s.c_str());
}

std::string ProgramDir() {
    return std::string(CLIPMOTH_PROGRAM_DIR) + "/";
}
std::string SourceDir() {
    return std::string(CLIPMOTH_SOURCE_DIR) + "/";
}

} // namespace clipmoth::test
