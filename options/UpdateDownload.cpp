/*
 * Fetches the files of an update and prepares them for the updater. The worker in run() first gets
 * the signed release, then each file under a temporary name, and renames them to their verified
 * names once the last one has passed. Each step returns a DownloadEnd, and anything but Verified
 * leads to one cleanup and one finished() call. m_targets, m_placed and m_releaseText belong to
 * the worker until finished(); after that handOver() uses them on the owner's thread, and only
 * after Verified.
 */
#include "options/UpdateDownload.h"

#include "options/Http.h"
#include "options/UpdateCheck.h"
#include "options/UpdateRules.h"
#include "platform/DetachedProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace clipmoth::options {
namespace fs = std::filesystem;

UpdateDownload::UpdateDownload(DownloadSetup setup, std::vector<ManifestFile> files,
                               DownloadListener& listener)
    : m_setup(std::move(setup)), m_files(std::move(files)), m_listener(listener) {
    // Paths are made relative by cutting off programFolder.size() characters, which works only if
    // the slash is part of the folder.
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
    // A worker that has finished but was not joined is still joinable, so a second start() does
    // nothing until join().
    if (m_worker.joinable()) return;
    m_cancel = false;
    m_worker = std::thread([this] { run(); });
}

// Deletes through the folder descriptors kept in m_placed, so the files are found even if a folder
// was renamed meanwhile. Names that do not exist are passed over, since the result is ignored.
void UpdateDownload::removeFiles(bool verifiedNames) {
    for (const auto& p : m_placed)
        ::unlinkat(p.folder.get(), (verifiedNames ? VerifiedName(p.name) : TemporaryName(p.name)).c_str(), 0);
}

void UpdateDownload::run() {
    m_targets.clear();
    m_placed.clear();
    std::string detail;
    Release release;
    DownloadEnd end = fetchRelease(detail, release);
    if (end == DownloadEnd::Verified) end = fetchAll(detail, release);
    if (end == DownloadEnd::Verified) {
        for (size_t i = 0; i < m_placed.size(); ++i) {
            const Placed& p = m_placed[i];
            // Renaming within one folder descriptor replaces the name in a single step, without
            // resolving the path again.
            if (::renameat(p.folder.get(), TemporaryName(p.name).c_str(), p.folder.get(),
                           VerifiedName(p.name).c_str()) != 0) {
                detail = std::string("could not rename a download: ") + std::strerror(errno);
                // Files before `i` already carry their verified names and are removed here; file
                // `i` and those after it still have temporary names, which removeFiles(false)
                // takes below. With three files and a failure at the second, the first goes here
                // and the other two there.
                for (size_t j = 0; j < i; ++j)
                    ::unlinkat(m_placed[j].folder.get(), VerifiedName(m_placed[j].name).c_str(), 0);
                end = DownloadEnd::DownloadError;
                break;
            }
        }
    }
    if (end != DownloadEnd::Verified) removeFiles(false);
    m_listener.finished(end, detail);
}

// Fills `release` and m_releaseText only after all checks have passed, so a failure leaves both
// without the refused text.
DownloadEnd UpdateDownload::fetchRelease(std::string& detail, Release& release) {
    if (!IsTrustedTransport(m_setup.releaseUrl)) {
        detail = m_setup.releaseUrl + ": the update address must use https";
        return DownloadEnd::NetworkError;
    }
    // The text is capped at 256 KiB, as it is held in memory before its signature can be checked.
    Result<std::string> text = FetchText(m_setup.releaseUrl, m_setup.agent, 256 * 1024);
    if (!text) {
        detail = m_setup.releaseUrl + ": " + text.error().detail;
        return DownloadEnd::NetworkError;
    }
    Result<Release> read = ReadRelease(*text, m_setup.publicKey);
    if (!read) {
        detail = read.error().detail;
        return DownloadEnd::DownloadError;
    }
    if (Result<void> fresh = CheckReleaseFresh(*read, m_setup.installedVersion, m_setup.now); !fresh) {
        detail = fresh.error().detail;
        return DownloadEnd::DownloadError;
    }
    // The update file says where each file comes from; the release must name exactly those
    // places, each once, so that no file lands where the vendor did not sign it to go.
    std::set<std::string> listed;
    for (const auto& file : m_files) {
        Result<std::string> target = TargetPath(m_setup.programFolder, file.destination, file.url);
        if (!target) {
            detail = target.error().detail + ": " + file.destination + " " + file.url;
            return DownloadEnd::DownloadError;
        }
        // Without the program folder in front, the target has the same form as the paths in the
        // release.
        listed.insert(target->substr(m_setup.programFolder.size()));
    }
    std::set<std::string> signedPaths;
    for (const auto& f : read->files)
        signedPaths.insert(f.path);
    // The size comparison catches a place listed twice, which the set would hide: three entries
    // with two equal places give a set of two. ReadRelease already refuses duplicates on the
    // signed side.
    if (listed != signedPaths || listed.size() != m_files.size()) {
        detail = "the update's file list does not match its signed release";
        return DownloadEnd::DownloadError;
    }
    m_releaseText = std::move(*text);
    release = std::move(*read);
    return DownloadEnd::Verified;
}

