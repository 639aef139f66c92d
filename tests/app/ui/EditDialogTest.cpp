// The edit dialog in the program: shown from Edit_button with the main window stepping aside,
// its controls by name, the strip refusing a short item, keys, sliders and their edits, the crop
// drawn with the rubber band, and closing with the values in the item.
#include "edit/ui/EditDialog.h"
#include "app/App.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MainWindowDvd.h"
#include "controls/ImageButton.h"
#include "edit/EditSession.h"
#include "edit/FrameEffects.h"
#include "edit/ui/EditWidgets.h"
#include "sources/DVDPlugIn.h"
#include "tests/app/ui/WindowTestSupport.h"
#include "tests/support/EventLoopProbe.h"
#include "tests/support/TestDvd.h"
#include "tests/support/TestMedia.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>

namespace clipmoth::app {
namespace {

namespace fs = std::filesystem;

QApplication& editApplication() {
    return window_test::Application();
}

class QuietMessages : public Messages {
public:
    void show(const std::string&, const std::string& text, Kind) override { shown.push_back(text); }
    bool askYesNo(const std::string&, const std::string&) override { return true; }
    std::vector<std::string> shown;
};

bool until(const std::function<bool()>& done, int ms = 20000) {
    return window_test::WaitFor(done, ms);
}

// The pictures asked for have arrived from the session's worker.
bool settled(const edit::EditSession& session) {
    return until([&] { return !session.picturePending(); });
}

TEST(EditDialog, OpensFromTheMainWindowEditsAndWritesTheItem) {
    editApplication();
    test::TempDir media;
    ASSERT_TRUE(test::MakeClip(media.file("a.mp4"), 2.0, 320, 240, 25, false));
    ASSERT_TRUE(test::MakeClip(media.file("b.mp4"), 0.4, 320, 240, 25, false));
    ASSERT_TRUE(test::MakeClip(media.file("c.mp4"), 3.0, 320, 240, 25, false));
    window_test::ShownProgram<QuietMessages> program;
    ASSERT_TRUE(program.start());
    App& app = program.app;
    auto& messages = program.messages;
    ui::MainWindow* window = program.window;
    ASSERT_TRUE(window->importPaths({QString::fromStdString(media.file("a.mp4")),
                                     QString::fromStdString(media.file("b.mp4")),
                                     QString::fromStdString(media.file("c.mp4"))}));
    ASSERT_TRUE(until([&] { return app.list().count() == 3 && !window->importing(); }));
    app.list().setCurrentIndex(0);

    // Edit_button: the window steps aside, the dialog opens the current item.
    auto* dialog = app.editDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    QWidget* editButton = window->findChild<QWidget*>("Edit_button");
    ASSERT_TRUE(editButton->isEnabled());
    QTest::mouseClick(editButton, Qt::LeftButton);
    edit::EditSession& session = dialog->session();
    ASSERT_TRUE(until([&] { return dialog->isVisible() && session.hasPicture(); }));
    ASSERT_TRUE(settled(session));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->size(), QSize(750, 608));

    for (const char* name : {"Image32",
                             "Image",
                             "file_samll_bmp",
                             "ZebButton_start",
                             "ZebButoon_end",
                             "Image_clip",
                             "Image_play",
                             "Edit1",
                             "Edit2",
                             "Play_Button",
                             "pause_button",
                             "stop_button",
                             "start_button",
                             "end_button",
                             "EFFECT_PAGE",
                             "SpeedButton1",
                             "SpeedButton2",
                             "ZebButton3",
                             "ZebButton1",
                             "sys_max",
                             "NEdit1",
                             "NEdit2",
                             "NEdit3",
                             "NEdit4",
                             "nedit_x",
                             "nedit_y",
                             "bsSkinButton6",
                             "bsSkinSlider1",
                             "bsSkinSlider12",
                             "bsSkinNumericEdit1",
                             "bsSkinNumericEdit2",
                             "edit12"}) {
        SCOPED_TRACE(name);
        QWidget* w = dialog->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->accessibleName().isEmpty());
    }
    QWidget* startMarker = dialog->findChild<QWidget*>("ZebButton_start");
    QWidget* endMarker = dialog->findChild<QWidget*>("ZebButoon_end");
    EXPECT_EQ(startMarker->pos(), QPoint(11, 386));
    EXPECT_EQ(endMarker->pos(), QPoint(714, 386));
    EXPECT_EQ(dialog->findChild<QLineEdit*>("Edit2")->text(), "00:00:02.0");

