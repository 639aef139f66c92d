#pragma once
// The download of an update: every file of the manifest, one after the other on a worker thread,
// each into a temporary name beside its target, then the signature check of all of them. Only
// when every file passed do they take their verified names; the targets themselves are replaced
// later by the updater, so a failed or cancelled update leaves the program folder as it was.
#include "settings/Settings.h"
#include "common/Result.h"
#include "options/UpdateManifest.h"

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
    void run();
    DownloadEnd fetchAll(std::string& detail, std::vector<std::string>& signatures);
    void removeFiles(bool verifiedNames);

    DownloadSetup m_setup;
    std::vector<ManifestFile> m_files;
    DownloadListener& m_listener;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_bytesInFile{false};
    std::vector<std::string> m_targets; // worker writes until finished(); owner reads after
    std::thread m_worker;
};

} // namespace clipmoth::options
