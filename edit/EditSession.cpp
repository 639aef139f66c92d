#include "edit/EditSession.h"

#include "common/TextFormat.h"
#include "edit/EffectTable.h"
#include "edit/FrameEffects.h"
#include "media/DvdLocator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace clipmoth::edit {

namespace {

// Pictures the playback tick may decode to catch up with the clock before it shows one.
constexpr int kMaxCatchUpFrames = 12;
// Ticks in a row without a picture after which playback gives up (a damaged file).
constexpr int kMaxEmptyTicks = 30;

} // namespace

EditSession::EditSession(EditContext context) : m_ctx(std::move(context)) {}

EditSession::~EditSession() = default;

int64_t EditSession::RoundedSeconds(int64_t us) {
    return RoundEven(static_cast<double>(us) / 1e6);
}

int64_t EditSession::ItemDuration(const sources::TDVDItem& item, bool dvd) {
    return dvd ? RoundEven(item.titleBlock.titleDuration() * 1000000.0) : item.durationUs;
}

bool EditSession::openTexture() {
    m_textureTried = true;
    if (m_ctx.texturePath.empty()) return false;
    return m_oldFilm.openTexture(m_ctx.texturePath).ok();
}

sources::TDVDItem* EditSession::item() {
    return m_ctx.list.find(m_itemId);
}

void EditSession::tell(unsigned parts) {
    if (m_view) m_view->refresh(parts);
}

