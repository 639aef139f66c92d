#include "app/App.h"
#include "app/ui/MainWindow.h"
#include "profiles/ui/ProfileBar.h"
#include "profiles/ui/ProfileMenu.h"
#include "tests/app_ui/WindowTestSupport.h"
#include "tests/support/TestMedia.h"

#include <QComboBox>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

namespace clipmoth::app {
namespace {

namespace fs = std::filesystem;

using window_test::RecordedMessages;

// The main window's chooser: the bar in the output band, the panel over the window; a chosen
// profile reaches the items, the panel's lists, the import's current profile and the settings.
TEST(ChooserInWindow, APictureClickedInThePanelChangesItemsPanelAndBar) {
    window_test::Application();
    test::TempDir media;
    ASSERT_TRUE(test::MakeClip(media.file("a.mp4"), 1.0, 320, 240));
    test::TempDir dir;
    RecordedMessages messages;
    App app(window_test::ProgramFolderOptions(dir, messages));
    ASSERT_TRUE(app.start());
    ui::MainWindow* window = app.mainWindow();
    window->show();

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
    EXPECT_EQ(app.list().at(0).profileIndex, p);
    EXPECT_EQ(app.list().at(0).outputExt, f.Ext);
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

} // namespace
} // namespace clipmoth::app
