// Throughput of every effect routine on a 1280 x 720 frame, in megapixels per second
// (the "Mpx/s" counter), plus the whole hook path for a typical brightness/contrast/saturation job.
#include "edit/Effects.h"
#include "edit/FastBMP.h"
#include "edit/FrameEffects.h"
#include "edit/OldFilm.h"
#include "media/Libraries.h"
#include "platform/ProgramFolder.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

using namespace clipmoth::edit;

// Benchmarks that run one bitmap routine, or a chain of them, again and again on a generated
// picture and report the speed as pixels handled per second. The plain effects go through
// runRoutine, which owns the bitmap and the loop and calls setRate once the loop has ended. The
// blend, resize, hook and old film cases need other inputs or set-up, so they keep loops of their
// own. Input bitmaps are built before the loop starts, which keeps that work out of the measured
// time.
constexpr int kW = 1280;
constexpr int kH = 720;

// The pattern varies along both axes, so neighbouring pixels differ. The casts wrap the first two
// channels at 256: x = 100, y = 10 gives 310, stored as 54, then 110, then 252. The third channel
// never wraps, because y / 3 reaches 239 at most.
TFastBMP frame() {
    TFastBMP bmp = TFastBMP::CreateBlank(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = bmp.pixel(x, y);
            p[0] = static_cast<uint8_t>(x * 3 + y);
            p[1] = static_cast<uint8_t>(x ^ y);
            p[2] = static_cast<uint8_t>(255 - y / 3);
        }
    return bmp;
}

