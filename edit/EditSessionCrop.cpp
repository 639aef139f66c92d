// EditSession's crop selection and its edits, and the effect values, flip and mirror.
#include "edit/EditSession.h"

#include "common/TextFormat.h"
#include "edit/EffectTable.h"

#include <algorithm>

namespace clipmoth::edit {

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
    it->crop.cropActive = m_frame.width != raw.width() || m_frame.height != raw.height();
    it->crop.scaleX = m_geometry.scaleX;
    it->crop.scaleY = m_geometry.scaleY;
    it->crop.cropLeftPx = raw.left;
    it->crop.cropRightPx = raw.right;
    it->crop.cropTopPx = raw.top;
    it->crop.cropBottomPx = raw.bottom;
    it->crop.cropLeft = edits.left;
    it->crop.cropRight = edits.right;
    it->crop.cropTop = edits.top;
    it->crop.cropBottom = edits.bottom;
    it->crop.selLeft = static_cast<int32_t>(RoundEven(m_selection.left));
    it->crop.selTop = static_cast<int32_t>(RoundEven(m_selection.top));
    it->crop.selRight = static_cast<int32_t>(RoundEven(m_selection.right));
    it->crop.selBottom = static_cast<int32_t>(RoundEven(m_selection.bottom));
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
    it->crop.cropActive = m_frame.width != width || m_frame.height != height;
    it->crop.scaleX = m_geometry.scaleX;
    it->crop.scaleY = m_geometry.scaleY;
    it->crop.cropLeft = m_cropEdits.left;
    it->crop.cropRight = m_cropEdits.right;
    it->crop.cropTop = m_cropEdits.top;
    it->crop.cropBottom = m_cropEdits.bottom;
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
