/*
 * Stands between the preview window and the media player: clicks, keys and timers become player
 * calls, and the player's events become updates of the view. An open is answered later in
 * openDone, where a request number lets only the newest one count. The Play and Stop buttons
 * follow the player's states in onState, not the clicks that led to them. Position reports move
 * the slider only while no drag, settling time or pressed slider holds it. The view may be unset,
 * so methods test it before use; openItem relies on its callers for that.
 */
#include "preview/PreviewController.h"

#include "common/TextFormat.h"

#include <algorithm>
#include <cmath>

namespace clipmoth::preview {

PreviewController::PreviewController(media::Player& player, SnapshotSettings& settings, PictureWriter writer)
    : m_player(player), m_settings(settings), m_writer(std::move(writer)) {
    media::PlayerEvents events;
    events.onState = [this](media::PlayState s) { onState(s); };
    events.onPosition = [this](int64_t pts) { onPosition(pts); };
    events.onFileOpen = [this] { onFileOpen(); };
    events.onFrame = [this] { onFrame(); };
    m_player.setEvents(std::move(events));
}

PreviewController::~PreviewController() {
    // The handlers hold this, so they are taken back before the members go.
    m_player.setEvents({});
}

void PreviewController::setView(PreviewView* view) {
    m_view = view;
}

void PreviewController::setStoppedObserver(std::function<void(bool)> observer) {
    m_stoppedObserver = std::move(observer);
}

void PreviewController::setStopped(bool stopped) {
    // The observer hears changes only, not every repeated state.
    if (m_playerStopped == stopped) return;
    m_playerStopped = stopped;
    if (m_stoppedObserver) m_stoppedObserver(stopped);
}

void PreviewController::initialise() {
    m_jpeg = m_settings.snapIsJpeg();
    m_playShown = true;
    m_soundShown = true;
    m_volumeValue = kVolumeInitial;
    m_positionValue = 0;
    if (!m_view) return;
    m_view->showPlayButton(true);
    m_view->setStopEnabled(false);
    m_view->setSnapEnabled(false);
    m_view->setPositionEnabled(false);
    m_view->setPositionValue(0);
    m_view->setPositionGauge(0);
    m_view->setPositionText(TimeText(0));
    m_view->setLengthText(TimeText(0));
    m_view->showSoundButton(true);
    m_view->setVolumeEnabled(true);
    m_view->setVolumeGauge(static_cast<int>(std::lround(m_volumeValue * kVolumeGaugeScale)));
    m_view->setSnapFormatChecked(m_jpeg);
}

int64_t PreviewController::RoundedSeconds(int64_t us) {
    // nearbyint rounds halves to even in the default rounding mode: 500000 us gives 0 and 1500000
    // us gives 2. An item of half a second or less therefore counts as empty in playClicked.
    return static_cast<int64_t>(std::nearbyint(static_cast<double>(us) / 1e6));
}

bool PreviewController::playing() const {
    return m_player.isOpen() && !m_player.paused();
}

int64_t PreviewController::positionToUs(int value) const {
    // Multiplies before dividing, so the fraction is kept and kPositionMax gives the full length
    // exactly. A length of 0 maps every value to 0.
    return m_item.lengthUs * value / kPositionMax;
}

void PreviewController::setPosition(int value) {
    m_positionValue = value;
    if (!m_view) return;
    m_view->setPositionValue(value);
    m_view->setPositionGauge(static_cast<int>(std::lround(value * kPositionGaugeScale)));
}

void PreviewController::setCurrentItem(const PreviewItem& item) {
    m_item = item;
    if (m_view) {
        // Another item (or a new list, such as a DVD just loaded): no position of the old one stays.
        m_view->setPositionText(TimeText(0));
        m_view->setLengthText(item.lengthText);
        m_view->setPlayEnabled(true);
        m_view->showPlayButton(true);
    }
    m_playShown = true;
    closePlayer();
}

void PreviewController::closePlayer() {
    // A resume still owed from a drag belongs to the old item and must not start the next one.
    m_resumeAfterSeek = false;
    m_player.close(false);
}

void PreviewController::playClicked() {
    if (!m_view) return;
    if (RoundedSeconds(m_item.lengthUs) == 0) {
        // Nothing to play: the button only blinks.
        m_view->showPlayButton(false);
        m_view->startBlinkTimer(kBlinkMs);
        return;
    }
    // initialise only shows the starting volume; unless the slider has been moved since, this is
    // where it first reaches the player.
    m_player.setAudioVolume(m_volumeValue);
    m_player.setMute(!m_soundShown);
    // A paused source goes on where it is. Only otherwise is the item closed and opened again.
    if (m_player.paused()) {
        m_player.resume();
        return;
    }
    m_player.close(true);
    if (m_item.dvd) m_player.setStartPosition(0);
    openItem();
}

void PreviewController::refreshItem(const PreviewItem& item) {
    // Only new locators for the item already shown are taken over. Playback is not touched; the
    // next openItem uses them.
    if (item.index == m_item.index) m_item.locators = item.locators;
}

void PreviewController::reopen(const PreviewItem& item) {
    if (!m_view) return;
    // Read before close, while the player still has the old source, and set as the start of the
    // new one.
    const int64_t at = m_player.currentPosition();
    m_item = item;
    m_resumeAfterSeek = false;
    m_player.close(true);
    m_player.setStartPosition(at);
    openItem();
    // Only this open continues; the next Play starts from the beginning.
    m_player.setStartPosition(0);
}

void PreviewController::openItem() {
    // One busy state for the opens under way: a newer open takes over the older one's.
    if (!m_opening) m_view->enterBusy();
    m_opening = true;
    // The callback carries its own number: if open 1 is pending when open 2 starts, the answer to
    // 1 finds m_openRequest at 2 and is dropped.
    const int request = ++m_openRequest;
    // A file is opened once; a DVD title by the first of its chapters that opens.
    std::vector<std::string> names = m_item.locators;
    if (!m_item.dvd && names.size() > 1) names.resize(1);
    // A first assumption until openDone knows which name was opened.
    m_currentLocator = names.empty() ? std::string() : names.front();
    // The answer may come after this object is gone, so the callback checks alive before it
    // touches any member. names and dvd are copied because m_item may have changed by then.
    m_player.openAsync(names, [this, alive = std::weak_ptr<int>(m_alive), request, names,
                               dvd = m_item.dvd](media::OpenResult result) {
        if (alive.expired()) return;
        openDone(request, names, dvd, result);
    });
}

void PreviewController::openDone(int request, const std::vector<std::string>& names, bool dvd,
                                 media::OpenResult result) {
    // An older open's answer: the newest one ends the busy state.
    if (request != m_openRequest) return;
    m_opening = false;
    // opened is an index into names: 1 means the second locator opened. If all failed, the last
    // one is kept; a superseded open leaves the first assumption in place.
    if (result.opened >= 0)
        m_currentLocator = names[static_cast<size_t>(result.opened)];
    else if (!result.superseded && !names.empty())
        m_currentLocator = names.back(); // every one was tried
    m_player.setCaptureBits(32);
    if (!m_view) return;
    m_view->leaveBusy();
    // Only a DVD title that failed is reported here; a superseded open did not fail, and a file's
    // failure shows no message.
    if (dvd && result.opened < 0 && !result.superseded) m_view->showMessage(kOpenDvdError, "");
}

void PreviewController::pauseClicked() {
    m_player.pause();
}

void PreviewController::stopClicked() {
    m_resumeAfterSeek = false;
    m_player.close(false);
}

void PreviewController::positionChanged(int value, bool byMouse) {
    m_positionValue = value;
    if (m_view) m_view->setPositionGauge(static_cast<int>(std::lround(value * kPositionGaugeScale)));
    // Changes not made by the mouse move the gauge but never seek.
    if (!byMouse || !m_player.isOpen()) return;
    // Only the first step of a drag finds the player playing. Later steps find it paused and leave
    // the flag set, and a player paused before the drag stays paused after it.
    if (playing()) {
        m_player.pause();
        m_resumeAfterSeek = true;
    }
    m_seekDragging = true;
    // Set with the timer stopped, so that the settling time of an earlier drag cannot run out
    // during this one.
    m_seekSettling = true;
    if (m_view) m_view->stopSeekTimer();
    // The picture follows the drag without holding the window: the player keeps only the newest
    // seek request, and its picture comes through the frame callback like any other.
    m_player.seek(positionToUs(value), media::kSeekKeyFrame, false);
}

void PreviewController::positionReleased(int value) {
    // The flag is set only by a mouse change on an open player, so a release without one does
    // nothing.
    if (!m_seekDragging) return;
    // The drag asked for key frames only; the final seek asks for any frame, to land closer to the
    // released place.
    m_player.seek(positionToUs(value), media::kSeekAnyFrame, false);
    if (m_resumeAfterSeek) {
        m_player.resume();
        m_resumeAfterSeek = false;
    }
    m_seekDragging = false;
    // m_seekSettling stays set until the timer fires, so position reports from before the seek do
    // not pull the slider back.
    if (m_view) m_view->startSeekTimer(kSeekSettleMs);
}

void PreviewController::seekTimerFired() {
    m_seekSettling = false;
    if (m_view) m_view->stopSeekTimer();
}

void PreviewController::blinkTimerFired() {
    if (!m_view) return;
    // playClicked hid the button without changing m_playShown, so this puts back whatever the
    // player's state calls for.
    m_view->showPlayButton(m_playShown);
}

void PreviewController::soundClicked() {
    // m_soundShown means the sound is on: clicking the sound button mutes, and clicking the mute
    // button in muteClicked turns the sound on again.
    m_soundShown = false;
    m_player.setMute(true);
    if (!m_view) return;
    m_view->showSoundButton(false);
    m_view->setVolumeEnabled(false);
}

void PreviewController::muteClicked() {
    m_soundShown = true;
    m_player.setMute(false);
    if (!m_view) return;
    m_view->showSoundButton(true);
    m_view->setVolumeEnabled(true);
}

void PreviewController::volumeChanged(int value) {
    // Clamped before use, so the gauge and the player get the same value. The mute state is not
    // changed.
    m_volumeValue = std::clamp(value, 0, kVolumeMax);
    if (m_view) m_view->setVolumeGauge(static_cast<int>(std::lround(m_volumeValue * kVolumeGaugeScale)));
    m_player.setAudioVolume(m_volumeValue);
}

bool PreviewController::keyPressed(PreviewKey key) {
    switch (key) {
    case PreviewKey::Space:
        // Space does what the visible button would do.
        if (m_playShown)
            playClicked();
        else
            pauseClicked();
        return true;
    case PreviewKey::Left:
    case PreviewKey::Right: {
        // False tells the caller that the key was not used.
        if (!m_player.isOpen()) return false;
        const int64_t step = key == PreviewKey::Left ? -kKeySeekUs : kKeySeekUs;
        // Kept between 0 and the item's length, so Left near the start goes to 0. With an unknown
        // length (0) only the lower limit holds.
        int64_t target = std::max<int64_t>(0, m_player.currentPosition() + step);
        if (m_item.lengthUs > 0) target = std::min(target, m_item.lengthUs);
        m_player.seek(target, media::kSeekAnyFrame, false);
        return true;
    }
    case PreviewKey::M:
        if (m_soundShown)
            soundClicked();
        else
            muteClicked();
        return true;
    }
    return false;
}

void PreviewController::snapClicked() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    snapClicked(local);
}

