#pragma once
// The update check: fetch the manifest, compare versions, and tell the user what is new. The
// fetch runs on a worker thread; everything the user sees goes through UpdateView on the thread
// that owns the check (the `post` function of the constructor brings results there).
#include "common/Result.h"
#include "options/UpdateManifest.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace clipmoth::options {

inline constexpr const char* kMsgNetwork = "Can not updating, please check your network connection!";
inline constexpr const char* kMsgNoUpdates = "No updates available now!";
inline constexpr const char* kMsgServerUnavailable = "Server is unavailable, please try again later!";
inline constexpr const char* kMsgDownloadError = "Downloading error! Please try again later.";
inline constexpr const char* kMsgFinished =
    "Downloading finished, the software will restart to complete update.";
inline constexpr const char* kMsgCancelQuestion = "In updating process, are you sure to exit?";
inline constexpr const char* kTipsCaption = "Tips";

// Manual: from "Check Now"; every message shows. Automatic: from the first show of the main
// window; the network and "no updates" messages are kept quiet.
enum class CheckForm { Manual, Automatic };

struct CheckDecision {
    enum class Kind {
        Stop,  // nothing to show
        Tip,   // show `text` (caption "Tips") and stop
        Offer, // ask `text` with OK and Cancel; on OK open `link` (when hasLink) or download `files`
    };
    Kind kind = Kind::Stop;
    std::string text;
    bool hasLink = false;
    std::string link;
    std::vector<ManifestFile> files;
};

// What the check does with the fetched manifest (or the fetch's failure). Pure.
CheckDecision DecideCheck(const Result<std::string>& manifestText, double currentVersion, CheckForm form);

// What the view does for the check. Every call comes on the owner's thread.
class UpdateView {
public:
    virtual ~UpdateView() = default;
    // Busy cursor and "Check Now" disabled while a check runs.
    virtual void setChecking(bool checking) = 0;
    virtual void showTip(const std::string& text) = 0;       // caption "Tips", OK
    virtual bool askOkCancel(const std::string& text) = 0;   // caption "Tips"; true for OK
    virtual void openWebAddress(const std::string& url) = 0; // only http and https reach it
    // The download window, centred and modal, for these files.
    virtual void showDownload(const std::vector<ManifestFile>& files) = 0;
};

class UpdateCheck {
public:
    using Post = std::function<void(std::function<void()>)>;
    // `post` runs a function on the owner's thread (a queued call).
    UpdateCheck(UpdateView& view, Post post, std::string agent = "clipmoth");
    ~UpdateCheck();
    UpdateCheck(const UpdateCheck&) = delete;
    UpdateCheck& operator=(const UpdateCheck&) = delete;

    // Starts a check of the manifest at `url`; ignored while one runs.
    void start(const std::string& url, CheckForm form, double currentVersion);
    bool running() const { return m_running; }
    // Waits for the worker of the last start (its result may still be queued on the owner).
    void join();

private:
    void finish(const Result<std::string>& text, CheckForm form, double currentVersion);

    UpdateView& m_view;
    Post m_post;
    std::string m_agent;
    std::atomic<bool> m_running{false}; // owner thread writes; read anywhere
    std::thread m_worker;
};

// "[i/n]" over the download window's progress.
std::string ProgressLabel(int index, int count);
// The rounded percentage of position / maximum followed by " %" ("0 %" for an empty maximum).
std::string PercentText(int64_t position, int64_t maximum);

} // namespace clipmoth::options
