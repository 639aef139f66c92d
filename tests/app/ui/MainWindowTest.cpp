/*
 * Drives the main window through a real App: start-up, import, the list, the parameter choices,
 * the fit-to-size dialog and the hold on imports during a conversion. The Startup tests build
 * their own program folder and App, while the WindowTest tests share one set of clips and get a
 * fresh, started App each. Importing runs on after the call that begins it, so tests wait for the
 * list count or for importing() to turn false before they look at items. Results are read from
 * three places: the widgets, found by object name, the items in app->list(), and the messages
 * gathered by the recorder.
 */
#include "app/ui/MainWindow.h"
#include "app/core/WindowFit.h"
#include "app/App.h"
#include "app/ui/FitSizeDialog.h"
#include "app/ui/ParameterPanel.h"
#include "app/ui/SourceListView.h"
#include "app/ui/WaitWindow.h"
#include "controls/ImageButton.h"
#include "controls/Look.h"
#include "profiles/Panel.h"
#include "tests/app/ui/WindowTestSupport.h"
#include "tests/support/TestMedia.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyleOptionComboBox>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sys/xattr.h>

namespace clipmoth::app {
namespace {

namespace fs = std::filesystem;

using window_test::Application;
using window_test::RecordedMessages;
using window_test::WaitFor;

// A program folder with the shipped catalogue and the DVD plugin.
class WindowTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, because the clips are only read by the tests. The folder
    // holds one video and one text file, so importing it must give exactly one item.
    static void SetUpTestSuite() {
        Application();
        media = std::make_unique<test::TempDir>();
        ASSERT_TRUE(test::MakeClip(media->file("a.mp4"), 2.0, 320, 240));
        ASSERT_TRUE(test::MakeClip(media->file("b.mkv"), 1.0, 640, 360));
        fs::create_directory(media->path() / "folder");
        ASSERT_TRUE(test::MakeClip(media->file("folder/c.avi"), 1.0, 176, 144));
        std::ofstream(media->file("folder/notes.txt")) << "not a video";
    }
    // Destroys the folder object here, at the end of the suite, instead of leaving it to static
    // destruction at process exit.
    static void TearDownTestSuite() { media.reset(); }

    // Each test gets its own App over its own folder, so list contents and choices do not carry
    // over. The window is a borrowed pointer taken from the App: whoever replaces app must fetch
    // it again.
    void SetUp() override {
        app = std::make_unique<App>(
            window_test::ProgramFolderOptions(dir, messages, window_test::DvdPlugin::Built));
        ASSERT_TRUE(app->start());
        window = app->mainWindow();
    }

    QString clip(const char* name) const { return QString::fromStdString(media->file(name)); }
    // Searches the whole widget tree below the window and gives null for an unknown name. Most
    // callers dereference the result at once, so a renamed control shows up as a crash rather than
    // a failed check.
    QWidget* child(const char* name) const { return window->findChild<QWidget*>(QString::fromLatin1(name)); }

