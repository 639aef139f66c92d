/*
 * Builds the widgets of the edit dialog and keeps them in step with an EditSession. Clicks,
 * shortcuts, typing and timer ticks go to the session; the EditView functions bring results back,
 * chiefly refresh(), whose bit mask picks the parts to read again from the session. The dialog
 * keeps little state of its own: the busy depth, the m_updating and m_opened flags and what the
 * time fields held at focus. The constructor registers the dialog as the view only after building
 * every widget. Showing leads through showEvent() to the session's open(), and closing through
 * done() to its close().
 */
#include "edit/ui/EditDialog.h"

#include "common/TextFormat.h"
#include "controls/ImageButton.h"
#include "controls/ImageControl.h"
#include "controls/Look.h"
#include "controls/WindowScroll.h"
#include "edit/ui/EditWidgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QWindow>

namespace clipmoth::edit::ui {

namespace look = controls::look;

namespace {

// Places of the dialog's parts (client coordinates); the timeline's are in EditGeometry.h.
constexpr QRect kStripBox{8, 30, 734, 70};
constexpr QRect kBefore{8, 104, kBeforeWidth, kBeforeHeight};
constexpr QRect kAfter{377, 104, kAfterWidth, kAfterHeight};
constexpr int kControlRow = 340;
constexpr int kTextRow = 410;

// A view of a working bitmap for drawing; valid while the bitmap is unchanged.
QImage viewOf(const TFastBMP& bmp) {
    // An empty bitmap becomes a null QImage. Otherwise the QImage only points at the bitmap's bits
    // and neither copies nor frees them; rowStride is passed because rows may be padded beyond
    // three bytes per pixel.
    if (bmp.empty()) return {};
    return QImage(bmp.bits, bmp.width, bmp.height, bmp.rowStride, QImage::Format_BGR888);
}

// The font is set before adjustSize(), which measures the text with it. Callers whose text changes
// later give the label a fixed width, since nothing here measures it again.
QLabel* captionLabel(QWidget* parent, const QString& text, QPoint at, const char* name = nullptr) {
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QString::fromLatin1(name));
    l->setFont(look::uiFont(12));
    l->adjustSize();
    l->move(at);
    return l;
}

} // namespace