    // The 0.4 s item in the strip is refused; the first stays current.
    QWidget* strip = dialog->findChild<QWidget*>("file_samll_bmp");
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(edit::kStripSlot + 30, 20));
    EXPECT_EQ(messages.shown, std::vector<std::string>{edit::kTooShort});
    EXPECT_EQ(app.list().currentIndex(), 0);

    // The start marker dragged with the mouse.
    QTest::mousePress(startMarker, Qt::LeftButton, {}, QPoint(5, 8));
    QTest::mouseMove(startMarker, QPoint(105, 8));
    QTest::mouseRelease(startMarker, Qt::LeftButton, {}, QPoint(105, 8));
    EXPECT_EQ(startMarker->pos(), QPoint(111, 386));
    EXPECT_EQ(app.list().at(0).trim.trimStart, edit::timeline::TimeAtLeft(111, session.durationUs()));
    ASSERT_TRUE(settled(session));

    // Keys (the dialog is the active window): a few pictures on, then O sets the end there.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QTest::keyClick(dialog, Qt::Key_Right);
    ASSERT_TRUE(settled(session));
    QTest::keyClick(dialog, Qt::Key_Right);
    ASSERT_TRUE(settled(session));
    const int64_t shown = session.positionUs();
    EXPECT_GT(shown, app.list().at(0).trim.trimStart);
    QTest::keyClick(dialog, Qt::Key_O);
    EXPECT_EQ(app.list().at(0).trim.trimEnd, shown);
    QTest::keyClick(dialog, Qt::Key_Left);
    ASSERT_TRUE(settled(session));
    EXPECT_LT(session.positionUs(), shown);
    QTest::keyClick(dialog, Qt::Key_I);
    EXPECT_EQ(app.list().at(0).trim.trimStart, session.positionUs());
    QTest::keyClick(dialog, Qt::Key_Space);
    EXPECT_EQ(session.playState(), edit::PlayState::Playing);
    QTest::keyClick(dialog, Qt::Key_Space);
    EXPECT_EQ(session.playState(), edit::PlayState::Paused);

    // A slider and its edit in step; 50 typed into Mosaic stops at 30.
    auto* brightness = dialog->findChild<QSlider*>("bsSkinSlider1");
    const QImage before = dialog->findChild<edit::ui::PicturePane*>("Image")->shown();
    brightness->setValue(40);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("bsSkinNumericEdit1")->value(), 40);
    EXPECT_EQ(session.effect(0), 40);
    ASSERT_TRUE(settled(session)); // the after picture is made on a worker
    EXPECT_NE(dialog->findChild<edit::ui::PicturePane*>("Image")->shown(), before);
    dialog->findChild<QSpinBox*>("bsSkinNumericEdit2")->setValue(50);
    EXPECT_EQ(dialog->findChild<QSlider*>("bsSkinSlider2")->value(), 30);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("bsSkinNumericEdit2")->value(), 30);
    dialog->findChild<QSlider*>("bsSkinSlider2")->setValue(0);

    // The crop page: the rubber band's bottom-right handle dragged up and left.
    QTest::mouseClick(dialog->findChild<QWidget*>("crop_tab"), Qt::LeftButton);
    ASSERT_TRUE(session.cropPageActive());
    auto* band = dialog->findChild<edit::ui::SelectionLayer*>("crop_selection");
    ASSERT_TRUE(band->isVisible());
    const edit::RectF sel = band->selection();
    const QPoint corner(int(sel.right) - 1, int(sel.bottom) - 1);
    QTest::mousePress(band, Qt::LeftButton, {}, corner);
    QTest::mouseMove(band, corner - QPoint(60, 40));
    QTest::mouseRelease(band, Qt::LeftButton, {}, corner - QPoint(60, 40));
    const sources::TDVDItem& item = app.list().at(0);
    EXPECT_TRUE(item.crop.cropActive);
    EXPECT_EQ(item.crop.cropLeft, 0);
    EXPECT_EQ(item.crop.cropTop, 0);
    EXPECT_NEAR(item.crop.cropRight, 320 - 60 * session.displayGeometry().scaleX, 2);
    EXPECT_NEAR(item.crop.cropBottom, 240 - 40 * session.displayGeometry().scaleY, 2);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("NEdit2")->value(), item.crop.cropRight);
    EXPECT_EQ(dialog->findChild<QSpinBox*>("nedit_y")->value(), item.crop.cropBottom - item.crop.cropTop);
    // The after picture shows the cropped part at its own size.
    ASSERT_TRUE(settled(session));
    EXPECT_EQ(session.afterPicture().width, item.crop.cropRight);

    // Closing writes the sliders into the item; the window comes back.
    QTest::mouseClick(dialog->findChild<QWidget*>("ZebButton1"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !dialog->isVisible() && window->isVisible(); }));
    EXPECT_EQ(app.list().at(0).effects.brightness, 40);
    EXPECT_EQ(app.list().at(0).effects.mosaic, 0);
    EXPECT_EQ(messages.shown.size(), 1u);
}

