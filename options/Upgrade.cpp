/*
 * Replaces the program's files with those of a signed release so that a run killed midway can be
 * undone or completed. ReadHandOver and ReadHandedRelease vet what was handed over, and
 * InstallRelease then does the replacing. replayJournal does the rollback and the clean-up, both
 * at the end of a live run and for FinishInterruptedUpgrade. The journal on disk carries the state
 * across a crash, so it is written before a target changes and removed after the targets are
 * settled.
 */
#include "options/Upgrade.h"

#include "options/UpdateRules.h"
#include "platform/BeneathPath.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace clipmoth::options {
namespace {

// parseJournal demands this exact first line. With a changed text, a journal left by an earlier
// run would be ignored instead of replayed.
const char* const kJournalHeader = "Clipmoth upgrade";
const char* const kApplyFailed = "The update could not be applied; the previous version was kept.";

// The real path of the folder holding `path`, followed by the file name; empty when the folder
// cannot be resolved.
std::string resolveParent(const std::string& path) {
    // Only the folder is resolved. The file itself may not exist yet, and a link at its own name
    // is not followed.
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    char buf[PATH_MAX];
    if (!::realpath(path.substr(0, slash + 1).c_str(), buf)) return {};
    std::string folder = buf;
    // realpath leaves no closing "/" except for the root folder, where a second one would be
    // wrong.
    if (folder.back() != '/') folder += '/';
    return folder + path.substr(slash + 1);
}

// `ok` tells whether the file could be opened, so an empty file gives true with empty text.
std::string readWhole(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `text` to `name` in `folder` through a temporary name, on the disk before it returns.
bool writeDurable(int folder, const std::string& name, const std::string& text) {
    const std::string temp = name + ".tmp";
    ::unlinkat(folder, temp.c_str(), 0);
    // O_EXCL demands a new file, which is why a leftover temporary was unlinked first.
    platform::UniqueFd fd(::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid()) return false;
    // write may take only part of the text or be interrupted by a signal; the loop goes on from
    // `done`.
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    // The content is synced before the rename, so after a crash `name` holds either the old text
    // or the complete new one. The folder sync then makes the rename itself last.
    if (::fsync(fd.get()) != 0 || ::renameat(folder, temp.c_str(), folder, name.c_str()) != 0) return false;
    platform::SyncFolder(folder);
    return true;
}

// The path is relative to the program folder. `hadPrevious` decides what a rollback does: restore
// the old file, or delete one that was new.
struct JournalEntry {
    std::string path;
    bool hadPrevious = false;
};

struct Journal {
    std::vector<JournalEntry> entries;
    bool committed = false;
};

// One line per file, such as "replace lib/a.so" or "add skins/b.png"; parseJournal must be changed
// together with this format.
std::string formatJournal(const std::vector<JournalEntry>& entries) {
    std::string text = std::string(kJournalHeader) + "\n";
    for (const auto& e : entries)
        text += std::string(e.hadPrevious ? "replace " : "add ") + e.path + "\n";
    return text;
}

// Nullopt-like: false when the journal is not one (then nothing is touched).
bool parseJournal(const std::string& text, Journal& j) {
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kJournalHeader) return false;
    while (std::getline(in, line)) {
        // The commit line switches the replay from rollback to clean-up.
        if (line == "commit") {
            j.committed = true;
        } else if (line.starts_with("replace ") || line.starts_with("add ")) {
            JournalEntry e;
            e.hadPrevious = line.starts_with("replace ");
            // 8 and 4 are the lengths of "replace " and "add ".
            e.path = line.substr(e.hadPrevious ? 8 : 4);
            // One bad path or unknown line rejects the whole journal, so a replay does not start
            // on a partly understood one.
            if (platform::PlainSteps(e.path).empty()) return false;
            j.entries.push_back(std::move(e));
        } else {
            return false;
        }
    }
    return true;
}

// Puts the previous version back (or, after the commit, drops it); then the journal goes.
void replayJournal(int root, const Journal& j) {
    // The replay can be killed and run again, because the journal goes last. A file already
    // restored has no previous name any more, so the second pass leaves it alone.
    for (auto it = j.entries.rbegin(); it != j.entries.rend(); ++it) {
        Result<platform::Parent> p = platform::OpenParentBeneath(root, it->path, false);
        if (!p) continue;
        const int dir = p->folder.get();
        const std::string& name = p->name;
        const std::string previous = PreviousName(name);
        if (!j.committed) {
            if (it->hadPrevious) {
                // Both names may be links to the same file (killed between the link and the
                // move): then rename does nothing and the unlink below tidies up.
                struct stat st {};
                // No previous file means this entry was not reached or is already restored; the
                // target is then the old file and stays.
                if (::fstatat(dir, previous.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                    ::renameat(dir, previous.c_str(), dir, name.c_str());
            } else {
                ::unlinkat(dir, name.c_str(), 0);
            }
            ::unlinkat(dir, VerifiedName(name).c_str(), 0);
        }
        ::unlinkat(dir, previous.c_str(), 0);
        // The folder is synced before the journal is removed. Otherwise a power cut could lose the
        // restored names and the record needed to restore them.
        platform::SyncFolder(dir);
    }
    ::unlinkat(root, kJournalFile, 0);
    platform::SyncFolder(root);
}

} // namespace

Result<HandOver> ReadHandOver(const std::string& programFolder) {
    const std::string path = programFolder + kHandOverFile;
    std::ifstream in(path, std::ios::binary);
    if (!in) return makeError("There is no update to apply.", path);
    HandOver h;
    std::string line;
    if (!std::getline(in, h.programName) || h.programName.empty() ||
        h.programName.find('/') != std::string::npos || h.programName == "." || h.programName == "..")
        return makeError("The update's hand-over file is damaged.", "no program name in " + path);
    // "x" is a dummy file name that makes resolveParent resolve the program folder itself;
    // pop_back takes it off again. If "/opt/app" is a link to "/srv/app", the result is
    // "/srv/app/".
    std::string realFolder = resolveParent(programFolder + "x");
    if (realFolder.empty()) return makeError("There is no update to apply.", programFolder);
    realFolder.pop_back();
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const std::string resolved = resolveParent(line);
        // The line must be plain and inside the folder as written, and still inside once links are
        // resolved. The second test catches a linked subfolder that leads elsewhere.
        if (!IsInsideFolder(programFolder, line) || resolved.empty() || !IsInsideFolder(realFolder, resolved))
            return makeError("The update's hand-over file is damaged.",
                             "a target outside the program folder: " + line);
        // Duplicates are found by resolved path, so two spellings that reach one file through a
        // linked folder count as the same target.
        if (!seen.insert(resolved).second)
            return makeError("The update's hand-over file is damaged.", "a target named twice: " + line);
        // The line is kept as written because ReadHandedRelease compares it with the program
        // folder plus the release's path, as text.
        h.targets.push_back(line);
    }
    return h;
}

Result<Release> ReadHandedRelease(const std::string& programFolder, const HandOver& handOver,
                                  std::string_view publicKey, double installedVersion, int64_t now) {
    bool ok = false;
    const std::string text = readWhole(programFolder + kReleaseFile, ok);
    if (!ok) return makeError(kApplyFailed, "the update has no signed release");
    // The signature is dealt with before the version, expiry or file list is used.
    Result<Release> release = ReadRelease(text, publicKey);
    if (!release) return makeError(kApplyFailed, release.error().detail);
    if (Result<void> fresh = CheckReleaseFresh(*release, installedVersion, now); !fresh)
        return makeError(kApplyFailed, fresh.error().detail);
    // Compared as sets, so order does not matter, but a name missing on either side fails. With
    // "/opt/app/", the release path "lib/a.so" must have been handed over as "/opt/app/lib/a.so".
    std::set<std::string> handed(handOver.targets.begin(), handOver.targets.end());
    std::set<std::string> listed;
    for (const auto& f : release->files)
        listed.insert(programFolder + f.path);
    if (handed != listed) return makeError(kApplyFailed, "the hand-over does not name the release's files");
    return release;
}

Result<void> InstallRelease(const std::string& programFolder, const Release& release, const StepHook& beforeStep) {
    // Hook numbers for two files: 0 before the journal, 1 and 2 for the first file, 3 and 4 for
    // the second, 5 before the commit line, 6 before the replay. A failure skips the commit step.
    int step = 0;
    auto next = [&] {
        if (beforeStep) beforeStep(step);
        ++step;
    };
    // Later lookups start from this descriptor, so they stay in the same folder even if its path
    // is renamed meanwhile.
    Result<platform::UniqueFd> root = platform::OpenFolder(programFolder);
    if (!root) return makeError(kApplyFailed, root.error().detail);

    // `file` points into `release.files`, which must outlive the items. The descriptors are owned
    // here and close when InstallRelease ends.
    struct Item {
        const ReleaseFile* file;
        platform::Parent at;
        platform::UniqueFd fresh; // the verified download, open from the check to the move
        bool hadPrevious = false;
    };
    std::vector<Item> items;
    std::vector<JournalEntry> entries;
    // This pass opens and checks every file without changing a target, so a plain return is enough
    // on any error.
    for (const auto& f : release.files) {
        Result<platform::Parent> at = platform::OpenParentBeneath(root->get(), f.path, false);
        if (!at) return makeError(kApplyFailed, at.error().detail);
        const int dir = at->folder.get();
        struct stat st {};
        const bool exists = ::fstatat(dir, at->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        // The stat does not follow links, so a link at the target is refused here along with
        // folders and devices.
        if (exists && !S_ISREG(st.st_mode)) return makeError(kApplyFailed, f.path + ": not a plain file");
        // O_NONBLOCK keeps the open from hanging on a named pipe; the file type check that follows
        // then refuses it.
        platform::UniqueFd fresh(
            ::openat(dir, VerifiedName(at->name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fresh.valid() || ::fstat(fresh.get(), &st) != 0 || !S_ISREG(st.st_mode))
            return makeError(kApplyFailed, f.path + ": no verified download");
        ::unlinkat(dir, PreviousName(at->name).c_str(), 0); // a leftover of an older run
        entries.push_back({f.path, exists});
        items.push_back({&f, std::move(*at), std::move(fresh), exists});
    }

    next();
    // No target has changed yet, so a failure here needs no rollback.
    if (!writeDurable(root->get(), kJournalFile, formatJournal(entries)))
        return makeError(kApplyFailed, std::string("could not write the journal: ") + std::strerror(errno));

    // From here on a failure must break out of the loop, not return, so that replayJournal still
    // puts the old files back.
    std::string failure;
    for (auto& item : items) {
        const int dir = item.at.folder.get();
        const std::string& name = item.at.name;
        next();
        // linkat does not overwrite, so a previous name left by an older run would make it fail;
        // the first pass cleared it. A new file has nothing to keep and skips the link.
        if (item.hadPrevious && ::linkat(dir, name.c_str(), dir, PreviousName(name).c_str(), 0) != 0) {
            failure = item.file->path + ": " + std::strerror(errno);
            break;
        }
        // The check at the moment of use: the bytes about to become the target are the signed ones.
        FileDigest digest;
        // Reading starts at offset 0 of the descriptor opened in the first pass, so the digest
        // covers that very file whatever its name now leads to.
        if (::lseek(item.fresh.get(), 0, SEEK_SET) != 0 ||
            !DigestFd(item.fresh.get(), item.file->size, digest) || digest.overLimit ||
            digest.size != item.file->size || digest.sha256 != item.file->sha256) {
            failure = item.file->path + ": the download does not match the signed release";
            break;
        }
        // Mode and content are settled before the move, so the target's name does not lead to a
        // file with the wrong mode or unsynced data.
        if (::fchmod(item.fresh.get(), item.file->mode) != 0 || ::fsync(item.fresh.get()) != 0) {
            failure = item.file->path + ": " + std::strerror(errno);
            break;
        }
        next();
        if (::renameat(dir, VerifiedName(name).c_str(), dir, name.c_str()) != 0) {
            failure = item.file->path + ": " + std::strerror(errno);
            break;
        }
        // The file now at the target must be the one checked: a download swapped after the
        // check would have been moved in its place.
        struct stat checked {}, landed {};
        // Device and inode together identify a file; inode numbers alone repeat across file
        // systems.
        if (::fstat(item.fresh.get(), &checked) != 0 ||
            ::fstatat(dir, name.c_str(), &landed, AT_SYMLINK_NOFOLLOW) != 0 || checked.st_dev != landed.st_dev ||
            checked.st_ino != landed.st_ino) {
            failure = item.file->path + ": the download was replaced after its check";
            break;
        }
        // Each move is on disk before the next file is handled, and so before the commit line can
        // be written.
        platform::SyncFolder(dir);
    }

    // After a failure the entries include files not reached. Rolling those back does no harm:
    // their targets stay as they were and their unused downloads are removed.
    Journal journal{entries, failure.empty()};
    if (failure.empty()) {
        next();
        // The rename inside writeDurable is the turning point: a crash before it rolls everything
        // back, one after it keeps the new version.
        if (!writeDurable(root->get(), kJournalFile, formatJournal(entries) + "commit\n")) {
            failure = std::string("could not write the journal: ") + std::strerror(errno);
            // Without a commit line on disk the run counts as failed, so the replay below must
            // roll back too.
            journal.committed = false;
        }
    }
    next();
    replayJournal(root->get(), journal);
    if (!failure.empty()) return makeError(kApplyFailed, failure);
    return {};
}

Replay FinishInterruptedUpgrade(const std::string& programFolder) {
    Result<platform::UniqueFd> root = platform::OpenFolder(programFolder);
    if (!root) return Replay::Nothing;
    bool ok = false;
    const std::string text = readWhole(programFolder + kJournalFile, ok);
    ::unlinkat(root->get(), (std::string(kJournalFile) + ".tmp").c_str(), 0);
    Journal journal;
    // This is also the way out when an update waits that has not been started: with no journal the
    // hand-over files stay for ReadHandOver.
    if (!ok || !parseJournal(text, journal)) return Replay::Nothing;
    replayJournal(root->get(), journal);
    // The hand-over is spent either way: its downloads were used or put away.
    ::unlinkat(root->get(), kHandOverFile, 0);
    ::unlinkat(root->get(), kReleaseFile, 0);
    platform::SyncFolder(root->get());
    return journal.committed ? Replay::Completed : Replay::RolledBack;
}

void FinishUpgradeAtStart(const std::string& programFolder, char** argv) {
    // An ordinary start ends here. The restart below does too, since the replay removed the
    // journal, so the program does not restart in a loop.
    if (FinishInterruptedUpgrade(programFolder) == Replay::Nothing) return;
    char buf[PATH_MAX];
    // readlink adds no terminator, so the returned length is used to build the string.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return;
    std::string self(buf, static_cast<size_t>(n));
    // The file we were started from was replaced: its name reads "PATH (deleted)".
    const std::string deleted = " (deleted)";
    // The suffix is cut so that execv gets the name where the restored or new file now lies. If
    // execv fails it returns, and the program goes on in its present image.
    if (self.ends_with(deleted)) self.resize(self.size() - deleted.size());
    ::execv(self.c_str(), argv);
}

void WriteUpgradeFailure(const std::string& programFolder, const std::string& reason) {
    std::ofstream(programFolder + kFailureFile, std::ios::binary | std::ios::trunc) << reason << '\n';
}

std::string TakeUpgradeFailure(const std::string& programFolder) {
    const std::string path = programFolder + kFailureFile;
    bool ok = false;
    std::string text = readWhole(path, ok);
    if (!ok) return {};
    ::unlink(path.c_str());
    // Takes off the line end that WriteUpgradeFailure adds.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.substr(0, 2000);
}

void DiscardHandOver(const std::string& programFolder, const std::vector<std::string>& targets) {
    Result<platform::UniqueFd> root = platform::OpenFolder(programFolder);
    for (const auto& t : targets) {
        // Besides refusing outside paths, this check makes the substr below valid:
        // "/opt/app/lib/a.so" becomes "lib/a.so", and "lib/a.so.new" is removed. If the folder
        // cannot be opened the downloads are skipped, but the two hand-over files are still
        // unlinked.
        if (!root || !IsInsideFolder(programFolder, t)) continue;
        Result<platform::Parent> p = platform::OpenParentBeneath(root->get(), t.substr(programFolder.size()), false);
        if (p) ::unlinkat(p->folder.get(), VerifiedName(p->name).c_str(), 0);
    }
    ::unlink((programFolder + kHandOverFile).c_str());
    ::unlink((programFolder + kReleaseFile).c_str());
}

// `path` must be free of links, because it is compared with the resolved path the kernel reports
// for each process.
bool WaitForExit(const std::string& path, std::chrono::milliseconds timeout) {
    // The steady clock keeps the wait right when the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string self = std::to_string(::getpid());
    for (;;) {
        bool running = false;
        if (DIR* proc = ::opendir("/proc")) {
            while (dirent* e = ::readdir(proc)) {
                // Only all-digit names in /proc are processes. The caller's own is left out, or it
                // would wait for itself if it ran from `path`.
                if (!std::all_of(e->d_name, e->d_name + std::strlen(e->d_name), ::isdigit) ||
                    self == e->d_name)
                    continue;
                char buf[PATH_MAX];
                ssize_t n =
                    ::readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), buf, sizeof buf - 1);
                // A process may end between the listing and this call, or its link may be
                // unreadable; such entries are passed over.
                if (n <= 0) continue;
                std::string exe(buf, static_cast<size_t>(n));
                // A program file replaced while it runs reads as "PATH (deleted)".
                if (exe == path || exe == path + " (deleted)") {
                    running = true;
                    break;
                }
            }
            ::closedir(proc);
        }
        if (!running) return true;
        // The deadline is tested after a scan, so a timeout of zero still gives one full check.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace clipmoth::options