EditDialog::EditDialog(EditSession& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_session(session) {
    setObjectName(QStringLiteral("Form_EDIT"));
    setWindowTitle(tr("Edit"));
    setAccessibleName(tr("Edit"));
    setFixedSize(kSize);
    // The window has no frame, so the mask alone gives it its rounded outline. It depends on the
    // size and has to be rebuilt when the size changes, as showModalCentred() does.
    setMask(look::roundedShape(size()));
    setModal(true);

    // The order matters twice. Sibling widgets made later lie above earlier ones, so the face,
    // which fills the whole dialog, has to come first. buildTimeline() also sets the focus policy
    // of the picture panes and the selection layer, which buildPictures() makes.
    buildFace();
    buildPictures();
    buildTimeline();
    buildPages();

    // These are only starting intervals and neither timer runs yet. startPlayTimer() and
    // startSeekTimer() pass their own interval, which replaces the one set here.
    m_playTimer.setInterval(kPlayTickMs);
    connect(&m_playTimer, &QTimer::timeout, this, [this] { m_session.playTick(); });
    m_seekTimer.setInterval(kSeekTickMs);
    connect(&m_seekTimer, &QTimer::timeout, this, [this] { m_session.seekTimerFired(); });

    // Keys of the timeline: I and O set the start and end at the position, Left/Right step one
    // picture when paused, Space plays or pauses. Text fields keep the keys they use themselves.
    auto key = [this](QKeySequence seq, std::function<void()> f) {
        auto* s = new QShortcut(seq, this);
        connect(s, &QShortcut::activated, this, std::move(f));
    };
    key(QKeySequence(Qt::Key_I), [this] { m_session.startButtonClicked(); });
    key(QKeySequence(Qt::Key_O), [this] { m_session.endButtonClicked(); });
    key(QKeySequence(Qt::Key_Left), [this] { m_session.stepFrame(-1); });
    key(QKeySequence(Qt::Key_Right), [this] { m_session.stepFrame(1); });
    key(QKeySequence(Qt::Key_Space), [this] {
        if (m_session.playState() == PlayState::Playing)
            m_session.pauseClicked();
        else
            m_session.playClicked();
    });

    // Made after every control, so that its bars lie over them.
    m_scroll = new controls::WindowScroll(this, kSize);

    // Registered last, because refresh() uses the widgets without checking for null. The full
    // refresh then replaces the placeholder texts and positions with the session's values.
    m_session.setView(this);
    refresh(kPartAll);
}

EditDialog::~EditDialog() {
    // The session is held by reference and is not owned, so it can outlive the dialog. Clearing
    // the view keeps it from calling into a destroyed object.
    m_session.setView(nullptr);
}

// Makes a button whose picture is drawn on request for a given device pixel ratio. Icon and style
// travel as plain ints and are cast back to the look enums when drawing. The dialog owns the
// button as its parent.
controls::TZebButton* EditDialog::makeButton(const char* name, const QString& accessible,
                                             const QString& caption, int icon, int style, QRect at) {
    auto* b = new controls::TZebButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(accessible);
    b->setToolTip(accessible);
    const QSize sz = at.size();
    // Captures copies, not references, so that the picture can still be drawn after makeButton()
    // has returned and the caller's caption is gone.
    b->setPictureSource([sz, caption, icon, style](qreal dpr) {
        return look::buttonStrip(sz, caption, static_cast<look::Icon>(icon),
                                 static_cast<look::ButtonStyle>(style), dpr);
    });
    b->setGeometry(at);
    return b;
}

void EditDialog::buildFace() {
    m_face = new controls::TZebImage(this);
    m_face->setObjectName(QStringLiteral("MAIN_BACK"));
    m_face->setAccessibleName(tr("Edit"));
    m_face->setPictureSource([](qreal dpr) {
        QImage face = look::dialogFace(kSize, QStringLiteral("Edit"), dpr);
        // The painter works on the finished face, so the cards and the groove lie over its
        // background. The half-pixel card coordinates put a one-pixel outline on pixel centres,
        // which keeps it sharp under antialiasing at a ratio of 1.
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        // Cards behind the pictures and the timeline.
        p.setPen(look::qc(look::colour::kCardLine));
        p.setBrush(look::qc(look::colour::kCard));
        p.drawRoundedRect(QRectF(4.5, 101.5, 741, 302), 6, 6);
        p.drawRoundedRect(QRectF(4.5, 437.5, 741, 165), 6, 6);
        // The timeline's groove from its start to its end.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xdf, 0xe5, 0xec));
        // The groove is kScale wide and starts 6 past kMarkerOffset. It is part of the face
        // picture and does not move; only the bar, the progress line and the markers above it do.
        p.drawRoundedRect(
            QRectF(timeline::kMarkerOffset + 6, timeline::kBarTop, timeline::kScale, timeline::kBarHeight), 2,
            2);
        return face;
    });
    m_face->setGeometry(rect());
    // Any button but the right one drags the borderless window, as there is no title bar to take
    // hold of. windowHandle() is null until the native window exists, hence the check.
    connect(m_face, &controls::TZebImage::pressed, this, [this](Qt::MouseButton b, QPoint) {
        if (b != Qt::RightButton && windowHandle()) windowHandle()->startSystemMove();
    });

    auto* close = new controls::TZebButton(this);
    close->setObjectName(QStringLiteral("sys_max"));
    close->setAccessibleName(tr("Close"));
    close->setPictureSource(
        [](qreal dpr) { return look::mainButtonStrip(QStringLiteral("yyysys_max"), dpr); });
    // Placed from the button's own width, so its right edge stays 12 from the dialog's: a button
    // 30 wide would sit at 750 - 30 - 12 = 708.
    close->move(width() - close->width() - 12, 1);
    connect(close, &controls::TZebButton::clicked, this, [this] {
        m_playTimer.stop();
        // reject() ends in done(), which stops both timers and closes the session, the same path
        // that OK takes through accept().
        reject();
    });

    m_stripBox = new QScrollArea(this);
    m_stripBox->setObjectName(QStringLiteral("ScrollBox1"));
    m_stripBox->setAccessibleName(tr("Items"));
    m_stripBox->setGeometry(kStripBox);
    m_stripBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stripBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_stripBox->setFrameShape(QFrame::NoFrame);
    m_stripBox->setStyleSheet(QStringLiteral("QScrollArea { background: black; }"));
    m_strip = new ThumbnailStrip(m_session.list(), m_stripBox);
    m_strip->setObjectName(QStringLiteral("file_samll_bmp"));
    m_strip->setAccessibleName(tr("Item thumbnails"));
    // The horizontal bar is always on and takes its height from the box, so the strip gets the
    // rest: with a bar 16 high, 70 - 16 = 54. A taller strip would be cut off, since the vertical
    // bar is always off.
    m_strip->resize(10, kStripBox.height() - m_stripBox->horizontalScrollBar()->sizeHint().height());
    m_stripBox->setWidget(m_strip);
    connect(m_strip, &ThumbnailStrip::clickedAt, this, [this](int x) { m_session.stripClicked(x); });
}

void EditDialog::buildPictures() {
    m_before = new PicturePane(this);
    m_before->setObjectName(QStringLiteral("Image32"));
    m_before->setAccessibleName(tr("Before"));
    m_before->setGeometry(kBefore);
    m_after = new PicturePane(this);
    m_after->setObjectName(QStringLiteral("Image"));
    m_after->setAccessibleName(tr("After"));
    m_after->setGeometry(kAfter);

    // A child of the "before" pane, so its coordinates start at the pane's corner and it covers
    // the pane exactly. It stays hidden until showCrop() finds the crop page active and a picture
    // present.
    m_selection = new SelectionLayer(m_before);
    m_selection->setObjectName(QStringLiteral("crop_selection"));
    m_selection->setAccessibleName(tr("Crop selection"));
    m_selection->setGeometry(m_before->rect());
    m_selection->hide();
    connect(m_selection, &SelectionLayer::changed, this,
            [this](const RectF& r) { m_session.selectionChanged(r); });
}

void EditDialog::buildTimeline() {
    const int F = static_cast<int>(look::ButtonStyle::Flat);
    // Play and Pause share one place. showPlayback() shows exactly one of them at a time.
    m_play = makeButton("Play_Button", tr("Play"), {}, int(look::Icon::Play), F, {8, kControlRow, 34, 28});
    m_pause =
        makeButton("pause_button", tr("Pause"), {}, int(look::Icon::Pause), F, {8, kControlRow, 34, 28});
    m_stop = makeButton("stop_button", tr("Stop"), {}, int(look::Icon::Stop), F, {46, kControlRow, 34, 28});
    m_startButton = makeButton("start_button", tr("Set start here (I)"), tr("Start"), int(look::Icon::MarkIn),
                               F, {96, kControlRow, 84, 28});
    m_endButton = makeButton("end_button", tr("Set end here (O)"), tr("End"), int(look::Icon::MarkOut), F,
                             {184, kControlRow, 84, 28});
    connect(m_play, &controls::TZebButton::clicked, this, [this] { m_session.playClicked(); });
    connect(m_pause, &controls::TZebButton::clicked, this, [this] { m_session.pauseClicked(); });
    connect(m_stop, &controls::TZebButton::clicked, this, [this] { m_session.stopClicked(); });
    connect(m_startButton, &controls::TZebButton::clicked, this, [this] { m_session.startButtonClicked(); });
    connect(m_endButton, &controls::TZebButton::clicked, this, [this] { m_session.endButtonClicked(); });

    m_position = captionLabel(this, QStringLiteral("00:00:00"), {600, kControlRow + 6}, "Label_position");
    m_position->setAccessibleName(tr("Position"));
    m_position->setFont(look::uiFont(13, QFont::DemiBold));
    // The fixed width and right alignment end the position at 600 + 62 = 662, just before the
    // slash at 666, however the digits change.
    m_position->setFixedWidth(62);
    m_position->setAlignment(Qt::AlignRight);
    captionLabel(this, QStringLiteral("/"), {666, kControlRow + 6}, "Label_slash");
    m_total = captionLabel(this, QStringLiteral("00:00:00"), {676, kControlRow + 6}, "Label_total");
    m_total->setAccessibleName(tr("Duration"));
    m_total->setFont(look::uiFont(13));
    m_total->setFixedWidth(62);

    // The bar, the progress line and the markers get no place here; showTimeline() sets it from
    // the session.
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("Image_clip"));
    m_bar->setAccessibleName(tr("Kept part"));
    m_bar->setAutoFillBackground(true);
    m_bar->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 2px;").arg(look::qc(look::colour::kAccent).name()));
    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("Image_play"));
    m_progress->setAccessibleName(tr("Played part"));
    m_progress->setStyleSheet(QStringLiteral("background: %1;").arg(look::qc(look::colour::kWarning).name()));
    m_startMarker = new TimelineMarker(true, this);
    m_startMarker->setObjectName(QStringLiteral("ZebButton_start"));
    m_startMarker->setAccessibleName(tr("Start marker"));
    m_endMarker = new TimelineMarker(false, this);
    m_endMarker->setObjectName(QStringLiteral("ZebButoon_end"));
    m_endMarker->setAccessibleName(tr("End marker"));
    for (auto [marker, which] :
         {std::pair{m_startMarker, Marker::Start}, std::pair{m_endMarker, Marker::End}}) {
        // Only the press says which marker it is; the move and release calls carry no marker, so
        // the session has to go by the last press. The init capture is there because C++17 does
        // not let a lambda capture a structured binding by its plain name.
        connect(marker, &TimelineMarker::pressedAt, this,
                [this, which = which](int x) { m_session.markerPressed(which, x); });
        connect(marker, &TimelineMarker::movedTo, this, [this](int x) { m_session.markerMoved(x); });
        connect(marker, &TimelineMarker::released, this, [this] { m_session.markerReleased(); });
    }

    captionLabel(this, tr("Cutted time："), {12, kTextRow + 4});
    m_cut = captionLabel(this, QStringLiteral("00:00:00"), {92, kTextRow + 4}, "Label_cut");
    m_cut->setAccessibleName(tr("Cut length"));
    m_cut->setFont(look::uiFont(12, QFont::DemiBold));
    m_cut->setFixedWidth(80);
    captionLabel(this, tr("Start time："), {236, kTextRow + 4});
    m_startEdit = new QLineEdit(QStringLiteral("00:00:00.0"), this);
    m_startEdit->setObjectName(QStringLiteral("Edit1"));
    m_startEdit->setAccessibleName(tr("Start time"));
    m_startEdit->setGeometry(306, kTextRow, 96, 24);
    captionLabel(this, tr("End time："), {430, kTextRow + 4});
    m_endEdit = new QLineEdit(QStringLiteral("00:00:00.0"), this);
    m_endEdit->setObjectName(QStringLiteral("Edit2"));
    m_endEdit->setAccessibleName(tr("End time"));
    m_endEdit->setGeometry(494, kTextRow, 96, 24);
    // textEdited: only the person's typing, never the dialog's own writing.
    connect(m_startEdit, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_session.startTextEdited(t.toStdString()); });
    connect(m_endEdit, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_session.endTextEdited(t.toStdString()); });
    // Enter and Escape leave a time field (eventFilter); a click on a picture, the timeline or
    // a marker takes the focus from it, so that the dialog's keys work again.
    m_startEdit->installEventFilter(this);
    m_endEdit->installEventFilter(this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_before, m_after, m_selection, m_bar, m_progress,
                                                      m_startMarker, m_endMarker})
        if (w) w->setFocusPolicy(Qt::ClickFocus);
}

