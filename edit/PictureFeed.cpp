/*
 * Runs picture requests one at a time against a single decoder, on a worker thread or, without a
 * dispatcher, on the caller's. Each public call fills a Request for submit, which gives it an id
 * from m_answers and leaves it in m_pending; loop takes it out, decodes it and posts the answer
 * under that id. The decoder's place in the stream and m_intervalUs carry over between requests,
 * so a source must be opened before seek or next.
 */
#include "edit/PictureFeed.h"

#include "common/Image.h"

#include <algorithm>

namespace clipmoth::edit {

namespace {

// Pictures a seek may decode forward from its key frame before it gives up (a broken file).
constexpr int kMaxSeekFrames = 5000;

} // namespace

PictureFeed::PictureFeed(Dispatcher dispatcher)
    : m_dispatch(dispatcher), m_answers(std::move(dispatcher)) {
    // Started in the body, once every member loop uses exists.
    if (m_dispatch) m_thread = std::thread([this] { loop(); });
}

PictureFeed::~PictureFeed() {
    if (!m_thread.joinable()) return;
    {
        // Set under the lock: otherwise the worker could test m_stop, miss the notify and sleep
        // on, and join would hang.
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void PictureFeed::open(std::vector<std::string> sources, Then then) {
    Request r;
    r.kind = Kind::Open;
    r.sources = std::move(sources);
    submit(std::move(r), std::move(then));
}

void PictureFeed::seek(int64_t targetUs, Then then) {
    Request r;
    r.kind = Kind::Seek;
    r.targetUs = targetUs;
    submit(std::move(r), std::move(then));
}

void PictureFeed::next(int64_t targetUs, int maxFrames, Then then) {
    Request r;
    r.kind = Kind::Next;
    r.targetUs = targetUs;
    r.maxFrames = std::max(1, maxFrames);
    submit(std::move(r), std::move(then));
}

void PictureFeed::close() {
    // A default Request has kind Close; it also replaces a request not yet started.
    submit(Request{}, nullptr);
}

void PictureFeed::submit(Request request, Then then) {
    if (!m_dispatch) {
        request.id = m_answers.ask(nullptr);
        FeedAnswer answer = decode(request);
        if (then) then(answer);
        return;
    }
    request.id = m_answers.ask(std::move(then));
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_pending = std::move(request); // one not started yet is replaced
    }
    m_wake.notify_all();
}

void PictureFeed::loop() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_stop || m_pending; });
        if (m_stop) return;
        // Moving out leaves the optional engaged, so without the reset the next wait would return
        // at once with an emptied request.
        const Request request = std::move(*m_pending);
        m_pending.reset();
        // Decoding runs unlocked so that submit does not hold up the owner's thread.
        hold.unlock();
        FeedAnswer answer = decode(request);
        if (request.kind != Kind::Close) m_answers.post(std::move(answer));
        hold.lock();
    }
}

void PictureFeed::takePicture(FeedAnswer& answer) const {
    Image picture;
    if (!m_decoder.copyPicture(picture, 3)) return;
    answer.picture = TFastBMP::CreateFromImage(picture);
    answer.positionUs = m_decoder.positionUs();
}

FeedAnswer PictureFeed::decode(const Request& request) {
    FeedAnswer answer;
    answer.request = request.id;
    switch (request.kind) {
    case Kind::Close:
        m_decoder.close();
        break;
    case Kind::Open: {
        m_decoder.close();
        for (const std::string& source : request.sources) {
            answer.opened = m_decoder.open(source).ok() && !m_decoder.videoStreams().empty();
            if (answer.opened) break;
        }
        if (!answer.opened) break;
        const media::VideoStreamInfo* v = m_decoder.defaultVideoStream();
        m_intervalUs = 40000;
        // 30000/1001 gives 33366 us; the floor of 1 covers rates above a million, which would
        // divide to 0.
        if (v && v->frameRateNum > 0 && v->frameRateDen > 0)
            m_intervalUs = std::max<int64_t>(1, 1000000LL * v->frameRateDen / v->frameRateNum);
        answer.frameIntervalUs = m_intervalUs;
        answer.lengthUs = std::max(m_decoder.durationUs(), v ? v->durationUs : 0);
        break;
    }
    case Kind::Seek: {
        const int64_t target = request.targetUs;
        // A seek lands on the key frame before the time, or (some sources, DVD titles among
        // them) somewhat after it: then it is tried again from further back.
        for (const int64_t back : {int64_t(0), int64_t(1000000), int64_t(4000000)}) {
            // For target 10000000 and interval 40000, a first picture at 10500000 is past
            // 10020000, so the next try starts from 9000000. Once from is 0 there is nothing
            // further back, and the picture is accepted.
            const int64_t from = std::max<int64_t>(0, target - back);
            m_decoder.seek(from);
            bool have = false;
            // Forward to the picture whose time span holds the target.
            for (int n = 0; n < kMaxSeekFrames; ++n) {
                if (!m_decoder.decodeNextVideoFrame()) break;
                have = true;
                if (m_decoder.positionUs() + m_intervalUs > target) break;
            }
            // No picture at all ends the seek without the remaining tries; decoded stays false.
            if (!have) return answer;
            if (m_decoder.positionUs() <= target + m_intervalUs / 2 || from == 0) break;
        }
        answer.decoded = true;
        takePicture(answer);
        break;
    }
    case Kind::Next:
        for (int n = 0; n < request.maxFrames; ++n) {
            if (!m_decoder.decodeNextVideoFrame()) break;
            answer.decoded = true;
            // From 0 with target 100000 and interval 40000, the picture at 40000 is passed over
            // and the one at 80000 is kept, as its span ends at 120000.
            if (m_decoder.positionUs() + m_intervalUs > request.targetUs) break;
        }
        answer.endOfStream = m_decoder.endOfStream();
        if (answer.decoded) takePicture(answer);
        break;
    }
    return answer;
}

} // namespace clipmoth::edit
