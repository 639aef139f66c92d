#include "tests/support/TestMedia.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <sys/stat.h>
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

namespace {

bool runFfmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = Run(argv);
    if (r.exitCode != 0) std::fprintf(stderr, "ffmpeg failed: %s\n", r.errors.c_str());
    return r.exitCode == 0;
}

// FNV-1a over the bytes fed to it; each text ends with a 0 byte so that ("ab","c") and ("a","bc")
// differ.
class Fnv {
public:
    void bytes(const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            m_hash ^= static_cast<uint8_t>(data[i]);
            m_hash *= 1099511628211ull;
        }
    }
    void text(const std::string& s) { bytes(s.c_str(), s.size() + 1); }
    std::string hex() const {
        char buf[17];
        std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(m_hash));
        return buf;
    }

private:
    uint64_t m_hash = 14695981039346656037ull;
};

// Files up to this size may be inputs of a cached command whatever made them (subtitle texts,
// single pictures); larger ones only when the cache made them, so that decoding a converted
// file to check it never fills the cache.
constexpr std::uintmax_t kSmallInput = 64 * 1024;

// Where the cache notes the content hash of every file it made.
std::filesystem::path madeMark(const std::filesystem::path& cache, const std::string& hash) {
    return cache / "made" / hash;
}

// The cache entry's name for a command, or nothing when the command must run every time.
std::optional<std::string> cacheEntry(const std::vector<std::string>& args,
                                      const std::filesystem::path& cache) {
    namespace fs = std::filesystem;
    if (args.size() < 3) return std::nullopt;
    const std::string& out = args.back();
    const std::string ext = fs::path(out).extension().string();
    if (out.empty() || out[0] == '-' || out.find('%') != std::string::npos ||
        out.find(':') != std::string::npos || ext.empty())
        return std::nullopt;
    const std::string program = ProgramIdentity("ffmpeg");
    if (program.empty()) return std::nullopt;
    Fnv key;
    key.text("clipmoth test media 1");
    key.text(program);
    std::string format; // the last "-f" value, which applies to the next input
    bool anyInput = false;
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-f" && i + 2 < args.size()) {
            format = args[i + 1];
            key.text(a);
            key.text(format);
            ++i;
            continue;
        }
        if (a == "-i" && i + 2 < args.size()) {
            const std::string& in = args[++i];
            anyInput = true;
            if (format == "lavfi") {
                // A graph that reads files ("movie=") depends on more than its text.
                if (in.find("movie=") != std::string::npos) return std::nullopt;
                key.text("-i lavfi");
                key.text(in);
            } else {
                std::error_code ec;
                if (!fs::is_regular_file(in, ec)) return std::nullopt;
                const std::string hash = ContentHash(in);
                if (hash.empty()) return std::nullopt;
                if (fs::file_size(in, ec) > kSmallInput && !fs::exists(madeMark(cache, hash), ec))
                    return std::nullopt;
                key.text("-i file");
                key.text(hash);
            }
            format.clear();
            continue;
        }
        // Any other argument naming a file (a filter's subtitle file, a pass log) would make the
        // result depend on what is not in the key.
        std::error_code ec;
        if (a.find("clipmoth-test-") != std::string::npos ||
            (a.find('/') != std::string::npos && fs::exists(a, ec)))
            return std::nullopt;
        key.text(a);
    }
    if (!anyInput) return std::nullopt;
    key.text(ext);
    return key.hex() + ext;
}

} // namespace

std::filesystem::path MediaCacheDir() {
    if (const char* env = std::getenv("CLIPMOTH_TEST_MEDIA_DIR")) return env;
#ifdef CLIPMOTH_TEST_MEDIA_DIR
    return CLIPMOTH_TEST_MEDIA_DIR;
#else
    return {};
#endif
}

std::string ContentHash(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    Fnv h;
    std::array<char, 65536> buf;
    while (in.read(buf.data(), buf.size()) || in.gcount() > 0)
        h.bytes(buf.data(), static_cast<size_t>(in.gcount()));
    return in.bad() ? std::string() : h.hex();
}

std::string TextHash(const std::vector<std::string>& parts) {
    Fnv h;
    for (const auto& p : parts)
        h.text(p);
    return h.hex();
}

