// The main window without a mouse and through a screen reader's eyes: Tab reaches every image
// button (with a focus ring), Space and the shortcuts press them, a whole conversion runs from
// the keyboard; the list's rows and the status line are readable over the accessibility
// interface; cut texts keep their whole text for the tooltip; the window fits its screen.
#include "app/App.h"
#include "app/core/ListGeometry.h"
#include "app/ui/ConvertControls.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OutputFolderBox.h"
#include "app/ui/SourceListView.h"
#include "controls/ImageButton.h"
#include "edit/ui/EditDialog.h"
#include "profiles/Chooser.h"
#include "profiles/ui/ProfileMenu.h"
#include "tests/app/ui/WindowTestSupport.h"
#include "tests/support/TestMedia.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace clipmoth::app {
namespace {

namespace fs = std::filesystem;

using window_test::Application;
using window_test::WaitFor;

// Two names too long for a row even drawn narrower, that differ only at their end.
constexpr const char* kPartOne =
    "our summer holiday at the seaside with everyone and the dog, the whole long afternoon, part one.mp4";
constexpr const char* kPartTwo =
    "our summer holiday at the seaside with everyone and the dog, the whole long afternoon, part two.mp4";

class Keyboard : public window_test::StartedWindow<> {
protected:
    static void SetUpTestSuite() {
        // Two long names that differ only at their end, and a full-HD source.
        ASSERT_NO_FATAL_FAILURE(makeClips(
            {{"short.mp4", 1.0, 320, 240}, {"long.mp4", 30.0, 640, 360}, {kPartOne, 0.5, 1920, 1080}}));
        fs::copy_file(media->file(kPartOne), media->file(kPartTwo));
    }

    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startWindow(true)); }

    void load(std::initializer_list<const char*> clips) {
        ASSERT_NO_FATAL_FAILURE(importClips(clips));
        // The keys are back with the window and its list once the wait window has gone.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == window->listView(); }, 5000));
    }

    controls::TZebButton* button(const char* name) const {
        return window->findChild<controls::TZebButton*>(QString::fromLatin1(name));
    }

    // Presses Tab until `target` has the focus; false after a full round without it.
    bool tabTo(QWidget* target) {
        for (int i = 0; i < 80 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    }
};

TEST_F(Keyboard, TabReachesEveryImageButtonWithAFocusRingAndTooltipsNameTheShortcuts) {
    load({"short.mp4"});
    window->listView()->takeFocus();
    std::set<QString> reached;
    for (int i = 0; i < 80; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QWidget* f = QApplication::focusWidget()) reached.insert(f->objectName());
    }
    for (auto* b : window->findChildren<controls::TZebButton*>(Qt::FindDirectChildrenOnly)) {
        if (!b->isEnabled() || !b->isVisibleTo(window)) continue;
        EXPECT_TRUE(reached.count(b->objectName())) << qPrintable(b->objectName());
    }
    EXPECT_TRUE(reached.count(QStringLiteral("PaintBox1")));

    // The ring is drawn while the button has the focus, and only then.
    controls::TZebButton* edit = button("Edit_button");
    ASSERT_TRUE(tabTo(edit));
    const QImage focused = edit->grab().toImage();
    window->listView()->takeFocus();
    EXPECT_NE(focused, edit->grab().toImage());

    const struct {
        const char* name;
        const char* keys;
    } tips[] = {{"RUN_Button", "Ctrl+Return"}, {"cancel_Button", "Esc"}, {"Edit_button", "Ctrl+E"},
                {"Option_button", "Ctrl+,"},   {"ADD_video", "Ctrl+O"},  {"DVD_Button", "Ctrl+D"},
                {"ZebButton4", "F1"}};
    for (const auto& t : tips)
        EXPECT_TRUE(button(t.name)->toolTip().contains(QString::fromLatin1(t.keys)))
            << t.name << ": " << button(t.name)->toolTip().toStdString();
}

