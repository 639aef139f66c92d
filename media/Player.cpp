#include "media/Player.h"

#include "media/Libraries.h"
#include "media/PlayerAudio.h"
#include "media/PlayerPicture.h"
#include "media/PlayerSession.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace clipmoth::media {

namespace {

// An asynchronous open as the opener thread takes it.
struct OpenRequest {
    int64_t id = 0;
    std::vector<std::string> names;
    int64_t startUs = 0;
    bool audioAvailable = false;
    std::function<void(OpenResult)> done;
};

} // namespace

struct Player::Impl {
    Dispatcher dispatcher;
    std::shared_ptr<PlayerShared> shared = std::make_shared<PlayerShared>();
    AudioSystem audioSystem;
    std::unique_ptr<PlayerSession> session;
    // Closed without waiting: their threads are ending; joined by reap().
    std::vector<std::unique_ptr<PlayerSession>> closing;
    int64_t startPosition = 0;
    int captureBits = 32;
    int volume = 80;
    bool mute = false;
    bool paused = false;

    // The opener thread probes the sources of openAsync, so that a slow source (a long MPEG-TS,
    // a DVD title) never holds the owner's thread. Started by the first openAsync.
    std::thread opener;
    std::mutex openMutex;
    std::condition_variable openCv;
    std::optional<OpenRequest> pending; // under openMutex: the request not yet taken
    PlayerSession* probing = nullptr;   // under openMutex: the session the opener probes now
    bool stopOpener = false;            // under openMutex
    int64_t lastOpenId = 0;             // owner's thread
    // The request whose result is wanted, 0 for none: written by the owner's thread, read by the
    // opener to give up a superseded request early.
    std::atomic<int64_t> wantedOpen{0};

    void reap() { closing.clear(); }

    // Owner's thread: no earlier asynchronous open may start anything. A request not yet taken
    // is answered at once as superseded; a probe under way is interrupted.
    void supersedeOpen() {
        wantedOpen = 0;
        std::optional<OpenRequest> dropped;
        {
            std::lock_guard lock(openMutex);
            dropped.swap(pending);
            if (probing) probing->abort();
        }
        if (dropped && dropped->done) postDone(std::move(dropped->done), OpenResult{-1, true});
    }

    void postDone(std::function<void(OpenResult)> done, OpenResult result) {
        dispatcher([sh = shared, done = std::move(done), result] {
            if (sh->alive) done(result);
        });
    }

    void openerLoop();
    // Owner's thread: the opener's answer to request id.
    void finishOpen(int64_t id, int index, std::unique_ptr<PlayerSession> s, int64_t startUs,
                    const std::function<void(OpenResult)>& done);
    // Owner's thread: makes an opened session the current one and starts it.
    void install(std::unique_ptr<PlayerSession> s, int64_t startUs);

    // The stop report of a closed source is delivered even after the next open.
    void postState(PlayState state) {
        if (!dispatcher) return;
        dispatcher([sh = shared, gen = shared->generation, state] {
            if (!sh->alive || !sh->events.onState) return;
            if (state == PlayState::psStop || sh->generation == gen) sh->events.onState(state);
        });
    }
};

Player::Player(Dispatcher dispatcher) : m_impl(std::make_unique<Impl>()) {
    InitLibraries();
    m_impl->dispatcher = std::move(dispatcher);
}

Player::~Player() {
    m_impl->shared->alive = false;
    close(true);
    if (m_impl->opener.joinable()) {
        {
            std::lock_guard lock(m_impl->openMutex);
            m_impl->stopOpener = true;
            if (m_impl->probing) m_impl->probing->abort();
        }
        m_impl->openCv.notify_one();
        m_impl->opener.join();
    }
}

void Player::setEvents(PlayerEvents events) {
    m_impl->shared->events = std::move(events);
}

void Player::setDisplaySize(int width, int height) {
    m_impl->shared->displayWidth = std::max(width, 0);
    m_impl->shared->displayHeight = std::max(height, 0);
}

void Player::setStartPosition(int64_t us) {
    m_impl->startPosition = std::max<int64_t>(us, 0);
}