int64_t EditSession::now() const {
    if (m_ctx.clockUs) return m_ctx.clockUs();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t EditSession::frameIntervalUs() const {
    const media::VideoStreamInfo* v = m_decoder.defaultVideoStream();
    if (v && v->frameRateNum > 0 && v->frameRateDen > 0)
        return std::max<int64_t>(1, 1000000LL * v->frameRateDen / v->frameRateNum);
    return 40000;
}

void EditSession::itemChanged() {
    const int row = m_ctx.list.indexOf(m_itemId);
    if (row >= 0) m_ctx.list.notifyChanged(row);
}

// ---- opening, switching, closing ------------------------------------------------------------

void EditSession::open() {
    if (m_ctx.list.empty()) return;
    if (m_ctx.list.currentIndex() < 0 || m_ctx.list.currentIndex() >= m_ctx.list.count())
        m_ctx.list.setCurrentIndex(0);
    m_open = true;
    m_cropPage = false;
    m_cropShown = false;
    m_play = PlayState::Stopped;
    m_itemId = m_ctx.list.current()->id;
    loadItemValues();
    tell(kPartAll);
    if (RoundedSeconds(m_duration) == 0) {
        if (m_view) m_view->showMessage(kTooShort);
        return;
    }
    if (!openDecoder(*item())) {
        if (m_view) m_view->showMessage(kLoadFailed);
        return;
    }
    showFirstPicture();
    m_oldFilm.rewindTexture();
    tell(kPartAll);
}

void EditSession::close() {
    if (!m_open) return;
    if (m_view) {
        m_view->stopPlayTimer();
        m_view->stopSeekTimer();
    }
    m_play = PlayState::Stopped;
    m_dragging = false;
    m_sliderDragging = false;
    storeEffects();
    m_open = false;
    m_decoder.close();
}

void EditSession::stripClicked(int x) {
    if (m_ctx.list.empty() || x < 0) return;
    const int index = std::min(x / kStripSlot, m_ctx.list.count() - 1);
    const int previous = m_ctx.list.currentIndex();
    if (index == previous) return;
    storeEffects();
    m_ctx.list.setCurrentIndex(index);
    tell(kPartStrip);
    sources::TDVDItem& next = *m_ctx.list.current();
    if (RoundedSeconds(ItemDuration(next, m_ctx.list.dvdMode())) == 0) {
        if (m_view) m_view->showMessage(kTooShort);
        m_ctx.list.setCurrentIndex(previous);
        tell(kPartStrip);
        return;
    }
    stopPlayback(false);
    if (!openDecoder(next)) {
        // The sliders still hold the previous item's values: that item stays current, so they
        // are never stored into one they were not loaded from.
        if (m_view) m_view->showMessage(kLoadFailed);
        m_ctx.list.setCurrentIndex(previous);
        if (sources::TDVDItem* back = item()) openDecoder(*back);
        if (m_hasVideo) seekAndShow(m_positionUs);
        tell(kPartAll);
        return;
    }
    m_itemId = next.id;
    loadItemValues();
    showFirstPicture();
    tell(kPartAll);
}

void EditSession::reset() {
    sources::TDVDItem* it = item();
    if (!m_open || !it) return;
    for (int i = 0; i < static_cast<int>(EffectSettings().size()); ++i)
        m_values.*(EffectSettings()[static_cast<size_t>(i)].value) = 0;
    // Flip and mirror are the item's edits like the others.
    m_mirror = MirrorSwitches{};
    it->trimStart = 0;
    it->trimEnd = m_duration;
    m_start = 0;
    m_end = m_duration;
    m_startText = TenthsTimeText(m_start);
    m_endText = TenthsTimeText(m_end);
    m_startValid = m_endValid = true;
    placeMarkers();
    m_progressLeft = barLeft();
    m_progressWidth = 0;
    m_progressVisible = false;
    m_startButton = m_endButton = false;
    itemChanged();
    tell(kPartAll);
    if (RoundedSeconds(m_duration) == 0) {
        if (m_view) m_view->showMessage(kTooShort);
        return;
    }
    stopPlayback(false);
    if (!openDecoder(*it)) {
        if (m_view) m_view->showMessage(kLoadFailed);
        return;
    }
    applyStartRule();
    seekAndShow(m_start);
    setupCropGeometry();
    m_typedCrop.reset();
    placeSelection(m_geometry.picture());
    storeCrop(true);
    refreshAfter();
    m_oldFilm.rewindTexture();
    tell(kPartAll);
}

void EditSession::loadItemValues() {
    sources::TDVDItem* it = item();
    if (!it) return;
    m_duration = ItemDuration(*it, m_ctx.list.dvdMode());
    const EffectValues loaded = EffectValues::fromItem(*it);
    if (loaded.oldFilm != 0 && loaded.oldFilm != m_values.oldFilm)
        m_oldFilm.RebuildScratchLines(loaded.oldFilm, m_frame.empty() ? it->sourceWidth : m_frame.width);
    m_values = loaded;
    m_mirror = MirrorSwitches::fromItem(*it);
    m_start = it->trimStart;
    m_end = it->trimEnd > it->trimStart ? it->trimEnd : m_duration;
    m_startText = TenthsTimeText(m_start);
    m_endText = TenthsTimeText(m_end);
    m_startValid = m_endValid = true;
    placeMarkers();
    m_progressLeft = barLeft();
    m_progressWidth = 0;
    m_progressVisible = false;
    m_startButton = m_endButton = false;
    m_positionUs = 0;
}

bool EditSession::openDecoder(const sources::TDVDItem& it) {
    struct Busy {
        EditView* v;
        explicit Busy(EditView* view) : v(view) {
            if (v) v->enterBusy();
        }
        ~Busy() {
            if (v) v->leaveBusy();
        }
    } busy(m_view);
    m_decoder.close();
    m_hasVideo = false;
    if (m_ctx.list.dvdMode()) {
        // Every open of a title tries FromChapter 1, 2, ... and takes the first with a picture.
        const int chapters = std::max(1, it.titleBlock.chapterCount());
        for (int k = 1; k <= chapters && !m_hasVideo; ++k) {
            media::DvdLocator loc;
            loc.source = m_ctx.dvdSourcePath ? *m_ctx.dvdSourcePath : std::string();
            loc.title = it.titleNumber;
            loc.fromChapter = k;
            loc.toChapter = std::max(k, it.toChapter);
            loc.audioId = it.audioId;
            loc.subtitleId = it.subtitleId;
            loc.audioChannels = it.audioChannels;
            loc.deinterlace = it.deinterlace;
            m_hasVideo =
                m_decoder.open(media::BuildDvdLocator(loc)).ok() && !m_decoder.videoStreams().empty();
        }
    } else {
        m_hasVideo = m_decoder.open(it.sourceName).ok() && !m_decoder.videoStreams().empty();
    }
    return m_hasVideo;
}

void EditSession::showFirstPicture() {
    applyStartRule();
    seekAndShow(m_start);
    setupCropGeometry();
    placeStoredSelection();
    refreshAfter();
}

void EditSession::placeStoredSelection() {
    sources::TDVDItem* it = item();
    const bool stored = it && it->cropLeftPx != it->cropRightPx && it->cropTopPx != it->cropBottomPx;
    m_typedCrop.reset();
    if (!stored) {
        placeSelection(m_geometry.picture());
        return;
    }
    placeSelection(
        RectF{double(it->selLeft), double(it->selTop), double(it->selRight), double(it->selBottom)});
    // The stored crop stays as it was stored, typed edges included.
    m_typedCrop = CropRect{it->cropLeftPx, it->cropTopPx, it->cropRightPx, it->cropBottomPx};
    m_typedSelection = m_selection;
}

void EditSession::storeEffects() {
    sources::TDVDItem* it = item();
    if (!it) return;
    for (const EffectSetting& s : EffectSettings())
        it->*(s.itemField) = m_values.*(s.value);
    it->flip = m_mirror.flip;
    it->mirror = m_mirror.mirror;
    itemChanged();
}

// ---- pictures -------------------------------------------------------------------------------

void EditSession::takePicture() {
    Image picture;
    if (!m_decoder.copyPicture(picture, 3)) return;
    m_frame = TFastBMP::CreateFromImage(picture);
    m_positionUs = m_decoder.positionUs();
}

bool EditSession::decodeTo(int64_t targetUs) {
    const int64_t interval = frameIntervalUs();
    // A seek lands on the key frame before the time, or (some sources, DVD titles among them)
    // somewhat after it: then it is tried again from further back.
    for (const int64_t back : {int64_t(0), int64_t(1000000), int64_t(4000000)}) {
        const int64_t from = std::max<int64_t>(0, targetUs - back);
        m_decoder.seek(from);
        bool have = false;
        // Forward to the picture whose time span holds the target; bounded for broken files.
        for (int n = 0; n < 5000; ++n) {
            if (!m_decoder.decodeNextVideoFrame()) break;
            have = true;
            if (m_decoder.positionUs() + interval > targetUs) break;
        }
        if (!have) return false;
        if (m_decoder.positionUs() <= targetUs + interval / 2 || from == 0) break;
    }
    takePicture();
    return !m_frame.empty();
}

bool EditSession::seekAndShow(int64_t targetUs) {
    if (!m_hasVideo) return false;
    m_seekTarget = targetUs;
    if (!decodeTo(targetUs)) return false;
    refreshAfter();
    tell(kPartPictures | kPartTexts);
    if (std::abs(timeline::Px(m_positionUs, m_duration) - timeline::Px(targetUs, m_duration)) >
        timeline::kSeekClosePx) {
        // Landed too far away: one more try when the seek timer fires, then accepted.
        m_seekTicks = 0;
        if (m_view) m_view->startSeekTimer(kSeekTickMs);
    }
    return true;
}

void EditSession::seekTimerFired() {
    if (m_view) m_view->stopSeekTimer();
    ++m_seekTicks;
    if (!m_hasVideo) return;
    if (decodeTo(m_seekTarget)) {
        refreshAfter();
        tell(kPartPictures | kPartTexts);
    }
}

void EditSession::refreshAfter() {
    if (m_frame.empty()) {
        m_after = TFastBMP();
        return;
    }
    m_busy = true;
    if (m_cropShown) storeCrop(false);
    const TFastBMP* source = &m_frame;
    TFastBMP cropped;
    const sources::TDVDItem* it = item();
    if (it && it->cropActive) {
        const int l = std::clamp(m_cropRaw.left, 0, m_frame.width - 1);
        const int t = std::clamp(m_cropRaw.top, 0, m_frame.height - 1);
        const int r = std::clamp(m_cropRaw.right, l + 1, m_frame.width);
        const int b = std::clamp(m_cropRaw.bottom, t + 1, m_frame.height);
        cropped = TFastBMP::CreateFromPixels(m_frame.pixel(l, t), r - l, b - t, m_frame.rowStride);
        source = &cropped;
    }
    TFastBMP work;
    m_afterShrunk = false;
    if (m_sliderDragging && (source->width > m_dragW || source->height > m_dragH)) {
        const double s = std::min(double(m_dragW) / source->width, double(m_dragH) / source->height);
        work =
            TFastBMP::CreateBlank(std::max(1, int(source->width * s)), std::max(1, int(source->height * s)));
        source->ResizeBilinear(work);
        m_afterShrunk = true;
    } else if (source == &cropped) {
        work = std::move(cropped);
    } else {
        work = TFastBMP::CreateFromBitmap(*source);
    }
    if (m_values.oldFilm != 0 && !m_textureTried && !m_oldFilm.textureOpen()) openTexture();
    ProcessFrame(work, m_values, m_mirror, m_oldFilm);
    m_after = std::move(work);
    m_busy = false;
}

// ---- timeline -------------------------------------------------------------------------------

void EditSession::placeMarkers() {
    m_startLeft = std::min(timeline::MarkerLeft(m_start, m_duration), timeline::kLastLeft);
    m_endLeft =
        std::clamp(timeline::MarkerLeft(m_end, m_duration), timeline::kMarkerOffset, timeline::kLastLeft);
}

std::string EditSession::cutLengthText() const {
    const sources::TDVDItem* it = const_cast<EditSession*>(this)->item();
    if (!it) return TimeText(0);
    return TimeText(std::max<int64_t>(0, it->trimEnd - it->trimStart));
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
    if (sources::TDVDItem* it = item()) it->trimStart = us;
    itemChanged();
}

void EditSession::storeEnd(int64_t us) {
    m_end = us;
    if (sources::TDVDItem* it = item()) it->trimEnd = us;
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
        seekAndShow(m_end);
        m_progressLeft = m_startLeft + timeline::kMarkerOffset;
        m_progressWidth =
            std::max(0, timeline::Px(m_positionUs, m_duration) - timeline::Px(m_start, m_duration));
    }
    tell(kPartPictures | kPartTimeline | kPartTexts);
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
    const media::VideoStreamInfo* v = m_decoder.defaultVideoStream();
    const int64_t length = std::max(m_decoder.durationUs(), v ? v->durationUs : 0);
    if (RoundedSeconds(length) < 1) return;
    if (m_positionUs >= m_end) {
        applyStartRule();
        seekAndShow(m_start);
    }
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
    if (m_busy || m_play != PlayState::Playing) return;
    // Shown at the pace of the clock: pictures the tick is too late for are decoded, not shown.
    const int64_t target = m_playFrom + (now() - m_playClockStart);
    const int64_t interval = frameIntervalUs();
    // The next picture is not due yet.
    if (m_positionUs + interval > target) return;
    bool got = false;
    for (int n = 0; n < kMaxCatchUpFrames; ++n) {
        if (!m_decoder.decodeNextVideoFrame()) break;
        got = true;
        if (m_decoder.positionUs() + interval > target) break;
    }
    if (!got) {
        if (m_decoder.endOfStream() || ++m_emptyTicks > kMaxEmptyTicks) stopPlayback(true);
        return;
    }
    m_emptyTicks = 0;
    takePicture();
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
    if (direction > 0) {
        if (!m_decoder.decodeNextVideoFrame()) return;
        takePicture();
        refreshAfter();
    } else {
        seekAndShow(std::max<int64_t>(0, m_positionUs - frameIntervalUs()));
    }
    m_startButton = m_endButton = true;
    tell(kPartPictures | kPartTexts | kPartPlayback);
}

