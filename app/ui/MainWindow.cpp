/*
 * Builds the borderless main window and keeps its pictures, mask and size in step with the screen.
 * The constructor creates the faces, the buttons, the list, the panel and the chooser in that
 * order, because later steps look up or lie over what earlier ones made. Buttons are known by
 * object name: that name finds a button for its shortcut, its tab place and its picture. Clicks
 * and keys end in the window's own methods or leave as signals for the parts that plug in.
 * Folding, showing and a change of screen all go through fitWindow, which resizes first and masks
 * afterwards.
 */
#include "app/ui/MainWindow.h"

#include "app/core/Links.h"
#include "app/ui/AboutBox.h"
#include "app/ui/MainLayout.h"
#include "app/ui/OutputFolderBox.h"
#include "app/ui/ParameterPanel.h"
#include "app/ui/SourceListView.h"
#include "controls/ImageButton.h"
#include "controls/ImageControl.h"
#include "controls/Look.h"
#include "controls/QtDispatcher.h"
#include "controls/WindowScroll.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

namespace clipmoth::app::ui {

namespace look = controls::look;

namespace {

// Keeps a shortcut live exactly while its button can be pressed.
class ShortcutFollower : public QObject {
public:
    // The shortcut is the parent, so the follower is destroyed with it and nobody has to keep a
    // pointer to it.
    ShortcutFollower(controls::TZebButton* button, QShortcut* shortcut, QWidget* window)
        : QObject(shortcut), m_button(button), m_shortcut(shortcut), m_window(window) {
        button->installEventFilter(this);
        // The button may be disabled already: DVD_Button is when its shortcut is bound, so Ctrl+D
        // starts switched off.
        sync();
    }

    // The ToParent events come when the button itself is shown or hidden, even while the window is
    // not on screen. Returning false lets the button handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_button && (e->type() == QEvent::EnabledChange || e->type() == QEvent::ShowToParent ||
                                    e->type() == QEvent::HideToParent))
            sync();
        return false;
    }

private:
    // isVisibleTo ignores whether the window itself is shown. Plain isVisible would be false
    // before the first show, and showing the window sends the button no ShowToParent that would
    // correct it.
    void sync() { m_shortcut->setEnabled(m_button->isEnabled() && m_button->isVisibleTo(m_window)); }

    // Turns null when the button is destroyed; watched is not null, so the comparison in
    // eventFilter then fails and sync is not reached.
    QPointer<controls::TZebButton> m_button;
    QShortcut* m_shortcut;
    QWidget* m_window;
};

} // namespace