int64_t Player::startPosition() const {
    return m_impl->startPosition;
}

void Player::Impl::install(std::unique_ptr<PlayerSession> s, int64_t startUs) {
    auto& sh = *shared;
    const int gen = sh.generation + 1;
    sh.generation = gen;
    s->generation = gen;
    sh.position = 0;
    sh.framesShown = 0;
    sh.framesDropped = 0;
    sh.framesReplaced = 0;
    sh.maxAvOffsetUs = 0;
    s->audio.volume = volume;
    s->audio.muted = mute;
    paused = false;
    s->start(startUs);
    session = std::move(s);
    if (dispatcher) {
        dispatcher([shp = shared, gen] {
            if (shp->alive && shp->generation == gen && shp->events.onFileOpen) shp->events.onFileOpen();
        });
    }
    postState(PlayState::psPlay);
}

void Player::Impl::openerLoop() {
    for (;;) {
        OpenRequest request;
        {
            std::unique_lock lock(openMutex);
            openCv.wait(lock, [&] { return stopOpener || pending; });
            // The player is going: a request still waiting is never answered.
            if (stopOpener) return;
            request = std::move(*pending);
            pending.reset();
        }
        std::unique_ptr<PlayerSession> opened;
        int index = -1;
        for (size_t i = 0; i < request.names.size() && wantedOpen == request.id; ++i) {
            auto s = std::make_unique<PlayerSession>(shared, dispatcher);
            {
                std::lock_guard lock(openMutex);
                probing = s.get();
                // Superseded between the check above and here: supersedeOpen saw no probe.
                if (wantedOpen != request.id) s->abort();
            }
            const bool ok = s->open(request.names[i], request.audioAvailable);
            {
                std::lock_guard lock(openMutex);
                probing = nullptr;
            }
            if (ok && wantedOpen == request.id) {
                opened = std::move(s);
                index = static_cast<int>(i);
                break;
            }
        }
        // The owner starts the session on its own thread, or drops it when a newer open or a
        // close came meanwhile (nothing of it has started then).
        auto box = std::make_shared<std::unique_ptr<PlayerSession>>(std::move(opened));
        dispatcher([impl = this, sh = shared, id = request.id, index, box, startUs = request.startUs,
                    done = std::move(request.done)] {
            if (sh->alive) impl->finishOpen(id, index, std::move(*box), startUs, done);
        });
    }
}

void Player::Impl::finishOpen(int64_t id, int index, std::unique_ptr<PlayerSession> s, int64_t startUs,
                              const std::function<void(OpenResult)>& done) {
    if (wantedOpen != id) {
        if (done) done(OpenResult{-1, true});
        return;
    }
    wantedOpen = 0;
    if (!s) index = -1;
    if (s) install(std::move(s), startUs);
    if (done) done(OpenResult{index, false});
}

bool Player::open(const std::string& name) {
    if (m_impl->session) close(true);
    m_impl->supersedeOpen();
    m_impl->reap();
    auto s = std::make_unique<PlayerSession>(m_impl->shared, m_impl->dispatcher);
    if (!s->open(name, m_impl->audioSystem.available())) return false;
    m_impl->install(std::move(s), m_impl->startPosition);
    return true;
}

void Player::openAsync(std::vector<std::string> names, std::function<void(OpenResult)> done) {
    close(true);
    m_impl->reap();
    if (!m_impl->dispatcher) {
        // No owner's queue to answer through: opened here.
        for (size_t i = 0; i < names.size(); ++i) {
            if (open(names[i])) {
                if (done) done(OpenResult{static_cast<int>(i), false});
                return;
            }
        }
        if (done) done(OpenResult{});
        return;
    }
    const int64_t id = ++m_impl->lastOpenId;
    m_impl->wantedOpen = id;
    if (!m_impl->opener.joinable())
        m_impl->opener = std::thread([impl = m_impl.get()] { impl->openerLoop(); });
    {
        std::lock_guard lock(m_impl->openMutex);
        m_impl->pending = OpenRequest{id, std::move(names), m_impl->startPosition,
                                      m_impl->audioSystem.available(), std::move(done)};
    }
    m_impl->openCv.notify_one();
}

