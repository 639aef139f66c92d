#include "app/App.h"
#include "app/ui/MainWindow.h"
#include "profiles/art/ArtLook.h"
#include "profiles/art/ProfileArt.h"
#include "profiles/ui/ProfileBar.h"
#include "profiles/ui/ProfileMenu.h"
#include "tests/app/ui/WindowTestSupport.h"
#include "tests/support/TestMedia.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace clipmoth::app {
namespace {

namespace fs = std::filesystem;

// The main window's chooser: the bar in the output band, the panel over the window; a chosen
// profile reaches the items, the panel's lists, the import's current profile and the settings.
TEST(ChooserInWindow, APictureClickedInThePanelChangesItemsPanelAndBar) {
    window_test::Application();
    test::TempDir media;
    ASSERT_TRUE(test::MakeClip(media.file("a.mp4"), 1.0, 320, 240));
    window_test::ShownProgram<> program;
    ASSERT_TRUE(program.start());
    App& app = program.app;
    auto& messages = program.messages;
    ui::MainWindow* window = program.window;

    auto* bar = window->findChild<profiles::ui::ProfileBar*>(QStringLiteral("profile_bar"));
    auto* menu = window->findChild<profiles::ui::ProfileMenu*>(QStringLiteral("PRO_MENU"));
    ASSERT_TRUE(bar && menu);
    EXPECT_EQ(bar->geometry(), QRect(97, 404, 622, 21));

    // With no items the bar only tells what to do first.
    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_FALSE(menu->isVisible());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "Tips: Please click \"Load DVD or Load Video\" to start.");

    ASSERT_TRUE(window->importPaths({QString::fromStdString(media.file("a.mp4"))}));
    // The import probes on worker threads; the item arrives through the event loop.
    for (int i = 0; i < 400 && app.list().empty(); ++i)
        QTest::qWait(50);
    ASSERT_EQ(app.list().count(), 1);
    QTest::mouseClick(bar, Qt::LeftButton);
    ASSERT_TRUE(menu->isVisible());
    profiles::ProfileChooser& chooser = window->chooser();
    chooser.selectPage(9); // Audio
    for (int t = 0; t < 100; ++t)
        chooser.tick();
    const profiles::TSprite& s = chooser.current().Engine.at(0);
    const int p = s.tag;
    QTest::mouseClick(menu->canvas(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(s.x() + s.w() / 2, s.y() + s.h() / 2));
    EXPECT_FALSE(menu->isVisible());

    const profiles::TFormat& f = app.startup().catalogue->at(p);
    EXPECT_EQ(app.list().at(0).output.profileIndex, p);
    EXPECT_EQ(app.list().at(0).output.outputExt, f.Ext);
    EXPECT_EQ(app.run().profileIndex, p);
    EXPECT_EQ(chooser.currentName(), f.Name);
    EXPECT_EQ(app.settings().defaultProfile(), p);
    EXPECT_EQ(app.settings().recent(1), p);
    auto* rates = window->findChild<QComboBox*>(QStringLiteral("audio_quality1"));
    ASSERT_TRUE(rates);
    EXPECT_EQ(rates->count(), static_cast<int>(profiles::SplitCommaList(f.AudioBitRates).size()));

    window->closeProfileMenu(); // as a starting batch does; closing a closed panel is harmless
    QTest::mouseClick(bar, Qt::LeftButton);
    EXPECT_TRUE(menu->isVisible());
    window->closeProfileMenu();
    EXPECT_FALSE(menu->isVisible());
}

// The page of today's phones and apps: its tab, whole beside the others at both scales, its
// pictures on the canvas, and every one of its profiles chosen by mouse and by keyboard.
TEST(ChooserInWindow, TodaysPageShowsAndEachOfItsProfilesIsReachable) {
    window_test::Application();
    test::TempDir media;
    ASSERT_TRUE(test::MakeClip(media.file("a.mp4"), 1.0, 320, 240));
    window_test::ShownProgram<> program;
    ASSERT_TRUE(program.start());
    App& app = program.app;
    ui::MainWindow* window = program.window;
    auto* bar = window->findChild<profiles::ui::ProfileBar*>(QStringLiteral("profile_bar"));
    auto* menu = window->findChild<profiles::ui::ProfileMenu*>(QStringLiteral("PRO_MENU"));
    ASSERT_TRUE(bar && menu);
    ASSERT_TRUE(window->importPaths({QString::fromStdString(media.file("a.mp4"))}));
    for (int i = 0; i < 400 && app.list().empty(); ++i)
        QTest::qWait(50);
    ASSERT_EQ(app.list().count(), 1);
    profiles::ProfileChooser& chooser = window->chooser();
    const profiles::Catalogue& catalogue = *app.startup().catalogue;
    constexpr int kToday = profiles::kCategoryCount - 1;

    // Every tab, "Today" the last, holds its caption whole in the selected (bold) look; the
    // tabs fill the canvas without overlapping.
    const QFontMetrics bold(profiles::art::artFont(12, QFont::Bold));
    for (int i = 0; i < profiles::ProfileChooser::kPageCount; ++i) {
        const profiles::TMYPages& pg = chooser.page(i);
        EXPECT_LE(bold.horizontalAdvance(QString::fromLatin1(pg.Caption.c_str())) + 8, pg.Width)
            << pg.Caption;
        EXPECT_EQ(pg.X + pg.Width, i + 1 < profiles::ProfileChooser::kPageCount ? chooser.page(i + 1).X
                                                                                : menu->canvas()->width());
    }
    EXPECT_EQ(chooser.page(kToday).Caption, "Today");
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage icon = profiles::art::CategoryIcon(kToday, ratio);
        EXPECT_EQ(icon.size(), QSize(16, 16) * ratio);
    }

