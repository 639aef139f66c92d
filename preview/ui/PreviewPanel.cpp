/*
 * Builds the preview's widgets at fixed places and joins them to the PreviewController in both
 * directions. Clicks, slider moves, keys and timer expiries are forwarded to the controller, which
 * answers through the PreviewView methods that change the widgets. The panel decides almost
 * nothing itself: which button is shown, what is enabled and how wide the gauges are all come from
 * the controller. Dialogs, messages, the busy cursor and opening a folder go to a hook when one is
 * set, and to Qt otherwise.
 */
#include "preview/ui/PreviewPanel.h"

#include "controls/DescribedText.h"
#include "controls/ImageButton.h"
#include "controls/Look.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QUrl>

namespace clipmoth::preview {

namespace {

namespace look = controls::look;

// askSnapshotFile compares the dialog's selected filter with these texts to get the filter index
// back, so the same constants must be used for setting and for reading.
const char* const kJpegNameFilter = "JPEG Image File (*.jpg)";
const char* const kBmpNameFilter = "Bitmaps (*.bmp)";

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Makes a bar that is a plain widget filled with the accent colour. It starts with width 0
// whatever place says; setPositionGauge and setVolumeGauge widen it later. Being transparent for
// the mouse, it takes no clicks from what lies beneath it.
QWidget* makeGauge(QWidget* parent, const char* name, const QString& accessible, QRect place) {
    auto* gauge = new QWidget(parent);
    gauge->setObjectName(name);
    gauge->setAccessibleName(accessible);
    gauge->setAutoFillBackground(true);
    QPalette pal = gauge->palette();
    pal.setColor(QPalette::Window, look::qc(look::colour::kAccent));
    gauge->setPalette(pal);
    gauge->setGeometry(place.x(), place.y(), 0, place.height());
    gauge->setAttribute(Qt::WA_TransparentForMouseEvents);
    return gauge;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QString& accessible,
                  QRect place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    controls::SetDescribedText(label, accessible, text);
    label->setFont(look::uiFont(11));
    label->setGeometry(place);
    return label;
}

} // namespace

// Makes a click beside the handle move the handle there at once. The value is set before the base
// class sees the press, so the base class then finds the handle under the pointer and a drag can
// start from the same press.
void JumpSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        if (!handle.contains(event->position().toPoint())) {
            const QRect groove =
                style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
            // The handle's left edge travels only the groove's width less its own; the minimum of
            // 1 keeps the span positive on a very narrow slider.
            const int span = std::max(1, groove.width() - handle.width());
            // Half the handle is taken off so that its middle lands on the pointer. With a groove
            // at 0 of width 80, a handle of 10 and a range of 0 to 128, a click at 40 gives x 35
            // of span 70, which is value 64. Positions beyond either end give the minimum or
            // maximum.
            const int x = static_cast<int>(event->position().x()) - groove.x() - handle.width() / 2;
            setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, span, opt.upsideDown));
        }
    }
    QSlider::mousePressEvent(event);
}