// ---- crop -----------------------------------------------------------------------------------

void EditSession::setupCropGeometry() {
    if (m_frame.empty()) return;
    m_geometry = FitGeometry(m_frame.width, m_frame.height, kBeforeWidth, kBeforeHeight);
    m_cropShown = true;
}

void EditSession::placeSelection(const RectF& selection) {
    m_selection = selection;
}

void EditSession::storeCrop(bool force) {
    if (!m_geometry.valid()) return;
    // Edges typed into the edits are kept as typed while the selection is the one placed from
    // them: its control pixels cannot hold every frame pixel.
    if (m_typedCrop && !(m_selection == m_typedSelection)) m_typedCrop.reset();
    const CropRect raw = m_typedCrop ? *m_typedCrop : CropFromSelection(m_selection, m_geometry);
    CropRect edits;
    edits.left = std::clamp(raw.left, 0, m_frame.width);
    edits.right = std::clamp(raw.right, 0, m_frame.width);
    edits.top = std::clamp(raw.top, 0, m_frame.height);
    edits.bottom = std::clamp(raw.bottom, 0, m_frame.height);
    const bool changed = force || edits != m_cropEdits || raw.width() != m_cropRaw.width() ||
                         raw.height() != m_cropRaw.height();
    m_cropEdits = edits;
    m_cropRaw = raw;
    if (!changed) return;
    sources::TDVDItem* it = item();
    if (!it) return;
    it->cropActive = m_frame.width != raw.width() || m_frame.height != raw.height();
    it->scaleX = m_geometry.scaleX;
    it->scaleY = m_geometry.scaleY;
    it->cropLeftPx = raw.left;
    it->cropRightPx = raw.right;
    it->cropTopPx = raw.top;
    it->cropBottomPx = raw.bottom;
    it->cropLeft = edits.left;
    it->cropRight = edits.right;
    it->cropTop = edits.top;
    it->cropBottom = edits.bottom;
    it->selLeft = static_cast<int32_t>(RoundEven(m_selection.left));
    it->selTop = static_cast<int32_t>(RoundEven(m_selection.top));
    it->selRight = static_cast<int32_t>(RoundEven(m_selection.right));
    it->selBottom = static_cast<int32_t>(RoundEven(m_selection.bottom));
    itemChanged();
}