void PreviewController::snapClicked(const std::tm& localTime) {
    // Playback is held while the file is being chosen. The flag is shared with dragging, so a
    // player that was already paused is not started afterwards unless a drag had left a resume
    // pending.
    if (playing()) {
        m_player.pause();
        m_resumeAfterSeek = true;
    }
    // Remembered because the frame is fetched at 24 bits; the old depth is put back at the end, on
    // every path.
    const int depth = m_player.captureBits();
    m_player.setCaptureBits(24);
    const media::CapturedFrame frame = m_player.currentFrame();
    if (!frame.image.empty() && m_view) {
        const Image picture = StretchForSnapshot(frame.image, m_item.aspectText, frame.sarNum, frame.sarDen);
        const std::string folder = SnapshotFolder(m_settings.snapDir());
        const std::string name = ProposedSnapshotName(m_item.index, localTime);
        SnapshotChoice choice;
        if (m_view->askSnapshotFile(folder, name, m_jpeg ? kJpegFilter : kBmpFilter, choice)) {
            const std::string path = WithSnapshotExtension(choice.path, choice.filterIndex);
            // The kind follows the final name, not m_jpeg, which only chose the filter offered.
            const PictureKind kind = IsBitmapName(path) ? PictureKind::Bmp : PictureKind::Jpeg;
            // An empty path, a missing writer and a failed write all count as not saved and give
            // the same message.
            const bool saved = !path.empty() && m_writer && m_writer(path, picture, kind).ok();
            if (!saved) m_view->showMessage(kSnapshotError, kSnapshotErrorCaption);
        }
    }
    // Also reached when there was no frame or the dialog was cancelled, so playback goes on either
    // way.
    if (m_resumeAfterSeek) {
        m_player.resume();
        m_resumeAfterSeek = false;
    }
    m_player.setCaptureBits(depth);
}