// The context is copied, but it holds references, so the objects behind it must outlive the
// window.
MainWindow::MainWindow(MainWindowContext context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_ctx(context), m_busy(this),
      m_import(controls::QueuedOn(this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setAccessibleName(QString::fromLatin1(kAppTitle));
    setWindowIcon(QIcon(QPixmap::fromImage(look::programIcon(256))));
    setAcceptDrops(true);
    setFixedSize(layout::kCollapsed);
    // size() is read after setFixedSize, so the mask matches the new size; fitWindow repeats this
    // pair for each later size.
    setMask(look::roundedShape(size()));

    buildFaces();
    buildButtons();

    m_listView = new SourceListView(m_ctx.list, this);
    m_folder = new OutputFolderBox(m_ctx.settings, m_ctx.run, m_ctx.messages, this);
    m_folder->setFolder(QString::fromStdString(m_ctx.settings.outputDir()));
    m_panel = new ParameterPanel(m_ctx.panel, this);
    // Both callbacks are set before buildChooser, whose profileApplied handler calls onReloaded
    // when a profile is chosen.
    m_ctx.panel.onReloaded = [this] { m_panel->reload(); };
    m_ctx.panel.onApplied = [this] { m_listView->refresh(); };
    connect(m_panel, &ParameterPanel::runEnabled, this, &MainWindow::runEnabled);
    buildChooser();

    // The empty-list picture covers the preview and the list; it lies over both.
    m_logo = new controls::TZebImage(this);
    m_logo->setObjectName(QStringLiteral("LOGO_panel"));
    m_logo->setAccessibleName(tr("No videos yet: add videos or drop them here"));
    m_logo->setGeometry(layout::kEmptyList);
    connect(m_logo, &controls::TZebImage::clicked, this, &MainWindow::addVideos);
    m_logo->setCursor(Qt::PointingHandCursor);

    connect(m_listView, &SourceListView::currentChosen, this, &MainWindow::chooseCurrent);
    connect(m_listView, &SourceListView::markToggled, this, &MainWindow::runEnabled);
    connect(m_listView, &SourceListView::deleteRequested, this, &MainWindow::deleteCurrent);
    connect(m_listView, &SourceListView::clearRequested, this, &MainWindow::clearList);
    connect(m_listView, &SourceListView::editRequested, this, &MainWindow::editRequested);

    // Bars that scroll the whole content when the window is cut to a small screen; the keyboard
    // brings every control into view.
    m_windowScroll = new controls::WindowScroll(this, layout::kCollapsed);

    buildInfoMenu();
    // Needs the buttons from buildButtons: bindShortcut dereferences what button() finds.
    buildShortcuts();
    repaintPictures();
    // Hides the expanded face explicitly. Without that, showing the window would show both faces,
    // and expanded() would answer true.
    showFace(false);
    showEmptyLook();
}

MainWindow::~MainWindow() {
    // Child widgets are otherwise deleted by the QWidget base, which runs after m_chooser has
    // already been destroyed.
    destroyChooser();
}

// The name is more than a label: button(), arrangeTabOrder and the picture lookup in
// repaintPictures all depend on it, so a rename must be made in each of them.
controls::TZebButton* MainWindow::addButton(const char* name, const QString& accessible, const QString& tip,
                                            QPoint at) {
    auto* b = new controls::TZebButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAccessibleName(accessible);
    b->setToolTip(tip);
    b->move(at);
    return b;
}

// Null when no direct child has this name and type.
controls::TZebButton* MainWindow::button(const QString& objectName) const {
    return findChild<controls::TZebButton*>(objectName, Qt::FindDirectChildrenOnly);
}

void MainWindow::buildFaces() {
    auto face = [this](const char* name) {
        auto* f = new controls::TZebImage(this);
        f->setObjectName(QString::fromLatin1(name));
        // Both faces take the expanded size and stay that way; the collapsed window simply clips
        // the lower part.
        f->setGeometry(0, 0, layout::kExpanded.width(), layout::kExpanded.height());
        // Any button but the right one moves the window, as a caption would.
        connect(f, &controls::TZebImage::pressed, this, [this](Qt::MouseButton b, QPoint) {
            // windowHandle() is null until the native window exists. The move itself is handed to
            // the window system.
            if (b != Qt::RightButton && windowHandle()) windowHandle()->startSystemMove();
        });
        // Keeps the face under its siblings, so that it takes only the presses that no control
        // covers.
        f->lower();
        return f;
    };
    m_duan = face("MAIN_DUAN");
    m_back = face("MAIN_BACK");
}

void MainWindow::buildButtons() {
    auto* close = addButton("yyysys_max", tr("Close"), tr("Close Clipmoth"), layout::kClose);
    connect(close, &controls::TZebButton::clicked, this, &QWidget::close);
    auto* minimise = addButton("ZebButton6", tr("Minimise"), tr("Minimise"), layout::kMinimise);
    connect(minimise, &controls::TZebButton::clicked, this, &QWidget::showMinimized);

    // The DVD buttons and the options button are wired by the parts that own them.
    addButton("DVD_Button", tr("Load DVD"), tr("Load the titles of a DVD"), layout::kDvd)->setEnabled(false);
    addButton("select_Button", tr("DVD source"), tr("Choose the DVD drive, folder or image"),
              layout::kDvdMenu)
        ->setEnabled(false);
    auto* add = addButton("ADD_video", tr("Add video"), tr("Add video files"), layout::kAddVideo);
    connect(add, &controls::TZebButton::clicked, this, &MainWindow::addVideos);
    auto* clear =
        addButton("Clear_button", tr("Clear"), tr("Remove every video from the list"), layout::kClear);
    connect(clear, &controls::TZebButton::clicked, this, &MainWindow::clearList);
    auto* edit = addButton("Edit_button", tr("Edit"), tr("Trim, crop and add effects"), layout::kEdit);
    // Forwards the click as a signal, the same one the list menu's edit request raises.
    connect(edit, &controls::TZebButton::clicked, this, &MainWindow::editRequested);
    addButton("Option_button", tr("Options"), tr("Options"), layout::kOptions)->setEnabled(false);
    auto* info = addButton("ZebButton4", tr("Information"), tr("Help and information (F1 opens the help)"),
                           layout::kInfo);
    // m_infoMenu is read when the button is clicked, not here: buildInfoMenu runs only after the
    // buttons are made.
    connect(info, &controls::TZebButton::clicked, this,
            [this, info] { m_infoMenu->popup(info->mapToGlobal(layout::kInfoMenuAt)); });
    auto* fold = addButton("ZebButton5", tr("Show output parameters"),
                           tr("Show or hide the output parameters"), layout::kCollapseBar);
    connect(fold, &controls::TZebButton::clicked, this, &MainWindow::toggleExpanded);
}

void MainWindow::buildInfoMenu() {
    m_infoMenu = new QMenu(this);
    m_infoMenu->setObjectName(QStringLiteral("PopupMenu_info"));
    m_infoMenu->setAccessibleName(tr("Information"));
    // The object name lets the F1 shortcut find its entry again; addAction makes the menu the
    // parent of the action.
    auto add = [this](const char* name, const QString& caption, auto&& action) {
        QAction* a = m_infoMenu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, action);
    };
    // Read once and copied into the handler. The page is appended as it stands, with no separator
    // put between.
    const std::string folder = m_ctx.settings.programFolder();
    // The desktop's failures to open a page or a mail are not reported.
    add("HelpContent1", tr("Help Content"), [folder] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder + links::kHelpPage)));
    });
    add("EmailSupport1", tr("Email Support"), [] {
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(links::kSupportMail)));
    });
    add("ProductInfo1", tr("Product Info"),
        [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(links::kProductPage))); });
    add("CheckUpdate1", tr("Check Latest Version"),
        [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(links::kVersionPage))); });
    m_infoMenu->addSeparator();
    add("About1", tr("About"), [this] {
        // Does nothing until setAboutBox has supplied the box.
        if (m_about) m_about->showCentred();
    });
}

