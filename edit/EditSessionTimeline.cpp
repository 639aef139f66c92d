// EditSession's timeline: the markers and the trim they store, the time edits, the start and
// end buttons, playback at the clock's pace and frame steps.
#include "edit/EditSession.h"

#include "common/TextFormat.h"

#include <algorithm>
#include <limits>

namespace clipmoth::edit {

namespace {

// Pictures the playback tick may decode to catch up with the clock before it shows one.
constexpr int kMaxCatchUpFrames = 12;
// Ticks in a row without a picture after which playback gives up (a damaged file).
constexpr int kMaxEmptyTicks = 30;

} // namespace

// ---- timeline -------------------------------------------------------------------------------

void EditSession::placeMarkers() {
    m_startLeft = std::min(timeline::MarkerLeft(m_start, m_duration), timeline::kLastLeft);
    m_endLeft =
        std::clamp(timeline::MarkerLeft(m_end, m_duration), timeline::kMarkerOffset, timeline::kLastLeft);
}

std::string EditSession::cutLengthText() const {
    const sources::TDVDItem* it = const_cast<EditSession*>(this)->item();
    if (!it) return TimeText(0);
    return TimeText(std::max<int64_t>(0, it->trim.trimEnd - it->trim.trimStart));
}

std::string EditSession::positionText() const {
    return TimeText(m_positionUs);
}

std::string EditSession::totalText() const {
    return TimeText(m_duration);
}

void EditSession::applyStartRule() {
    if (m_start == 0) m_start = timeline::kStartRuleUs;
}

void EditSession::storeStart(int64_t us) {
    m_start = us;
    if (sources::TDVDItem* it = item()) it->trim.trimStart = us;
    itemChanged();
}

void EditSession::storeEnd(int64_t us) {
    m_end = us;
    if (sources::TDVDItem* it = item()) it->trim.trimEnd = us;
    itemChanged();
}

void EditSession::markerPressed(Marker marker, int screenX) {
    if (!m_open) return;
    m_dragging = true;
    m_dragMarker = marker;
    m_lastX = screenX;
    m_pressLeft = marker == Marker::Start ? m_startLeft : m_endLeft;
}

void EditSession::markerMoved(int screenX) {
    if (!m_dragging) return;
    // The marker keeps its place under the cursor; past a limit it waits there until the cursor
    // comes back.
    const int candidate = m_pressLeft + (screenX - m_lastX);
    if (m_dragMarker == Marker::Start) {
        m_progressVisible = false;
        const int left = timeline::ClampStartLeft(candidate, m_endLeft);
        if (left == m_startLeft) return;
        m_startLeft = left;
        storeStart(timeline::TimeAtLeft(m_startLeft, m_duration));
        m_startText = TenthsTimeText(m_start);
        m_startValid = true;
    } else {
        const int left = timeline::ClampEndLeft(candidate, m_startLeft);
        if (left == m_endLeft) return;
        m_endLeft = left;
        storeEnd(timeline::TimeAtLeft(m_endLeft, m_duration));
        m_endText = TenthsTimeText(m_end);
        m_endValid = true;
    }
    tell(kPartTimeline | kPartTexts);
}

void EditSession::markerReleased() {
    if (!m_dragging) return;
    m_dragging = false;
    if (m_view) m_view->showSeeking();
    if (m_dragMarker == Marker::Start) {
        applyStartRule();
        seekAndShow(m_start);
        m_progressLeft = m_startLeft + timeline::kMarkerOffset;
        m_progressWidth = 0;
    } else {
        m_progressLeft = m_startLeft + timeline::kMarkerOffset;
        // The progress reaches the picture the seek lands on.
        seekAndShow(m_end, [this] {
            m_progressWidth =
                std::max(0, timeline::Px(m_positionUs, m_duration) - timeline::Px(m_start, m_duration));
            tell(kPartTimeline);
        });
    }
    // While the picture is on its way the panes keep "Seeking please wait...".
    tell((m_feed.waiting() ? 0u : unsigned(kPartPictures)) | kPartTimeline | kPartTexts);
}

void EditSession::startTextEdited(const std::string& text) {
    int64_t v = 0;
    m_startText = text;
    if (!ParseTimeText(text, v) || v >= m_end || v < 0) {
        m_startValid = false;
        tell(kPartTexts);
        return;
    }
    m_startValid = true;
    storeStart(v);
    m_startLeft = timeline::ClampStartLeft(timeline::MarkerLeft(v, m_duration), m_endLeft);
    tell(kPartTimeline | kPartTexts);
    m_dragMarker = Marker::Start;
    m_dragging = true;
    markerReleased();
}

void EditSession::endTextEdited(const std::string& text) {
    int64_t v = 0;
    m_endText = text;
    if (!ParseTimeText(text, v) || v <= m_start || v > m_duration) {
        m_endValid = false;
        tell(kPartTexts);
        return;
    }
    m_endValid = true;
    storeEnd(v);
    m_endLeft = timeline::ClampEndLeft(timeline::MarkerLeft(v, m_duration), m_startLeft);
    tell(kPartTimeline | kPartTexts);
    m_dragMarker = Marker::End;
    m_dragging = true;
    markerReleased();
}

void EditSession::restoreStart(int64_t us) {
    if (us < 0 || us >= m_end) return;
    m_startText = TenthsTimeText(us);
    m_startValid = true;
    storeStart(us);
    m_startLeft = timeline::ClampStartLeft(timeline::MarkerLeft(us, m_duration), m_endLeft);
    tell(kPartTimeline | kPartTexts);
    m_dragMarker = Marker::Start;
    m_dragging = true;
    markerReleased();
}

void EditSession::restoreEnd(int64_t us) {
    if (us <= m_start || us > m_duration) return;
    m_endText = TenthsTimeText(us);
    m_endValid = true;
    storeEnd(us);
    m_endLeft = timeline::ClampEndLeft(timeline::MarkerLeft(us, m_duration), m_startLeft);
    tell(kPartTimeline | kPartTexts);
    m_dragMarker = Marker::End;
    m_dragging = true;
    markerReleased();
}

void EditSession::startButtonClicked() {
    if (!m_hasVideo || m_positionUs >= m_end) return;
    m_progressWidth = 0;
    storeStart(m_positionUs);
    m_startText = TenthsTimeText(m_start);
    m_startValid = true;
    m_startLeft = timeline::ClampStartLeft(timeline::MarkerLeft(m_start, m_duration), m_endLeft);
    m_progressLeft = m_startLeft + timeline::kMarkerOffset;
    m_endButton = false;
    tell(kPartTimeline | kPartTexts | kPartPlayback);
}

void EditSession::endButtonClicked() {
    if (!m_hasVideo || m_positionUs <= m_start) return;
    m_progressWidth = std::max(0, timeline::Px(m_positionUs, m_duration) - timeline::Px(m_start, m_duration));
    storeEnd(m_positionUs);
    m_endText = TenthsTimeText(m_end);
    m_endValid = true;
    m_endLeft = timeline::ClampEndLeft(timeline::MarkerLeft(m_end, m_duration), m_startLeft);
    m_startButton = false;
    tell(kPartTimeline | kPartTexts | kPartPlayback);
}

void EditSession::playClicked() {
    if (!m_hasVideo || m_play == PlayState::Playing) return;
    if (RoundedSeconds(m_streamLengthUs) < 1) return;
    if (m_positionUs >= m_end) {
        // From the start again: the clock starts from the picture the seek lands on (no tick
        // decodes while that picture is on its way).
        applyStartRule();
        seekAndShow(m_start, [this] {
            m_playClockStart = now();
            m_playFrom = m_positionUs;
        });
    }
    startPlaying();
}

void EditSession::startPlaying() {
    m_play = PlayState::Playing;
    m_playClockStart = now();
    m_playFrom = m_positionUs;
    m_emptyTicks = 0;
    if (m_view) m_view->startPlayTimer(kPlayTickMs);
    tell(kPartPlayback);
}

void EditSession::pauseClicked() {
    if (m_play != PlayState::Playing) return;
    if (m_view) m_view->stopPlayTimer();
    m_play = PlayState::Paused;
    tell(kPartPlayback);
}

void EditSession::stopClicked() {
    stopPlayback(true);
}

void EditSession::stopPlayback(bool seekBack) {
    if (m_view) m_view->stopPlayTimer();
    const bool wasStopped = m_play == PlayState::Stopped;
    m_play = PlayState::Stopped;
    if (seekBack && !wasStopped) {
        applyStartRule();
        seekAndShow(m_start);
    }
    m_startButton = m_endButton = false;
    m_progressWidth = 0;
    m_progressVisible = false;
    tell(kPartPlayback | kPartTimeline | kPartTexts | kPartPictures);
}

void EditSession::playTick() {
    // One request at a time: a tick while pictures are on their way waits for them.
    if (m_busy || m_feed.waiting() || m_play != PlayState::Playing) return;
    // Shown at the pace of the clock: pictures the tick is too late for are decoded, not shown.
    const int64_t target = m_playFrom + (now() - m_playClockStart);
    // The next picture is not due yet.
    if (m_positionUs + frameIntervalUs() > target) return;
    m_feed.next(target, kMaxCatchUpFrames, [this](FeedAnswer& answer) { playPictureArrived(answer); });
}

void EditSession::playPictureArrived(FeedAnswer& answer) {
    if (!answer.decoded) {
        if (answer.endOfStream || ++m_emptyTicks > kMaxEmptyTicks) stopPlayback(true);
        return;
    }
    m_emptyTicks = 0;
    takePicture(answer);
    if (m_positionUs > m_end) {
        stopPlayback(true);
        return;
    }
    refreshAfter();
    m_progressVisible = !m_dragging;
    m_progressLeft = m_startLeft + timeline::kMarkerOffset;
    m_progressWidth = std::max(0, timeline::Px(m_positionUs, m_duration) - timeline::Px(m_start, m_duration));
    m_startButton = m_endButton = true;
    tell(kPartPictures | kPartTexts | kPartTimeline | kPartPlayback);
}

void EditSession::stepFrame(int direction) {
    if (!m_hasVideo || m_play == PlayState::Playing || direction == 0) return;
    auto shown = [this] {
        m_startButton = m_endButton = true;
        tell(kPartPictures | kPartTexts | kPartPlayback);
    };
    if (direction < 0) {
        seekAndShow(std::max<int64_t>(0, m_positionUs - frameIntervalUs()), shown);
        return;
    }
    // A step on while the last one's picture is on its way is left out: held keys step at the
    // pace pictures are decoded.
    if (m_feed.waiting()) return;
    m_feed.next(std::numeric_limits<int64_t>::min(), 1, [this, shown](FeedAnswer& answer) {
        if (!answer.decoded) return;
        takePicture(answer);
        refreshAfter();
        shown();
    });
}

} // namespace clipmoth::edit