// Relies on fetchRelease having succeeded for the same m_files: each target resolved there, and
// each relative path has a release line, so value() and the find_if below have a result. Returns
// at the first file that fails; run() removes what was placed.
DownloadEnd UpdateDownload::fetchAll(std::string& detail, const Release& release) {
    Result<platform::UniqueFd> root = platform::OpenFolder(m_setup.programFolder);
    if (!root) {
        detail = root.error().detail;
        return DownloadEnd::DownloadError;
    }
    const int count = static_cast<int>(m_files.size());
    for (int i = 0; i < count; ++i) {
        if (m_cancel) return DownloadEnd::Cancelled;
        const ManifestFile& file = m_files[static_cast<size_t>(i)];
        const std::string target = TargetPath(m_setup.programFolder, file.destination, file.url).value();
        const std::string relative = target.substr(m_setup.programFolder.size());
        const ReleaseFile& expected =
            *std::find_if(release.files.begin(), release.files.end(), [&](const ReleaseFile& f) { return f.path == relative; });
        Result<platform::Parent> at = platform::OpenParentBeneath(root->get(), relative, true);
        if (!at) {
            detail = at.error().detail;
            return DownloadEnd::DownloadError;
        }
        // A fresh file under the temporary name: never through a link someone left there.
        const std::string temp = TemporaryName(at->name);
        ::unlinkat(at->folder.get(), temp.c_str(), 0);
        // O_EXCL demands a new file, hence the unlink before it. Mode 0600 keeps the unfinished
        // file to its owner until the signed mode is set after the transfer.
        platform::UniqueFd fd(
            ::openat(at->folder.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            detail = TemporaryName(target) + ": " + std::strerror(errno);
            return DownloadEnd::DownloadError;
        }
        // Recorded before the first byte is written, so that every later return leaves the file
        // known to removeFiles.
        m_targets.push_back(target);
        m_placed.push_back({std::move(at->folder), at->name});
        // Reset for each file, as the flag speaks of the current one; the first block sets it.
        m_bytesInFile = false;

        bool writeFailed = false;
        bool wrongLength = false;
        int64_t position = 0;
        Sha256Stream hash;
        HttpSink sink;
        sink.onLength = [&](int64_t length) {
            // The signed size, not the server, says how long the file is.
            if (length != expected.size) {
                wrongLength = true;
                return false;
            }
            m_listener.fileStarted(i + 1, count, length);
            return !m_cancel;
        };
        // The hash takes the block as received, and the loop then writes all of it, since write()
        // may accept only a part. A result of 0 counts as failure, otherwise the loop could spin
        // forever.
        sink.onBlock = [&](const char* data, size_t size) {
            m_bytesInFile = true;
            hash.add(data, size);
            for (size_t done = 0; done < size;) {
                ssize_t n = ::write(fd.get(), data + done, size - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    writeFailed = true;
                    return false;
                }
                done += static_cast<size_t>(n);
            }
            position += static_cast<int64_t>(size);
            m_listener.progress(position, expected.size);
            return !m_cancel;
        };
        sink.cancelled = [&] { return m_cancel.load(); };
        HttpOutcome out = HttpGet(file.url, m_setup.agent, sink, m_setup.stallSeconds);
        // fchmod sets the signed mode exactly, without the umask. fsync puts the data on disk
        // before the file can get its verified name.
        const bool written = !writeFailed && ::fchmod(fd.get(), expected.mode) == 0 && ::fsync(fd.get()) == 0;
        // release() gives up ownership, so the descriptor is closed once and the result of
        // close(), which can report a late write error, is seen.
        const bool closed = ::close(fd.release()) == 0;
        // The user's cancel comes first, then the flags set by the callbacks, and then the outcome
        // of HttpGet. A callback that returned false also stops the transfer, so testing out.end
        // first could report a wrong length or a full disk as a cancel.
        if (m_cancel) return DownloadEnd::Cancelled;
        if (wrongLength) {
            detail = file.url + ": the server announces " + std::to_string(out.length) + " bytes, the release " +
                     std::to_string(expected.size);
            return DownloadEnd::DownloadError;
        }
        if (out.end == HttpEnd::Cancelled && !writeFailed) return DownloadEnd::Cancelled;
        if (out.end == HttpEnd::NoLength) {
            detail = file.url + ": " + out.detail;
            return DownloadEnd::NetworkError;
        }
        if (out.end != HttpEnd::Done || !written || !closed) {
            detail = file.url + ": " + (!written || !closed ? "could not write " + TemporaryName(target) : out.detail);
            return DownloadEnd::DownloadError;
        }
        // The length is compared first, so the digest is computed only for a file of the right
        // size.
        if (position != expected.size || hash.finish() != expected.sha256) {
            detail = file.url + ": the file does not match its signed release line";
            return DownloadEnd::DownloadError;
        }
    }
    return DownloadEnd::Verified;
}

// Writes the release copy, then the hand-over list, and starts the updater last, so that both
// files are complete when it runs. Each failure goes through `fail`, which removes the verified
// downloads and both files.
Result<void> UpdateDownload::handOver(app::Settings& settings, const std::string& today) {
    const std::string handOverPath = m_setup.programFolder + kHandOverFile;
    auto fail = [&](const std::string& why) -> Result<void> {
        removeFiles(true);
        ::unlink(handOverPath.c_str());
        ::unlink((m_setup.programFolder + kReleaseFile).c_str());
        return makeError(kMsgDownloadError, why);
    };
    {
        // The updater checks the files again against this copy of the signed release.
        std::ofstream out(m_setup.programFolder + kReleaseFile, std::ios::binary | std::ios::trunc);
        out << m_releaseText;
        // Buffered output may fail only when it is flushed, so the stream is tested after that.
        out.flush();
        if (!out) return fail("could not write " + m_setup.programFolder + kReleaseFile);
    }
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