// Call it after the loop, when iterations() holds the final count. kIsRate divides the total by
// the elapsed time: a 1280 x 720 frame is 0.9216 megapixels, so 100 iterations in one second show
// as 92.16.
void setRate(benchmark::State& state, int width = kW, int height = kH) {
    state.counters["Mpx/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * width * height / 1e6, benchmark::Counter::kIsRate);
}

// The bitmap is not refilled between iterations: a routine that writes in place gets its own
// previous result as the next input.
void runRoutine(benchmark::State& state, const std::function<void(TFastBMP&)>& routine) {
    TFastBMP bmp = frame();
    for (auto _ : state) {
        routine(bmp);
        // These two calls make the compiler treat the pixels as read, so it cannot drop the
        // routine's writes as unused.
        benchmark::DoNotOptimize(bmp.bits);
        benchmark::ClobberMemory();
    }
    setRate(state);
}

void BM_FlipVertical(benchmark::State& s) {
    runRoutine(s, [](TFastBMP& b) { FxFlipVertical(b); });
}
void BM_Mirror(benchmark::State& s) {
    runRoutine(s, [](TFastBMP& b) { FxMirror(b); });
}
void BM_Brightness(benchmark::State& s) {
    runRoutine(s, [](TFastBMP& b) { FxBrightness(b, 60); });
}
void BM_Contrast(benchmark::State& s) {
    runRoutine(s, [](TFastBMP& b) { FxContrast(b, 60); });
}
void BM_Saturation(benchmark::State& s) {
    runRoutine(s, [](TFastBMP& b) { FxSaturation(b, 350); });
}
void BM_Mosaic(benchmark::State& s) {
    // range(0) is the value given by Arg() at registration; one number serves as both block width
    // and block height.
    const int block = static_cast<int>(s.range(0));
    runRoutine(s, [block](TFastBMP& b) { FxMosaic(b, block, block); });
}
void BM_Blur(benchmark::State& s) {
    const int passes = static_cast<int>(s.range(0));
    runRoutine(s, [passes](TFastBMP& b) { FxBlur(b, passes); });
}
void BM_Sharpen(benchmark::State& s) {
    const int radius = static_cast<int>(s.range(0));
    runRoutine(s, [radius](TFastBMP& b) { FxSharpen(b, radius); });
}
void BM_Emboss(benchmark::State& s) {
    runRoutine(s, [](TFastBMP& b) { FxEmboss(b); });
}
void BM_Noise(benchmark::State& s) {
    runRoutine(s, [](TFastBMP& b) { FxNoise(b, 60); });
}
void BM_ColorShift(benchmark::State& s) {
    runRoutine(s, [](TFastBMP& b) { FxColorShift(b, 20, -30, 40); });
}

void BM_MultiplyBlend(benchmark::State& state) {
    TFastBMP target = TFastBMP::CreateBlank(kW, kH), picture = frame(), texture = frame();
    for (auto _ : state) {
        FxMultiplyBlend(target, picture, texture, 255);
        benchmark::DoNotOptimize(target.bits);
        benchmark::ClobberMemory();
    }
    setRate(state);
}

// Resizing: the rate counts target pixels.
void BM_ResizeBilinearUp(benchmark::State& state) {
    // The target is four times as wide and three times as high as the source.
    TFastBMP source = TFastBMP::CreateBlank(320, 240), target = TFastBMP::CreateBlank(kW, kH);
    for (auto _ : state) {
        source.ResizeBilinear(target);
        benchmark::DoNotOptimize(target.bits);
    }
    setRate(state);
}
void BM_ResizeNearestUp(benchmark::State& state) {
    TFastBMP source = TFastBMP::CreateBlank(320, 240), target = TFastBMP::CreateBlank(kW, kH);
    for (auto _ : state) {
        source.ResizeNearest(target);
        benchmark::DoNotOptimize(target.bits);
    }
    setRate(state);
}
void BM_ResizeNearestDown(benchmark::State& state) {
    TFastBMP source = frame(), target = TFastBMP::CreateBlank(640, 360);
    for (auto _ : state) {
        source.ResizeNearest(target);
        benchmark::DoNotOptimize(target.bits);
    }
    // The target's size is passed because the default would count 0.9216 megapixels per iteration
    // instead of the 0.2304 written.
    setRate(state, 640, 360);
}

void BM_ChainBrightnessContrastSaturation(benchmark::State& state) {
    EffectValues v;
    // Keep these three values equal to those in BM_HookBrightnessContrastSaturation: the gap
    // between the two results is then the cost of going through the hook.
    v.brightness = 30;
    v.contrast = 40;
    v.saturation = 60;
    runRoutine(state, [v](TFastBMP& b) { ApplyEffectChain(b, v, {}); });
}

// The hook as the transcoder calls it: look-up, lock, chain in place on the frame.
void BM_HookBrightnessContrastSaturation(benchmark::State& state) {
    TFastBMP bmp = frame();
    FrameEffects effects;
    EffectValues v;
    v.brightness = 30;
    v.contrast = 40;
    v.saturation = 60;
    effects.setTaskEffects(0, v);
    clipmoth::media::HookFrame hook;
    // Must be the number given to setTaskEffects, since the effects are stored per task.
    hook.task = 0;
    // The hook frame only points at the bitmap's pixels, so bmp has to outlive the loop.
    hook.data = bmp.bits;
    hook.width = kW;
    hook.height = kH;
    hook.stride = bmp.rowStride;
    for (auto _ : state) {
        effects.onVideoHook(hook);
        benchmark::ClobberMemory();
    }
    setRate(state);
}

void BM_OldFilmPass(benchmark::State& state) {
    clipmoth::media::InitLibraries();
    OldFilm film;
    if (!film.openTexture(OldFilm::TexturePathIn(clipmoth::platform::ProgramFolder()))) {
        state.SkipWithError("no Data/oldfilm.dat beside the benchmark");
        return;
    }
    // Done once before the loop, with the width of the frame the pass will receive.
    film.RebuildScratchLines(15, kW);
    const TFastBMP source = frame();
    for (auto _ : state) {
        // The result is a new bitmap per pass, so making and releasing it counts in the time.
        TFastBMP out = film.OldFilmPass(source);
        benchmark::DoNotOptimize(out.bits);
    }
    setRate(state);
}

BENCHMARK(BM_FlipVertical);
BENCHMARK(BM_Mirror);
BENCHMARK(BM_Brightness);
BENCHMARK(BM_Contrast);
BENCHMARK(BM_Saturation);
// Each Arg() registers a separate run, reported as BM_Mosaic/1 and BM_Mosaic/10.
BENCHMARK(BM_Mosaic)->Arg(1)->Arg(10);
BENCHMARK(BM_Blur)->Arg(1)->Arg(10);
BENCHMARK(BM_Sharpen)->Arg(1)->Arg(10);
BENCHMARK(BM_Emboss);
BENCHMARK(BM_Noise);
BENCHMARK(BM_ColorShift);
BENCHMARK(BM_MultiplyBlend);
BENCHMARK(BM_ResizeBilinearUp);
BENCHMARK(BM_ResizeNearestUp);
BENCHMARK(BM_ResizeNearestDown);
BENCHMARK(BM_ChainBrightnessContrastSaturation);
BENCHMARK(BM_HookBrightnessContrastSaturation);
BENCHMARK(BM_OldFilmPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
