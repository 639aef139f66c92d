// EditSession's crop selection and its edits, and the effect values, flip and mirror.
#include "edit/EditSession.h"

#include "common/TextFormat.h"
#include "edit/EffectTable.h"

#include <algorithm>

namespace clipmoth::edit {

// ---- crop -----------------------------------------------------------------------------------

void EditSession::setupCropGeometry() {
    if (m_frame.empty()) return;
    m_geometry = BeforeGeometry(m_frame.width, m_frame.height);
    m_cropShown = true;
}

void EditSession::placeSelection(const RectF& selection) {
    m_selection = selection;
}

void EditSession::storeCrop(bool force) {
    // Without a valid geometry the selection can't be turned into picture edges, so the stored
    // crop stays as it was.
    if (!m_geometry.valid()) return;
    // Edges typed into the edits are kept as typed while the selection is the one placed from
    // them.
    if (m_typedCrop && !(m_selection == m_typedSelection)) m_typedCrop.reset();
    const CropRect raw = m_typedCrop ? *m_typedCrop : CropFromSelection(m_selection, m_geometry);
    // The clamped edges go to the edits and the item, while the unclamped size is kept in
    // m_cropRaw to detect changes and decide the active flag.
    const CropRect edits = ClampCrop(raw, m_frame.width, m_frame.height);
    const bool changed = force || edits != m_cropEdits || raw.width() != m_cropRaw.width() ||
                         raw.height() != m_cropRaw.height();
    m_cropEdits = edits;
    m_cropRaw = raw;
    // A crop as large as the frame is stored as inactive: in a 720 x 576 frame, a raw width of 700
    // makes it active, 720 x 576 does not.
    if (changed) storeItemCrop(m_frame.width != raw.width() || m_frame.height != raw.height());
}

void EditSession::storeItemCrop(bool active) {
    sources::TDVDItem* it = item();
    if (!it) return;
    it->crop.cropActive = active;
    it->crop.cropLeft = m_cropEdits.left;
    it->crop.cropRight = m_cropEdits.right;
    it->crop.cropTop = m_cropEdits.top;
    it->crop.cropBottom = m_cropEdits.bottom;
    itemChanged();
}

void EditSession::showPlacedSelection(bool whilePlaying) {
    // During playback the refresh is left to playPictureArrived(), unless the caller asks for it
    // at once.
    if (whilePlaying || m_play != PlayState::Playing) refreshAfter();
    tell(kPartPictures | kPartCrop);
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
    if (m_play == PlayState::Playing) return; // the next tick shows it
    showPlacedSelection(false);
}

void EditSession::cropEdgeTyped(CropEdge edge, int value) {
    if (!m_geometry.valid()) return;
    // Only the typed edge is replaced; the other three come from m_cropEdits, as storeCrop() last
    // left them.
    const CropRect c = ClampCrop(WithTypedEdge(m_cropEdits, edge, value), m_frame.width, m_frame.height);
    placeSelection(SelectionFromCrop(c, m_geometry));
    m_typedCrop = c;
    // Copied after placeSelection(), because storeCrop() keeps the typed edges only while
    // m_selection equals this copy.
    m_typedSelection = m_selection;
    showPlacedSelection(false);
}

void EditSession::cropSizeTyped(int width, int height) {
    if (!item() || m_frame.empty()) return;
    // Only the flag follows the typed size; the edges stay as the edits show them.
    storeItemCrop(m_frame.width != width || m_frame.height != height);
}

void EditSession::cropRestoreClicked() {
    if (!m_geometry.valid()) return;
    m_typedCrop.reset();
    placeSelection(m_geometry.picture());
    showPlacedSelection(true);
}

// ---- effects --------------------------------------------------------------------------------

void EditSession::setEffect(int index, int value) {
    const auto settings = EffectSettings();
    if (index < 0 || index >= static_cast<int>(settings.size())) return;
    const EffectSetting& s = settings[static_cast<size_t>(index)];
    // Out-of-range values are pulled to the nearest limit: 300 for brightness becomes 255.
    value = ClampRange(value, s.lo, s.hi);
    if (m_values.*(s.value) == value) {
        tell(kPartEffects); // the edit shows the clamped value
        return;
    }
    m_values.*(s.value) = value;
    // The scratch lines depend on the old film value and the picture width, so they are rebuilt
    // before refreshAfter() draws with them.
    if (s.value == &EffectValues::oldFilm)
        m_afterMaker.rebuildScratchLines(value, m_frame.empty() ? kAfterWidth : m_frame.width);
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
    // The small copy shown, or one on its way (so is perhaps one asked for at full size).
    if (!dragging && (m_afterShrunk || m_busy)) {
        refreshAfter();
        tell(kPartPictures);
    }
}

void EditSession::setDragPreviewSize(int width, int height) {
    // At least one pixel each way, even if the pane reports zero or less.
    m_dragW = std::max(1, width);
    m_dragH = std::max(1, height);
}

void EditSession::setMirror(MirrorSwitches switches) {
    // Flip and mirror exclude each other, and the one just switched on wins. With mirror already
    // on, adding flip turns mirror off here and the next line does nothing; with flip already on,
    // mirror stays true and the next line clears flip.
    if (switches.flip && switches.mirror) switches.mirror = !m_mirror.mirror;
    if (switches.flip && switches.mirror) switches.flip = false;
    m_mirror = switches;
    refreshAfter();
    tell(kPartEffects | kPartPictures);
}

} // namespace clipmoth::edit
