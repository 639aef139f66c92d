// The profile chooser on its own, over the shipped catalogue and one sample source item, with its
// settings in a temporary folder. Shows a window to try the chooser, or with --shot writes a
// picture of the open panel:
//   chooser_showcase [--shot OUT.png] [--page N] [--hover I] [--scroll PIXELS]
#include "settings/Settings.h"
#include "platform/ProgramFolder.h"
#include "profiles/Chooser.h"
#include "profiles/art/ArtLook.h"
#include "profiles/ui/ProfileBar.h"
#include "profiles/ui/ProfileMenu.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

using namespace clipmoth;
using namespace clipmoth::profiles;

namespace {

// Stands in for the main window behind the chooser: a plain surface with a 44 pixel header band.
// The header is painted after the surface because it covers the surface's top.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), art::qc(art::colour::kSurface));
        p.fillRect(QRect(0, 0, width(), 44), art::qc(art::colour::kHeader));
        p.setPen(art::qc(art::colour::kTextOnDark));
        p.setFont(art::artFont(15, QFont::Bold));
        p.drawText(QRect(16, 0, width(), 44), Qt::AlignVCenter, QStringLiteral("Clipmoth"));
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Done before any font or widget is made, so that all of them are created with the
    // substitutions in place.
    controls::look::installFontSubstitutions();
    QString shot;
    // A hover of -1 means that no picture is pointed at.
    int page = ProfileChooser::kStartPage, hover = -1, scroll = 0;
    // Taken from Qt and not from argv, so that options Qt handles itself, such as -platform, are
    // already gone.
    const QStringList args = app.arguments();
    // An option counts only with a value after it, and ++i steps over that value. With "--page 2
    // --shot" the page is set, while the lone --shot is ignored and the window opens for use.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--shot")
            shot = args[++i];
        else if (args[i] == "--page")
            page = args[++i].toInt();
        else if (args[i] == "--hover")
            hover = args[++i].toInt();
        else if (args[i] == "--scroll")
            scroll = args[++i].toInt();
    }

    auto loaded = Catalogue::load(platform::ProgramFolder() + "format.dat");
    if (!loaded.ok()) {
        std::fprintf(stderr, "%s\n", loaded.error().full().c_str());
        return 1;
    }
    Catalogue catalogue = std::move(loaded.value());
    // Declared before the settings that use its path, so it outlives them; the folder is deleted
    // when main returns.
    QTemporaryDir settingsDir;
    app::Settings settings(settingsDir.path().toStdString());
    // A few recent choices, so the Recent page shows pictures.
    const char* recent[] = {"Nokia Lumia 920", "YouTube HD (720p)", "MP4 Video (H.264/AAC)",
                            "Nokia Asha 311",  "MP3 Audio",         "Nokia N8"};
    // Slots count from 1, so the six names fill slots 1 to 6 in the order given.
    int slot = 1;
    for (const char* name : recent)
        settings.setRecent(slot++, catalogue.findByName(name));
    settings.setDefaultProfile(catalogue.findByName("Nokia Lumia 920"));

    sources::SourceList list;
    auto item = sources::SourceList::createItem();
    item->source.sourceName = "holiday.mp4";
    // Durations are in microseconds: 95'000'000 is 95 seconds.
    item->source.durationUs = 95'000'000;
    item->source.sourceWidth = 1280;
    item->source.sourceHeight = 720;
    item->source.sourceVideoBitRate = 4'000'000;
    item->source.sourceAudioBitRate = 128'000;
    item->output.volume = -1;
    item->output.aspectText = "Auto";
    list.append(std::move(item));
    PanelModel panel;

    Backdrop window;
    window.setWindowTitle(QStringLiteral("Clipmoth - profile chooser"));
    window.setFixedSize(882, 410);
    SettingsChoiceStore<app::Settings> store(settings);
    // The catalogue, store, list and panel are declared above the chooser, so they are destroyed
    // after it.
    ProfileChooser chooser(catalogue, store, list, panel, {});
    // The window is the parent and deletes the label.
    auto* label = new QLabel(QStringLiteral("Output Format:"), &window);
    label->setFont(art::artFont(12, QFont::DemiBold));
    label->setGeometry(14, 62, 100, 21);
    const ui::ChooserWidgets w = ui::CreateChooserWidgets(chooser, &window);
    w.bar->move(118, 62);
    chooser.host().showMessage = [&window](const std::string& text) {
        QMessageBox::information(&window, QStringLiteral("Tips"), QString::fromStdString(text));
    };
    // Runs when a profile is applied: repaints the bar and prints the result from the list's first
    // item, which the chooser was given to work on. The flush makes the line appear at once even
    // when the output goes to a pipe.
    chooser.host().profileApplied = [&, bar = w.bar](int p) {
        bar->update();
        std::printf("applied %d: %s, %s\n", p, list.at(0).output.profileName.c_str(),
                    list.at(0).texts.outputSizeText.c_str());
        std::fflush(stdout);
    };

    window.show();
    // The page is chosen before the panel opens, so the opening already shows it.
    if (page != ProfileChooser::kStartPage) chooser.selectPage(page);
    chooser.open();
    if (shot.isEmpty()) return app.exec();

    // Run the opening to its end, then point at a picture and grab the window.
    for (int t = 0; t < 200; ++t)
        chooser.tick();
    // Scrolled before the hover, because the mouse position below is worked out from the scroll
    // offset.
    chooser.setScroll(scroll);
    // An index outside the current page leaves the picture without a hover.
    if (hover >= 0 && hover < chooser.current().Engine.count()) {
        const TSprite& s = chooser.current().Engine.at(hover);
        // Picture positions are in the scrolled content, the mouse position in the visible canvas.
        // A picture at y 300 and 40 high, scrolled by 100, is hit at 300 + 20 - 100 = 220.
        chooser.canvasMouseMove(s.x() + s.w() / 2, s.y() + s.h() / 2 - chooser.scrollOffset());
        chooser.tick();
    }
    // No event loop runs in this mode, so pending events are handled here before the grab. The
    // exit code tells whether the picture was saved.
    app.processEvents();
    return window.grab().save(shot) ? 0 : 1;
}