    static std::unique_ptr<test::TempDir> media;
    test::TempDir dir;
    RecordedMessages messages;
    // Declared after dir and messages, so it is destroyed before them: the App was given both
    // through its options.
    std::unique_ptr<App> app;
    ui::MainWindow* window = nullptr;
};
std::unique_ptr<test::TempDir> WindowTest::media;

TEST(Startup, AFailureShowsItsCodeAndMakesNoWindow) {
    Application();
    test::TempDir dir;
    RecordedMessages messages;
    AppOptions o;
    // The folder is left empty, without the catalogue and the Data files that the next test copies
    // in, so start() has to fail.
    o.programFolder = dir.path().string() + "/";
    o.messages = &messages;
    App app(o);
    EXPECT_FALSE(app.start());
    EXPECT_EQ(app.mainWindow(), nullptr);
    EXPECT_EQ(messages.shown,
              std::vector<std::string>{"Clipmoth: Initialization failed, please reinstall! Code=002"});
    // A failed start must not leave a settings file behind in the folder.
    EXPECT_FALSE(fs::exists(dir.file("Se001.ini")));
}

// The partial file of a job that died with its process is removed from the output folder at
// start; a file of the same shape that is not ours stays.
TEST(Startup, RemovesStalePartialFilesFromTheOutputFolder) {
    Application();
    test::TempDir dir;
    const std::string folder = dir.path().string() + "/";
    fs::create_directory(folder + "Data");
    fs::copy_file(test::SourceDir() + "data/format.dat", folder + "format.dat");
    fs::copy_file(test::ProgramDir() + "Data/libdvddec.so", folder + "Data/libdvddec.so");
    fs::copy_file(test::ProgramDir() + "Data/oldfilm.dat", folder + "Data/oldfilm.dat");
    // Both names have the same shape, a file name, six characters and ".part", so the name cannot
    // tell them apart. Only this one gets the extended attribute below, whose length 9 counts the
    // digits without a closing zero. The output folder must be on a file system that takes user
    // attributes, or the assertion there ends the test.
    const std::string dead = folder + "clip_Output_1.mp4.Ab12Cd.part";
    const std::string foreign = folder + "download.zip.Xy34Zw.part";
    for (const auto& f : {dead, foreign}) {
        std::ofstream(f) << "x";
        // Both files are made equally old, so age cannot explain why one is removed and the other
        // kept. Setting the attribute afterwards does not change this modification time.
        fs::last_write_time(f, fs::file_time_type::clock::now() - std::chrono::minutes(5));
    }
    // Marked by a process that is gone.
    ASSERT_EQ(::setxattr(dead.c_str(), "user.clipmoth.part", "999999999", 9, 0), 0);
    RecordedMessages messages;
    AppOptions o;
    o.programFolder = folder;
    o.messages = &messages;
    o.splash = false;
    App app(o);
    ASSERT_TRUE(app.start()) << (messages.shown.empty() ? "" : messages.shown[0]);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(foreign));
}

TEST_F(WindowTest, StartsEmptyCollapsedAndNamed) {
    // The designed sizes, cut to the screen's available area where they do not fit.
    const QRect area = window->screen()->availableGeometry();
    // Computes the expected size with FitWindow itself, so the test also holds on a screen smaller
    // than the design.
    auto fitted = [&](QSize design) {
        return FitWindow(design, area, ui::MainWindow::kScrollBarThickness).geometry.size();
    };
    const QSize collapsed = fitted(QSize(877, 516));
    EXPECT_EQ(window->size(), QSize(877, 516)); // not yet placed on a screen
    EXPECT_FALSE(child("LOGO_panel")->isHidden());
    EXPECT_FALSE(child("Clear_button")->isEnabled());
    EXPECT_FALSE(child("Video_size1")->isEnabled());
    // Every control a person can reach has the design's object name and a human name.
    for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Labels and the MAIN_ widgets are exempt from the naming rule; the other direct children
        // must have both names.
        if (qobject_cast<QLabel*>(w) || w->objectName().startsWith(QLatin1String("MAIN_"))) continue;
        EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(w->accessibleName().isEmpty()) << qPrintable(w->objectName());
    }
    // Two rounds, so that a size that drifts with each expand and collapse would show. Expanding
    // goes from a design height of 516 to 680, each cut to the screen by fitted().
    for (int i = 0; i < 2; ++i) {
        window->toggleExpanded();
        EXPECT_EQ(window->size(), fitted(QSize(877, 680)));
        EXPECT_TRUE(window->expanded());
        window->toggleExpanded();
    }
    EXPECT_EQ(window->size(), collapsed);
    EXPECT_FALSE(child("MAIN_DUAN")->isHidden());
    // The window's mask must have followed the last collapse; one kept from the expanded state
    // would be too tall.
    EXPECT_EQ(window->mask().boundingRect(), QRect(QPoint(0, 0), collapsed));
}

