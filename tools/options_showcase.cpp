// Shows the options and update windows on their own, to look at them (under Xvfb for pictures):
//   options_showcase options FOLDER            the options dialog over the settings in FOLDER
//   options_showcase update FOLDER URL...      the download window fetching URL... into FOLDER
// FOLDER stands in for the program folder; nothing else is touched.
#include "controls/Look.h"
#include "options/UpdateSettings.h"
#include "options/ui/OptionsDialog.h"
#include "options/ui/UpdateUi.h"
#include "options/ui/UpdateWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <iostream>

namespace {

// Boxes print their text instead of waiting for a person.
class PrintingView : public clipmoth::options::UpdateView {
public:
    void setChecking(bool) override {}
    void showTip(const std::string& text) override { std::cout << "Tips: " << text << std::endl; }
    bool askOkCancel(const std::string& text) override {
        std::cout << "Tips (OK): " << text << std::endl;
        return true;
    }
    void openWebAddress(const std::string& url) override { std::cout << "open " << url << std::endl; }
    void showDownload(const std::vector<clipmoth::options::ManifestFile>&) override {}
};

} // namespace

int main(int argc, char** argv) {
    using namespace clipmoth;
    QApplication app(argc, argv);
    controls::look::installFontSubstitutions();
    if (argc < 3) {
        std::cerr << "usage: options_showcase options FOLDER | update FOLDER URL...\n";
        return 2;
    }
    const std::string mode = argv[1];
    app::Settings settings(argv[2]);
    if (mode == "options") {
        options::UpdateUi update(settings, "6.2");
        options::OptionsDialog dialog(settings, &update);
        return dialog.exec() == QDialog::Accepted ? 0 : 1;
    }
    if (mode == "update") {
        std::vector<options::ManifestFile> files;
        for (int i = 3; i < argc; ++i)
            files.push_back({argv[i], ""});
        PrintingView view;
        options::DownloadSetup setup;
        setup.programFolder = settings.programFolder();
        setup.programName = "clipmoth";
        setup.publicKey = options::UpdatePublicKey(settings).value_or("");
        options::UpdateWindow window(view, settings, setup, files);
        return window.exec() == QDialog::Accepted ? 0 : 1;
    }
    return 2;
}