std::string UniqueSuffix() {
    thread_local std::mt19937_64 gen{std::random_device{}()};
    return std::to_string(::getpid()) + "-" + std::to_string(gen());
}

std::string ProgramIdentity(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, std::string> known;
    std::lock_guard<std::mutex> guard(lock);
    if (auto it = known.find(name); it != known.end()) return it->second;
    std::string identity;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t from = 0; from <= dirs.size();) {
        size_t to = dirs.find(':', from);
        if (to == std::string::npos) to = dirs.size();
        const std::string candidate = dirs.substr(from, to - from) + "/" + name;
        struct stat st {};
        if (to > from && ::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (st.st_mode & S_IXUSR)) {
            identity = candidate + ":" + std::to_string(st.st_size) + ":" +
                       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
            break;
        }
        from = to + 1;
    }
    known[name] = identity;
    return identity;
}

bool Ffmpeg(const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    const fs::path cache = MediaCacheDir();
    if (cache.empty()) return runFfmpeg(args);
    const auto entry = cacheEntry(args, cache);
    if (!entry) return runFfmpeg(args);
    const fs::path made = cache / *entry;
    const std::string& out = args.back();
    std::error_code ec;
    if (fs::is_regular_file(made, ec)) {
        if (fs::copy_file(made, out, fs::copy_options::overwrite_existing, ec)) return true;
        return runFfmpeg(args);
    }
    fs::create_directories(cache / "made", ec);
    if (ec) return runFfmpeg(args);
    // Made under a temporary name that keeps the extension (it picks the muxer), marked as made
    // by the cache, then renamed into place: a parallel process sees the whole file or none.
    const fs::path temp = cache / (".tmp-" + UniqueSuffix() + "-" + *entry);
    auto tempArgs = args;
    tempArgs.back() = temp.string();
    if (!runFfmpeg(tempArgs)) {
        fs::remove(temp, ec);
        return false;
    }
    const std::string hash = ContentHash(temp.string());
    bool stored = !hash.empty();
    if (stored) {
        std::ofstream mark(madeMark(cache, hash));
        stored = static_cast<bool>(mark);
    }
    if (stored) {
        fs::rename(temp, made, ec);
        stored = !ec;
    }
    if (!stored) {
        fs::remove(temp, ec);
        return runFfmpeg(args);
    }
    return fs::copy_file(made, out, fs::copy_options::overwrite_existing, ec) || runFfmpeg(args);
}

namespace {

// Whether the ffmpeg program encodes the clip's pictures with x264 (asked for, or the default of
// the container) without a preset of the caller's.
bool x264WithoutPreset(const std::string& out, const std::vector<std::string>& extraArgs) {
    std::string codec;
    for (size_t i = 0; i < extraArgs.size(); ++i) {
        const std::string& a = extraArgs[i];
        if (a == "-preset" || a == "-vn") return false;
        if ((a == "-c:v" || a == "-vcodec" || a == "-codec:v") && i + 1 < extraArgs.size()) codec = extraArgs[i + 1];
    }
    if (!codec.empty()) return codec == "libx264";
    const std::string ext = std::filesystem::path(out).extension().string();
    return ext == ".mp4" || ext == ".mkv" || ext == ".mov" || ext == ".m4v";
}

} // namespace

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
    // A clip is a test's input, not what it judges. x264's "veryfast" keeps what a camera's or a
    // phone's file has (B-pictures in a pyramid, so decode order differs from show order, and
    // CABAC) at about a third of the default preset's processor time.
    if (x264WithoutPreset(out, extraArgs)) args.insert(args.end(), {"-preset", "veryfast"});
    args.push_back(out);
    return Ffmpeg(args);
}

namespace {

// A value of ffprobe's flat writer: quoted text with \\, \", \`, \$, \n and \r escaped, or a bare number.
std::string flatValue(const std::string& raw) {
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return raw;
    std::string v;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 2 < raw.size()) {
            c = raw[++i];
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
        }
        v.push_back(c);
    }
    return v;
}