// The time fields and the dialog's keys: typed into a field, Space and I are text; Enter keeps the
// typed time and gives Space, I, O, Left and Right back to the timeline; Escape puts the field's
// time back; a click on a picture or the timeline takes the focus from a field.
// One clip of the given length listed, and the edit dialog opened on it by the Edit button and
// made active (the offscreen platform has no window manager to activate it).
struct OneClipInTheDialog {
    test::TempDir media;
    test::TempDir dir;
    QuietMessages messages;
    std::unique_ptr<App> app;
    ui::MainWindow* window = nullptr;
    edit::ui::EditDialog* dialog = nullptr;

    void open(double seconds, int width = 320, int height = 240) {
        editApplication();
        ASSERT_TRUE(test::MakeClip(media.file("a.mp4"), seconds, width, height, 25, false));
        app = std::make_unique<App>(window_test::ProgramFolderOptions(dir, messages));
        ASSERT_TRUE(app->start());
        window = app->mainWindow();
        window->show();
        ASSERT_TRUE(window->importPaths({QString::fromStdString(media.file("a.mp4"))}));
        ASSERT_TRUE(until([&] { return app->list().count() == 1 && !window->importing(); }));
        dialog = app->editDialog();
        QTest::mouseClick(window->findChild<QWidget*>("Edit_button"), Qt::LeftButton);
        ASSERT_TRUE(until([&] { return dialog->isVisible() && dialog->session().hasPicture(); }));
        ASSERT_TRUE(settled(dialog->session()));
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    }
};