// The button must not be null. Call this once per button: a second call would add another shortcut
// and append its keys to the tooltip as well.
void MainWindow::bindShortcut(controls::TZebButton* b, const QKeySequence& keys) {
    auto* s = new QShortcut(keys, this);
    s->setContext(Qt::WindowShortcut);
    connect(s, &QShortcut::activated, b, &controls::TZebButton::click);
    new ShortcutFollower(b, s, this);
    // Gives, for example, "Add video files (Ctrl+O)". Both values go in with one arg call, so a
    // percent mark in the tooltip is not taken for a placeholder.
    b->setToolTip(QStringLiteral("%1 (%2)").arg(b->toolTip(), keys.toString(QKeySequence::NativeText)));
}

void MainWindow::buildShortcuts() {
    bindShortcut(button(QStringLiteral("ADD_video")), QKeySequence::Open);
    bindShortcut(button(QStringLiteral("DVD_Button")), QKeySequence(Qt::CTRL | Qt::Key_D));
    bindShortcut(button(QStringLiteral("Edit_button")), QKeySequence(Qt::CTRL | Qt::Key_E));
    bindShortcut(button(QStringLiteral("Option_button")), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    bindShortcut(button(QStringLiteral("ZebButton5")), QKeySequence(Qt::CTRL | Qt::Key_P));
    // These shortcuts follow no button and stay enabled, so each action checks for itself whether
    // it may run.
    auto shortcut = [this](QKeySequence keys, auto&& action) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, action);
    };
    // F1 opens the help, as the information menu's first item does.
    shortcut(QKeySequence::HelpContents, [this] {
        // Triggers the menu entry instead of opening the page itself, so the two cannot drift
        // apart.
        if (QAction* help = m_infoMenu->findChild<QAction*>(QStringLiteral("HelpContent1"))) help->trigger();
    });
    shortcut(QKeySequence(Qt::Key_Delete), [this] {
        // The menu entry's enabled state tells whether there is something to delete; a running
        // conversion blocks the key even if the entry is enabled.
        if (QAction* a = m_listView->action("Delete1"); a->isEnabled() && !m_converting) deleteCurrent();
    });
    shortcut(QKeySequence::SelectAll, [this] {
        if (QAction* a = m_listView->action("SelectAll1"); a->isEnabled() && !m_converting) a->trigger();
    });
}