void EditSession::chooseCropPage() {
    m_cropPage = true;
    setupCropGeometry();
    placeStoredSelection();
    storeCrop(false);
    tell(kPartCrop);
}

void EditSession::chooseEffectPage() {
    m_cropPage = false;
    tell(kPartCrop);
}

void EditSession::selectionChanged(const RectF& selection) {
    m_typedCrop.reset();
    placeSelection(selection);
    if (m_play == PlayState::Playing) return;
    refreshAfter();
    tell(kPartPictures | kPartCrop);
}

void EditSession::cropEdgeTyped(CropEdge edge, int value) {
    if (!m_geometry.valid()) return;
    CropRect c = WithTypedEdge(m_cropEdits, edge, value);
    c.left = std::clamp(c.left, 0, m_frame.width);
    c.right = std::clamp(c.right, 0, m_frame.width);
    c.top = std::clamp(c.top, 0, m_frame.height);
    c.bottom = std::clamp(c.bottom, 0, m_frame.height);
    placeSelection(SelectionFromCrop(c, m_geometry));
    m_typedCrop = c;
    m_typedSelection = m_selection;
    if (m_play != PlayState::Playing) refreshAfter();
    tell(kPartPictures | kPartCrop);
}

void EditSession::cropSizeTyped(int width, int height) {
    sources::TDVDItem* it = item();
    if (!it || m_frame.empty()) return;
    it->cropActive = m_frame.width != width || m_frame.height != height;
    it->scaleX = m_geometry.scaleX;
    it->scaleY = m_geometry.scaleY;
    it->cropLeft = m_cropEdits.left;
    it->cropRight = m_cropEdits.right;
    it->cropTop = m_cropEdits.top;
    it->cropBottom = m_cropEdits.bottom;
    itemChanged();
}