TEST(EditDialog, TimeFieldsGiveTheKeysBackOnEnterEscapeAndAClick) {
    OneClipInTheDialog f;
    ASSERT_NO_FATAL_FAILURE(f.open(4.0));
    App& app = *f.app;
    ui::MainWindow* window = f.window;
    auto* dialog = f.dialog;
    edit::EditSession& session = dialog->session();
    auto* start = dialog->findChild<QLineEdit*>("Edit1");
    auto* end = dialog->findChild<QLineEdit*>("Edit2");
    const sources::TDVDItem& item = app.list().at(0);
    // It opens with the keys on the dialog itself, no control marked.
    EXPECT_EQ(QApplication::focusWidget(), dialog);

    // Typed into the start field: Space and I are the field's, the timeline does not move.
    const edit::PlayState still = session.playState();
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_TRUE(start->hasFocus());
    start->selectAll();
    QTest::keyClicks(start, "00:00:01.5");
    QTest::keyClick(start, Qt::Key_Space);
    QTest::keyClick(start, Qt::Key_I);
    EXPECT_EQ(start->text(), "00:00:01.5 i");
    EXPECT_EQ(session.playState(), still);
    QTest::keyClick(start, Qt::Key_Backspace);
    QTest::keyClick(start, Qt::Key_Backspace);
    EXPECT_EQ(item.trim.trimStart, 1500000);

    // Enter keeps it and leaves the field: the keys are the timeline's again.
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_FALSE(start->hasFocus());
    EXPECT_TRUE(dialog->isVisible()); // Enter does not close the dialog
    EXPECT_EQ(start->text(), "00:00:01.5");
    EXPECT_EQ(item.trim.trimStart, 1500000);
    QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
    ASSERT_TRUE(settled(session));
    const int64_t at = session.positionUs();
    QTest::keyClick(keys, Qt::Key_Right);
    ASSERT_TRUE(settled(session));
    QTest::keyClick(keys, Qt::Key_Right);
    ASSERT_TRUE(settled(session));
    EXPECT_GT(session.positionUs(), at);
    QTest::keyClick(keys, Qt::Key_Left);
    ASSERT_TRUE(settled(session));
    const int64_t stepped = session.positionUs();
    EXPECT_GT(stepped, at);
    QTest::keyClick(keys, Qt::Key_O);
    EXPECT_EQ(item.trim.trimEnd, stepped);
    QTest::keyClick(keys, Qt::Key_Space);
    EXPECT_EQ(session.playState(), edit::PlayState::Playing);
    QTest::keyClick(keys, Qt::Key_Space);
    EXPECT_EQ(session.playState(), edit::PlayState::Paused);

    // Escape puts back the time the field had when it took the focus, in the field and the item.
    const QString endBefore = end->text();
    const int64_t trimEndBefore = item.trim.trimEnd;
    QTest::mouseClick(end, Qt::LeftButton);
    ASSERT_TRUE(end->hasFocus());
    end->selectAll();
    QTest::keyClicks(end, "00:00:03.2");
    EXPECT_EQ(item.trim.trimEnd, 3200000);
    QTest::keyClick(end, Qt::Key_Escape);
    EXPECT_FALSE(end->hasFocus());
    EXPECT_TRUE(dialog->isVisible()); // Escape in a field does not close the dialog
    EXPECT_EQ(end->text(), endBefore);
    EXPECT_EQ(item.trim.trimEnd, trimEndBefore);
    keys = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
    ASSERT_TRUE(settled(session));
    const int64_t atEnd = session.positionUs();
    QTest::keyClick(keys, Qt::Key_Left);
    ASSERT_TRUE(settled(session));
    EXPECT_LT(session.positionUs(), atEnd);
    QTest::keyClick(keys, Qt::Key_I);
    EXPECT_EQ(item.trim.trimStart, session.positionUs());

    // A click on either picture or on the timeline takes the focus from a field.
    for (const char* name : {"Image32", "Image", "Image_clip"}) {
        SCOPED_TRACE(name);
        QTest::mouseClick(start, Qt::LeftButton);
        ASSERT_TRUE(start->hasFocus());
        QWidget* target = dialog->findChild<QWidget*>(name);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() / 2));
        EXPECT_FALSE(start->hasFocus());
        EXPECT_EQ(start->text(), QString::fromStdString(session.startText()));
    }
    QTest::mouseClick(dialog->findChild<QWidget*>("sys_max"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return window->isVisible(); }));
}

// However large the scale, the dialog lies inside the screen's available area, and a control
// the keyboard reaches scrolls into view (this test also runs at QT_SCALE_FACTOR 1.25, 1.5 and 2).
TEST(EditDialog, PlacedInsideTheAvailableAreaWithEveryControlReachable) {
    OneClipInTheDialog f;
    ASSERT_NO_FATAL_FAILURE(f.open(2.0));
    ui::MainWindow* window = f.window;
    auto* dialog = f.dialog;
    const QRect area = dialog->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(dialog->geometry()))
        << dialog->x() << "," << dialog->y() << " " << dialog->width() << "x" << dialog->height() << " in "
        << area.width() << "x" << area.height();
    // The buttons that close it and the time fields, each brought into view by the focus.
    const QRect shown(QPoint(0, 0), dialog->size());
    for (const char* name : {"ZebButton1", "sys_max", "Edit1", "Edit2", "NEdit1", "bsSkinNumericEdit1"}) {
        SCOPED_TRACE(name);
        QWidget* w = dialog->findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr);
        if (!w->isVisibleTo(dialog)) continue; // on a page not shown
        w->setFocus(Qt::TabFocusReason);
        const QRect at(w->mapTo(dialog, QPoint(0, 0)), w->size());
        EXPECT_EQ(at.intersected(shown), at) << at.x() << "," << at.y();
    }
    QTest::mouseClick(dialog->findChild<QWidget*>("sys_max"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return window->isVisible(); }));
}