// Watches the two time fields only and passes everything else to QDialog. Gaining focus records
// what Escape has to bring back; Escape, Return and Enter then hand the focus to the dialog. Enter
// has nothing to commit, because each edit has already reached the session through textEdited.
bool EditDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (!field || (field != m_startEdit && field != m_endEdit)) return QDialog::eventFilter(watched, event);
    const bool isStart = field == m_startEdit;
    // References, so the code below reads and writes the members of whichever field sent the
    // event.
    QString& before = isStart ? m_startBefore : m_endBefore;
    int64_t& beforeUs = isStart ? m_startBeforeUs : m_endBeforeUs;
    if (event->type() == QEvent::FocusIn) {
        before = field->text();
        // The exact time is kept beside the text because the text shows tenths only: 12.34 seconds
        // reads as 00:00:12.3, and reading that back would shift the trim.
        beforeUs = isStart ? m_session.workingStart() : m_session.workingEnd();
    }
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape && field->text() != before) {
        // Back to the time the field had, exactly, in the field and the trim.
        field->setText(before);
        // setText() does not emit textEdited, so the session would not hear of the restored text;
        // it is told the exact time directly.
        if (isStart)
            m_session.restoreStart(beforeUs);
        else
            m_session.restoreEnd(beforeUs);
    }
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        setFocus(Qt::OtherFocusReason);
        // The key is used up here. An Escape passed on would reach the dialog and close it, when
        // the person only meant to leave the field.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void EditDialog::showModalCentred() {
    // Centred in the screen's available area; cut to it, with bars, where it does not fit.
    move(m_scroll->fit());
    // The mask follows fit(), which may have cut the dialog to a smaller size than the one masked
    // in the constructor.
    setMask(look::roundedShape(size()));
    // Makes the coming showEvent() open the session's current item.
    m_opened = false;
    // The dialog itself takes the keys when it opens (Space plays, I and O set the trim), rather
    // than the first button in the tab chain, which would show its focus ring for no reason.
    setFocus(Qt::OtherFocusReason);
    show();
    raise();
    activateWindow();
}

void EditDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const qreal dpr = m_after->devicePixelRatioF();
    // The preview size is in device pixels: at a ratio of 1.5, a pane 300 wide asks for 450. It is
    // set on each show event, before the early return, as the ratio may have changed since the
    // last one.
    m_session.setDragPreviewSize(int(kAfterWidth * dpr), int(kAfterHeight * dpr));
    // A window can get more than one show event while it is open, for instance when it is restored
    // after being minimised. The flag lets only the first one open the item.
    if (m_opened) return;
    m_opened = true;
    // Opened once the dialog is on screen, so the busy state shows over it.
    QTimer::singleShot(0, this, [this] {
        // The call waits for the event loop, and the dialog may have been closed by then. If it
        // was destroyed, the timer's context object cancels the call altogether.
        if (isVisible()) m_session.open();
    });
}

// Both accept() and reject() come through here, whatever the result. The timers stop first so that
// no tick reaches a closed session, and QDialog::done() comes last because it emits finished(),
// whose listeners then find the session closed.
void EditDialog::done(int result) {
    m_playTimer.stop();
    m_seekTimer.stop();
    m_session.close();
    m_opened = false;
    QDialog::done(result);
}

void EditDialog::keyPressEvent(QKeyEvent* event) {
    // Enter in an edit does not close the dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
    // Escape still gets through to QDialog, which rejects the dialog.
    QDialog::keyPressEvent(event);
}

