/*
 * Applies the requested crop, size and effects to a frame and returns the picture through
 * m_answers or, without a dispatcher, straight to the caller. With a dispatcher, one worker thread
 * does this: at most one request waits, a newer one replacing it, while changes to the old-film
 * state queue around it in m_before and m_after. m_lock guards the request and both queues;
 * m_oldFilm is used outside it, by the worker alone.
 */
#include "edit/AfterPictureMaker.h"

#include "edit/FrameEffects.h"

namespace clipmoth::edit {

AfterAnswer MakeAfterPicture(const AfterRequest& request, OldFilm& oldFilm) {
    AfterAnswer answer;
    if (!request.frame || request.frame->empty()) return answer;
    const TFastBMP& frame = *request.frame;
    const TFastBMP* source = &frame;
    TFastBMP cropped;
    if (request.crop) {
        const CropRect& c = *request.crop;
        // The rows are stepped with the full frame's stride, so the rectangle must lie inside the
        // frame.
        cropped =
            TFastBMP::CreateFromPixels(frame.pixel(c.left, c.top), c.width(), c.height(), frame.rowStride);
        source = &cropped;
    }
    TFastBMP work;
    if (request.shrinkWidth > 0 && request.shrinkHeight > 0) {
        work = TFastBMP::CreateBlank(request.shrinkWidth, request.shrinkHeight);
        source->ResizeBilinear(work);
        answer.shrunk = true;
    } else if (source == &cropped) {
        work = std::move(cropped);
    } else {
        work = TFastBMP::CreateFromBitmap(frame);
    }
    ProcessFrame(work, request.values, request.mirror, oldFilm);
    answer.picture = std::move(work);
    return answer;
}

// Members are initialised in declaration order, so m_dispatch must be declared ahead of m_answers,
// which moves the dispatcher away.
AfterPictureMaker::AfterPictureMaker(Dispatcher dispatcher, SeedClock seedClock)
    : m_dispatch(dispatcher), m_oldFilm(seedClock), m_answers(std::move(dispatcher)) {
    if (m_dispatch) m_thread = std::thread([this] { loop(); });
}

AfterPictureMaker::~AfterPictureMaker() {
    if (!m_thread.joinable()) return;
    {
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep. A picture under way is finished before join returns; waiting requests and
        // changes are dropped.
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void AfterPictureMaker::make(AfterRequest request, Then then) {
    if (!m_dispatch) {
        const uint64_t id = m_answers.ask(nullptr);
        AfterAnswer answer = MakeAfterPicture(request, m_oldFilm);
        answer.request = id;
        ++m_made;
        if (then) then(answer);
        return;
    }
    const uint64_t id = m_answers.ask(std::move(then));
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A request not started yet is replaced; what was asked for after it comes before this one.
        m_before.insert(m_before.end(), std::make_move_iterator(m_after.begin()),
                        std::make_move_iterator(m_after.end()));
        m_after.clear();
        m_pending = std::move(request);
        m_pendingId = id;
    }
    m_wake.notify_all();
}

void AfterPictureMaker::cancel() {
    m_answers.drop();
    if (!m_dispatch) return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_pending) return;
        m_pending.reset();
        // No picture is left for these to wait for. In m_after they would not wake the worker, and
        // a later change, going to m_before, would overtake them.
        m_before.insert(m_before.end(), std::make_move_iterator(m_after.begin()),
                        std::make_move_iterator(m_after.end()));
        m_after.clear();
    }
    m_wake.notify_all();
}

void AfterPictureMaker::change(Change c) {
    if (!m_dispatch) {
        c(m_oldFilm);
        return;
    }
    {
        // Keeps changes in the order asked: with change A, a request, then change B, the picture
        // shows A but not B.
        std::lock_guard<std::mutex> hold(m_lock);
        (m_pending ? m_after : m_before).push_back(std::move(c));
    }
    m_wake.notify_all();
}

void AfterPictureMaker::rebuildScratchLines(int oldFilm, int frameWidth) {
    change([oldFilm, frameWidth](OldFilm& film) { film.RebuildScratchLines(oldFilm, frameWidth); });
}

void AfterPictureMaker::openTexture(const std::string& fileName) {
    // The name is captured by value because the change may run after this call has returned. While
    // a clip is open, another name has no effect.
    change([fileName](OldFilm& film) {
        // A clip that cannot be read leaves old film without texture; the program checked it at start-up.
        if (!film.textureOpen()) (void)film.openTexture(fileName);
    });
}

void AfterPictureMaker::rewindTexture() {
    change([](OldFilm& film) { film.rewindTexture(); });
}

void AfterPictureMaker::loop() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_stop || m_pending || !m_before.empty(); });
        if (m_stop) return;
        std::vector<Change> before = std::move(m_before);
        // What was asked for after the request taken now runs once its picture is made.
        m_before = std::move(m_after);
        m_after.clear();
        std::optional<AfterRequest> request = std::move(m_pending);
        // A moved-from optional still holds a value; without the reset the worker would take the
        // same request again.
        m_pending.reset();
        const uint64_t id = m_pendingId;
        // Unlocked during the slow work, so make, change and cancel need not wait for a picture.
        hold.unlock();
        for (Change& c : before)
            c(m_oldFilm);
        if (request) {
            AfterAnswer answer = MakeAfterPicture(*request, m_oldFilm);
            answer.request = id;
            ++m_made;
            request.reset(); // the frame is the owner's again
            m_answers.post(std::move(answer));
        }
        hold.lock();
    }
}

} // namespace clipmoth::edit
