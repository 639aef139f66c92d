#pragma once
// The preview's logic: what Play, Pause, Stop, the position bar, the sound buttons, the volume
// bar, the keys and the snapshot button and menu do, and how the player's reports change the
// controls. The window shows what it is told through PreviewView and forwards the person's
// actions here; timers run in the window and call back on expiry.
//
// Thread: the owner's (interface) thread; the player's events are dispatched onto it.
#include "media/Player.h"
#include "preview/Snapshot.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace clipmoth::preview {

// Ranges of the position bar and the volume bar; the widths of their filled parts per step.
constexpr int kPositionMax = 279;
constexpr int kVolumeMax = 128;
constexpr int kVolumeInitial = 80;
constexpr double kPositionGaugeScale = 0.9535;
constexpr double kVolumeGaugeScale = 0.5585;
constexpr int kSeekSettleMs = 5000;
constexpr int kBlinkMs = 200;
constexpr int64_t kKeySeekUs = 5000000;
constexpr const char* kOpenDvdError = "Open DVD Error! Code=003";

// The current source item as the preview needs it.
struct PreviewItem {
    int index = -1; // in the source list; -1: none
    bool dvd = false;
    // What to open: a file's name, or a DVD title's locators with FromChapter 1, 2, ... in order
    // (the first that opens is played).
    std::vector<std::string> locators;
    int64_t lengthUs = 0;                // the current length
    std::string lengthText = "00:00:00"; // the total-time text
    std::string aspectText = "Unknown";  // a DVD title's aspect text; files "Unknown"
};

enum class PreviewKey { Space, Left, Right, M };

// The snapshot keys of the settings file: `Snap` ("JPEG", anything else BMP) and `SnapDIR`
// (its default the program's picture folder).
class SnapshotSettings {
public:
    virtual ~SnapshotSettings() = default;
    virtual std::string snapDir() const = 0;
    virtual void setSnapDir(const std::string& folder) = 0;
    virtual bool snapIsJpeg() const = 0;
    virtual void setSnap(const std::string& value) = 0;
};

// SnapshotSettings over any store with those four calls (the program's settings file).
template <typename Store> class SnapshotSettingsOf : public SnapshotSettings {
public:
    explicit SnapshotSettingsOf(Store& store) : m_store(store) {}
    std::string snapDir() const override { return m_store.snapDir(); }
    void setSnapDir(const std::string& folder) override { m_store.setSnapDir(folder); }
    bool snapIsJpeg() const override { return m_store.snapIsJpeg(); }
    void setSnap(const std::string& value) override { m_store.setSnap(value); }

private:
    Store& m_store;
};

// The save dialog's answer.
struct SnapshotChoice {
    std::string path;
    int filterIndex = kJpegFilter;
};

class PreviewView {
public:
    virtual ~PreviewView() = default;
    // Play_Button shown and Pause_Button hidden, or the other way round (they share a place).
    virtual void showPlayButton(bool play) = 0;
    virtual void setPlayEnabled(bool enabled) = 0;
    virtual void setStopEnabled(bool enabled) = 0;
    virtual void setSnapEnabled(bool enabled) = 0;
    virtual void setPositionEnabled(bool enabled) = 0;
    // Moves the position bar without reporting it back as the person's change.
    virtual void setPositionValue(int value) = 0;
    virtual void setPositionGauge(int width) = 0;
    virtual void setPositionText(const std::string& text) = 0; // Label8
    virtual void setLengthText(const std::string& text) = 0;   // Label7
    // SOUND_button shown and Mute_button hidden (sound on), or the other way round.
    virtual void showSoundButton(bool sound) = 0;
    virtual void setVolumeEnabled(bool enabled) = 0;
    virtual void setVolumeGauge(int width) = 0;
    // The left mouse button is down on the position bar.
    virtual bool positionPressed() const = 0;
    // A new picture for the display, or null: the display goes black.
    virtual void showPicture(std::shared_ptr<const media::DisplayPicture> picture) = 0;
    virtual void startSeekTimer(int ms) = 0;
    virtual void stopSeekTimer() = 0;
    virtual void startBlinkTimer(int ms) = 0;
    virtual void enterBusy() = 0;
    virtual void leaveBusy() = 0;
    // A message box with an OK button; an empty caption is the program's title.
    virtual void showMessage(const std::string& text, const std::string& caption) = 0;
    // The save dialog on folder with the proposed name and filter; false when cancelled.
    virtual bool askSnapshotFile(const std::string& folder, const std::string& name, int filterIndex,
                                 SnapshotChoice& choice) = 0;
    // The folder browse dialog on a folder; false when cancelled.
    virtual bool askFolder(const std::string& current, std::string& chosen) = 0;
    virtual void openFolder(const std::string& folder) = 0;
    // Jpeg1 checked (and Bmp1 not), or the reverse.
    virtual void setSnapFormatChecked(bool jpeg) = 0;
};