bool Player::opening() const {
    return m_impl->wantedOpen != 0;
}

void Player::close(bool wait) {
    m_impl->supersedeOpen();
    auto& sh = *m_impl->shared;
    if (m_impl->session) {
        m_impl->session->abort();
        m_impl->closing.push_back(std::move(m_impl->session));
        // Whatever the closed source still had queued for the owner is dropped.
        ++sh.generation;
        {
            std::lock_guard lock(sh.slotMutex);
            sh.slot.reset();
            sh.shown.reset();
        }
        sh.position = 0;
        m_impl->paused = false;
        m_impl->postState(PlayState::psStop);
    }
    if (wait) m_impl->reap();
}

bool Player::isOpen() const {
    return m_impl->session != nullptr;
}

void Player::pause() {
    if (!m_impl->session || m_impl->paused) return;
    m_impl->paused = true;
    m_impl->session->setPaused(true);
    m_impl->postState(PlayState::psPause);
}

void Player::resume() {
    if (!m_impl->session || !m_impl->paused) return;
    m_impl->paused = false;
    m_impl->session->setPaused(false);
    m_impl->postState(PlayState::psResume);
}

bool Player::paused() const {
    return m_impl->session && m_impl->paused;
}

bool Player::seek(int64_t us, int flags, bool wait) {
    if (!m_impl->session) return false;
    const int64_t id = m_impl->session->requestSeek(us, flags);
    if (wait) m_impl->session->waitSeek(id);
    return true;
}

int64_t Player::currentPosition() const {
    return m_impl->session ? m_impl->shared->position.load() : 0;
}

int64_t Player::durationUs() const {
    return m_impl->session ? m_impl->session->durationUs : 0;
}

void Player::setCaptureBits(int bits) {
    m_impl->captureBits = bits == 24 ? 24 : 32;
}

int Player::captureBits() const {
    return m_impl->captureBits;
}

CapturedFrame Player::currentFrame() const {
    CapturedFrame out;
    av::FramePtr frame = av::makeFrame();
    int rotation = 0;
    {
        auto& sh = *m_impl->shared;
        std::lock_guard lock(sh.slotMutex);
        if (!sh.shown || av_frame_ref(frame.get(), sh.shown.get()) < 0) return out;
        rotation = sh.shownRotation;
    }
    out.image = RotateImage(FrameToImage(frame.get(), m_impl->captureBits / 8), rotation);
    out.sarNum = frame->sample_aspect_ratio.num;
    out.sarDen = frame->sample_aspect_ratio.den > 0 ? frame->sample_aspect_ratio.den : 1;
    if (out.sarNum > 0 && (rotation == 90 || rotation == 270)) std::swap(out.sarNum, out.sarDen);
    return out;
}

void Player::setAudioVolume(int volume) {
    m_impl->volume = std::clamp(volume, 0, kMaxVolume);
    if (m_impl->session) m_impl->session->audio.volume = m_impl->volume;
}

int Player::audioVolume() const {
    return m_impl->volume;
}

void Player::setMute(bool mute) {
    m_impl->mute = mute;
    if (m_impl->session) m_impl->session->audio.muted = mute;
}

bool Player::mute() const {
    return m_impl->mute;
}

bool Player::hasAudioOutput() const {
    return m_impl->session && m_impl->session->useAudio;
}

std::shared_ptr<const DisplayPicture> Player::takePicture() {
    auto& sh = *m_impl->shared;
    std::lock_guard lock(sh.slotMutex);
    return std::move(sh.slot);
}

PlayerStats Player::stats() const {
    const auto& sh = *m_impl->shared;
    PlayerStats st;
    st.framesShown = sh.framesShown;
    st.framesDropped = sh.framesDropped;
    st.framesReplaced = sh.framesReplaced;
    st.maxAvOffsetUs = sh.maxAvOffsetUs;
    st.audioClock = hasAudioOutput();
    return st;
}

} // namespace clipmoth::media
