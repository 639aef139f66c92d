#include "media/TranscodeIO.h"

#include "media/AvHandles.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace clipmoth::media {

namespace {
// The size of the file protocol's buffer in libavformat.
constexpr int kBufferSize = 32768;

// The process's file creation mask, read without changing it (umask() would race with other threads).
mode_t processUmask() {
    static const mode_t mask = [] {
        mode_t m = 022;
        if (FILE* f = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                unsigned v = 0;
                if (std::sscanf(line, "Umask: %o", &v) == 1) {
                    m = static_cast<mode_t>(v);
                    break;
                }
            }
            std::fclose(f);
        }
        return m;
    }();
    return mask;
}

bool exists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

// Our temporary files carry this extended attribute, so that a clean-up never takes another
// program's ".part" file; a file system without user attributes simply gets no clean-up.
constexpr const char* kPartMarker = "user.clipmoth.part";
// A temporary file younger than this may be one whose job is just giving it its final name.
constexpr time_t kStaleAfterSeconds = 10;

// "NAME.XXXXXX.part" as createFile makes it.
bool looksLikePart(const std::string& name) {
    const std::string tail = ".part";
    if (name.size() < 13 || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    const size_t dot = name.size() - tail.size() - 7;
    if (name[dot] != '.') return false;
    for (size_t i = dot + 1; i < dot + 7; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}
} // namespace

Result<std::unique_ptr<OutputSink>> OutputSink::createFile(const std::string& fileName) {
    if (fileName.empty()) return makeError("No output file name.");
    if (exists(fileName)) return makeError("File '" + fileName + "' already exists.");
    std::unique_ptr<OutputSink> sink(new OutputSink);
    sink->m_finalName = fileName;
    std::vector<char> name(fileName.begin(), fileName.end());
    const std::string tail = ".XXXXXX.part";
    name.insert(name.end(), tail.begin(), tail.end());
    name.push_back('\0');
    // mkostemps opens with O_CREAT | O_EXCL.
    int fd = ::mkostemps(name.data(), 5, O_CLOEXEC);
    if (fd < 0) return makeError("Cannot create the output file '" + fileName + "'.", std::strerror(errno));
    // mkostemps creates the file for its owner only; the output gets the usual permissions.
    ::fchmod(fd, 0666 & ~processUmask());
    // Marked as ours and locked while we write it: a file left by a process that died has the
    // mark and no lock (the lock goes with the process), which is how a later start finds it.
    // The lock comes first, so no one ever sees the mark on an unlocked file of a live writer.
    // The mark holds the writer's process id: this process never takes its own files for stale,
    // even where the file system lends flock only per process.
    ::flock(fd, LOCK_EX | LOCK_NB);
    const std::string writer = std::to_string(::getpid());
    ::fsetxattr(fd, kPartMarker, writer.data(), writer.size(), 0);
    sink->m_fd = fd;
    sink->m_tempName = name.data();
    if (!sink->allocate()) return makeError("Out of memory.");
    return sink;
}

int OutputSink::removeStaleParts(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (!looksLikePart(name)) continue;
        const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        char mark[16] = {};
        const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                          ::fgetxattr(fd, kPartMarker, mark, sizeof mark - 1) > 0 &&
                          std::string(mark) != std::to_string(::getpid());
        // No lock: its writer is gone.
        if (ours && now - st.st_mtime >= kStaleAfterSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

std::unique_ptr<OutputSink> OutputSink::createDiscard() {
    std::unique_ptr<OutputSink> sink(new OutputSink);
    sink->m_discard = true;
    if (!sink->allocate()) return nullptr;
    return sink;
}

bool OutputSink::allocate() {
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) return false;
    m_io = avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &OutputSink::writePacket,
                              &OutputSink::seek);
    if (!m_io) {
        av_free(buffer);
        return false;
    }
    return true;
}

OutputSink::~OutputSink() {
    if (!m_committed) discard();
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

int OutputSink::writePacket(void* opaque, uint8_t* buf, int size) {
    auto* self = static_cast<OutputSink*>(opaque);
    if (self->m_discard) {
        self->m_pos += size;
        if (self->m_pos > self->m_size) self->m_size = self->m_pos;
        return size;
    }
    int done = 0;
    while (done < size) {
        ssize_t n = ::write(self->m_fd, buf + done, static_cast<size_t>(size - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
    }
    return size;
}

int64_t OutputSink::seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<OutputSink*>(opaque);
    if (self->m_discard) {
        if (whence & AVSEEK_SIZE) return self->m_size;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            self->m_pos = offset;
            break;
        case SEEK_CUR:
            self->m_pos += offset;
            break;
        case SEEK_END:
            self->m_pos = self->m_size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        return self->m_pos;
    }
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        if (::fstat(self->m_fd, &st) != 0) return AVERROR(errno);
        return st.st_size;
    }
    off_t r = ::lseek(self->m_fd, offset, whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : r;
}

void OutputSink::closeFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void OutputSink::discard() {
    closeFile();
    if (!m_tempName.empty()) {
        ::unlink(m_tempName.c_str());
        m_tempName.clear();
    }
}

int64_t OutputSink::size() {
    if (m_io) avio_flush(m_io);
    if (m_discard) return m_size;
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return -1;
    return st.st_size;
}

Result<void> OutputSink::commit() {
    if (m_discard) {
        m_committed = true;
        return {};
    }
    avio_flush(m_io);
    if (m_io->error < 0) {
        std::string detail = av::errorText(m_io->error);
        discard();
        return makeError("Cannot write the output file '" + m_finalName + "'.", detail);
    }
    if (::close(m_fd) != 0) {
        m_fd = -1;
        std::string detail = std::strerror(errno);
        discard();
        return makeError("Cannot write the output file '" + m_finalName + "'.", detail);
    }
    m_fd = -1;
    // A hard link never replaces an existing name. File systems without hard links get a rename
    // that refuses to replace, and as a last resort a rename after an existence test.
    int rc = ::link(m_tempName.c_str(), m_finalName.c_str());
    if (rc == 0) {
        ::unlink(m_tempName.c_str());
    } else if (errno == EEXIST) {
        discard();
        return makeError("File '" + m_finalName + "' already exists.");
    } else {
        rc = ::renameat2(AT_FDCWD, m_tempName.c_str(), AT_FDCWD, m_finalName.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EEXIST) {
            discard();
            return makeError("File '" + m_finalName + "' already exists.");
        }
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            if (exists(m_finalName)) {
                discard();
                return makeError("File '" + m_finalName + "' already exists.");
            }
            rc = ::rename(m_tempName.c_str(), m_finalName.c_str());
        }
        if (rc != 0) {
            std::string detail = std::strerror(errno);
            discard();
            return makeError("Cannot give the output file its name '" + m_finalName + "'.", detail);
        }
    }
    m_tempName.clear();
    m_committed = true;
    return {};
}

} // namespace clipmoth::media