class PreviewController {
public:
    // The player's events are taken over by the controller. writer saves the snapshot files.
    PreviewController(media::Player& player, SnapshotSettings& settings, PictureWriter writer);
    ~PreviewController(); // detaches the player's events

    void setView(PreviewView* view);
    // Told whenever the player-stopped flag changes (the run-wide copy other parts read).
    void setStoppedObserver(std::function<void(bool stopped)> observer);
    // Start-up state of the controls: stopped, volume 80, sound on, the snapshot format from Snap.
    void initialise();

    // A new current item (or none): its length and total-time text; Play shown; the player
    // closed without waiting (an open under way with it).
    void setCurrentItem(const PreviewItem& item);
    const PreviewItem& currentItem() const { return m_item; }
    // Another part changed the list or starts a conversion: the player closes without waiting.
    void closePlayer();
    // The current item's locators changed (a DVD title's new track choice) and the player goes on
    // as it is: the next Play opens the new ones.
    void refreshItem(const PreviewItem& item);
    // The current item's choice changed (a DVD title's audio or subtitle) while the preview is
    // open: the player closes, waiting, and opens item's locators in order from the position it
    // showed; none opening gives kOpenDvdError for a DVD title. Like Play, the open goes on after
    // the call returns: the busy state lasts until its answer.
    void reopen(const PreviewItem& item);

    // The person's actions. Play opens the item's locators without holding the window (the
    // player probes them on its own thread); the busy state lasts until the player answers, and
    // a DVD title none of whose locators opens gives kOpenDvdError then.
    void playClicked();
    void pauseClicked();
    void stopClicked();
    // The position bar changed; byMouse when the person moves it with the mouse.
    void positionChanged(int value, bool byMouse);
    void positionReleased(int value);
    void soundClicked(); // sound is on: mute
    void muteClicked();  // sound is off: unmute
    void volumeChanged(int value);
    // A key while the preview has the focus; true when it was used.
    bool keyPressed(PreviewKey key);

    // Timers of the window.
    void seekTimerFired();
    void blinkTimerFired();

    // The snapshot button, with the local time for the proposed name.
    void snapClicked(const std::tm& localTime);
    void snapClicked();
    void jpegClicked();
    void bmpClicked();
    void selectOutputFolderClicked();
    void openOutputFolderClicked();

    // The display's size in device pixels: the player's pictures are made to fit it.
    void displayResized(int width, int height);

    // Player reports (dispatched onto this thread).
    void onState(media::PlayState state);
    void onPosition(int64_t ptsUs);
    void onFileOpen();
    void onFrame();

    bool playerStopped() const { return m_playerStopped; }
    // An open of Play or reopen has not been answered yet.
    bool opening() const { return m_opening; }
    const std::string& currentLocator() const { return m_currentLocator; }
    bool seekDragging() const { return m_seekDragging; }
    bool seekSettling() const { return m_seekSettling; }
    bool resumeAfterSeek() const { return m_resumeAfterSeek; }
    bool playShown() const { return m_playShown; }
    bool soundOn() const { return m_soundShown; }
    int positionValue() const { return m_positionValue; }
    int volumeValue() const { return m_volumeValue; }
    bool jpegChecked() const { return m_jpeg; }

    // The whole seconds a length rounds to (halves to even).
    static int64_t RoundedSeconds(int64_t us);

private:
    void setPosition(int value);
    void setStopped(bool stopped);
    bool playing() const;
    int64_t positionToUs(int value) const;
    // Asks the player to open the current item (m_view is set).
    void openItem();
    void openDone(int request, const std::vector<std::string>& names, bool dvd, media::OpenResult result);

    media::Player& m_player;
    SnapshotSettings& m_settings;
    PictureWriter m_writer;
    PreviewView* m_view = nullptr;
    std::function<void(bool)> m_stoppedObserver;

    PreviewItem m_item;
    std::string m_currentLocator;
    bool m_playerStopped = true;
    bool m_seekDragging = false;
    bool m_seekSettling = false;
    bool m_resumeAfterSeek = false;
    bool m_playShown = true;
    bool m_soundShown = true;
    int m_positionValue = 0;
    int m_volumeValue = kVolumeInitial;
    bool m_jpeg = true;
    bool m_opening = false;
    int m_openRequest = 0; // the newest open asked of the player
    // Expires with the controller: an open answered after it is gone is dropped.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace clipmoth::preview
