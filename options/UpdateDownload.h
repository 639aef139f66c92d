#pragma once
// The download of an update: first the signed release manifest, checked (signature, version,
// expiry) and matched against the update file's list; then every file, one after the other on a
// worker thread, each into a temporary name beside its target, its size and SHA-256 checked
// against its manifest line as it streams in. Only when every file passed do they take their
// verified names; the targets themselves are replaced later by the updater, so a failed or
// cancelled update leaves the program folder as it was. Every place is reached below the program
// folder without following links.
#include "settings/Settings.h"
#include "common/Result.h"
#include "options/ReleaseManifest.h"
#include "options/UpdateManifest.h"
#include "platform/BeneathPath.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace clipmoth::options {

struct DownloadSetup {
    std::string programFolder; // ends in "/"
    std::string programName;   // the running program's file name, first line of the hand-over
    std::string agent = "clipmoth";
    std::string publicKey; // 32 bytes; anything else verifies nothing
    std::string releaseUrl;       // the signed release manifest
    double installedVersion = 0;  // a release must be newer
    int64_t now = 0;              // seconds since 1970; a release must not have expired
    int stallSeconds = 30;        // a server silent this long is given up
};

enum class DownloadEnd {
    Verified,      // every file arrived and passed its signature check
    NetworkError,  // a file's length could not be read: kMsgNetwork
    DownloadError, // a file broke off, had a bad place, or failed its check: kMsgDownloadError
    Cancelled,     // the user cancelled; nothing is shown
};

// Called on the worker thread; the owner brings them to its own thread.
class DownloadListener {
public:
    virtual ~DownloadListener() = default;
    // File `index` (from 1) of `count` starts, `length` bytes announced.
    virtual void fileStarted(int index, int count, int64_t length) = 0;
    virtual void progress(int64_t position, int64_t length) = 0;
    virtual void finished(DownloadEnd end, const std::string& detail) = 0;
};

class UpdateDownload {
public:
    UpdateDownload(DownloadSetup setup, std::vector<ManifestFile> files, DownloadListener& listener);
    ~UpdateDownload(); // cancels and waits for the worker
    UpdateDownload(const UpdateDownload&) = delete;
    UpdateDownload& operator=(const UpdateDownload&) = delete;

    // Starts the worker (once).
    void start();
    // Asks the worker to stop after the block it is on; it removes what it wrote.
    void cancel() { m_cancel = true; }
    // True once a byte of the current file arrived (the cancel button asks first then).
    bool currentFileStarted() const { return m_bytesInFile; }
    void join();

    // The targets of the files, in download order, known once the worker has finished.
    const std::vector<std::string>& targets() const { return m_targets; }

    // After Verified, on the owner's thread: writes the hand-over file, resets the day counter,
    // and starts the updater from the program folder. On failure removes the verified files.
    Result<void> handOver(app::Settings& settings, const std::string& today);

private:
    struct Placed {
        platform::UniqueFd folder; // the target's folder, reached without links
        std::string name;          // the target's file name
    };
    void run();
    DownloadEnd fetchRelease(std::string& detail, Release& release);
    DownloadEnd fetchAll(std::string& detail, const Release& release);
    void removeFiles(bool verifiedNames);

    DownloadSetup m_setup;
    std::vector<ManifestFile> m_files;
    DownloadListener& m_listener;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_bytesInFile{false};
    std::vector<std::string> m_targets; // worker writes until finished(); owner reads after
    std::vector<Placed> m_placed;       // as m_targets
    std::string m_releaseText;          // as m_targets
    std::thread m_worker;
};

} // namespace clipmoth::options
