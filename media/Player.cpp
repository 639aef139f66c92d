#include "media/Player.h"

#include "media/Libraries.h"
#include "media/PlayerAudio.h"
#include "media/PlayerPicture.h"
#include "media/PlayerSession.h"

#include <algorithm>
#include <vector>

namespace clipmoth::media {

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

    void reap() { closing.clear(); }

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

bool Player::open(const std::string& name) {
    if (m_impl->session) close(true);
    m_impl->reap();
    auto& sh = *m_impl->shared;
    const int generation = sh.generation + 1;
    auto s = std::make_unique<PlayerSession>(m_impl->shared, m_impl->dispatcher, generation);
    if (!s->open(name, m_impl->audioSystem.available())) return false;
    sh.generation = generation;
    sh.position = 0;
    sh.framesShown = 0;
    sh.framesDropped = 0;
    sh.framesReplaced = 0;
    sh.maxAvOffsetUs = 0;
    s->audio.volume = m_impl->volume;
    s->audio.muted = m_impl->mute;
    m_impl->paused = false;
    s->start(m_impl->startPosition);
    m_impl->session = std::move(s);
    if (m_impl->dispatcher) {
        m_impl->dispatcher([shp = m_impl->shared, generation] {
            if (shp->alive && shp->generation == generation && shp->events.onFileOpen)
                shp->events.onFileOpen();
        });
    }
    m_impl->postState(PlayState::psPlay);
    return true;
}

void Player::close(bool wait) {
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