// Opening an item and dragging its markers never hold the window: the pictures are decoded on the
// session's worker. A 720p clip with one key frame makes each far seek decode some 150 pictures.
TEST(EditDialog, AnswersWhileAnItemOpensAndItsMarkersAreDragged) {
    editApplication();
    test::TempDir media;
    ASSERT_TRUE(test::MakeClip(media.file("long.mp4"), 8.0, 1280, 720, 25, false,
                               {"-c:v", "libx264", "-preset", "ultrafast", "-g", "250"}));
    ASSERT_TRUE(test::MakeClip(media.file("short.mp4"), 2.0, 320, 240, 25, false));
    window_test::ShownProgram<QuietMessages> program;
    ASSERT_TRUE(program.start());
    App& app = program.app;
    auto& messages = program.messages;
    ui::MainWindow* window = program.window;
    ASSERT_TRUE(window->importPaths(
        {QString::fromStdString(media.file("long.mp4")), QString::fromStdString(media.file("short.mp4"))}));
    ASSERT_TRUE(until([&] { return app.list().count() == 2 && !window->importing(); }));
    app.list().setCurrentIndex(0);
    auto* dialog = app.editDialog();
    edit::EditSession& session = dialog->session();

    test::EventLoopProbe probe;
    QTest::mouseClick(window->findChild<QWidget*>("Edit_button"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return dialog->isVisible() && session.hasPicture(); }));
    ASSERT_TRUE(settled(session));
    EXPECT_EQ(session.frameWidth(), 1280);
    // The end marker dragged to about 6 s, the start marker to about 5 s: each release seeks.
    QWidget* startMarker = dialog->findChild<QWidget*>("ZebButton_start");
    QWidget* endMarker = dialog->findChild<QWidget*>("ZebButoon_end");
    // In four moves; the marker follows the cursor, so each move is from where it now is.
    auto drag = [](QWidget* marker, int dx) {
        QTest::mousePress(marker, Qt::LeftButton, {}, QPoint(5, 8));
        for (int step = 0; step < 4; ++step)
            QTest::mouseMove(marker, QPoint(5 + dx / 4, 8));
        QTest::mouseRelease(marker, Qt::LeftButton, {}, QPoint(5, 8));
    };
    QElapsedTimer seeking;
    seeking.start();
    drag(endMarker, -170);
    // The panes say so until the picture arrives.
    auto* after = dialog->findChild<edit::ui::PicturePane*>("Image");
    EXPECT_EQ(after->overlay(), QString::fromLatin1(edit::kSeeking));
    ASSERT_TRUE(settled(session));
    EXPECT_TRUE(after->overlay().isEmpty());
    std::cout << "the end's picture arrived after " << seeking.elapsed() << " ms\n";
    drag(startMarker, 440);
    ASSERT_TRUE(settled(session));
    const int64_t start = app.list().at(0).trim.trimStart;
    EXPECT_GT(start, 4000000);
    EXPECT_NEAR(double(session.positionUs()), double(start), 40000.0);
    // The other item from the strip, and back.
    QWidget* strip = dialog->findChild<QWidget*>("file_samll_bmp");
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(edit::kStripSlot + 30, 20));
    ASSERT_TRUE(until([&] { return app.list().currentIndex() == 1 && session.frameWidth() == 320; }));
    ASSERT_TRUE(settled(session));
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(30, 20));
    ASSERT_TRUE(until([&] { return app.list().currentIndex() == 0 && session.frameWidth() == 1280; }));
    ASSERT_TRUE(settled(session));
    EXPECT_NEAR(double(session.positionUs()), double(start), 40000.0);

    const qint64 gap = probe.longestGapMs();
    std::cout << "longest event-loop gap while the edit dialog opens and seeks: " << gap << " ms\n";
    EXPECT_LT(gap, test::EventLoopProbe::kLimitMs);
    EXPECT_TRUE(messages.shown.empty());
    QTest::mouseClick(dialog->findChild<QWidget*>("sys_max"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return window->isVisible(); }));
}