// From adding a file to the completion question with the keyboard alone; then Ctrl+Return starts
// a batch, closing the window asks with the number of running jobs, and Escape cancels.
TEST_F(Keyboard, AWholeConversionWithoutAMouse) {
    // Ctrl+O: the add dialog opens in the videos folder or at home; the file name is typed.
    const std::string file = media->file("short.mp4");
    QString dialogFolder;
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogFolder = dialog->directory().absolutePath();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        QTest::keyClicks(name, QString::fromStdString(file));
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return app->list().count() == 1 && !window->importing(); }, 20000));
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    EXPECT_TRUE(dialogFolder == QDir(videos).absolutePath() || dialogFolder == QDir::homePath())
        << dialogFolder.toStdString();

    // Tab to the convert button, Space: the batch runs and ends with the completion question.
    bool ended = false;
    QObject::connect(app->convertControls(), &ui::ConvertControls::batchEnded, [&ended] { ended = true; });
    ASSERT_TRUE(tabTo(button("RUN_Button")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back(), "Tip? 1 task has been finished.\rDo you want to open output folder?");

    // The next add opens where the last file came from.
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialogFolder = dialog->directory().absolutePath();
        dialog->reject();
    });
    QTest::keyClick(window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogFolder, QFileInfo(QString::fromStdString(file)).absolutePath());

    // Ctrl+Return on a long clip, a close that is refused, Escape.
    window->clearList();
    load({"long.mp4"});
    ended = false;
    messages.shown.clear();
    QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return app->list().at(0).job.progressPercent > 0; }));
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "Tip? 1 conversion is still running.\rStop it and close Clipmoth?");
    EXPECT_TRUE(app->convertControls()->running());
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    EXPECT_TRUE(app->convertControls()->batchStatus()->text().startsWith("Cancelled: "))
        << app->convertControls()->batchStatus()->text().toStdString();
    EXPECT_TRUE(button("cancel_Button")->isHidden());
}