TEST_F(WindowTest, CommandLineFilesAreAddedAfterTheWindowShows) {
    // Three paths go in but a.mp4 is there twice, so two items are expected, in the order given,
    // with the first one current.
    app->show(CommandLineFiles({clip("a.mp4"), clip("b.mkv"), clip("a.mp4")}));
    ASSERT_TRUE(WaitFor([&] { return app->list().count() == 2; }));
    EXPECT_EQ(app->list().at(0).source.sourceName, media->file("a.mp4"));
    EXPECT_EQ(app->list().at(1).source.sourceName, media->file("b.mkv"));
    EXPECT_EQ(app->list().currentIndex(), 0);
    EXPECT_FALSE(app->list().at(0).texts.thumbnail.empty());
    EXPECT_TRUE(child("LOGO_panel")->isHidden());
    EXPECT_TRUE(child("Clear_button")->isEnabled());
    EXPECT_TRUE(child("Video_size1")->isEnabled());
    EXPECT_GT(static_cast<QComboBox*>(child("Video_size1"))->count(), 0);
    EXPECT_TRUE(window->listView()->action("Delete1")->isEnabled());
    // The file chosen twice is told once, with the reason.
    EXPECT_EQ(messages.shown,
              std::vector<std::string>{"Tip: 1 of the chosen files was not added.\nalready listed: a.mp4"});
}

