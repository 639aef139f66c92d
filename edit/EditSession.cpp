/*
 * Drives one list item through the dialog: its values are loaded, its source is opened, a picture
 * is sought, and the after picture is requested from it. Each step continues in a callback, which
 * may run before the call returns when there is no dispatcher, so state a callback depends on is
 * set before the request. m_itemId names the item whose values the session holds; it changes only
 * when those values are reloaded, while the list's current index can move earlier. Effect values
 * must be stored before m_itemId changes. refreshAfter is the single place here that decides how
 * the after picture is made.
 */
#include "edit/EditSession.h"

#include "common/TextFormat.h"
#include "edit/EffectTable.h"
#include "media/DvdLocator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace clipmoth::edit {

// The feed copies the dispatcher and the after maker then takes it by move. This relies on m_feed
// being declared before m_afterMaker, since members are initialised in declaration order.
EditSession::EditSession(EditContext context, Dispatcher dispatcher)
    : m_ctx(std::move(context)), m_feed(dispatcher), m_afterMaker(std::move(dispatcher)) {}

EditSession::~EditSession() = default;

// Halves go to even, so 500,000 µs gives 0 and the item counts as too short, while 600,000 µs
// gives 1 and is accepted.
int64_t EditSession::RoundedSeconds(int64_t us) {
    return RoundEven(static_cast<double>(us) / 1e6);
}

int64_t EditSession::ItemDuration(const sources::TDVDItem& item, bool dvd) {
    return dvd ? RoundEven(item.titleBlock.titleDuration() * 1000000.0) : item.source.durationUs;
}

// Marks the texture as tried whatever the outcome, so refreshAfter does not queue another open. It
// reaches the clip directly, which is allowed because the clip guards itself.
bool EditSession::openTexture() {
    m_textureTried = true;
    if (m_ctx.texturePath.empty()) return false;
    return m_afterMaker.oldFilm().openTexture(m_ctx.texturePath).ok();
}

// Looked up by id at each use instead of keeping a pointer; callers must handle a null result
// where the item may be gone.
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
    return m_intervalUs;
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
    // Set before loadItemValues, which finds its item through this id.
    m_itemId = m_ctx.list.current()->id;
    loadItemValues();
    // Shown before the length check, so a too short item still has its values on screen behind the
    // message.
    tell(kPartAll);
    if (RoundedSeconds(m_duration) == 0) {
        if (m_view) m_view->showMessage(kTooShort);
        return;
    }
    openDecoder(*item(), [this](bool opened) {
        if (!opened) {
            if (m_view) m_view->showMessage(kLoadFailed);
            return;
        }
        showFirstPicture([this] {
            // Queued after the first after picture was requested, so the rewind takes effect
            // behind that picture and the following ones start from the clip's beginning.
            m_afterMaker.rewindTexture();
            tell(kPartAll);
        });
    });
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
    // Needs m_itemId and the values still loaded from that item.
    storeEffects();
    m_open = false;
    m_feed.close();
    m_afterMaker.cancel();
    // Cancelling drops the continuation that would have cleared this flag.
    m_busy = false;
    m_hasVideo = false;
    // An open still on its way would have left the busy state in its answer; doing it here keeps
    // enterBusy and leaveBusy paired.
    if (m_opening) {
        m_opening = false;
        if (m_view) m_view->leaveBusy();
    }
}