// What Ffprobe gives of a value: its first line, without spaces or returns at the end.
std::string firstLine(std::string s) {
    auto nl = s.find('\n');
    if (nl != std::string::npos) s.resize(nl);
    while (!s.empty() && (s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

std::shared_ptr<const ProbedFile> ProbeAll(const std::string& file) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const ProbedFile>> known; // name and content hash
    const std::string hash = ContentHash(file);
    if (hash.empty()) return nullptr;
    const std::string key = file + "\n" + hash;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (auto it = known.find(key); it != known.end()) return it->second;
    }
    const auto r = Run(
        {"ffprobe", "-v", "error", "-show_format", "-show_streams", "-show_programs", "-of", "flat", file});
    if (r.exitCode != 0) return nullptr;
    auto probed = std::make_shared<ProbedFile>();
    std::istringstream in(r.output);
    std::string line;
    const std::string streamPrefix = "streams.stream.", formatPrefix = "format.";
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq), value = flatValue(line.substr(eq + 1));
        if (name.rfind("programs.", 0) == 0) {
            probed->programs = true;
        } else if (name.rfind(formatPrefix, 0) == 0) {
            probed->format[name.substr(formatPrefix.size())] = value;
        } else if (name.rfind(streamPrefix, 0) == 0) {
            const size_t dot = name.find('.', streamPrefix.size());
            if (dot == std::string::npos) continue;
            const size_t index = std::strtoul(name.c_str() + streamPrefix.size(), nullptr, 10);
            if (index >= probed->streams.size()) probed->streams.resize(index + 1);
            probed->streams[index][name.substr(dot + 1)] = value;
        }
    }
    std::lock_guard<std::mutex> guard(lock);
    known[key] = probed;
    return probed;
}

bool SelectStreams(const ProbedFile& probed, const std::string& selector,
                   std::vector<const ProbedFile::Entries*>& out) {
    out.clear();
    const auto number = [](const std::string& s) {
        return !s.empty() && s.size() < 6 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    if (selector.empty() || number(selector)) {
        for (size_t i = 0; i < probed.streams.size(); ++i)
            if (selector.empty() || i == std::stoul(selector)) out.push_back(&probed.streams[i]);
        return true;
    }
    static const std::map<std::string, std::string> kTypes = {
        {"v", "video"}, {"a", "audio"}, {"s", "subtitle"}, {"d", "data"}, {"t", "attachment"}};
    const auto type = kTypes.find(selector.substr(0, 1));
    if (type == kTypes.end() || (selector.size() > 1 && (selector[1] != ':' || !number(selector.substr(2)))))
        return false;
    size_t n = 0;
    for (const auto& s : probed.streams) {
        const auto t = s.find("codec_type");
        if (t == s.end() || t->second != type->second) continue;
        if (selector.size() == 1 || n == std::stoul(selector.substr(2))) out.push_back(&s);
        ++n;
    }
    return true;
}

std::string Ffprobe(const std::string& file, const std::string& entry, const std::string& streams) {
    // One plain entry of the format or of the selected streams: the first stream that states it.
    const auto eq = entry.find('=');
    const std::string section = entry.substr(0, eq == std::string::npos ? 0 : eq);
    const std::string field = eq == std::string::npos ? "" : entry.substr(eq + 1);
    if ((section == "format" || section == "stream") && !field.empty() &&
        field.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos) {
        if (const auto probed = ProbeAll(file); probed && !probed->programs) {
            std::vector<const ProbedFile::Entries*> selected;
            if (section == "format" && streams.empty()) {
                const auto it = probed->format.find(field);
                return it == probed->format.end() ? "" : firstLine(it->second);
            }
            if (section == "stream" && SelectStreams(*probed, streams, selected)) {
                for (const auto* s : selected)
                    if (const auto it = s->find(field); it != s->end()) return firstLine(it->second);
                return "";
            }
        }
    }
    std::vector<std::string> argv = {"ffprobe", "-v", "error"};
    if (!streams.empty()) argv.insert(argv.end(), {"-select_streams", streams});
    argv.insert(argv.end(), {"-show_entries", entry, "-of", "default=noprint_wrappers=1:nokey=1", file});
    return firstLine(Run(argv).output);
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
