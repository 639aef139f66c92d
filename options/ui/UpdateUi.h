#pragma once
// The update check on the interface thread: "Check Now" (manual) and the automatic trigger of the
// main window's first show, the "Tips" boxes, the web address of a "<link>" manifest, and the
// download window. The composition root makes one and hands it to the options dialog.
// Thread: the interface thread; the check's fetch runs on its worker and comes back queued.
#include "settings/Settings.h"
#include "options/UpdateCheck.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace clipmoth::options {

class UpdateUi : public QObject, public UpdateView {
    Q_OBJECT
public:
    // `endProgram` ends the program after a download was handed to the updater (default: quit the
    // application). `dialogParent` parents the boxes and the download window.
    UpdateUi(app::Settings& settings, std::string currentVersion, QWidget* dialogParent = nullptr,
             std::function<void()> endProgram = {});
    ~UpdateUi() override;

    // "Check Now": every message is shown.
    void checkNow();
    // The main window's first show: counts the day of use and, when it is due, checks quietly.
    void automaticTrigger();
    bool checking() const { return m_check.running(); }
    // A packaged install (kPackagedFile beside the program): "Check Now" says that the package
    // manager updates it, and the automatic check does not run.
    bool packaged() const;

    // UpdateView
    void setChecking(bool checking) override;
    void showTip(const std::string& text) override;
    bool askOkCancel(const std::string& text) override;
    void openWebAddress(const std::string& url) override;
    void showDownload(const std::vector<ManifestFile>& files) override;

signals:
    void checkingChanged(bool checking);

private:
    void start(CheckForm form);
    QWidget* boxParent() const;

    app::Settings& m_settings;
    std::string m_version;
    QWidget* m_parent;
    std::function<void()> m_endProgram;
    UpdateCheck m_check;
};

} // namespace clipmoth::options