PreviewPanel::PreviewPanel(PreviewController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName("PreviewPanel");
    setAccessibleName(tr("Preview"));
    setFixedSize(kSize);
    setFocusPolicy(Qt::StrongFocus);

    m_display = new PreviewDisplay(this);
    m_display->setGeometry(5, 7, 290, 166);

    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setObjectName("bsSkinTrackBar1");
    m_position->setAccessibleName(tr("Position"));
    m_position->setRange(0, kPositionMax);
    m_position->setPageStep(0); // a click on the track does not jump
    m_position->setFocusPolicy(Qt::NoFocus);
    m_position->setEnabled(false);
    m_position->setGeometry(12, 176, 276, 20);
    m_positionGauge = makeGauge(this, "Gauge1", tr("Position played"), QRect(17, 196, 0, 3));

    m_positionText = makeLabel(this, "Label8", "00:00:00", tr("Position"), QRect(17, 201, 56, 16));
    m_slash = makeLabel(this, "Label9", "/", tr("of"), QRect(74, 201, 8, 16));
    m_lengthText = makeLabel(this, "Label7", "00:00:00", tr("Length"), QRect(84, 201, 56, 16));

    m_play = makeButton("Play_Button", tr("Play"), static_cast<int>(look::Icon::Play), QSize(40, 40));
    m_pause = makeButton("Pause_Button", tr("Pause"), static_cast<int>(look::Icon::Pause), QSize(40, 40));
    m_stop = makeButton("Stop_Button", tr("Stop"), static_cast<int>(look::Icon::Stop), QSize(40, 40));
    m_sound = makeButton("SOUND_button", tr("Sound on (mute)"), static_cast<int>(look::Icon::SoundOn),
                         QSize(28, 28));
    m_mute = makeButton("Mute_button", tr("Sound off (unmute)"), static_cast<int>(look::Icon::SoundOff),
                        QSize(28, 28));
    m_snap = makeButton("snap_button", tr("Snapshot"), static_cast<int>(look::Icon::Camera), QSize(40, 34));
    m_snot = makeButton("snot_button", tr("Snapshot options"), static_cast<int>(look::Icon::DropDown),
                        QSize(16, 34));
    // Play and Pause share one place, as do the two sound buttons, so exactly one of each pair may
    // be visible; showPlayButton and showSoundButton keep it so.
    m_play->move(17, 226);
    m_pause->move(17, 226);
    m_stop->move(61, 226);
    m_sound->move(114, 232);
    m_mute->move(114, 232);
    m_snap->move(232, 229);
    m_snot->move(272, 229);
    m_pause->hide();
    m_mute->hide();
    m_stop->setEnabled(false);
    m_snap->setEnabled(false);

    m_volume = new JumpSlider(Qt::Horizontal, this);
    m_volume->setObjectName("bsSkinTrackBar2");
    m_volume->setAccessibleName(tr("Volume"));
    m_volume->setRange(0, kVolumeMax);
    // Set before the signals are connected, so this first value is not reported as a change of
    // volume.
    m_volume->setValue(kVolumeInitial);
    m_volume->setFocusPolicy(Qt::NoFocus);
    m_volume->setGeometry(146, 234, 80, 20);
    m_volumeGauge = makeGauge(this, "Gauge2", tr("Volume level"), QRect(150, 254, 0, 3));

    m_snapMenu = new QMenu(this);
    m_snapMenu->setObjectName("snap_menu");
    m_snapMenu->setAccessibleName(tr("Snapshot options"));
    m_jpeg = m_snapMenu->addAction("JPEG");
    m_jpeg->setObjectName("Jpeg1");
    m_bmp = m_snapMenu->addAction("BMP");
    m_bmp->setObjectName("Bmp1");
    m_jpeg->setCheckable(true);
    m_bmp->setCheckable(true);
    m_jpeg->setChecked(true);
    m_snapMenu->addSeparator();
    QAction* select = m_snapMenu->addAction("Select output folder");
    select->setObjectName("Selectoutputfolder1");
    QAction* open = m_snapMenu->addAction("Open output folder");
    open->setObjectName("Openoutputfolder1");

    m_seekTimer.setObjectName("seek_timer");
    // This timer is not single-shot: it fires again every interval until stopSeekTimer is called,
    // unlike the blink timer below.
    m_seekTimer.setInterval(kSeekSettleMs);
    m_blinkTimer.setSingleShot(true);

    connect(m_play, &controls::TZebButton::clicked, this, [this] { m_controller.playClicked(); });
    connect(m_pause, &controls::TZebButton::clicked, this, [this] { m_controller.pauseClicked(); });
    connect(m_stop, &controls::TZebButton::clicked, this, [this] { m_controller.stopClicked(); });
    connect(m_sound, &controls::TZebButton::clicked, this, [this] { m_controller.soundClicked(); });
    connect(m_mute, &controls::TZebButton::clicked, this, [this] { m_controller.muteClicked(); });
    connect(m_snap, &controls::TZebButton::clicked, this, [this] { m_controller.snapClicked(); });
    // The menu opens under the button's lower left corner; popup returns at once and the chosen
    // action arrives through its own signal.
    connect(m_snot, &controls::TZebButton::clicked, this,
            [this] { m_snapMenu->popup(m_snot->mapToGlobal(QPoint(0, m_snot->height()))); });
    // triggered comes from the person's choice and not from setChecked, so setSnapFormatChecked
    // does not call back into the controller.
    connect(m_jpeg, &QAction::triggered, this, [this] { m_controller.jpegClicked(); });
    connect(m_bmp, &QAction::triggered, this, [this] { m_controller.bmpClicked(); });
    connect(select, &QAction::triggered, this, [this] { m_controller.selectOutputFolderClicked(); });
    connect(open, &QAction::triggered, this, [this] { m_controller.openOutputFolderClicked(); });
    // isSliderDown tells a drag of the handle from other changes. Moves made by setPositionValue
    // do not get here, because it blocks the slider's signals.
    connect(m_position, &QSlider::valueChanged, this,
            [this](int v) { m_controller.positionChanged(v, m_position->isSliderDown()); });
    connect(m_position, &QSlider::sliderReleased, this,
            [this] { m_controller.positionReleased(m_position->value()); });
    connect(m_volume, &QSlider::valueChanged, this, [this](int v) { m_controller.volumeChanged(v); });
    connect(&m_seekTimer, &QTimer::timeout, this, [this] { m_controller.seekTimerFired(); });
    connect(&m_blinkTimer, &QTimer::timeout, this, [this] { m_controller.blinkTimerFired(); });

    // The controller may call any PreviewView method from here on, so every widget must exist by
    // now. The view is set before initialise so that the start-up state can reach the controls.
    // The resize handler comes last, since setResizeHandler reports the current size at once.
    m_controller.setView(this);
    m_controller.initialise();
    m_display->setResizeHandler([this](int w, int h) { m_controller.displayResized(w, h); });
}

