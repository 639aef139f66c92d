#pragma once
// The DVD controls of the main window: select_Button with the source menu (PopupMenu1),
// DVD_Button, the load-mode and progress dialogs, and the track controls under the parameter
// panel (Subtitle_item, audiochannels_item, Deinterlace_check with Label20). The logic is
// DvdLoad's; this shows what it says and forwards the person's actions.
// Owned by the composition root; goes before the window.
// Thread: the interface thread.
#include "app/core/DvdLoad.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;

namespace clipmoth::app::ui {

class MainWindow;
class LoadDvdProgress;

// The modal questions of the DVD controls. The window's own asks with dialogs; tests answer.
struct DvdQuestions {
    std::function<std::optional<LoadModeAnswer>(bool allTitles)> loadMode;
    std::function<bool(const std::string& start, std::string& chosen)> folder;
    std::function<bool(std::string& chosen)> isoFile;
};

class MainWindowDvd : public QObject, public DvdView {
    Q_OBJECT
public:
    // drives: the optical drives offered by the source menu (the first is the initial source).
    MainWindowDvd(MainWindow& window, DvdContext context, std::vector<std::string> drives);
    ~MainWindowDvd() override;

    DvdLoad& core() { return m_core; }
    QMenu* sourceMenu() const { return m_menu; }
    LoadDvdProgress* progressDialog() const { return m_progress.get(); }
    // Replaces the dialogs (each empty function keeps its dialog).
    void setQuestions(DvdQuestions questions) { m_questions = std::move(questions); }

    // select_ButtonClick and DVD_ButtonClick.
    void popUpSourceMenu();
    void loadClicked();

    // DvdView
    std::optional<LoadModeAnswer> askLoadMode(bool allTitles) override;
    bool askFolder(const std::string& start, std::string& chosen) override;
    bool askIsoFile(std::string& chosen) override;
    void enterBusy() override;
    void leaveBusy() override;
    void hideWait() override;
    void showProgress(int maximum) override;
    void setProgress(int position, const std::string& text) override;
    void closeProgress() override;
    void showListReady() override;
    void showListEmpty() override;
    void showTrackLists(const sources::TrackLists& lists, bool enabled) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void buildTrackControls();

    MainWindow& m_window;
    DvdLoad m_core;
    DvdQuestions m_questions;
    QMenu* m_menu = nullptr;
    std::unique_ptr<LoadDvdProgress> m_progress;
    QComboBox* m_subtitles = nullptr;
    QComboBox* m_audio = nullptr;
    QCheckBox* m_deinterlace = nullptr;
    QLabel* m_deinterlaceLabel = nullptr;
};

} // namespace clipmoth::app::ui
