#pragma once
// The download window (Tform_updata, caption "Update"): "[i/n]", the progress bar and its percent
// text while UpdateDownload fetches the files on its worker; Cancel (asking first once bytes have
// arrived); at the end the hand-over to the updater. Accepted means the program is to end now.
// Thread: the interface thread; the download's events arrive queued.
#include "settings/Settings.h"
#include "options/UpdateCheck.h"
#include "options/UpdateDownload.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;

namespace clipmoth::controls {
class TZebButton;
}

namespace clipmoth::options {

class UpdateWindow : public QDialog, public DownloadListener {
    Q_OBJECT
public:
    UpdateWindow(UpdateView& messages, app::Settings& settings, DownloadSetup setup,
                 std::vector<ManifestFile> files, QWidget* parent = nullptr);
    ~UpdateWindow() override;

    void DownloadNowClick();
    void CancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    // DownloadListener, called on the worker: each is passed on to the interface thread.
    void fileStarted(int index, int count, int64_t length) override;
    void progress(int64_t position, int64_t length) override;
    void finished(DownloadEnd end, const std::string& detail) override;
    void onFinished(DownloadEnd end);

    UpdateView& m_messages;
    app::Settings& m_settings;
    DownloadSetup m_setup;
    std::vector<ManifestFile> m_files;
    std::unique_ptr<UpdateDownload> m_download;
    bool m_cancelled = false;
    QLabel* m_count = nullptr;
    QLabel* m_file = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    controls::TZebButton* m_downloadNow = nullptr;
};

} // namespace clipmoth::options