void EditSession::cropRestoreClicked() {
    if (!m_geometry.valid()) return;
    m_typedCrop.reset();
    placeSelection(m_geometry.picture());
    refreshAfter();
    tell(kPartPictures | kPartCrop);
}

// ---- effects --------------------------------------------------------------------------------

void EditSession::setEffect(int index, int value) {
    const auto settings = EffectSettings();
    if (index < 0 || index >= static_cast<int>(settings.size())) return;
    const EffectSetting& s = settings[static_cast<size_t>(index)];
    value = ClampRange(value, s.lo, s.hi);
    if (m_values.*(s.value) == value) {
        tell(kPartEffects); // the edit shows the clamped value
        return;
    }
    m_values.*(s.value) = value;
    if (s.value == &EffectValues::oldFilm)
        m_oldFilm.RebuildScratchLines(value, m_frame.empty() ? kAfterWidth : m_frame.width);
    refreshAfter();
    tell(kPartEffects | kPartPictures);
}

int EditSession::effect(int index) const {
    const auto settings = EffectSettings();
    if (index < 0 || index >= static_cast<int>(settings.size())) return 0;
    return m_values.*(settings[static_cast<size_t>(index)].value);
}

void EditSession::setSliderDragging(bool dragging) {
    if (m_sliderDragging == dragging) return;
    m_sliderDragging = dragging;
    if (!dragging && m_afterShrunk) {
        refreshAfter();
        tell(kPartPictures);
    }
}

void EditSession::setDragPreviewSize(int width, int height) {
    m_dragW = std::max(1, width);
    m_dragH = std::max(1, height);
}

void EditSession::setMirror(MirrorSwitches switches) {
    if (switches.flip && switches.mirror) switches.mirror = !m_mirror.mirror;
    if (switches.flip && switches.mirror) switches.flip = false;
    m_mirror = switches;
    refreshAfter();
    tell(kPartEffects | kPartPictures);
}

} // namespace clipmoth::edit