TEST_F(WindowTest, DroppedFilesAndFoldersAreImported) {
    window->show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(clip("b.mkv")), QUrl::fromLocalFile(clip("folder"))});
    // The enter event is sent and checked on its own, since sendEvent would deliver the drop even
    // if the window had refused the drag. Both events only point to data, which therefore has to
    // outlive them.
    QDragEnterEvent enter(QPoint(400, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(400, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    ASSERT_TRUE(WaitFor([&] { return app->list().count() == 2; }, 5000)) << app->list().count() << " items";
    EXPECT_EQ(app->list().at(0).source.sourceName, media->file("b.mkv"));
    EXPECT_EQ(app->list().at(1).source.sourceName, media->file("folder/c.avi")); // the text file is skipped
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(WindowTest, ListClicksPanelChoicesAndClearReachTheItems) {
    window->show();
    ASSERT_TRUE(window->importPaths({clip("a.mp4"), clip("b.mkv"), clip("folder/c.avi")}));
    // Checked before the event loop runs again, while the import is still under way.
    EXPECT_FALSE(child("ADD_video")->isEnabled()); // busy while the files are probed
    EXPECT_TRUE(app->waitWindow()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return !window->importing(); }));
    ASSERT_EQ(app->list().count(), 3);
    EXPECT_TRUE(child("ADD_video")->isEnabled());
    EXPECT_FALSE(app->waitWindow()->isVisible());
    EXPECT_EQ(app->list().at(2).output.outputBaseName, "c_avi_Output_3");

    // A click on the second row's check box makes it current and unmarks it.
    QWidget* paintBox = window->listView();
    // y is 118 + 50 = 168, which lies in the second row, and x = 20 is on its check box. One click
    // has to do both things: select the row and flip its mark.
    QTest::mouseMove(paintBox, QPoint(20, 118 + 50));
    QTest::mouseClick(paintBox, Qt::LeftButton, Qt::NoModifier, QPoint(20, 118 + 50));
    EXPECT_EQ(app->list().currentIndex(), 1);
    EXPECT_FALSE(app->list().at(1).checked);
    EXPECT_FALSE(window->listView()->scrollBox()->isHidden()); // three rows need the scroll box

    // A choice in a list reaches every item.
    auto* rate = static_cast<QComboBox*>(child("video_quality1"));
    const int smartFit = rate->findText(QStringLiteral("Smart Fit"));
    ASSERT_GE(smartFit, 0);
    // Setting a combo box to the index it already has emits no change signal, so the test first
    // moves to another entry. If Smart Fit is at 0 it goes 1, then 0; if it is at 3 it goes 0,
    // then 3.
    rate->setCurrentIndex(smartFit == 0 ? 1 : 0);
    rate->setCurrentIndex(smartFit);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(app->list().at(i).output.videoBitRate, -1);

    // Delete, then Clear: the empty look comes back.
    window->deleteCurrent();
    // The second row was current, so one of the three items goes and two stay.
    EXPECT_EQ(app->list().count(), 2);
    window->clearList();
    EXPECT_TRUE(app->list().empty());
    EXPECT_FALSE(child("LOGO_panel")->isHidden());
    EXPECT_FALSE(child("Clear_button")->isEnabled());
    EXPECT_FALSE(child("Video_size1")->isEnabled());
    EXPECT_FALSE(window->listView()->action("Clear1")->isEnabled());
}

TEST_F(WindowTest, FitToSizeReachesTheItemsAndTheRows) {
    window->show();
    ASSERT_TRUE(window->importPaths({clip("a.mp4"), clip("b.mkv")}));
    ASSERT_TRUE(WaitFor([&] { return !window->importing(); }));
    ASSERT_EQ(app->list().count(), 2);
    auto* panel = window->findChild<ui::ParameterPanel*>();
    ASSERT_NE(panel, nullptr);
    auto* rate = static_cast<QComboBox*>(child("video_quality1"));
    ASSERT_EQ(rate->itemText(rate->count() - 1), QStringLiteral("Fit to size..."));
    const QString before = rate->currentText();

    // Cancelled: the list goes back to its choice and no item changes.
    int asked = 0;
    // Takes the place of the question to the user, so no dialog opens; an empty optional stands
    // for Cancel.
    panel->askFitSize = [&]() -> std::optional<int64_t> {
        ++asked;
        return std::nullopt;
    };
    rate->setCurrentIndex(rate->count() - 1);
    // Exactly one question: putting the list back to its former choice must not ask again.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rate->currentText(), before);
    EXPECT_EQ(app->list().at(0).output.maxSizeBytes, 0);

    // 16 MB chosen: the list shows it, every item carries it, every row shows it.
    panel->askFitSize = []() -> std::optional<int64_t> { return 16000000; };
    // The count is read anew each time, because a chosen size gets an entry of its own while "Fit
    // to size..." stays last. Megabytes are decimal here: 16000000 / 1000000 gives "Fit 16 MB".
    rate->setCurrentIndex(rate->count() - 1);
    EXPECT_EQ(rate->currentText(), QStringLiteral("Fit 16 MB"));
    EXPECT_EQ(rate->itemText(rate->count() - 1), QStringLiteral("Fit to size..."));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(app->list().at(i).output.maxSizeBytes, 16000000) << i;
        EXPECT_EQ(app->list().at(i).texts.outputSizeText, "max 16.0 MB") << i;
    }
}

