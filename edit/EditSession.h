#pragma once
// The edit dialog's logic: the item it works on (always the source list's current item), the
// decoder reading it, the working frame and the "before" and "after" pictures, the timeline with
// its markers and trim, playback, the crop selection, the twelve effect values and the item's
// flip and mirror. The dialog window shows what this says through EditView and forwards the
// person's actions; its timers call back here. Trim and crop go into the item as soon as they
// change; the effect values, flip and mirror when the dialog closes or switches items. Every
// write tells the list (notifyChanged), so its view repaints the row.
// Files: EditSession.cpp (the dialog as a whole, pictures), EditSessionTimeline.cpp (timeline and
// playback), EditSessionCrop.cpp (crop and effects).
//
//   EditSession session(context);   // once, at start-up
//   session.setView(&dialog);
//   session.open();                 // the dialog is shown
//   ... session.playClicked(); session.markerMoved(...); session.setEffect(i, v); ...
//   session.close();                // the dialog closes
//
// Thread: the interface thread. Pictures are decoded by a PictureFeed and the after picture is
// made by an AfterPictureMaker, each on its own worker when the session has a dispatcher (the
// program's), at once on this thread without one (the tests of this logic): what follows a
// picture runs when it arrives, and a late picture is dropped. An item opens under the view's
// busy state, from the request to its answer. The working frame's pixels are shared with the
// after picture's worker, which reads them; nobody writes them.
#include "common/Image.h"
#include "edit/AfterPictureMaker.h"
#include "edit/EditGeometry.h"
#include "edit/Effects.h"
#include "edit/FastBMP.h"
#include "edit/OldFilm.h"
#include "edit/PictureFeed.h"
#include "sources/DVDItem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace clipmoth::edit {

inline constexpr int kPlayTickMs = 33;  // Timer1
inline constexpr int kSeekTickMs = 500; // Timer_SEEK
inline constexpr int kStripSlot = 74;   // pixels per item in the thumbnail strip
// The "after" preview's control size (the "before" one's is in EditGeometry.h).
inline constexpr int kAfterWidth = 365, kAfterHeight = 227;

inline constexpr const char* kTooShort = "The title less than 1 second, can not be edit and play.";
inline constexpr const char* kLoadFailed = "Title loading failed.";
inline constexpr const char* kSeeking = "Seeking please wait...";
// The old-film texture clip cannot be read at start-up; the program ends.
inline constexpr const char* kTextureMissing = "Initialization failed, please reinstall! Code=005";

// What changed, for the view to show again.
enum EditPart : unsigned {
    kPartPictures = 1u << 0, // before and after
    kPartTimeline = 1u << 1, // markers, bar, progress
    kPartTexts = 1u << 2,    // cut length, start/end edits, position, total
    kPartPlayback = 1u << 3, // Play/Pause, Stop, start/end buttons
    kPartEffects = 1u << 4,  // sliders, numeric edits, mirror switches
    kPartCrop = 1u << 5,     // selection, crop edits and their maxima, the page shown
    kPartStrip = 1u << 6,    // the thumbnail strip
    kPartAll = 0x7f,
};

class EditView {
public:
    virtual ~EditView() = default;
    // Reads the session's state for the parts named.
    virtual void refresh(unsigned parts) = 0;
    // A message box with an OK button.
    virtual void showMessage(const std::string& text) = 0;
    virtual void enterBusy() = 0;
    virtual void leaveBusy() = 0;
    virtual void startPlayTimer(int ms) = 0;
    virtual void stopPlayTimer() = 0;
    virtual void startSeekTimer(int ms) = 0;
    virtual void stopSeekTimer() = 0;
    // "Seeking please wait..." over both previews until the next picture.
    virtual void showSeeking() = 0;
};

struct EditContext {
    sources::SourceList& list;
    // The DVD source chosen (the run-wide value); read when a DVD title is opened.
    const std::string* dvdSourcePath = nullptr;
    // The old-film texture clip; empty: old film without texture.
    std::string texturePath;
    // A monotonic clock in µs for playback; null: the steady clock.
    std::function<int64_t()> clockUs;
};

enum class Marker { Start, End };
enum class PlayState { Stopped, Playing, Paused };

class EditSession {
public:
    // dispatcher: runs a call on this session's thread; empty: pictures are decoded at once.
    explicit EditSession(EditContext context, Dispatcher dispatcher = {});
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    void setView(EditView* view) { m_view = view; }

    // The preview's old-film state; its texture clip is the one the conversion plays on. The state
    // belongs to the after picture's worker: read or change it here only without a dispatcher;
    // its texture clip (which guards itself) at any time.
    OldFilm& oldFilm() { return m_afterMaker.oldFilm(); }
    // Opens the texture clip; false when it cannot be read.
    bool openTexture();