// Heavy effects set and changed on a 1080p picture never hold the window: the after picture is
// made on a worker. The values are typed a character at a time and stepped with the sliders'
// keys, each one a new value, and a picture is stepped on with all of them on; the picture shown
// at the end is the one the newest values make.
TEST(EditDialog, AnswersWhileHeavyEffectsChangeOnALargePicture) {
    OneClipInTheDialog f;
    ASSERT_NO_FATAL_FAILURE(f.open(2.0, 1920, 1080));
    auto* dialog = f.dialog;
    edit::EditSession& session = dialog->session();
    ASSERT_EQ(session.frameWidth(), 1920);
    auto* tabs = dialog->findChild<QTabWidget*>("EFFECT_PAGE");
    ASSERT_NE(tabs, nullptr);
    auto tabOf = [&](QWidget* w) {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(w)) return i;
        return -1;
    };

    // Keys come faster than a person types, and faster than the pictures are made.
    constexpr int kTypingMs = 20;
    test::EventLoopProbe probe;
    QElapsedTimer changing;
    changing.start();
    const struct {
        const char* edit;
        const char* text;
    } typed[] = {
        {"Edit5", "10"}, {"bsSkinNumericEdit2", "24"}, {"edit7", "1"}, {"edit9", "30"}, {"edit6", "9"}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.edit);
        auto* box = dialog->findChild<QSpinBox*>(t.edit);
        ASSERT_NE(box, nullptr);
        tabs->setCurrentIndex(tabOf(box));
        box->setFocus();
        box->selectAll();
        for (const char* c = t.text; *c; ++c) {
            QTest::keyClick(box, *c);
            QTest::qWait(kTypingMs);
        }
        EXPECT_EQ(box->value(), QString::fromLatin1(t.text).toInt());
    }
    // Old film, then blur, stepped down with the slider's keys (Left and Right step pictures).
    for (const char* name : {"bsSkinSlider9", "bsSkinSlider5"}) {
        auto* slider = dialog->findChild<QSlider*>(name);
        ASSERT_NE(slider, nullptr);
        tabs->setCurrentIndex(tabOf(slider));
        slider->setFocus();
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(slider, Qt::Key_Down);
            QTest::qWait(kTypingMs);
        }
    }
    // One picture on, made with every effect on.
    QWidget* before = dialog->findChild<QWidget*>("Image32");
    QTest::mouseClick(before, Qt::LeftButton, {}, QPoint(before->width() / 2, before->height() / 2));
    const int64_t at = session.positionUs();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Right);
    ASSERT_TRUE(settled(session));
    EXPECT_GT(session.positionUs(), at);
    const qint64 gap = probe.longestGapMs();
    std::cout << "longest event-loop gap while heavy effects change on a 1080p picture: " << gap
              << " ms; the changes and their pictures took " << changing.elapsed() << " ms\n";
    EXPECT_LT(gap, test::EventLoopProbe::kLimitMs);

    // Old film off (its scratches are random): the shown after picture is the newest values'.
    QTest::mouseClick(dialog->findChild<QPushButton*>("Restore_9"), Qt::LeftButton);
    ASSERT_TRUE(settled(session));
    const edit::EffectValues values = session.effects();
    EXPECT_EQ(values.oldFilm, 0);
    EXPECT_EQ(values.blur, 6);
    EXPECT_EQ(values.mosaic, 24);
    EXPECT_EQ(values.emboss, 1);
    EXPECT_EQ(values.sharpen, 9);
    edit::TFastBMP expected = edit::TFastBMP::CreateFromBitmap(session.workingFrame());
    edit::OldFilm reference;
    edit::ProcessFrame(expected, values, session.mirror(), reference);
    const edit::TFastBMP& shown = session.afterPicture();
    ASSERT_EQ(shown.width, expected.width);
    ASSERT_EQ(shown.height, expected.height);
    bool same = true;
    for (int y = 0; y < shown.height && same; ++y)
        same = std::memcmp(shown.rows[size_t(y)], expected.rows[size_t(y)], size_t(3 * shown.width)) == 0;
    EXPECT_TRUE(same);
    EXPECT_TRUE(f.messages.shown.empty());
}