// ---- EditView -------------------------------------------------------------------------------

void EditDialog::refresh(unsigned parts) {
    // Writing to spin boxes and sliders emits valueChanged just as the person's own change does.
    // While this flag is set their handlers return early, so the session's values are not sent
    // back to it as new edits. The show functions that write to those controls rely on being
    // called from here.
    m_updating = true;
    if (parts & kPartPictures) showPictures();
    if (parts & kPartTimeline) showTimeline();
    if (parts & kPartTexts) showTexts();
    if (parts & kPartPlayback) showPlayback();
    if (parts & kPartEffects) showEffects();
    if (parts & kPartCrop) showCrop();
    if (parts & kPartStrip) {
        m_strip->update();
        // The current item's slot comes into view.
        const int x = kStripSlot * std::max(0, m_session.currentIndex());
        // Aims at the middle of the slot with a margin of one slot, so the item shows whole, with
        // half a slot on either side where the strip reaches that far.
        m_stripBox->ensureVisible(x + kStripSlot / 2, 0, kStripSlot, 0);
    }
    m_updating = false;
}

// viewOf() copies no pixels, so the panes need a new kPartPictures refresh whenever the session
// changes or replaces either bitmap.
void EditDialog::showPictures() {
    m_before->setPicture(viewOf(m_session.workingFrame()));
    m_after->setPicture(viewOf(m_session.afterPicture()));
}

