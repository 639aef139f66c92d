#pragma once
// The edit dialog's decoder and the thread it decodes on. The session asks for pictures (open a
// source; the picture shown at a time; the next pictures up to a time) and gets each answer back
// on its own thread through the dispatcher, with the continuation it gave. The newest request
// wins: one not yet started is replaced by the next, and the answer to an older request (a late
// picture) is dropped with its continuation. Answers pass through a slot that holds one.
//
// Without a dispatcher (the tests of the session's logic) every request is decoded at once on
// the caller's thread and its continuation runs before the request returns.
//
// Thread: the owner's thread (the interface thread in the program) for every public call and
// every continuation. The decoder belongs to the feed's worker; with no dispatcher, to the owner.
// m_lock guards m_pending and m_stop.
#include "common/Dispatcher.h"
#include "edit/FastBMP.h"
#include "edit/NewestAnswer.h"
#include "media/Prober.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace clipmoth::edit {

struct FeedAnswer {
    uint64_t request = 0;
    // open: the first source that opened with a picture stream, and that stream's facts.
    bool opened = false;
    int64_t frameIntervalUs = 40000;
    int64_t lengthUs = 0; // the container's or the picture stream's, the longer
    // seek and next: at least one picture was decoded; the last one, and its time.
    bool decoded = false;
    bool endOfStream = false;
    TFastBMP picture; // empty when the decoded picture could not be copied
    int64_t positionUs = 0;
};

class PictureFeed {
public:
    using Then = NewestAnswer<FeedAnswer>::Then;

    explicit PictureFeed(Dispatcher dispatcher);
    ~PictureFeed();
    PictureFeed(const PictureFeed&) = delete;
    PictureFeed& operator=(const PictureFeed&) = delete;

    // The first of the sources that opens with a picture stream (a DVD title is tried from each
    // chapter in turn).
    void open(std::vector<std::string> sources, Then then);
    // The picture whose time span holds targetUs.
    void seek(int64_t targetUs, Then then);
    // Pictures on from the current one until one whose span reaches targetUs, at most maxFrames.
    void next(int64_t targetUs, int maxFrames, Then then);
    // Drops what is unanswered and closes the source.
    void close();
    // A request is on its way (always false without a dispatcher).
    bool waiting() const { return m_answers.waiting(); }

private:
    enum class Kind { Open, Seek, Next, Close };
    struct Request {
        Kind kind = Kind::Close;
        uint64_t id = 0;
        std::vector<std::string> sources;
        int64_t targetUs = 0;
        int maxFrames = 1;
    };
    void submit(Request request, Then then);
    FeedAnswer decode(const Request& request); // on the decoder's thread
    void takePicture(FeedAnswer& answer) const;
    void loop(); // the worker

    Dispatcher m_dispatch;
    media::Prober m_decoder;
    int64_t m_intervalUs = 40000; // the open source's picture interval; decoder's thread

    NewestAnswer<FeedAnswer> m_answers;

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::optional<Request> m_pending;
    bool m_stop = false;
    std::thread m_thread; // started with a dispatcher
};

} // namespace clipmoth::edit