    std::vector<int> today;
    for (int p = 0; p < catalogue.count(); ++p)
        if (catalogue.at(p).Category == kToday) today.push_back(p);
    ASSERT_GE(today.size(), 8u);

    // By mouse: the tab, then the picture.
    for (size_t n = 0; n < today.size(); ++n) {
        SCOPED_TRACE(catalogue.at(today[n]).Name);
        QTest::mouseClick(bar, Qt::LeftButton);
        ASSERT_TRUE(menu->isVisible());
        const profiles::TMYPages& tab = chooser.page(kToday);
        QTest::mouseClick(menu->canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(tab.X + tab.Width / 2, 15));
        ASSERT_EQ(chooser.currentPage(), kToday);
        for (int t = 0; t < 200; ++t)
            chooser.tick();
        const profiles::TSprite& s = chooser.current().Engine.at(static_cast<int>(n));
        EXPECT_EQ(s.tag, today[n]);
        ASSERT_GT(s.w(), 0) << "no picture";
        // The picture is drawn: its middle is not the panel's background.
        const QImage shot = menu->canvas()->grab().toImage();
        const QPoint middle(s.x() + s.w() / 2, s.y() + 30 - chooser.scrollOffset());
        EXPECT_NE(shot.pixelColor(middle), shot.pixelColor(QPoint(s.x() - 6, middle.y())));
        QTest::mouseClick(menu->canvas(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(s.x() + s.w() / 2, s.y() + s.h() / 2 - chooser.scrollOffset()));
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(app.list().at(0).output.profileIndex, today[n]);
    }

    // By keyboard: back to the first page, Ctrl+PageUp to the last tab, arrows, Enter.
    for (size_t n = 0; n < today.size(); ++n) {
        SCOPED_TRACE(catalogue.at(today[n]).Name);
        chooser.selectPage(1);
        QTest::mouseClick(bar, Qt::LeftButton);
        ASSERT_TRUE(menu->isVisible());
        QWidget* canvas = menu->canvas();
        QTest::keyClick(canvas, Qt::Key_PageUp, Qt::ControlModifier);
        QTest::keyClick(canvas, Qt::Key_PageUp, Qt::ControlModifier);
        ASSERT_EQ(chooser.currentPage(), kToday);
        QTest::keyClick(canvas, Qt::Key_Home);
        for (size_t k = 0; k < n; ++k)
            QTest::keyClick(canvas, Qt::Key_Right);
        QTest::keyClick(canvas, Qt::Key_Return);
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(app.list().at(0).output.profileIndex, today[n]);
    }
}

} // namespace
} // namespace clipmoth::app
