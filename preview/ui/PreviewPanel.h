#pragma once
// The preview's controls as one panel for the main window's preview card: `Display`, Play and
// Pause in one place, Stop, the position bar with its filled part and time texts, the sound and
// mute buttons in one place, the volume bar, the snapshot button with its menu arrow. A view of
// PreviewController: it shows what the controller says and forwards the person's actions.
// The main window may route the busy state, message boxes and dialogs through its own (hooks);
// without hooks the panel uses plain Qt ones.
// Thread: the interface thread.
#include "preview/PreviewController.h"
#include "preview/ui/PreviewDisplay.h"

#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace clipmoth::controls {
class TZebButton;
}

namespace clipmoth::preview {

struct PreviewPanelHooks {
    std::function<void()> enterBusy;
    std::function<void()> leaveBusy;
    std::function<void(const std::string& text, const std::string& caption)> message;
    std::function<bool(const std::string& folder, const std::string& name, int filterIndex,
                       SnapshotChoice& choice)>
        saveDialog;
    std::function<bool(const std::string& current, std::string& chosen)> folderDialog;
    std::function<void(const std::string& folder)> openFolder;
};

// The volume bar: a click on its track jumps to the clicked value.
class JumpSlider : public QSlider {
    Q_OBJECT
public:
    using QSlider::QSlider;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class PreviewPanel : public QWidget, public PreviewView {
    Q_OBJECT
public:
    // The size of the preview card the panel fills.
    static constexpr QSize kSize{300, 286};

    PreviewPanel(PreviewController& controller, QWidget* parent = nullptr);
    ~PreviewPanel() override;

    void setHooks(PreviewPanelHooks hooks);

    // PreviewView.
    void showPlayButton(bool play) override;
    void setPlayEnabled(bool enabled) override;
    void setStopEnabled(bool enabled) override;
    void setSnapEnabled(bool enabled) override;
    void setPositionEnabled(bool enabled) override;
    void setPositionValue(int value) override;
    void setPositionGauge(int width) override;
    void setPositionText(const std::string& text) override;
    void setLengthText(const std::string& text) override;
    void showSoundButton(bool sound) override;
    void setVolumeEnabled(bool enabled) override;
    void setVolumeGauge(int width) override;
    bool positionPressed() const override;
    void showPicture(std::shared_ptr<const media::DisplayPicture> picture) override;
    void startSeekTimer(int ms) override;
    void stopSeekTimer() override;
    void startBlinkTimer(int ms) override;
    void enterBusy() override;
    void leaveBusy() override;
    void showMessage(const std::string& text, const std::string& caption) override;
    bool askSnapshotFile(const std::string& folder, const std::string& name, int filterIndex,
                         SnapshotChoice& choice) override;
    bool askFolder(const std::string& current, std::string& chosen) override;
    void openFolder(const std::string& folder) override;
    void setSnapFormatChecked(bool jpeg) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    controls::TZebButton* makeButton(const char* objectName, const QString& accessibleName, int icon,
                                     QSize size);

    PreviewController& m_controller;
    PreviewPanelHooks m_hooks;
    PreviewDisplay* m_display = nullptr;
    controls::TZebButton* m_play = nullptr;
    controls::TZebButton* m_pause = nullptr;
    controls::TZebButton* m_stop = nullptr;
    controls::TZebButton* m_sound = nullptr;
    controls::TZebButton* m_mute = nullptr;
    controls::TZebButton* m_snap = nullptr;
    controls::TZebButton* m_snot = nullptr;
    QSlider* m_position = nullptr;
    QWidget* m_positionGauge = nullptr;
    JumpSlider* m_volume = nullptr;
    QWidget* m_volumeGauge = nullptr;
    QLabel* m_positionText = nullptr;
    QLabel* m_slash = nullptr;
    QLabel* m_lengthText = nullptr;
    QMenu* m_snapMenu = nullptr;
    QAction* m_jpeg = nullptr;
    QAction* m_bmp = nullptr;
    QTimer m_seekTimer;
    QTimer m_blinkTimer;
};

} // namespace clipmoth::preview