void PreviewController::jpegClicked() {
    m_jpeg = true;
    if (m_view) m_view->setSnapFormatChecked(true);
    // Stored as well, so that initialise finds the same choice next time.
    m_settings.setSnap("JPEG");
}

void PreviewController::bmpClicked() {
    m_jpeg = false;
    if (m_view) m_view->setSnapFormatChecked(false);
    m_settings.setSnap("BMP");
}

void PreviewController::selectOutputFolderClicked() {
    std::string folder = m_settings.snapDir();
    std::string chosen;
    // A cancelled dialog or an empty choice keeps the current folder, which is then simply stored
    // again.
    if (m_view && m_view->askFolder(folder, chosen) && !chosen.empty()) folder = chosen;
    m_settings.setSnapDir(folder);
}

void PreviewController::openOutputFolderClicked() {
    if (m_view) m_view->openFolder(m_settings.snapDir());
}

void PreviewController::displayResized(int width, int height) {
    m_player.setDisplaySize(width, height);
}

void PreviewController::onState(media::PlayState state) {
    // Comes before the view test, so the observer is told even when no view is set.
    setStopped(state == media::PlayState::psStop);
    if (!m_view) return;
    switch (state) {
    case media::PlayState::psPlay:
    case media::PlayState::psResume:
        // m_playShown must change along with the button: the Space key and blinkTimerFired go by
        // it.
        m_playShown = false;
        m_view->showPlayButton(false);
        m_view->setStopEnabled(true);
        m_view->setSnapEnabled(true);
        m_view->setPositionEnabled(true);
        break;
    case media::PlayState::psPause:
    case media::PlayState::psStep:
        m_playShown = true;
        m_view->showPlayButton(true);
        break;
    case media::PlayState::psStop:
        m_view->showPicture(nullptr);
        m_playShown = true;
        m_view->setPlayEnabled(true);
        m_view->showPlayButton(true);
        m_view->setStopEnabled(false);
        m_view->setSnapEnabled(false);
        m_view->setPositionEnabled(false);
        m_view->setPositionText(TimeText(0));
        setPosition(0);
        break;
    case media::PlayState::psEnd:
        // The source stays open, paused on its first frame; Play starts it again.
        m_playShown = true;
        m_view->setPlayEnabled(true);
        m_view->showPlayButton(true);
        // Being paused, the player is resumed by the next playClicked instead of being opened
        // again, and the seek has it start from the beginning.
        m_player.pause();
        m_player.seek(0, media::kSeekKeyFrame, false);
        break;
    }
}

void PreviewController::onPosition(int64_t ptsUs) {
    // The time text follows the player even during a drag; only the slider waits.
    if (m_view) m_view->setPositionText(TimeText(ptsUs));
    if (m_seekDragging || m_seekSettling || (m_view && m_view->positionPressed())) return;
    // Without a length there is no scale, and the division below would be by zero.
    if (m_item.lengthUs <= 0) return;
    // The reverse of positionToUs: 50 s of a 200 s item gives a quarter of kPositionMax. The clamp
    // covers times before 0 or past the stated length.
    const int64_t value = std::clamp<int64_t>(kPositionMax * ptsUs / m_item.lengthUs, 0, kPositionMax);
    setPosition(static_cast<int>(value));
}

void PreviewController::onFileOpen() {
    setPosition(0);
}

void PreviewController::onFrame() {
    // The picture is taken from the player even without a view. A null one is not passed on, since
    // showPicture(nullptr) is what onState uses at a stop.
    if (auto picture = m_player.takePicture(); picture && m_view) m_view->showPicture(std::move(picture));
}

} // namespace clipmoth::preview
