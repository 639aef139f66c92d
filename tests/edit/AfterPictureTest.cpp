// The after picture is what the converted file gets: for a table of items (crop or not, enlarged
// or shrunk by the profile, flip, mirror, each family of effects, old film, a DVD title, a phone
// clip stored turned, an anamorphic source) the edit dialog's after picture at full size, made
// by the dialog's own chain, against the same picture of the file converted by the option
// builder's job through our transcoder and the frame-effects handler. Both are scaled to the
// size the after pane shows (or the file's picture size, when that is smaller) and compared by
// the PSNR of their luma.
#include "convert/OptionBuilder.h"
#include "edit/EditSession.h"
#include "edit/EffectTable.h"
#include "edit/FrameEffects.h"
#include "media/EventQueue.h"
#include "media/Libraries.h"
#include "media/Prober.h"
#include "media/Transcoder.h"
#include "profiles/ApplyProfile.h"
#include "profiles/Format.h"
#include "profiles/Panel.h"
#include "sources/DVDImport.h"
#include "sources/DVDPlugIn.h"
#include "sources/FileImport.h"
#include "tests/support/TestDvd.h"
#include "tests/support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace clipmoth::edit {
namespace {

enum class Source { Still, Turned, Anamorphic, DvdWide };

struct Case {
    const char* what;
    Source source;
    const char* profile;
    std::optional<CropRect> crop; // frame pixels of the upright picture
    std::vector<std::pair<const char*, int>> effects;
    MirrorSwitches switches;
};

// The sources, made once: a still picture of testsrc2 (so that a frame more or less cannot
// matter), the same stored turned a quarter as phones store portrait video, an anamorphic PAL
// frame of 16:9, and the test disc.
class AfterPictureTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        media::InitLibraries();
        s_dir = new test::TempDir;
        const std::string png = s_dir->file("still.png");
        const std::string png576 = s_dir->file("still576.png");
        const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "8",
                                               "-pix_fmt", "yuv420p"};
        auto loop = [&](const std::string& picture, const std::string& out, std::vector<std::string> extra) {
            std::vector<std::string> args = {"-loop", "1", "-framerate", "25", "-i", picture, "-t", "3"};
            args.insert(args.end(), extra.begin(), extra.end());
            args.insert(args.end(), h264.begin(), h264.end());
            args.push_back(out);
            return test::Ffmpeg(args);
        };
        s_ready = test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360", "-frames:v", "1", png}) &&
                  test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=720x576", "-frames:v", "1", png576}) &&
                  loop(png, s_dir->file("still.mp4"), {}) &&
                  loop(png576, s_dir->file("anamorphic.mp4"), {"-vf", "setsar=64/45"}) &&
                  test::Ffmpeg({"-i", s_dir->file("still.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                                s_dir->file("turned.mp4")});
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(s_ready);
        auto loaded = profiles::Catalogue::load(test::ProgramDir() + "format.dat");
        ASSERT_TRUE(loaded.ok()) << loaded.error().full();
        catalogue = std::move(*loaded);
    }

    // Fills the list with the case's source, the profile applied as the window applies it.
    void load(const Case& c, int profile, sources::SourceList& list) {
        auto prepare = [&](sources::TDVDItem& item) {
            profiles::ApplyProfileToItem(catalogue.at(profile), profile, item, c.source == Source::DvdWide);
        };
        if (c.source == Source::DvdWide) {
            const test::TestDisc& disc = test::TestDvd(true);
            ASSERT_TRUE(disc.ok);
            dvdSource = disc.folder;
            ASSERT_TRUE(sources::StartDVDPlugIn(plugin, test::ProgramDir()).ok()) << plugin.lastError();
            sources::DvdImportOptions options;
            options.prepareItem = prepare;
            sources::ImportDvdTitles(plugin, disc.folder, list, options);
            ASSERT_EQ(list.count(), 3);
            list.setCurrentIndex(2); // title 3: 16:9
            return;
        }
        const char* names[] = {"still.mp4", "turned.mp4", "anamorphic.mp4"};
        sources::ImportOptions options;
        options.prepareItem = prepare;
        ASSERT_EQ(sources::ImportFiles({s_dir->file(names[static_cast<int>(c.source)])}, list, options).added, 1);
        list.setCurrentIndex(0);
    }

    // The table below: the DVD title's row (dvdTitles) or every other row.
    void checkCases(bool dvdTitles);

    static test::TempDir* s_dir;
    static bool s_ready;
    profiles::Catalogue catalogue;
    sources::DVDPlugIn plugin;
    std::string dvdSource;
};

test::TempDir* AfterPictureTest::s_dir = nullptr;
bool AfterPictureTest::s_ready = false;

uint32_t fixedClock() {
    return 0x5eed;
}

int effectIndex(const char* name) {
    const EffectSetting* s = FindEffectSetting(name);
    EXPECT_NE(s, nullptr) << name;
    return s ? static_cast<int>(s - EffectSettings().data()) : 0;
}

// Converts the job the option builder makes of the item, with its effects, flip and mirror.
std::string convert(sources::TDVDItem& item, const profiles::Catalogue& catalogue, const std::string& folder,
                    const std::string& dvdSource, std::string& chain) {
    convert::BatchContext batch;
    batch.processorCount = 2;
    profiles::PanelModel panel;
    const bool dvd = !dvdSource.empty();
    auto out = convert::BuildOutputOptions(item, catalogue, convert::PanelChoicesOf(panel, folder, false, dvd),
                                           batch);
    EXPECT_TRUE(out.has_value());
    if (!out) return {};
    const size_t vf = out->options.find("-vf \"");
    chain = vf == std::string::npos ? "" : out->options.substr(vf + 5, out->options.find('"', vf + 5) - vf - 5);
    media::InputOptions in = convert::BuildInputOptions(item);
    if (dvd) in.fileName = sources::ItemLocatorText(item, dvdSource, 1);

    media::EventQueue queue;
    media::Transcoder transcoder(queue.dispatcher());
    FrameEffects effects(nullptr, OldFilm::TexturePathIn(test::ProgramDir()), fixedClock);
    media::TranscoderEvents events;
    bool done = false, failed = false;
    events.onTerminate = [&](int task, bool, bool taskFailed) {
        if (task < 0) done = true;
        failed = failed || taskFailed;
    };
    effects.connect(events);
    transcoder.setEvents(events);
    const int task = transcoder.AddTask(in.fileName, in);
    EXPECT_GE(task, 0) << transcoder.lastErrorMessage();
    if (task < 0) return {};
    EXPECT_GE(transcoder.SetOutput(task, out->fileName, *out), 0) << transcoder.lastErrorMessage();
    effects.setTaskEffects(task, item);
    transcoder.StartTask(1);
    for (int i = 0; i < 1200 && !done; ++i)
        queue.waitAndRun(std::chrono::milliseconds(50));
    EXPECT_TRUE(done && !failed) << transcoder.taskError(task);
    return out->fileName;
}

// The picture of the file at index n (0: the first).
TFastBMP filePicture(const std::string& file, int n) {
    media::Prober prober;
    EXPECT_TRUE(prober.open(file).ok()) << file;
    for (int i = 0; i <= n; ++i)
        EXPECT_TRUE(prober.decodeNextVideoFrame()) << file << " picture " << i;
    Image im;
    EXPECT_TRUE(prober.copyPicture(im, 3));
    return TFastBMP::CreateFromImage(im);
}

// Where the picture lies in the output frame: inside the bars of the chain's pad, if any.
CropRect pictureArea(const std::string& chain, int outW, int outH) {
    int pw = 0, ph = 0, px = 0, py = 0;
    const size_t pad = chain.find("pad=");
    if (pad == std::string::npos || std::sscanf(chain.c_str() + pad, "pad=%d:%d:%d:%d", &pw, &ph, &px, &py) != 4)
        return CropRect{0, 0, outW, outH};
    const double sx = double(outW) / pw, sy = double(outH) / ph;
    return CropRect{int(std::lround(px * sx)), int(std::lround(py * sy)), int(std::lround((pw - px) * sx)),
                    int(std::lround((ph - py) * sy))};
}

// The picture shrunk (or kept) to w x h by averaging the source pixels whose centres fall into
// each target pixel, centred as a video scaler is: no shift and no aliasing of its own.
std::vector<double> lumaAt(const TFastBMP& src, int w, int h) {
    std::vector<double> sum(size_t(w) * h, 0.0), count(size_t(w) * h, 0.0);
    for (int y = 0; y < src.height; ++y) {
        const int ty = std::min(h - 1, int((y + 0.5) * h / src.height));
        for (int x = 0; x < src.width; ++x) {
            const int tx = std::min(w - 1, int((x + 0.5) * w / src.width));
            const uint8_t* p = src.pixel(x, y);
            sum[size_t(ty) * w + tx] += 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
            count[size_t(ty) * w + tx] += 1;
        }
    }
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = count[i] > 0 ? sum[i] / count[i] : 0;
    return sum;
}

// PSNR of the luma of two pictures at w x h, leaving out a border of 2 pixels where the bars'
// edges blend into the picture.
double lumaPsnr(const TFastBMP& a, const TFastBMP& b, int w, int h) {
    const std::vector<double> la = lumaAt(a, w, h), lb = lumaAt(b, w, h);
    double sum = 0;
    int64_t n = 0;
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x) {
            const double d = la[size_t(y) * w + x] - lb[size_t(y) * w + x];
            sum += d * d;
            ++n;
        }
    const double mse = sum / double(std::max<int64_t>(1, n));
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

void AfterPictureTest::checkCases(bool dvdTitles) {
    const std::string outFolder = s_dir->file("out");
    std::filesystem::create_directories(outFolder);
    const CropRect repro{100, 40, 500, 300};
    const Case cases[] = {
        {"crop enlarged, brightness, mirror", Source::Still, "Nokia Lumia 510", repro, {{"brightness", 80}},
         {false, true}},
        {"whole frame shrunk, flip", Source::Still, "Nokia Asha 300", std::nullopt, {}, {true, false}},
        {"crop shrunk, contrast and saturation, flip", Source::Still, "Nokia Asha 300", CropRect{60, 20, 420, 300},
         {{"contrast", 40}, {"saturation", -60}}, {true, false}},
        {"crop shrunk, mosaic", Source::Still, "Nokia Asha 300", repro, {{"mosaic", 8}}, {}},
        {"whole frame enlarged, blur, mirror", Source::Still, "Nokia Lumia 510", std::nullopt, {{"blur", 2}},
         {false, true}},
        {"whole frame enlarged, sharpen", Source::Still, "Nokia Lumia 510", std::nullopt, {{"sharpen", 2}}, {}},
        {"whole frame shrunk, emboss", Source::Still, "Nokia Asha 300", std::nullopt, {{"emboss", 1}}, {}},
        {"crop enlarged, colour shifts", Source::Still, "Nokia Lumia 510", repro,
         {{"red", 60}, {"green", -40}, {"blue", 30}}, {}},
        {"whole frame enlarged, noise, mirror", Source::Still, "Nokia Lumia 510", std::nullopt, {{"noise", 4}},
         {false, true}},
        {"whole frame shrunk, old film", Source::Still, "Nokia Asha 300", std::nullopt, {{"oldFilm", 12}}, {}},
        {"DVD title 16:9, crop, brightness, mirror", Source::DvdWide, "Nokia Lumia 510",
         CropRect{120, 60, 600, 500}, {{"brightness", 30}}, {false, true}},
        {"phone clip stored turned, saturation, mirror", Source::Turned, "Nokia Lumia 510", std::nullopt,
         {{"saturation", 80}}, {false, true}},
        // Without effects the file is cropped in YUV 4:2:0, where odd edges must stay where chosen.
        {"crop enlarged, nothing else", Source::Still, "Nokia Lumia 510", repro, {}, {}},
        {"phone clip stored turned, crop, saturation, mirror", Source::Turned, "Nokia Lumia 510",
         CropRect{40, 60, 320, 560}, {{"saturation", 80}}, {false, true}},
        {"phone clip stored turned, crop enlarged, nothing else", Source::Turned, "Nokia Lumia 510",
         CropRect{30, 100, 330, 500}, {}, {}},
        {"anamorphic source, crop, contrast, flip", Source::Anamorphic, "Nokia Asha 300",
         CropRect{80, 40, 640, 520}, {{"contrast", 30}}, {true, false}},
    };
    for (const Case& c : cases) {
        if ((c.source == Source::DvdWide) != dvdTitles) continue;
        SCOPED_TRACE(c.what);
        const int profile = catalogue.findByName(c.profile);
        ASSERT_GE(profile, 0) << c.profile;
        sources::SourceList list;
        dvdSource.clear();
        load(c, profile, list);
        ASSERT_FALSE(HasFatalFailure());
        EditSession session(EditContext{list, &dvdSource, OldFilm::TexturePathIn(test::ProgramDir()), {}});
        session.open();
        ASSERT_TRUE(session.hasPicture());
        // A short part from 1 s on: the end first, then the start, whose picture stays shown.
        session.endTextEdited("00:00:01.6");
        session.startTextEdited("00:00:01");
        if (c.crop) {
            session.chooseCropPage();
            session.selectionChanged(SelectionFromCrop(*c.crop, session.displayGeometry()));
            ASSERT_TRUE(list.current()->crop.cropActive);
        }
        session.chooseEffectPage();
        // Old film reseeds its generator for every scratch line and speckle: the dialog's and the
        // job's reseed from the same fixed clock, so both draw the same scratches and speckle.
        session.oldFilm().random().SetSeedClock(fixedClock);
        session.setMirror(c.switches);
        for (const auto& [name, value] : c.effects)
            session.setEffect(effectIndex(name), value);
        const TFastBMP after = TFastBMP::CreateFromBitmap(session.afterPicture());
        const int64_t shownUs = session.positionUs();
        session.close();

        sources::TDVDItem& item = *list.current();
        EXPECT_EQ(item.effects.mirror, c.switches.mirror);
        EXPECT_EQ(item.effects.flip, c.switches.flip);
        std::string chain;
        const std::string file = convert(item, catalogue, outFolder, dvdSource, chain);
        ASSERT_FALSE(file.empty());
        // The file begins at the trim's start; the shown picture is this many pictures after it.
        const int n = int(std::lround(double(shownUs - item.trim.trimStart) / 40000.0));
        const TFastBMP output = filePicture(file, std::max(0, n));
        const CropRect area = pictureArea(chain, output.width, output.height);
        const TFastBMP inFile =
            TFastBMP::CreateFromPixels(output.pixel(area.left, area.top), area.width(), area.height(), output.rowStride);

        // The size the after pane shows the after picture at; a file whose picture is smaller
        // than that is compared at its own size, where it has all its detail.
        const double s = std::min(double(kAfterWidth) / after.width, double(kAfterHeight) / after.height);
        const int pw = std::min(area.width(), std::max(1, int(std::lround(after.width * s))));
        const int ph = std::min(area.height(), std::max(1, int(std::lround(after.height * s))));
        EXPECT_GE(lumaPsnr(after, inFile, pw, ph), 35.0) << chain;
        std::remove(file.c_str());
    }
}

TEST_F(AfterPictureTest, AfterPictureIsTheConvertedFilesPicture) {
    checkCases(false);
}

// A DVD title's time 0 is its first picture even where its sound starts a little before it:
// otherwise the dialog shows the picture before the one the file starts with.
TEST_F(AfterPictureTest, DvdTitlesAfterPictureIsTheConvertedFilesPicture) {
    checkCases(true);
}

} // namespace
} // namespace clipmoth::edit