void EditSession::stripClicked(int x) {
    if (m_ctx.list.empty() || x < 0) return;
    // With 74 pixels per slot, x = 150 is index 2. A click beyond the last slot picks the last
    // item.
    const int index = std::min(x / kStripSlot, m_ctx.list.count() - 1);
    const int previous = m_ctx.list.currentIndex();
    if (index == previous) return;
    // Runs while m_itemId is still the previous item, so the sliders' values go into the item they
    // belong to, even if the switch then fails.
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
    // The callback keeps the id, not the reference, because it can run after this function has
    // returned.
    const sources::ItemId nextId = next.id;
    openDecoder(next, [this, previous, nextId](bool opened) {
        if (!opened) {
            // The sliders still hold the previous item's values: that item stays current, so
            // they are never stored into one they were not loaded from.
            if (m_view) m_view->showMessage(kLoadFailed);
            m_ctx.list.setCurrentIndex(previous);
            tell(kPartAll);
            // m_itemId has not moved yet, so item() is the previous item. Its source was replaced
            // by the failed open and has to be opened again.
            if (sources::TDVDItem* back = item())
                openDecoder(*back, [this](bool) {
                    if (m_hasVideo) seekAndShow(m_positionUs);
                    tell(kPartAll);
                });
            return;
        }
        // Only a successful open moves the id; loadItemValues then reads the new item through it.
        m_itemId = nextId;
        loadItemValues();
        showFirstPicture([this] { tell(kPartAll); });
    });
}

void EditSession::reset() {
    sources::TDVDItem* it = item();
    if (!m_open || !it) return;
    // Zeroes the session's values through the table's member pointers; they reach the item in
    // storeEffects.
    for (int i = 0; i < static_cast<int>(EffectSettings().size()); ++i)
        m_values.*(EffectSettings()[static_cast<size_t>(i)].value) = 0;
    // Flip and mirror are the item's edits like the others.
    m_mirror = MirrorSwitches{};
    it->trim.trimStart = 0;
    it->trim.trimEnd = m_duration;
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
    openDecoder(*it, [this](bool opened) {
        if (!opened) {
            if (m_view) m_view->showMessage(kLoadFailed);
            return;
        }
        applyStartRule();
        seekAndShow(m_start, [this] {
            // Order matters: the geometry gives the whole-picture selection, the selection gives
            // the crop to store, and refreshAfter then works from that crop. The typed crop is
            // dropped so that its old edges do not override the new selection.
            setupCropGeometry();
            m_typedCrop.reset();
            placeSelection(m_geometry.picture());
            storeCrop(true);
            refreshAfter();
            m_afterMaker.rewindTexture();
            tell(kPartAll);
        });
    });
}