void MainWindow::arrangeTabOrder() {
    static const char* const kOrder[] = {
        // tool band
        "DVD_Button", "select_Button", "ADD_video", "Clear_button", "Edit_button", "Option_button",
        "ZebButton4",
        // list and output band
        "PaintBox1", "profile_bar", "EDIT1", "ZebButton1", "ZebButton2", "ZebButton3", "RUN_Button",
        "cancel_Button", "ZebButton5",
        // the panel, row by row
        "Video_size1", "Video_Encoder", "VBR_CHECK", "video_quality1", "Vbr_value", "Video_FrameRate",
        "AspectRatio", "Norm", "Join_check", "Deinterlace_check", "Channels", "Audio_Encoder",
        "audio_quality1", "Audio_SampleRate", "Audio_Volume", "audiochannels_item", "Subtitle_item",
        // window buttons
        "ZebButton6", "yyysys_max"};
    QWidget* previous = nullptr;
    for (const char* name : kOrder) {
        // A part that has not added its controls yet is not found, so this must run after all of
        // them.
        QWidget* w = findChild<QWidget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        // Skipping leaves previous as it was, so the chain closes over the gap: without a
        // cancel_Button, RUN_Button is followed directly by ZebButton5.
        if (!w || w->focusPolicy() == Qt::NoFocus) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
}

// Runs at construction, on the first show and whenever the window changes screen, since each
// screen can have its own pixel ratio.
void MainWindow::repaintPictures() {
    const qreal dpr = devicePixelRatioF();
    m_duan->setPicture(look::mainFace(false, dpr));
    m_back->setPicture(look::mainFace(true, dpr));
    m_logo->setPicture(look::emptyList(dpr));
    for (auto* b : findChildren<controls::TZebButton*>(Qt::FindDirectChildrenOnly)) {
        QString name = b->objectName();
        // The fold button has two pictures under one object name; the suffix must match the one
        // showFace uses.
        if (name == QLatin1String("ZebButton5") && expanded()) name += QStringLiteral(".collapse");
        const QImage strip = look::mainButtonStrip(name, dpr);
        // A name without a strip keeps the picture it has, so buttons added by other parts are
        // left alone.
        if (!strip.isNull()) b->setPicture(strip);
    }
    update();
}

// The expanded face's own hidden flag is the only record of the state. isHidden is asked rather
// than isVisible, so the answer also holds while the whole window is hidden.
bool MainWindow::expanded() const {
    return !m_back->isHidden();
}

// Changes only the pictures and the button's name; the caller has to fit the window afterwards.
void MainWindow::showFace(bool expand) {
    m_back->setVisible(expand);
    m_duan->setVisible(!expand);
    auto* fold = button(QStringLiteral("ZebButton5"));
    fold->setPicture(look::mainButtonStrip(
        expand ? QStringLiteral("ZebButton5.collapse") : QStringLiteral("ZebButton5"), devicePixelRatioF()));
    fold->setAccessibleName(expand ? tr("Hide output parameters") : tr("Show output parameters"));
}

void MainWindow::toggleExpanded() {
    const bool expand = !expanded();
    // Must come before the fit, because fitWindow takes the design size from expanded().
    showFace(expand);
    fitToScreen();
}

// Drops the centring place, so folding or changing screens does not send the window back to the
// middle.
void MainWindow::fitToScreen() {
    fitWindow();
}

QPoint MainWindow::fitWindow() {
    m_windowScroll->setDesign(expanded() ? layout::kExpanded : layout::kCollapsed);
    const QPoint centred = m_windowScroll->fit();
    // Comes after fit(), which may have changed the size; a mask for the old size would cut the
    // window wrongly.
    setMask(look::roundedShape(size()));
    return centred;
}

QPoint MainWindow::contentOffset() const {
    return m_windowScroll->offset();
}

void MainWindow::scrollIntoView(QWidget* control) {
    m_windowScroll->scrollIntoView(control);
}

void MainWindow::scrollIntoView(const QRect& part) {
    m_windowScroll->scrollIntoView(part);
}

void MainWindow::centreOnScreen() {
    const QPoint centred = fitWindow();
    // Without any screen there is no place to centre on, and the window stays where it is.
    if (screen() || QGuiApplication::primaryScreen()) move(centred);
}

void MainWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Every show the program makes (not a restore from the task bar) centres the window.
    if (!e->spontaneous()) centreOnScreen();
    // The flag lives in the run state, so what follows happens once per run, while the centring
    // above happens on each show the program makes.
    if (!m_ctx.run.firstShow) return;
    // Cleared before the work below, so a show caused by a firstShown handler does not start it
    // again.
    m_ctx.run.firstShow = false;
    // The native window exists by now, which it need not in the constructor; that is why these
    // connections wait until here.
    if (windowHandle()) {
        connect(windowHandle(), &QWindow::screenChanged, this, &MainWindow::repaintPictures,
                Qt::UniqueConnection);
        connect(windowHandle(), &QWindow::screenChanged, this, &MainWindow::fitToScreen,
                Qt::UniqueConnection);
    }
    // The constructor drew the pictures before the window had reached its screen, so the pixel
    // ratio may be different now.
    repaintPictures();
    m_listView->takeFocus();
    emit firstShown();
}

// Only when no control holds the focus: someone who left the window from a field comes back to
// that field.
void MainWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The list takes the keyboard when the window comes back to the front.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && !focusWidget()) m_listView->takeFocus();
}

// Wheel turns that the control under the pointer does not take arrive here and scroll the list.
// One notch of a common mouse gives 120.
void MainWindow::wheelEvent(QWheelEvent* e) {
    m_listView->wheelTurn(e->angleDelta().y());
    e->accept();
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // With no guard set the window just closes. Ignoring the event is what keeps it open.
    if (m_closeGuard && !m_closeGuard()) {
        e->ignore();
        return;
    }
    // Shut-down: the parts that hold jobs or a player stop them on the way out (aboutToQuit).
    QWidget::closeEvent(e);
}

void MainWindow::bringToFront() {
    // show() alone leaves a minimised window minimised, so it is restored first.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
    if (windowHandle()) windowHandle()->requestActivate();
}

} // namespace clipmoth::app::ui