void EditDialog::showTimeline() {
    using namespace timeline;
    m_startMarker->move(m_session.startLeft(), kMarkerTop);
    m_endMarker->move(m_session.endLeft(), kMarkerTop);
    // A negative width from the session counts as 0, so the bar shrinks to nothing.
    m_bar->setGeometry(m_session.barLeft(), kBarTop, std::max(0, m_session.barWidth()), kBarHeight);
    m_progress->setGeometry(m_session.progressLeft(), kProgressTop, std::max(0, m_session.progressWidth()),
                            1);
    m_progress->setVisible(m_session.progressVisible() && m_session.progressWidth() > 0);
    m_startMarker->raise();
    m_endMarker->raise();
}

void EditDialog::showTexts() {
    m_cut->setText(QString::fromStdString(m_session.cutLengthText()));
    m_position->setText(QString::fromStdString(m_session.positionText()));
    m_total->setText(QString::fromStdString(m_session.totalText()));
    auto edit = [](QLineEdit* e, const std::string& text, bool valid) {
        const QString t = QString::fromStdString(text);
        // setText() moves the cursor to the end and drops the undo history. Skipping it when the
        // text already matches lets the person go on typing in the middle of a field while
        // refreshes arrive.
        if (e->text() != t) e->setText(t);
        e->setStyleSheet(valid ? QString() : QStringLiteral("QLineEdit { color: red; }"));
    };
    edit(m_startEdit, m_session.startText(), m_session.startTextValid());
    edit(m_endEdit, m_session.endText(), m_session.endTextValid());
}

void EditDialog::showPlayback() {
    const bool playing = m_session.playState() == PlayState::Playing;
    // Play shows in every state but Playing, so while paused it is the button that resumes.
    m_play->setVisible(!playing);
    m_pause->setVisible(playing);
    // Stop works in any state other than Stopped.
    m_stop->setEnabled(m_session.playState() != PlayState::Stopped);
    m_startButton->setEnabled(m_session.startButtonEnabled());
    m_endButton->setEnabled(m_session.endButtonEnabled());
}

void EditDialog::showMessage(const std::string& text) {
    // The owner's hook replaces the message box entirely. Without one, the box is modal and this
    // call returns only when it is dismissed.
    if (m_hooks.message) {
        m_hooks.message(text);
        return;
    }
    QMessageBox::information(this, QStringLiteral("Clipmoth"), QString::fromStdString(text));
}

void EditDialog::enterBusy() {
    // Busy calls may nest and only the outermost pair acts: enter, enter, leave, leave takes the
    // depth through 1, 2, 1, 0 and changes the cursor once each way. The hooks must stay the same
    // in between, or one way of showing the busy state would be started and the other ended.
    if (m_busyDepth++ > 0) return;
    if (m_hooks.enterBusy)
        m_hooks.enterBusy();
    else
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void EditDialog::leaveBusy() {
    // A leave without a matching enter stops at the first test, so the depth does not fall below
    // zero and no one else's override cursor is removed.
    if (m_busyDepth == 0 || --m_busyDepth > 0) return;
    if (m_hooks.leaveBusy)
        m_hooks.leaveBusy();
    else
        QApplication::restoreOverrideCursor();
}

void EditDialog::startPlayTimer(int ms) {
    // Starting a timer that already runs restarts it with the new interval. The same holds for the
    // seek timer.
    m_playTimer.start(ms);
}

void EditDialog::stopPlayTimer() {
    m_playTimer.stop();
}

void EditDialog::startSeekTimer(int ms) {
    m_seekTimer.start(ms);
}

void EditDialog::stopSeekTimer() {
    m_seekTimer.stop();
}

void EditDialog::showSeeking() {
    m_before->setOverlay(QString::fromLatin1(kSeeking));
    m_after->setOverlay(QString::fromLatin1(kSeeking));
}

} // namespace clipmoth::edit::ui
