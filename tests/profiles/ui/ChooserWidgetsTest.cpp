/*
 * Drives the profile chooser with simulated mouse, wheel and key events, on a real window over the
 * shipped catalogue. Events change the chooser's page, scroll offset or hovered picture, and
 * choosing a picture writes its profile into the listed items and the settings, then closes the
 * panel. A timer opens the pictures; a test either waits for it or calls tick itself. Positions
 * come from the engine's sprites less the scroll offset, so they must be worked out again after a
 * scroll.
 */
#include "settings/Settings.h"
#include "profiles/ui/ProfileBar.h"
#include "profiles/ui/ProfileMenu.h"
#include "tests/support/TestMedia.h"

#include "tests/profiles/QtApp.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <set>

namespace clipmoth::profiles::ui {
namespace {

using test_support::App;

using G = ChooserGeometry;

// The bar and the panel on a window, over the shipped catalogue and a settings folder of its own.
struct Window {
    // Members are built in the order of their declaration, so the folder exists before settings is
    // given its path, and settings exists before store refers to it. Passing 0 gives the empty
    // list, for which the panel doesn't open.
    explicit Window(int items = 1) : settings(dir.path().string()), store(settings) {
        auto loaded = Catalogue::load(test::ProgramDir() + "format.dat");
        EXPECT_TRUE(loaded.ok());
        catalogue = std::move(loaded.value());
        for (int i = 0; i < items; ++i) {
            auto it = sources::SourceList::createItem();
            it->source.durationUs = 60000000;
            it->source.sourceVideoBitRate = 2000000;
            it->source.sourceAudioBitRate = 128000;
            list.append(std::move(it));
        }
        ProfileChooser::Host host;
        // Messages are collected instead of shown, so a test can compare them and no dialog holds
        // it up.
        host.showMessage = [this](const std::string& m) { messages.push_back(m); };
        chooser = std::make_unique<ProfileChooser>(catalogue, store, list, panel, host);
        window.resize(882, 410);
        widgets = CreateChooserWidgets(*chooser, &window);
        widgets.bar->move(118, 62);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    MenuCanvas* canvas() const { return widgets.menu->canvas(); }
    // Sprites are placed on the page, which can be taller than the view, so the scroll offset is
    // taken off to get canvas coordinates. The result may lie outside the visible part.
    QPoint centreOf(int i) const {
        const TSprite& s = chooser->current().Engine.at(i);
        return {s.x() + s.w() / 2, s.y() + s.h() / 2 - chooser->scrollOffset()};
    }

    QApplication& app = App(); // before any widget
    test::TempDir dir;
    Catalogue catalogue;
    app::Settings settings;
    SettingsChoiceStore<app::Settings> store;
    sources::SourceList list;
    PanelModel panel;
    std::vector<std::string> messages;
    // Declared before window and therefore destroyed after it, so the chooser outlives the child
    // widgets that were built on it.
    std::unique_ptr<ProfileChooser> chooser;
    QWidget window;
    ChooserWidgets widgets;
};

TEST(ChooserWidgets, ControlsCarryTheirNamesAndTheBarShowsTheCurrentProfile) {
    Window w;
    EXPECT_EQ(w.window.findChild<QWidget*>("profile_bar"), w.widgets.bar);
    EXPECT_EQ(w.window.findChild<QWidget*>("PRO_MENU"), w.widgets.menu);
    EXPECT_EQ(w.window.findChild<QWidget*>("Menu_Canvas"), w.canvas());
    EXPECT_EQ(w.window.findChild<QTimer*>("Ani"), w.widgets.menu->ani());
    for (QWidget* c : {static_cast<QWidget*>(w.widgets.bar), static_cast<QWidget*>(w.widgets.menu),
                       static_cast<QWidget*>(w.canvas())})
        EXPECT_FALSE(c->accessibleName().isEmpty()) << c->objectName().toStdString();
    EXPECT_EQ(w.widgets.bar->size(), QSize(622, 21));
    EXPECT_EQ(w.widgets.menu->size(), QSize(868, 306));
    EXPECT_EQ(w.widgets.menu->pos(), QPoint(7, 94));
    // The canvas leaves a frame of the panel free: 8 pixels at the left, top and right (868 - 8 -
    // 852) and 2 at the bottom (306 - 8 - 296).
    EXPECT_EQ(w.canvas()->geometry(), QRect(8, 8, 852, 296));
    EXPECT_FALSE(w.widgets.menu->isVisible());
    // The new settings folder holds no stored default, so profile 0 is current.
    EXPECT_EQ(w.chooser->currentName(), w.catalogue.at(0).Name);
}

TEST(ChooserWidgets, AnEmptyListShowsTheMessageInsteadOfThePanel) {
    Window w(0);
    QTest::mouseClick(w.widgets.bar, Qt::LeftButton);
    EXPECT_EQ(w.messages, std::vector<std::string>{"Please click \"Load DVD or Load Video\" to start."});
    EXPECT_FALSE(w.widgets.menu->isVisible());
    EXPECT_FALSE(w.widgets.menu->ani()->isActive());
}

TEST(ChooserWidgets, TheMouseOpensThePanelScrollsAPageAndAppliesAProfile) {
    Window w(2);
    QTest::mouseClick(w.widgets.bar, Qt::LeftButton);
    ASSERT_TRUE(w.widgets.menu->isVisible());
    EXPECT_TRUE(w.widgets.menu->ani()->isActive());
    EXPECT_EQ(w.chooser->currentPage(), 1);
    // The animation timer opens the pictures.
    QTRY_VERIFY_WITH_TIMEOUT(!w.chooser->current().Engine.at(16).opening, 5000);

    // The 17th Lumia picture is below the frame until the wheel scrolls the page.
    QWheelEvent wheel(QPointF(400, 150), w.canvas()->mapToGlobal(QPointF(400, 150)), QPoint(),
                      QPoint(0, -120 * 3), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.canvas(), &wheel);
    // Three notches down must reach the end of the page, and the offset goes no further than
    // maxScroll.
    EXPECT_EQ(w.chooser->scrollOffset(), w.chooser->maxScroll());
    // Taken after the scroll, because the picture's place on the canvas has moved.
    const QPoint at = w.centreOf(16);
    QTest::mouseMove(w.canvas(), at);
    ASSERT_EQ(w.chooser->current().Engine.hoveredIndex(), 16);
    // The tag is the profile's index in the catalogue. It is read before the click, which closes
    // the panel.
    const int chosen = w.chooser->current().Engine.at(16).tag;
    EXPECT_EQ(w.canvas()->accessibleDescription().toStdString(), ProfileCaption(w.catalogue.at(chosen)));

    QTest::mouseClick(w.canvas(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(w.widgets.menu->isVisible());
    EXPECT_FALSE(w.widgets.menu->ani()->isActive());
    EXPECT_EQ(w.chooser->currentProfile(), chosen);
    for (int i = 0; i < w.list.count(); ++i) {
        EXPECT_EQ(w.list.at(i).output.profileIndex, chosen);
        EXPECT_EQ(w.list.at(i).texts.stateText, "Ready");
    }
    EXPECT_EQ(w.settings.recent(1), chosen);
}

TEST(ChooserWidgets, TheKeyboardChangesPagesAndApplies) {
    Window w;
    w.chooser->open();
    // The focus may arrive with a delay after opening, so the test waits for it rather than
    // checking once.
    ASSERT_TRUE(w.canvas()->hasFocus() || QTest::qWaitFor([&] { return w.canvas()->hasFocus(); }));
    QTest::keyClick(w.canvas(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.chooser->currentPage(), 2);
    // Two steps back from page 2 lead over page 1 to page 0.
    QTest::keyClick(w.canvas(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(w.canvas(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.chooser->currentPage(), 0);
    QTest::keyClick(w.canvas(), Qt::Key_Tab, Qt::ControlModifier);
    // With no picture selected yet, the first Right selects picture 0 and the second one picture
    // 1.
    QTest::keyClick(w.canvas(), Qt::Key_Right);
    QTest::keyClick(w.canvas(), Qt::Key_Right);
    const int chosen = w.chooser->current().Engine.at(1).tag;
    QTest::keyClick(w.canvas(), Qt::Key_Return);
    EXPECT_FALSE(w.widgets.menu->isVisible());
    EXPECT_EQ(w.list.at(0).output.profileIndex, chosen);

    w.chooser->open();
    QTest::keyClick(w.canvas(), Qt::Key_Escape);
    EXPECT_FALSE(w.widgets.menu->isVisible());
}

TEST(ChooserWidgets, LeavingThroughTheFrameClosesAndTheCloseOperationWorks) {
    Window w;
    w.chooser->open();
    QTest::mouseMove(w.canvas(), QPoint(400, 200));
    // The point (3, 150) lies in the 8 pixel frame, on the panel but outside the canvas that the
    // pointer has just entered.
    QTest::mouseMove(w.widgets.menu, QPoint(3, 150));
    EXPECT_FALSE(w.widgets.menu->isVisible());
    w.chooser->open();
    w.widgets.menu->closeMenu(); // as a starting batch does
    EXPECT_FALSE(w.widgets.menu->isVisible());
    EXPECT_FALSE(w.widgets.menu->ani()->isActive());
}

TEST(ChooserWidgets, ThePanelPaintsTabsPicturesAndCaption) {
    Window w;
    w.chooser->open();
    // Runs the opening animation by hand, without waiting for the timer.
    for (int t = 0; t < 200; ++t)
        w.chooser->tick();
    // Hovering over a picture puts its caption on the line that is measured below.
    QTest::mouseMove(w.canvas(), w.centreOf(3));
    const QImage shot = w.canvas()->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(852, 296) * w.canvas()->devicePixelRatioF());
    // Many colours in the pictures' area, text on the caption line, the body colour elsewhere.
    std::set<QRgb> colours;
    for (int y = G::kViewTop; y < G::kViewBottom; y += 3)
        for (int x = 0; x < 800; x += 3)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 200u);
    int dark = 0;
    // Each comparison adds 0 or 1, so dark counts the pixels with a grey value under 100, which
    // the caption's letters supply.
    for (int y = G::kFrameBottom + 2; y < 296; ++y)
        for (int x = 5; x < 300; ++x)
            dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 50);
}

} // namespace
} // namespace clipmoth::profiles::ui

namespace clipmoth::profiles::ui {
namespace {

// Every shipped profile can be reached on its page: with the mouse (tabs clicked, the wheel
// turned until the picture shows) and with the keyboard alone.
TEST(ChooserWidgets, EveryShippedProfileIsReachableWithTheMouseAndTheKeyboard) {
    Window w;
    w.chooser->open();
    // An index enters a set when its picture was really hovered. The final sizes therefore count
    // distinct profiles, and a profile found on two pages counts once.
    std::set<int> byMouse, byKeyboard;
    for (int page = 1; page < ProfileChooser::kPageCount; ++page) {
        const TMYPages& tab = w.chooser->page(page);
        QTest::mouseClick(w.canvas(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(tab.X + tab.Width / 2, tab.Height / 2));
        ASSERT_EQ(w.chooser->currentPage(), page);
        for (int t = 0; t < 200; ++t)
            w.chooser->tick();
        const TSpriteEngine& engine = w.chooser->current().Engine;
        for (int i = 0; i < engine.count(); ++i) {
            // The limit of 20 notches makes a picture that can't be brought into view show up as a
            // missing profile instead of an endless loop.
            for (int turns = 0; turns < 20; ++turns) {
                const QPoint at = w.centreOf(i);
                // The whole picture must fit into the view: 53 pixels above its centre and 54
                // below make up the height of 107.
                if (at.y() - 53 >= G::kViewTop && at.y() + 54 <= G::kViewBottom) break;
                const int delta = at.y() < G::kViewTop + 53 ? 120 : -120;
                QWheelEvent wheel(QPointF(400, 150), w.canvas()->mapToGlobal(QPointF(400, 150)), QPoint(),
                                  QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(w.canvas(), &wheel);
            }
            QTest::mouseMove(w.canvas(), w.centreOf(i));
            if (engine.hoveredIndex() == i) byMouse.insert(engine.at(i).tag);
        }
    }
    // From the last page Ctrl+Tab wraps round to page 0. The loop below presses it before it looks
    // at a page, so page 1 comes first and page 0 last.
    QTest::keyClick(w.canvas(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(w.chooser->currentPage(), 0);
    for (int page = 0; page < ProfileChooser::kPageCount; ++page) {
        QTest::keyClick(w.canvas(), Qt::Key_Tab, Qt::ControlModifier);
        const TSpriteEngine& engine = w.chooser->current().Engine;
        for (int i = 0; i < engine.count(); ++i) {
            // Home selects the first picture whatever was selected before, and each Right moves on
            // by one.
            QTest::keyClick(w.canvas(), i == 0 ? Qt::Key_Home : Qt::Key_Right);
            if (engine.hoveredIndex() == i) byKeyboard.insert(engine.at(i).tag);
        }
    }
    EXPECT_EQ(static_cast<int>(byMouse.size()), w.catalogue.count());
    EXPECT_EQ(static_cast<int>(byKeyboard.size()), w.catalogue.count());
    // Ties the test to the shipped format.dat: adding or removing a profile there means changing
    // this number.
    EXPECT_EQ(w.catalogue.count(), 151);
}

} // namespace
} // namespace clipmoth::profiles::ui