// The shortcuts press their buttons: Ctrl+P folds the panel, Ctrl+, opens the options and
// Ctrl+E the edit dialog; Escape with no batch running changes nothing.
TEST_F(Keyboard, ShortcutsPressTheirButtons) {
    load({"short.mp4"});
    // The offscreen platform has no window manager: the test gives the window back its activation
    // after each dialog, as one would.
    auto activate = [&] {
        QApplication::setActiveWindow(window);
        return QTest::qWaitForWindowActive(window);
    };
    const bool expanded = window->expanded();
    QTest::keyClick(window->listView(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_NE(window->expanded(), expanded);
    QTest::keyClick(window->listView(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(window->expanded(), expanded);

    QTest::keyClick(window->listView(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(app->list().count(), 1);

    QTest::keyClick(window->listView(), Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
    auto* options = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(options, nullptr);
    options->reject();
    ASSERT_TRUE(activate());

    QTest::keyClick(window->listView(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return app->editDialog()->isVisible(); }, 20000));
    app->editDialog()->reject();
    ASSERT_TRUE(WaitFor([&] { return window->isVisible(); }, 20000));
}

TEST_F(Keyboard, RowsAndStatusAreReadableByAScreenReader) {
    load({"short.mp4", "long.mp4"});
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(window->listView());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 2);
    QAccessibleInterface* first = list->child(0);
    QAccessibleInterface* second = list->child(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_EQ(list->indexOfChild(second), 1);
    EXPECT_EQ(first->parent(), list);
    EXPECT_EQ(first->text(QAccessible::Name).toStdString(), RowAccessibleName(app->list().at(0), 0, false));
    EXPECT_TRUE(first->text(QAccessible::Name).startsWith("Item 1, checked, source short.mp4, 00:00:01"))
        << first->text(QAccessible::Name).toStdString();
    EXPECT_TRUE(first->state().checked);
    EXPECT_TRUE(first->state().selected); // the current item
    EXPECT_FALSE(second->state().selected);
    EXPECT_FALSE(second->rect().isEmpty()); // both rows lie in view

    // The row's toggle action marks it, as Space would.
    auto* actions = second->actionInterface();
    ASSERT_NE(actions, nullptr);
    const bool was = app->list().at(1).checked;
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_NE(app->list().at(1).checked, was);
    EXPECT_EQ(second->state().checked, app->list().at(1).checked);

    // Removing a row removes its child.
    window->deleteCurrent();
    EXPECT_EQ(list->childCount(), 1);

    // The batch line and the preview's times say what they are and what they show.
    bool ended = false;
    QObject::connect(app->convertControls(), &ui::ConvertControls::batchEnded, [&ended] { ended = true; });
    window->clearList();
    load({"short.mp4"});
    app->convertControls()->run();
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    QAccessibleInterface* status =
        QAccessible::queryAccessibleInterface(app->convertControls()->batchStatus());
    EXPECT_TRUE(status->text(QAccessible::Name).startsWith("Batch status: Total: 100%"))
        << status->text(QAccessible::Name).toStdString();
    auto* length = window->findChild<QLabel*>(QStringLiteral("Label7"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(length)->text(QAccessible::Name).toStdString(),
              "Length: " + length->text().toStdString());
}

// A text wider than its place is cut in the middle and keeps its whole text for the tooltip; a
// 1920 x 1080 resolution fits whole; the merge box stays inside the panel.
TEST_F(Keyboard, CutTextsKeepTheirWholeTextInTheTooltip) {
    load({kPartOne, kPartTwo});
    ui::SourceListView* rows = window->listView();
    (void)rows->grab(); // paints both rows
    const QString one = rows->cutTextAt(QPoint(200, 20));
    const QString two = rows->cutTextAt(QPoint(200, 118 + 20));
    EXPECT_EQ(one.toStdString(), "Output File Name:" + app->list().at(0).output.outputBaseName +
                                     app->list().at(0).output.outputExt);
    EXPECT_EQ(two.toStdString(), "Output File Name:" + app->list().at(1).output.outputBaseName +
                                     app->list().at(1).output.outputExt);
    EXPECT_NE(one, two);
    // Source and destination resolutions are not cut.
    EXPECT_TRUE(rows->cutTextAt(QPoint(170, 80)).isEmpty()) << rows->cutTextAt(QPoint(170, 80)).toStdString();
    EXPECT_TRUE(rows->cutTextAt(QPoint(410, 80)).isEmpty()) << rows->cutTextAt(QPoint(410, 80)).toStdString();

    // The tooltip event shows it.
    QHelpEvent tip(QEvent::ToolTip, QPoint(200, 20), rows->mapToGlobal(QPoint(200, 20)));
    QApplication::sendEvent(rows, &tip);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), one);
    QToolTip::hideText();

    auto* merge = window->findChild<QCheckBox*>(QStringLiteral("Join_check"));
    ASSERT_NE(merge, nullptr);
    EXPECT_GE(merge->width(), merge->sizeHint().width());
    EXPECT_LE(merge->geometry().right(), 877 - 16);
}

// However large the scale, the window lies inside the screen's available area and the keyboard
// brings every control into view (this test also runs at QT_SCALE_FACTOR=2).
TEST_F(Keyboard, PlacedInsideTheAvailableAreaWithEveryControlReachable) {
    load({"short.mp4"});
    if (!window->expanded()) window->toggleExpanded();
    const QRect area = window->screen()->availableGeometry();
    window->hide();
    window->show();
    // The offscreen platform keeps its focus window through a hide and a show, so nothing
    // activates the window again: the test does what a window manager would.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_TRUE(area.contains(window->geometry())) << area.width() << "x" << area.height();
    const QRect shown(QPoint(0, 0), window->size());
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isEnabled() || !w->isVisibleTo(window)) continue;
        w->setFocus(Qt::TabFocusReason);
        // In view whole, or as much of it as the window shows.
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        const QSize seen = at.intersected(shown).size();
        EXPECT_GE(seen.width(), std::min(at.width(), shown.width() - ui::MainWindow::kScrollBarThickness))
            << qPrintable(w->objectName()) << " at " << at.x() << "," << at.y();
        EXPECT_GE(seen.height(), std::min(at.height(), shown.height() - ui::MainWindow::kScrollBarThickness))
            << qPrintable(w->objectName()) << " at " << at.x() << "," << at.y();
    }

    // The chooser opened from the keyboard; Ctrl+PageUp from its first page to the last brings
    // that page's tab into view.
    ASSERT_TRUE(tabTo(window->findChild<QWidget*>(QStringLiteral("profile_bar"))));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    auto* canvas = window->findChild<profiles::ui::MenuCanvas*>();
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(canvas->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), canvas);
    while (window->chooser().currentPage() != 0)
        QTest::keyClick(canvas, Qt::Key_PageUp, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_PageUp, Qt::ControlModifier);
    const int last = profiles::ProfileChooser::kPageCount - 1;
    ASSERT_EQ(window->chooser().currentPage(), last);
    using G = profiles::ChooserGeometry;
    const QRect tab(canvas->mapTo(window, QPoint(G::TabLeft(last), 0)),
                    QSize(G::TabLeft(last + 1) - G::TabLeft(last), G::kTabHeight));
    // In view and not under a bar.
    const auto bar = [&](const char* name) {
        return window->findChild<QWidget*>(QString::fromLatin1(name))->isVisible()
                   ? ui::MainWindow::kScrollBarThickness
                   : 0;
    };
    const QRect clear = shown.adjusted(0, 0, -bar("WindowScrollV"), -bar("WindowScrollH"));
    EXPECT_EQ(tab.intersected(clear), tab) << tab.x() << "," << tab.y() << " in " << clear.width();
    // The window's bars stay over the open chooser.
    for (const char* name : {"WindowScrollV", "WindowScrollH"}) {
        auto* b = window->findChild<QWidget*>(QString::fromLatin1(name));
        if (b->isVisible()) {
            EXPECT_EQ(window->childAt(b->geometry().center()), b) << name;
        }
    }
    QTest::keyClick(canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas->isVisible());
}

} // namespace
} // namespace clipmoth::app