    // ---- the dialog as a whole ----
    // The dialog is shown: opens the list's current item (the first when the index is outside).
    void open();
    // The dialog closes: playback stops and the effect values go into the item.
    void close();
    bool isOpen() const { return m_open; }
    // The thumbnail strip was clicked at x (strip pixels).
    void stripClicked(int x);
    // ZebButton3: every edit of the item back to none.
    void reset();

    // ---- timeline ----
    void markerPressed(Marker marker, int screenX);
    void markerMoved(int screenX);
    void markerReleased();
    bool markerDragging() const { return m_dragging; }
    // Edit1 / Edit2 typed by the person.
    void startTextEdited(const std::string& text);
    void endTextEdited(const std::string& text);
    // Puts back an exact start or end (Escape in a time field): the shown text has tenths only,
    // so reading it back could move the time or fall onto the other end.
    void restoreStart(int64_t us);
    void restoreEnd(int64_t us);
    void startButtonClicked(); // the start at the shown position
    void endButtonClicked();
    void playClicked();
    void pauseClicked();
    void stopClicked();
    void playTick();       // Timer1
    void seekTimerFired(); // Timer_SEEK
    // Left/Right when paused or stopped: one frame back or on.
    void stepFrame(int direction);

    // ---- crop ----
    void chooseCropPage();
    void chooseEffectPage();
    bool cropPageActive() const { return m_cropPage; }
    // The selection was moved or resized (control pixels of the "before" picture).
    void selectionChanged(const RectF& selection);
    // A crop edge typed into its edit.
    void cropEdgeTyped(CropEdge edge, int value);
    // Width or height typed: stores the crop as the edits show it.
    void cropSizeTyped(int width, int height);
    void cropRestoreClicked();

    // ---- effects ----
    // The value of effect i (EffectSettings() order) set by a slider or its numeric edit; the
    // value is clamped to the setting's range.
    void setEffect(int index, int value);
    int effect(int index) const;
    // A slider is being dragged: large pictures preview on a smaller copy until it is let go.
    void setSliderDragging(bool dragging);
    // The after pane's size in device pixels: a dragged slider's preview is made at this size.
    void setDragPreviewSize(int width, int height);
    int dragPreviewWidth() const { return m_dragW; }
    int dragPreviewHeight() const { return m_dragH; }
    // Flip or mirror pressed: the item's switches (at most one of the two down).
    void setMirror(MirrorSwitches switches);
    MirrorSwitches mirror() const { return m_mirror; }
    const EffectValues& effects() const { return m_values; }

    // ---- what the view shows ----
    const TFastBMP& workingFrame() const { return m_frame; }
    // The working frame itself when nothing changes it (no effect, crop, flip or small copy).
    const TFastBMP& afterPicture() const { return m_afterIsFrame ? m_frame : m_after; }
    bool afterIsDragPreview() const { return m_afterShrunk; }
    int startLeft() const { return m_startLeft; }
    int endLeft() const { return m_endLeft; }
    int barLeft() const { return timeline::BarLeft(m_startLeft); }
    int barWidth() const { return timeline::BarWidth(m_startLeft, m_endLeft); }
    bool progressVisible() const { return m_progressVisible; }
    int progressLeft() const { return m_progressLeft; }
    int progressWidth() const { return m_progressWidth; }
    std::string cutLengthText() const;
    const std::string& startText() const { return m_startText; }
    const std::string& endText() const { return m_endText; }
    bool startTextValid() const { return m_startValid; }
    bool endTextValid() const { return m_endValid; }
    std::string positionText() const;
    std::string totalText() const;
    PlayState playState() const { return m_play; }
    bool startButtonEnabled() const { return m_startButton; }
    bool endButtonEnabled() const { return m_endButton; }
    int64_t positionUs() const { return m_positionUs; }
    int64_t workingStart() const { return m_start; }
    int64_t workingEnd() const { return m_end; }
    int64_t durationUs() const { return m_duration; }
    const DisplayGeometry& displayGeometry() const { return m_geometry; }
    const RectF& selection() const { return m_selection; }
    bool selectionVisible() const { return m_cropPage; }
    // The crop edits: Left, Top, Right, Bottom (clamped to the frame), Width, Height.
    const CropRect& cropEdits() const { return m_cropEdits; }
    int frameWidth() const { return m_frame.width; }
    int frameHeight() const { return m_frame.height; }
    bool hasPicture() const { return !m_frame.empty(); }
    sources::TDVDItem* item();
    const sources::SourceList& list() const { return m_ctx.list; }
    int itemCount() const { return m_ctx.list.count(); }
    int currentIndex() const { return m_ctx.list.currentIndex(); }
    // The after picture is asked for and has not arrived (never without a dispatcher).
    bool busy() const { return m_busy; }
    // A picture, an after picture or an open asked for and not yet arrived (never without a
    // dispatcher).
    bool picturePending() const { return m_feed.waiting() || m_afterMaker.waiting(); }