PreviewPanel::~PreviewPanel() {
    // The controller is held by reference and outlives the panel, so it must drop its pointer
    // before the widgets go.
    m_controller.setView(nullptr);
}

controls::TZebButton* PreviewPanel::makeButton(const char* objectName, const QString& accessibleName,
                                               int icon, QSize size) {
    auto* button = new controls::TZebButton(this);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    // The size only shapes the picture strip, which is drawn once for the device pixel ratio at
    // construction.
    button->setPicture(look::buttonStrip(size, QString(), static_cast<look::Icon>(icon),
                                         look::ButtonStyle::Flat, devicePixelRatioF()));
    return button;
}

// Each hook is tested on its own when it is needed, so a partly filled set is fine: an empty hook
// leaves the Qt behaviour in place.
void PreviewPanel::setHooks(PreviewPanelHooks hooks) {
    m_hooks = std::move(hooks);
}

void PreviewPanel::showPlayButton(bool play) {
    m_play->setVisible(play);
    m_pause->setVisible(!play);
}

void PreviewPanel::setPlayEnabled(bool enabled) {
    m_play->setEnabled(enabled);
}

void PreviewPanel::setStopEnabled(bool enabled) {
    m_stop->setEnabled(enabled);
}

void PreviewPanel::setSnapEnabled(bool enabled) {
    m_snap->setEnabled(enabled);
}

void PreviewPanel::setPositionEnabled(bool enabled) {
    m_position->setEnabled(enabled);
}

void PreviewPanel::setPositionValue(int value) {
    // Without the blocker the player's progress would come back through positionChanged as if the
    // slider had been moved.
    const QSignalBlocker block(m_position);
    m_position->setValue(value);
}

void PreviewPanel::setPositionGauge(int width) {
    // The width is already in pixels; nothing is scaled here and only the height set by makeGauge
    // is kept.
    m_positionGauge->resize(width, m_positionGauge->height());
}

void PreviewPanel::setPositionText(const std::string& text) {
    controls::SetDescribedText(m_positionText, tr("Position"), q(text));
}

void PreviewPanel::setLengthText(const std::string& text) {
    controls::SetDescribedText(m_lengthText, tr("Length"), q(text));
}

void PreviewPanel::showSoundButton(bool sound) {
    m_sound->setVisible(sound);
    m_mute->setVisible(!sound);
}

void PreviewPanel::setVolumeEnabled(bool enabled) {
    m_volume->setEnabled(enabled);
}

void PreviewPanel::setVolumeGauge(int width) {
    m_volumeGauge->resize(width, m_volumeGauge->height());
}

bool PreviewPanel::positionPressed() const {
    // True only while the handle itself is held; a press on the track does not count.
    return m_position->isSliderDown();
}

void PreviewPanel::showPicture(std::shared_ptr<const media::DisplayPicture> picture) {
    m_display->setPicture(std::move(picture));
}