// Every choice the parameter lists offer, over the whole catalogue, shows whole in its closed box
// ("2 Channels Stereo" was cut to "2 Cha...tereo"): the look cuts a text wider than the box's
// text field less 4 pixels.
TEST_F(WindowTest, EveryParameterChoiceShowsWhole) {
    // In the program's look, given back afterwards to the tests that follow in this process.
    QApplication& qapp = Application();
    const QFont font = qapp.font();
    const QPalette palette = qapp.palette();
    const QString styleName = qapp.style()->name();
    test::TempDir lookDir;
    // Runs its function on every way out, including the early return of a failed ASSERT. Being
    // declared after lookDir, it is destroyed first, so the App is gone before its folder.
    struct Restore {
        std::function<void()> back;
        ~Restore() { back(); }
    } restore{[&] {
        app.reset(); // its program folder is lookDir
        qapp.setStyleSheet(QString());
        qapp.setStyle(styleName);
        qapp.setPalette(palette);
        qapp.setFont(font);
    }};
    // The window made again in the look, as the program makes it.
    app.reset();
    controls::look::applyToApplication(qapp);
    app = std::make_unique<App>(window_test::ProgramFolderOptions(lookDir, messages));
    ASSERT_TRUE(app->start());
    // The pointer from SetUp died with the first App, so it is fetched again.
    window = app->mainWindow();
    window->show();
    auto loaded = profiles::Catalogue::load(test::ProgramDir() + "format.dat");
    ASSERT_TRUE(loaded.ok()) << loaded.error().full();
    std::map<std::string, std::set<std::string>> choices; // control name -> every item text
    profiles::PanelModel panel;
    for (int p = 0; p < loaded->count(); ++p) {
        sources::TDVDItem item;
        panel.Load(loaded->at(p), item);
        // Chooses a size for every profile, so that the entry for a chosen size is measured along
        // with the catalogue's own texts.
        panel.chooseFitSize(100000000);
        for (const std::string& name : profiles::PanelModel::ControlNames())
            for (const std::string& text : panel.list(name)->items)
                choices[name].insert(text);
    }
    // Proves that the texts were really gathered; with an empty map the loop below would pass
    // without measuring anything.
    ASSERT_TRUE(choices["Channels"].count("2 Channels Stereo"));
    for (const auto& [name, texts] : choices) {
        // The model's control names double as the object names of the combo boxes.
        auto* box = window->findChild<QComboBox*>(QString::fromStdString(name));
        ASSERT_NE(box, nullptr) << name;
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.editable = false;
        // The style works out the text field from the option's rectangle, so the option must first
        // be filled from the box. With a field 100 pixels wide, a text may take up to 96.
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
        for (const std::string& text : texts)
            EXPECT_LE(box->fontMetrics().horizontalAdvance(QString::fromStdString(text)), field.width() - 4)
                << name << ": " << text;
    }
}

TEST_F(WindowTest, FitSizeDialogOffersCommonSizesAndAnyOther) {
    ui::FitSizeDialog dialog;
    EXPECT_FALSE(dialog.accessibleName().isEmpty());
    ASSERT_EQ(dialog.list()->count(), 6);
    // In megabytes, in the order of the dialog's rows: row 0 must give 8 * 1000000 = 8000000
    // bytes.
    const int64_t common[] = {8, 10, 16, 25, 50, 100};
    for (int i = 0; i < 6; ++i) {
        dialog.list()->setCurrentRow(i);
        EXPECT_EQ(dialog.size(), common[i] * 1000000) << i;
    }
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    // The loop left the list on its last row, 100 MB, yet the typed value must win: 7.5 gives
    // 7500000.
    dialog.other()->setText(QStringLiteral("7.5"));
    EXPECT_EQ(dialog.size(), 7500000);
    EXPECT_TRUE(ok->isEnabled());
    // Zero, negative and non-numeric texts give no size and disable OK. "1e3" is refused too,
    // although a general number parser would read it as 1000.
    for (const char* bad : {"0", "-3", "many", "1e3"}) {
        dialog.other()->setText(QString::fromLatin1(bad));
        EXPECT_FALSE(dialog.size()) << bad;
        EXPECT_FALSE(ok->isEnabled()) << bad;
    }
}

TEST_F(WindowTest, DuringAConversionNothingIsAddedUntilItEnds) {
    window->show();
    window->setConverting(true);
    // The call returns false and the list stays empty, but the path is kept until the conversion
    // ends.
    EXPECT_FALSE(window->addFiles({clip("a.mp4")}));
    EXPECT_TRUE(app->list().empty());
    window->setConverting(false); // the waiting files come in now
    // Waits for the import to finish as well as for the item, so the fixture does not take the App
    // down in the middle of it.
    EXPECT_TRUE(WaitFor([&] { return app->list().count() == 1 && !window->importing(); }));
}

} // namespace
} // namespace clipmoth::app
