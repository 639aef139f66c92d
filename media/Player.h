#pragma once
// The preview player: plays one file (or anything libavformat opens) with its sound through SDL2
// and hands its pictures to a display, timed to the sound.
//
// Threads: every public call is made from the owner's thread unless it says otherwise. The sources
// of openAsync are probed on the player's opener thread. Each open source runs a demultiplexing thread, a
// video decoding thread, a video timing thread and an audio decoding thread; SDL's audio thread only copies
// from a buffer. Pictures reach the display through a slot that holds one picture (a picture not yet taken is
// replaced, never queued). The events are handed to the owner's dispatcher, which runs them on the owner's
// thread.
//
// Times are µs from the start of the source (the container's start time is 0).
#include "common/Dispatcher.h"
#include "common/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clipmoth::media {

enum class PlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };

// Seek flags: to a key frame (landing on the next key frame at or after the time), or to any
// frame (decoding from the key frame before it and showing the frame at the time).
constexpr int kSeekKeyFrame = 0;
constexpr int kSeekAnyFrame = 4;

// Volume steps of the sound, as the mixer counts them.
constexpr int kMaxVolume = 128;

struct PlayerEvents {
    std::function<void(PlayState)> onState;
    // The position of the picture shown (or, without pictures, of the sound heard).
    std::function<void(int64_t ptsUs)> onPosition;
    std::function<void()> onFileOpen;
    // A new picture waits in the display slot (takePicture). At most one of these is queued.
    std::function<void()> onFrame;
};

// A picture for the display: 32-bit, sized to fit the display box keeping the display aspect
// (sample aspect and rotation applied). The display centres it on black.
struct DisplayPicture {
    Image image;
    int64_t ptsUs = 0;
};

// The frame shown, at its decoded size (turned upright when the source says it is rotated), and
// the shape of its pixels (sample aspect ratio, 0:1 when the source does not say).
struct CapturedFrame {
    Image image;
    int sarNum = 0;
    int sarDen = 1;
};

// The answer to openAsync.
struct OpenResult {
    int opened = -1;         // the index of the name that opened and plays; -1: none opened
    bool superseded = false; // a newer open or a close came first: nothing of this open plays
};

// Figures of one run, for the benchmark.
struct PlayerStats {
    int64_t framesShown = 0;    // pictures put into the display slot
    int64_t framesDropped = 0;  // decoded frames skipped because they were late
    int64_t framesReplaced = 0; // pictures replaced in the slot before the display took them
    int64_t maxAvOffsetUs = 0;  // largest distance between a shown picture and the sound clock
    bool audioClock = false;    // timed to the sound (else to the wall clock)
};

// The size a picture of width x height (with that sample aspect, turned by rotation degrees)
// takes in a box, keeping its display aspect; both at least 1. sarNum 0 means square pixels.
void FitPicture(int width, int height, int sarNum, int sarDen, int rotation, int boxWidth, int boxHeight,
                int& outWidth, int& outHeight);

// The sound mixer's copy: src into dst at volume 0..kMaxVolume (silence when muted), 16-bit
// samples in the machine's byte order.
void MixSamples(uint8_t* dst, const uint8_t* src, int bytes, int volume, bool mute);

class Player {
public:
    explicit Player(Dispatcher dispatcher);
    ~Player(); // closes and waits for the threads
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void setEvents(PlayerEvents events);

    // The size of the display box in device pixels; pictures are made to fit it. Any thread.
    void setDisplaySize(int width, int height);

    // Applied by every later open (0 plays from the start).
    void setStartPosition(int64_t us);
    int64_t startPosition() const;

    // Opens the first of names that opens, in their order, and starts playing it, without holding
    // the owner's thread: the previous source is closed (waiting) and the names are probed on the
    // opener thread; the one that opened starts on the owner's thread just before done runs there
    // (through the dispatcher), with the start position set at this call. done runs once, unless
    // the player is destroyed first. A newer open or a close supersedes this one: its probe is
    // interrupted and done tells so. On failure nothing else is reported and the player stays
    // stopped. Without a dispatcher the names are opened before this returns.
    void openAsync(std::vector<std::string> names, std::function<void(OpenResult)> done);
    // An openAsync whose done has not run yet (and that no newer open or close superseded).
    bool opening() const;
    // Opens a source and starts playing it, probing it on the calling thread; true when it
    // opened. For the tools and tests that can wait; the windows use openAsync. The previous
    // source is closed first and any open under way superseded. On failure nothing is reported
    // and the player stays stopped.
    bool open(const std::string& name);
    // Stops playing and reports psStop (when something was open); supersedes an open under way. Without
    // waiting, the threads are told to end and are joined later (by the next open, a close with waiting, or
    // the destructor).
    void close(bool wait);
    bool isOpen() const;

    void pause();
    void resume();
    bool paused() const;

    // Seeks to a time (kSeekKeyFrame or kSeekAnyFrame); with wait, returns once the picture at
    // the new place is shown (or the seek is done, for a source without pictures). False when
    // nothing is open.
    bool seek(int64_t us, int flags, bool wait);

    // The position of the picture shown, or of the sound heard without pictures.
    int64_t currentPosition() const;
    // The length of the open source, 0 when unknown.
    int64_t durationUs() const;

    // The bit depth (24 or 32) of the captured frame.
    void setCaptureBits(int bits);
    int captureBits() const;
    // The frame shown; an empty image when nothing is shown.
    CapturedFrame currentFrame() const;

    // Volume 0..kMaxVolume and mute; take effect at once.
    void setAudioVolume(int volume);
    int audioVolume() const;
    void setMute(bool mute);
    bool mute() const;
    // False when the machine has no sound device (or the source no sound): the pictures then
    // play on the wall clock.
    bool hasAudioOutput() const;

    // The newest picture not yet taken, or null. Any thread.
    std::shared_ptr<const DisplayPicture> takePicture();

    PlayerStats stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace clipmoth::media
