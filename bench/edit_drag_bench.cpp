// Slider-drag latency of the edit dialog: from an effect slider's value change to the "after"
// picture ready to paint (the effect chain run by the dialog's session and the picture scaled to
// the after pane, as the pane does), on a 1920 x 1080 source with every effect on. The goal is
// one playback tick (33 ms).
//   Drag:    while the slider is held (the chain runs on a preview-sized copy).
//   Release: the full-size picture shown when the slider is let go.
#include "edit/EditSession.h"
#include "edit/OldFilm.h"
#include "edit/ui/EditWidgets.h"
#include "media/Libraries.h"
#include "platform/ProgramFolder.h"
#include "sources/FileImport.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

using namespace clipmoth;
namespace fs = std::filesystem;

class NoView : public edit::EditView {
public:
    void refresh(unsigned) override {}
    void showMessage(const std::string&) override {}
    void enterBusy() override {}
    void leaveBusy() override {}
    void startPlayTimer(int) override {}
    void stopPlayTimer() override {}
    void startSeekTimer(int) override {}
    void stopSeekTimer() override {}
    void showSeeking() override {}
};

struct Fixture {
    fs::path dir;
    sources::SourceList list;
    std::unique_ptr<edit::EditSession> session;
    NoView view;

    bool make() {
        dir = fs::temp_directory_path() / ("clipmoth-drag-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string clip = (dir / "hd.mp4").string();
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=2 "
            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" +
            clip + "'";
        if (std::system(command.c_str()) != 0) return false;
        if (sources::ImportFiles({clip}, list, {}).added != 1) return false;
        list.setCurrentIndex(0);
        session = std::make_unique<edit::EditSession>(
            edit::EditContext{list, nullptr, edit::OldFilm::TexturePathIn(platform::ProgramFolder()), {}});
        session->setView(&view);
        session->openTexture();
        session->open();
        if (!session->hasPicture()) return false;
        // Every effect on.
        const int values[12] = {30, 20, 40, 4, 2, 2, 1, 20, 10, 10, -10, 5};
        for (int i = 0; i < 12; ++i)
            session->setEffect(i, values[i]);
        return true;
    }
    ~Fixture() {
        session.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    static const bool ok = f.make();
    (void)ok;
    return f;
}

void run(benchmark::State& state, bool dragging) {
    media::InitLibraries();
    Fixture& f = fixture();
    if (!f.session || !f.session->hasPicture()) {
        state.SkipWithError("no 1080p clip (is the ffmpeg program installed?)");
        return;
    }
    f.session->setSliderDragging(dragging);
    int v = 30;
    for (auto _ : state) {
        v = v == 30 ? 31 : 30; // a slider step
        f.session->setEffect(0, v);
        const edit::TFastBMP& after = f.session->afterPicture();
        const QImage view(after.bits, after.width, after.height, after.rowStride, QImage::Format_BGR888);
        QRect target;
        QImage shown = edit::ui::FitPicture(view, QSize(edit::kAfterWidth, edit::kAfterHeight), 1.0, &target);
        benchmark::DoNotOptimize(shown.constBits());
    }
    state.counters["after_w"] = f.session->afterPicture().width;
    f.session->setSliderDragging(false);
}

void BM_SliderDrag1080p(benchmark::State& state) {
    run(state, true);
}
void BM_SliderRelease1080p(benchmark::State& state) {
    run(state, false);
}

BENCHMARK(BM_SliderDrag1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SliderRelease1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
