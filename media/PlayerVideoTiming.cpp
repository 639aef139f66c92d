// The player's video timing thread: shows each picture when the clock reaches it, leaves out
// the late ones, and reports the end of the source.
#include "media/PlayerSession.h"

#include "media/PlayerPicture.h"

#include <algorithm>
#include <chrono>

namespace clipmoth::media {

using namespace std::chrono_literals;

// Holds mutex for the whole loop except inside the waits and around showPicture. Each pass looks
// at the head of frames afresh and either drops it, waits a little or shows it, so a seek, a pause
// or a clock change during a wait is noticed on the next pass.
void PlayerSession::videoTimingLoop() {
    std::unique_lock lock(mutex);
    int64_t lastTickNs = 0;
    while (!aborted) {
        const int s = serial.load();
        if (frames.empty() || videoIndex < 0) {
            const bool videoDone = videoIndex < 0 || videoDoneSerial == s;
            const bool audioDone = !useAudio || audioDoneSerial == s;
            // Not while paused: a source that ends at once would otherwise be sought back and ended
            // again without end.
            if (videoDone && audioDone && !paused && endReportedSerial != s && seekHandledSerial == s &&
                demuxEnded) {
                // Set before posting, so each serial reports its end at most once.
                endReportedSerial = s;
                post([](PlayerShared& sh) {
                    if (sh.events.onState) sh.events.onState(PlayState::psEnd);
                });
            }
            if (videoIndex < 0 && SteadyNowNs() - lastTickNs > 100'000'000) {
                // Without pictures the position follows the sound.
                lastTickNs = SteadyNowNs();
                int64_t now = 0;
                // The upper bound is never below now, so a time past durationUs goes through
                // unchanged and only negative times are raised to 0.
                if (clockNow(now))
                    postPosition(std::clamp<int64_t>(now, 0, std::max<int64_t>(durationUs, now)));
            }
            framesCv.wait_for(lock, 10ms);
            continue;
        }
        VideoItem& head = frames.front();
        if (head.serial != s) {
            frames.pop_front();
            framesCv.notify_all();
            continue;
        }
        // A serial can end without a picture shown, so the sound and the threads waiting on
        // stateCv are released here too.
        if (!head.frame) {
            videoDoneSerial = s;
            releaseSound();
            frames.pop_front();
            framesCv.notify_all();
            stateCv.notify_all();
            continue;
        }
        // The first picture of a serial skips the pause and clock checks: a seek while paused
        // still shows its picture, and the wall clock below starts from it.
        const bool first = shownSerial != s;
        int64_t offset = 0;
        if (!first) {
            if (paused) {
                framesCv.wait_for(lock, 20ms);
                continue;
            }
            int64_t now = 0;
            if (!clockNow(now)) {
                framesCv.wait_for(lock, 5ms);
                continue;
            }
            const int64_t delay = head.ptsUs - now;
            // Up to 1 ms early counts as due. With 15000 µs to go the wait is cut to 10000, then
            // the clock is read again.
            if (delay > 1000) {
                framesCv.wait_for(lock, std::chrono::microseconds(std::min<int64_t>(delay, 10000)));
                continue;
            }
            // Late: when the next picture is due already, this one is skipped.
            if (frames.size() > 1 && frames[1].frame && frames[1].serial == s && now >= frames[1].ptsUs) {
                // With pictures at 1000000 and 1040000 and the clock at 1045000, the first is
                // dropped and 45000 stored; videoDecodeLoop reads that to decide whether to skip
                // frames.
                videoLateUs.store(now - head.ptsUs, std::memory_order_relaxed);
                frames.pop_front();
                framesCv.notify_all();
                ++shared->framesDropped;
                continue;
            }
            offset = std::abs(now - head.ptsUs);
            videoLateUs.store(now - head.ptsUs, std::memory_order_relaxed);
        }
        // Moved out before the pop, which destroys what head refers to. Unlocking lets the decoder
        // refill the queue during the slow scaling.
        VideoItem item = std::move(head);
        frames.pop_front();
        lock.unlock();
        framesCv.notify_all();
        if (!first && useAudio && audioDoneSerial != s) {
            int64_t prev = shared->maxAvOffsetUs.load();
            // Atomic maximum: a failed exchange reloads prev, and the loop ends once the stored
            // value is at least offset.
            while (offset > prev && !shared->maxAvOffsetUs.compare_exchange_weak(prev, offset)) {
            }
        }
        showPicture(item, first);
        lock.lock();
        // The serial may have changed while unlocked; an outdated picture must not count as the
        // new serial's first.
        if (item.serial == serial.load()) {
            shownSerial = item.serial;
            releaseSound();
            if (first) {
                wallBaseUs = item.ptsUs;
                // Read after showPicture, so the time spent converting the first picture does not
                // count as played.
                wallAtNs = SteadyNowNs();
                wallValid = true;
                if (paused) {
                    frozenUs = item.ptsUs;
                    frozenValid = true;
                }
            }
        }
        stateCv.notify_all();
    }
}

void PlayerSession::showPicture(VideoItem& item, bool /*firstOfSerial*/) {
    AVFrame* f = item.frame.get();
    int boxW = shared->displayWidth.load();
    int boxH = shared->displayHeight.load();
    int sarNum = f->sample_aspect_ratio.num;
    int sarDen = f->sample_aspect_ratio.den;
    int pw = 0, ph = 0;
    FitPicture(f->width, f->height, sarNum, sarDen, rotation, boxW, boxH, pw, ph);
    const bool turned = rotation == 90 || rotation == 270;
    // Scaling comes before turning, so the sides swap: an upright 540x960 at 90 degrees is scaled
    // to 960x540 first.
    const int sw = turned ? ph : pw;
    const int sh = turned ? pw : ph;
    auto picture = std::make_shared<DisplayPicture>();
    picture->ptsUs = item.ptsUs;
    // An HDR picture is shown as the SDR picture a conversion makes of it, mapped at the size
    // it is shown at.
    if (IsHdrFrame(f))
        if (const AVFrame* mapped = displayToneMap.map(f, sw, sh)) f = const_cast<AVFrame*>(mapped);
    // The call may free the old context and return another, so its result must replace
    // displayScaler.
    displayScaler =
        sws_getCachedContext(displayScaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), sw,
                             sh, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!displayScaler) return;
    Image scaled = Image::blank(sw, sh, 4);
    uint8_t* dst[4] = {scaled.data.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {scaled.stride, 0, 0, 0};
    sws_scale(displayScaler, f->data, f->linesize, 0, f->height, dst, dstStride);
    picture->image = rotation ? RotateImage(scaled, rotation) : std::move(scaled);

    bool wasEmpty;
    {
        std::lock_guard lock(shared->slotMutex);
        // A picture still in the slot was announced already, so replacing it posts no second
        // onFrame.
        wasEmpty = !shared->slot;
        if (!wasEmpty) ++shared->framesReplaced;
        shared->slot = std::move(picture);
        // Keeps the decoded frame, not the tone-mapped one, and leaves item.frame null for the
        // caller.
        shared->shown = std::move(item.frame);
        shared->shownRotation = rotation;
    }
    ++shared->framesShown;
    postPosition(item.ptsUs);
    if (wasEmpty)
        post([](PlayerShared& sh) {
            if (sh.events.onFrame) sh.events.onFrame();
        });
}
} // namespace clipmoth::media