void PreviewPanel::startSeekTimer(int ms) {
    // Starting a running timer restarts it, so the full time counts from the latest call.
    m_seekTimer.start(ms);
}

void PreviewPanel::stopSeekTimer() {
    m_seekTimer.stop();
}

void PreviewPanel::startBlinkTimer(int ms) {
    m_blinkTimer.start(ms);
}

void PreviewPanel::enterBusy() {
    if (m_hooks.enterBusy) return m_hooks.enterBusy();
    // Qt stacks override cursors, so each enterBusy needs exactly one leaveBusy, or the wait
    // cursor stays.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void PreviewPanel::leaveBusy() {
    if (m_hooks.leaveBusy) return m_hooks.leaveBusy();
    QApplication::restoreOverrideCursor();
}

void PreviewPanel::showMessage(const std::string& text, const std::string& caption) {
    if (m_hooks.message) return m_hooks.message(text, caption);
    // The box runs its own event loop until it is closed, so timers can fire and call the
    // controller before this returns.
    QMessageBox::information(this, caption.empty() ? QApplication::applicationDisplayName() : q(caption),
                             q(text), QMessageBox::Ok);
}

bool PreviewPanel::askSnapshotFile(const std::string& folder, const std::string& name, int filterIndex,
                                   SnapshotChoice& choice) {
    if (m_hooks.saveDialog) return m_hooks.saveDialog(folder, name, filterIndex, choice);
    QFileDialog dialog(this);
    dialog.setObjectName("SavePictureDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({kJpegNameFilter, kBmpNameFilter});
    dialog.selectNameFilter(filterIndex == kJpegFilter ? kJpegNameFilter : kBmpNameFilter);
    dialog.setDirectory(q(folder));
    dialog.selectFile(q(name));
    // A cancelled dialog leaves choice untouched; the caller must look at the result before using
    // it.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    choice.path = dialog.selectedFiles().first().toStdString();
    // A selected filter other than the BMP one counts as JPEG. The path is passed on as the dialog
    // gave it, without fitting its extension to the filter.
    choice.filterIndex = dialog.selectedNameFilter() == kBmpNameFilter ? kBmpFilter : kJpegFilter;
    return true;
}

bool PreviewPanel::askFolder(const std::string& current, std::string& chosen) {
    if (m_hooks.folderDialog) return m_hooks.folderDialog(current, chosen);
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Select output folder"), q(current),
                                                          QFileDialog::ShowDirsOnly);
    if (dir.isEmpty()) return false;
    chosen = dir.toStdString();
    // The empty case has returned already, so back() is valid. A chosen folder gets a closing "/",
    // while the root "/" stays as it is.
    if (chosen.back() != '/') chosen += '/';
    return true;
}

void PreviewPanel::openFolder(const std::string& folder) {
    if (m_hooks.openFolder) return m_hooks.openFolder(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(q(folder)));
}

void PreviewPanel::setSnapFormatChecked(bool jpeg) {
    // The two actions are in no exclusive group and a click toggles only the one clicked, even
    // switching off the checked one. Setting both here restores the rule that exactly one is
    // checked.
    m_jpeg->setChecked(jpeg);
    m_bmp->setChecked(!jpeg);
}

void PreviewPanel::keyPressEvent(QKeyEvent* event) {
    PreviewKey key;
    switch (event->key()) {
    case Qt::Key_Space:
        key = PreviewKey::Space;
        break;
    case Qt::Key_Left:
        key = PreviewKey::Left;
        break;
    case Qt::Key_Right:
        key = PreviewKey::Right;
        break;
    case Qt::Key_M:
        key = PreviewKey::M;
        break;
    default:
        // The base class ignores the event, which lets the parent widget have the keys not used
        // here.
        QWidget::keyPressEvent(event);
        return;
    }
    // With Ctrl, Alt or Meta held the controller is not asked at all, so such shortcuts stay free
    // for the window; Shift does not prevent the use of a key. A key the controller declines is
    // passed on in the same way.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ||
        !m_controller.keyPressed(key))
        QWidget::keyPressEvent(event);
}

// Presses on child widgets that do not handle them, such as the display, also arrive here.
void PreviewPanel::mousePressEvent(QMouseEvent* event) {
    // A click on the preview gives it the keys.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

} // namespace clipmoth::preview