// A DVD title loaded through the source menu opens in the dialog through its locator.
TEST(EditDialog, OpensADvdTitle) {
    editApplication();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const test::TestDisc& disc = test::TestDvd(true);
    ASSERT_TRUE(disc.ok);
    test::TempDir dir;
    QuietMessages messages;
    AppOptions o = window_test::ProgramFolderOptions(dir, messages, window_test::DvdPlugin::Built);
    o.dvdDrives = std::vector<std::string>{};
    App app(o);
    ASSERT_TRUE(app.start());
    app.settings().setSound(false);
    ui::DvdQuestions q;
    q.loadMode = [](bool) { return std::optional<LoadModeAnswer>(LoadModeAnswer{true, false}); };
    q.folder = [&](const std::string&, std::string& chosen) {
        chosen = disc.folder;
        return true;
    };
    app.dvd()->setQuestions(q);
    ui::MainWindow* window = app.mainWindow();
    window->show();
    app.dvd()->sourceMenu()->findChild<QAction*>("SelectFolder1")->trigger();
    window->findChild<controls::TZebButton*>("DVD_Button")->click();
    ASSERT_TRUE(until([&] { return app.list().count() == 3 && app.list().dvdMode(); }));
    app.list().setCurrentIndex(0); // title 1: 6 s

    QTest::mouseClick(window->findChild<QWidget*>("Edit_button"), Qt::LeftButton);
    edit::EditSession& session = app.editDialog()->session();
    ASSERT_TRUE(until([&] { return app.editDialog()->isVisible() && session.hasPicture(); }));
    EXPECT_EQ(session.frameWidth(), 720);
    EXPECT_EQ(session.frameHeight(), 576);
    EXPECT_EQ(session.totalText(), "00:00:06");
    // Title 3 from the strip (4 s); then the dialog closes with its trim in the item.
    QTest::mouseClick(app.editDialog()->findChild<QWidget*>("file_samll_bmp"), Qt::LeftButton, {},
                      QPoint(2 * edit::kStripSlot + 20, 20));
    EXPECT_EQ(app.list().currentIndex(), 2);
    ASSERT_TRUE(settled(session));
    EXPECT_EQ(session.totalText(), "00:00:04");
    ASSERT_TRUE(session.hasPicture());
    app.editDialog()->findChild<QLineEdit*>("Edit2")->setText("00:00:03");
    emit app.editDialog()->findChild<QLineEdit*>("Edit2")->textEdited("00:00:03");
    EXPECT_EQ(app.list().at(2).trim.trimEnd, 3000000);
    QTest::mouseClick(app.editDialog()->findChild<QWidget*>("sys_max"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return window->isVisible(); }));
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front();
}

// Without the old-film texture clip the program does not start.
TEST(EditDialog, MissingTextureClipEndsTheStart) {
    editApplication();
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    fs::create_directory(folder + "Data");
    fs::copy_file(test::SourceDir() + "data/format.dat", folder + "format.dat");
    QuietMessages messages;
    AppOptions o;
    o.programFolder = folder;
    o.messages = &messages;
    static sources::DVDPlugIn plugin;
    o.checks = SystemStartupChecks(folder, plugin);
    o.checks->dvdPlugin = [] { return true; };
    o.splash = false;
    App app(o);
    EXPECT_FALSE(app.start());
    EXPECT_EQ(app.mainWindow(), nullptr);
    EXPECT_EQ(app.editDialog(), nullptr);
    EXPECT_EQ(messages.shown, std::vector<std::string>{edit::kTextureMissing});
}

} // namespace
} // namespace clipmoth::app