void EditSession::loadItemValues() {
    sources::TDVDItem* it = item();
    if (!it) return;
    m_duration = ItemDuration(*it, m_ctx.list.dvdMode());
    const EffectValues loaded = EffectValues::fromItem(*it);
    // Compares with the values of the item loaded before, so it must come before m_values is
    // overwritten. Until a picture has been decoded, the width comes from the source's
    // description.
    if (loaded.oldFilm != 0 && loaded.oldFilm != m_values.oldFilm)
        m_afterMaker.rebuildScratchLines(loaded.oldFilm, m_frame.empty() ? it->source.sourceWidth : m_frame.width);
    m_values = loaded;
    m_mirror = MirrorSwitches::fromItem(*it);
    m_start = it->trim.trimStart;
    // An end that is not after the start means no trim end: with both at 0, the working end is the
    // full duration.
    m_end = it->trim.trimEnd > it->trim.trimStart ? it->trim.trimEnd : m_duration;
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

void EditSession::openDecoder(const sources::TDVDItem& it, std::function<void(bool opened)> then) {
    // Busy from the request to its answer; an open that replaces one on its way stays in it.
    if (!m_opening && m_view) m_view->enterBusy();
    m_opening = true;
    // Until the answer arrives, seekAndShow and the seek timer find no source and ask for no
    // picture.
    m_hasVideo = false;
    std::vector<std::string> sources;
    if (m_ctx.list.dvdMode()) {
        // Every open of a title tries FromChapter 1, 2, ... and takes the first with a picture.
        const int chapters = std::max(1, it.titleBlock.chapterCount());
        for (int k = 1; k <= chapters; ++k) {
            media::DvdLocator loc;
            loc.source = m_ctx.dvdSourcePath ? *m_ctx.dvdSourcePath : std::string();
            loc.title = it.choice.titleNumber;
            loc.fromChapter = k;
            // The range must not end before it starts: with toChapter 3, the attempt from chapter
            // 4 covers 4 to 4.
            loc.toChapter = std::max(k, it.choice.toChapter);
            loc.audioId = it.choice.audioId;
            loc.subtitleId = it.choice.subtitleId;
            loc.audioChannels = it.choice.audioChannels;
            loc.deinterlace = it.choice.deinterlace;
            sources.push_back(media::BuildDvdLocator(loc));
        }
    } else {
        sources.push_back(it.source.sourceName);
    }
    m_feed.open(std::move(sources), [this, then = std::move(then)](FeedAnswer& answer) {
        // State and busy display are settled before the continuation runs, because it may seek at
        // once, which needs m_hasVideo, or show a message box.
        m_opening = false;
        m_hasVideo = answer.opened;
        m_intervalUs = answer.frameIntervalUs;
        m_streamLengthUs = answer.lengthUs;
        if (m_view) m_view->leaveBusy();
        then(m_hasVideo);
    });
}

void EditSession::showFirstPicture(std::function<void()> then) {
    applyStartRule();
    // Shown once, after the crop geometry of this picture is set up.
    seekAndShow(
        m_start,
        [this, then = std::move(then)] {
            setupCropGeometry();
            placeStoredSelection();
            refreshAfter();
            then();
        },
        false);
}

void EditSession::placeStoredSelection() {
    const sources::TDVDItem* it = item();
    m_typedCrop.reset();
    // No stored crop means the whole picture is selected.
    if (!it || !it->crop.stored()) {
        placeSelection(m_geometry.picture());
        return;
    }
    // The item keeps frame pixels; the selection shows them on this picture's geometry, and the
    // crop stays as it was stored, typed edges included.
    const sources::ItemCrop& c = it->crop;
    const CropRect stored{c.cropLeft, c.cropTop, c.cropRight, c.cropBottom};
    placeSelection(SelectionFromCrop(stored, m_geometry));
    // Set after placeSelection, with the selection as it was actually placed, since the exact crop
    // holds just as long as the selection matches this one. On a 1920-wide frame a control pixel
    // spans about 5.3 frame pixels, so recomputing would lose typed edges.
    m_typedCrop = stored;
    m_typedSelection = m_selection;
}

// The table pairs each session value with its item field; flip and mirror are outside the table
// and copied by hand.
void EditSession::storeEffects() {
    sources::TDVDItem* it = item();
    if (!it) return;
    for (const EffectSetting& s : EffectSettings())
        it->effects.*(s.itemField) = m_values.*(s.value);
    it->effects.flip = m_mirror.flip;
    it->effects.mirror = m_mirror.mirror;
    itemChanged();
}

// ---- pictures -------------------------------------------------------------------------------

void EditSession::takePicture(FeedAnswer& answer) {
    // An empty picture leaves the working frame and the position as they were.
    if (answer.picture.empty()) return;
    // Puts the pixels in a new shared buffer instead of overwriting the old one, which the worker
    // may still be reading through its request.
    m_framePixels = std::make_shared<const TFastBMP>(std::move(answer.picture));
    // m_frame is a view and owns no pixels, so it has to be renewed together with m_framePixels.
    m_frame = TFastBMP::Wrap(m_framePixels->bits, m_framePixels->width, m_framePixels->height);
    m_positionUs = answer.positionUs;
}

void EditSession::seekAndShow(int64_t targetUs, std::function<void()> then, bool show) {
    if (!m_hasVideo) {
        // The continuation still runs without a source, so callers must not take it as proof of a
        // picture.
        if (then) then();
        return;
    }
    m_seekTarget = targetUs;
    m_feed.seek(targetUs, [this, targetUs, show, then = std::move(then)](FeedAnswer& answer) {
        if (answer.decoded) takePicture(answer);
        if (answer.decoded && !m_frame.empty()) {
            if (show) {
                refreshAfter();
                tell(kPartPictures | kPartTexts);
            }
            // The tolerance is in timeline pixels and so grows with the duration: on a 703 s item
            // a pixel is one second, and landing 5 s away is accepted while 6 s is retried. With
            // an unknown duration both sides are 0 and no retry starts.
            if (std::abs(timeline::Px(m_positionUs, m_duration) - timeline::Px(targetUs, m_duration)) >
                timeline::kSeekClosePx) {
                // Landed too far away: one more try when the seek timer fires, then accepted.
                m_seekTicks = 0;
                if (m_view) m_view->startSeekTimer(kSeekTickMs);
            }
        } else {
            tell(kPartPictures); // the picture shown before, without "Seeking please wait..."
        }
        if (then) then();
    });
}

// Stops the timer first so it fires once per seek. The retry neither measures the distance again
// nor restarts the timer, which bounds it to one, and it does not repeat the original
// continuation.
void EditSession::seekTimerFired() {
    if (m_view) m_view->stopSeekTimer();
    ++m_seekTicks;
    if (!m_hasVideo) return;
    m_feed.seek(m_seekTarget, [this](FeedAnswer& answer) {
        if (answer.decoded) takePicture(answer);
        if (!answer.decoded || m_frame.empty()) return;
        refreshAfter();
        tell(kPartPictures | kPartTexts);
    });
}

void EditSession::refreshAfter() {
    if (m_frame.empty()) {
        m_afterMaker.cancel();
        m_busy = false;
        m_afterIsFrame = false;
        m_after = TFastBMP();
        return;
    }
    // Must precede the test of cropActive and the use of m_cropRaw below, which would otherwise
    // work from an older selection.
    if (m_cropShown) storeCrop(false);
    AfterRequest request;
    int width = m_frame.width, height = m_frame.height;
    const sources::TDVDItem* it = item();
    if (it && it->crop.cropActive) {
        // Bounding left to width - 1 and right to at least left + 1 keeps one pixel or more, as
        // the request demands. In a 1920-wide frame, raw edges 1920 and 1925 become 1919 and 1920.
        const int l = std::clamp(m_cropRaw.left, 0, m_frame.width - 1);
        const int t = std::clamp(m_cropRaw.top, 0, m_frame.height - 1);
        const int r = std::clamp(m_cropRaw.right, l + 1, m_frame.width);
        const int b = std::clamp(m_cropRaw.bottom, t + 1, m_frame.height);
        request.crop = CropRect{l, t, r, b};
        width = r - l;
        height = b - t;
    }
    // Shrinks only what exceeds the pane, keeping proportions: 1920x1080 against 365x227 has a
    // scale near 0.19 and gives about 365x205. The lower bound of 1 matters because a size of 0
    // means no shrinking.
    if (m_sliderDragging && (width > m_dragW || height > m_dragH)) {
        const double s = std::min(double(m_dragW) / width, double(m_dragH) / height);
        request.shrinkWidth = std::max(1, int(width * s));
        request.shrinkHeight = std::max(1, int(height * s));
    } else if (!request.crop && !m_values.any() && !m_mirror.any()) {
        // Nothing changes the picture: no copy of it is made.
        m_afterMaker.cancel();
        // No answer will come to clear the flag after the cancel.
        m_busy = false;
        m_after = TFastBMP();
        m_afterIsFrame = true;
        m_afterShrunk = false;
        return;
    }
    // Opened when old film is first used, and queued ahead of the picture that needs it. The flag
    // is set before the attempt, so a failure is not repeated on each refresh.
    if (m_values.oldFilm != 0 && !m_textureTried) {
        m_textureTried = true;
        if (!m_ctx.texturePath.empty()) m_afterMaker.openTexture(m_ctx.texturePath);
    }
    // Shares the pixels without copying; the effect values and switches are copied, so later
    // slider moves do not alter this request.
    request.frame = m_framePixels;
    request.values = m_values;
    request.mirror = m_mirror;
    // The picture shown stays until the new one arrives.
    m_busy = true;
    // m_busy is set before this call because without a dispatcher the continuation runs inside it;
    // setting it afterwards would leave it on for good.
    m_afterMaker.make(std::move(request), [this](AfterAnswer& answer) {
        m_busy = false;
        m_after = std::move(answer.picture);
        m_afterIsFrame = false;
        m_afterShrunk = answer.shrunk;
        tell(kPartPictures);
    });
}

} // namespace clipmoth::edit