    // The whole seconds a duration rounds to (halves to even).
    static int64_t RoundedSeconds(int64_t us);
    // An item's duration: a DVD title's from its title block, a file's durationUs.
    static int64_t ItemDuration(const sources::TDVDItem& item, bool dvd);

private:
    void tell(unsigned parts);
    // Opens the item's source; `then` runs with the answer (not when a newer request replaced it).
    void openDecoder(const sources::TDVDItem& item, std::function<void(bool opened)> then);
    void loadItemValues(); // sliders, trims, labels, markers
    void showFirstPicture(std::function<void()> then);
    void storeEffects();
    void placeMarkers();
    // The picture at that time into the working frame and shown (show: false leaves showing it
    // to `then`); `then` runs after it arrived (or at once without a source), not when a newer
    // request replaced it.
    void seekAndShow(int64_t targetUs, std::function<void()> then = {}, bool show = true);
    void takePicture(FeedAnswer& answer); // the answer's picture into the working frame
    void startPlaying();
    void playPictureArrived(FeedAnswer& answer);
    void refreshAfter();
    void applyStartRule();
    void storeStart(int64_t us);
    void storeEnd(int64_t us);
    void setupCropGeometry();
    void placeSelection(const RectF& selection);
    // The item's stored selection (and crop), or the whole picture when none is stored.
    void placeStoredSelection();
    void storeCrop(bool force);
    // The crop edits into the item, with whether they crop at all.
    void storeItemCrop(bool active);
    // After a handler placed the selection: the after picture (and with it the stored crop)
    // follows, while playing only when whilePlaying.
    void showPlacedSelection(bool whilePlaying);
    void stopPlayback(bool seekBack);
    void itemChanged();
    int64_t now() const;
    int64_t frameIntervalUs() const;

    EditContext m_ctx;
    EditView* m_view = nullptr;
    PictureFeed m_feed;           // VIEW_AVProbe, on its worker
    bool m_opening = false;       // an open is on its way (the view is busy)
    int64_t m_intervalUs = 40000; // the open source's picture interval
    int64_t m_streamLengthUs = 0; // and its length
    // The after picture's worker; holds the preview's old-film state.
    AfterPictureMaker m_afterMaker;
    bool m_textureTried = false;
    sources::ItemId m_itemId = 0;
    bool m_open = false;
    bool m_hasVideo = false;

    // The full-size picture at the decoder's position: a view over m_framePixels, which the after
    // picture's worker may be reading.
    TFastBMP m_frame;
    std::shared_ptr<const TFastBMP> m_framePixels;
    TFastBMP m_after;
    bool m_afterIsFrame = false; // the after picture is m_frame
    bool m_afterShrunk = false;
    bool m_busy = false; // set while the after picture is on its way
    bool m_sliderDragging = false;
    int m_dragW = kAfterWidth, m_dragH = kAfterHeight;

    int64_t m_duration = 0;
    int64_t m_start = 0, m_end = 0; // working trim, µs
    int64_t m_positionUs = 0;
    int m_startLeft = timeline::kMarkerOffset;
    int m_endLeft = timeline::kLastLeft;
    bool m_progressVisible = false;
    int m_progressLeft = 0, m_progressWidth = 0;
    std::string m_startText = "00:00:00.0", m_endText = "00:00:00.0";
    bool m_startValid = true, m_endValid = true;

    bool m_dragging = false;
    Marker m_dragMarker = Marker::Start;
    int m_lastX = 0;     // the cursor's screen x at the press
    int m_pressLeft = 0; // the marker's left at the press
    int64_t m_seekTarget = 0;
    int m_seekTicks = 0;

    PlayState m_play = PlayState::Stopped;
    bool m_startButton = false, m_endButton = false;
    int64_t m_playClockStart = 0, m_playFrom = 0; // clock and position when play began, µs
    int m_emptyTicks = 0;                         // ticks in a row that decoded no picture

    bool m_cropPage = false;
    DisplayGeometry m_geometry;
    RectF m_selection;
    CropRect m_cropRaw;   // unclamped, frame pixels
    CropRect m_cropEdits; // as the edits show them, and as the item stores them
    // A crop typed into the edges (or the item's), kept exactly while the selection is the one
    // placed from it: control pixels cannot hold every frame pixel.
    std::optional<CropRect> m_typedCrop;
    RectF m_typedSelection;
    bool m_cropShown = false;

    EffectValues m_values;
    MirrorSwitches m_mirror;
};

} // namespace clipmoth::edit
