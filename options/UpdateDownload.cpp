#include "options/UpdateDownload.h"

#include "options/Http.h"
#include "options/Signature.h"
#include "options/UpdateCheck.h"
#include "options/UpdateRules.h"
#include "platform/DetachedProcess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace clipmoth::options {
namespace fs = std::filesystem;

UpdateDownload::UpdateDownload(DownloadSetup setup, std::vector<ManifestFile> files,
                               DownloadListener& listener)
    : m_setup(std::move(setup)), m_files(std::move(files)), m_listener(listener) {
    if (m_setup.programFolder.empty() || m_setup.programFolder.back() != '/') m_setup.programFolder += '/';
}

UpdateDownload::~UpdateDownload() {
    cancel();
    join();
}

void UpdateDownload::join() {
    if (m_worker.joinable()) m_worker.join();
}

void UpdateDownload::start() {
    if (m_worker.joinable()) return;
    m_cancel = false;
    m_worker = std::thread([this] { run(); });
}

void UpdateDownload::removeFiles(bool verifiedNames) {
    for (const auto& t : m_targets)
        ::unlink((verifiedNames ? VerifiedName(t) : TemporaryName(t)).c_str());
}

void UpdateDownload::run() {
    m_targets.clear();
    std::string detail;
    std::vector<std::string> signatures;
    DownloadEnd end = fetchAll(detail, signatures);
    if (end == DownloadEnd::Verified) {
        for (size_t i = 0; i < m_targets.size(); ++i) {
            if (!VerifyFile(TemporaryName(m_targets[i]), signatures[i], m_setup.publicKey)) {
                end = DownloadEnd::DownloadError;
                detail = "the signature of " + m_targets[i] + " does not match";
                break;
            }
        }
    }
    if (end == DownloadEnd::Verified) {
        for (size_t i = 0; i < m_targets.size(); ++i) {
            if (std::rename(TemporaryName(m_targets[i]).c_str(), VerifiedName(m_targets[i]).c_str()) != 0) {
                detail = std::string("could not rename a download: ") + std::strerror(errno);
                for (size_t j = 0; j < i; ++j)
                    ::unlink(VerifiedName(m_targets[j]).c_str());
                end = DownloadEnd::DownloadError;
                break;
            }
        }
    }
    if (end != DownloadEnd::Verified) removeFiles(false);
    m_listener.finished(end, detail);
}

DownloadEnd UpdateDownload::fetchAll(std::string& detail, std::vector<std::string>& signatures) {
    const int count = static_cast<int>(m_files.size());
    for (int i = 0; i < count; ++i) {
        if (m_cancel) return DownloadEnd::Cancelled;
        const ManifestFile& file = m_files[static_cast<size_t>(i)];
        Result<std::string> target = TargetPath(m_setup.programFolder, file.destination, file.url);
        if (!target) {
            detail = target.error().detail + ": " + file.destination + " " + file.url;
            return DownloadEnd::DownloadError;
        }
        std::error_code ec;
        fs::create_directories(fs::path(*target).parent_path(), ec);
        // Refuses to write through a link someone left at the temporary name.
        const std::string temp = TemporaryName(*target);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            detail = temp + ": " + std::strerror(errno);
            return DownloadEnd::DownloadError;
        }
        m_targets.push_back(*target);
        m_bytesInFile = false;

        bool writeFailed = false;
        int64_t position = 0;
        int64_t announced = -1;
        HttpSink sink;
        sink.onLength = [&](int64_t length) {
            announced = length;
            m_listener.fileStarted(i + 1, count, length);
            return !m_cancel;
        };
        sink.onBlock = [&](const char* data, size_t size) {
            m_bytesInFile = true;
            for (size_t done = 0; done < size;) {
                ssize_t n = ::write(fd, data + done, size - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    writeFailed = true;
                    return false;
                }
                done += static_cast<size_t>(n);
            }
            position += static_cast<int64_t>(size);
            m_listener.progress(position, announced);
            return !m_cancel;
        };
        sink.cancelled = [&] { return m_cancel.load(); };
        HttpOutcome out = HttpGet(file.url, m_setup.agent, sink);
        const bool closed = ::close(fd) == 0;
        if (m_cancel || (out.end == HttpEnd::Cancelled && !writeFailed)) return DownloadEnd::Cancelled;
        if (out.end == HttpEnd::NoLength) {
            detail = file.url + ": " + out.detail;
            return DownloadEnd::NetworkError;
        }
        if (out.end != HttpEnd::Done || writeFailed || !closed) {
            detail = file.url + ": " +
                     (writeFailed || !closed ? std::string("could not write ") + temp : out.detail);
            return DownloadEnd::DownloadError;
        }

        // The detached signature beside the file; a missing one fails the check below.
        Result<std::string> sig = FetchText(file.url + ".sig", m_setup.agent, kSignatureBytes);
        signatures.push_back(sig ? sig.value() : std::string());
    }
    return DownloadEnd::Verified;
}

Result<void> UpdateDownload::handOver(app::Settings& settings, const std::string& today) {
    const std::string handOverPath = m_setup.programFolder + kHandOverFile;
    auto fail = [&](const std::string& why) -> Result<void> {
        removeFiles(true);
        ::unlink(handOverPath.c_str());
        return makeError(kMsgDownloadError, why);
    };
    {
        std::ofstream out(handOverPath, std::ios::binary | std::ios::trunc);
        out << m_setup.programName << '\n';
        for (const auto& t : m_targets)
            out << t << '\n';
        out.flush();
        if (!out) return fail("could not write " + handOverPath);
    }
    std::string error;
    const std::string updater = m_setup.programFolder + kUpdaterFile;
    if (!platform::StartDetached(updater, {}, &error)) return fail(updater + ": " + error);
    // Counted as checked only once the updater runs: a failed hand-over offers the update again.
    settings.setDateCount(0);
    settings.setDate(today);
    return {};
}

} // namespace clipmoth::options
