#pragma once
// TForm_EDIT, the edit dialog: a borderless 750 x 608 window with the item strip, the "before"
// picture with its crop selection and the "after" picture, the timeline with its markers, the
// play controls and the time edits, and two pages: the crop edits and the twelve effect tabs with
// the mirror switches. A view of EditSession: it shows what the session says and forwards the
// person's actions and its two timers. Created once at start-up and shown modally per edit.
// Files: EditDialog.cpp (building and showing), EditDialogPages.cpp (crop and effect pages).
// Thread: the interface thread.
#include "edit/EditSession.h"

#include <QDialog>
#include <QTimer>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QToolButton;

namespace clipmoth::controls {
class TZebButton;
class TZebImage;
class WindowScroll;
} // namespace clipmoth::controls

namespace clipmoth::edit::ui {

class PicturePane;
class SelectionLayer;
class ThumbnailStrip;
class TimelineMarker;

// What the owner lends the dialog: its busy state, its message boxes.
struct EditDialogHooks {
    std::function<void()> enterBusy;
    std::function<void()> leaveBusy;
    std::function<void(const std::string& text)> message;
};

class EditDialog : public QDialog, public EditView {
    Q_OBJECT
public:
    static constexpr QSize kSize{750, 608};

    explicit EditDialog(EditSession& session, QWidget* parent = nullptr);
    ~EditDialog() override;

    void setHooks(EditDialogHooks hooks) { m_hooks = std::move(hooks); }
    // Centres the dialog on the screen, shows it application-modal and opens the current item
    // once it is on screen. finished() follows when it closes.
    void showModalCentred();

    EditSession& session() { return m_session; }

    // ---- EditView ----
    void refresh(unsigned parts) override;
    void showMessage(const std::string& text) override;
    void enterBusy() override;
    void leaveBusy() override;
    void startPlayTimer(int ms) override;
    void stopPlayTimer() override;
    void startSeekTimer(int ms) override;
    void stopSeekTimer() override;
    void showSeeking() override;

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    controls::TZebButton* makeButton(const char* name, const QString& accessible, const QString& caption,
                                     int icon, int style, QRect at);
    void buildFace();
    void buildPictures();
    void buildTimeline();
    void buildPages();      // EditDialogPages.cpp
    void buildCropPage();   // EditDialogPages.cpp
    void buildEffectPage(); // EditDialogPages.cpp
    void showPictures();
    void showTimeline();
    void showTexts();
    void showPlayback();
    void showEffects(); // EditDialogPages.cpp
    void showCrop();    // EditDialogPages.cpp

    EditSession& m_session;
    EditDialogHooks m_hooks;
    bool m_updating = false; // the dialog itself writes its edits
    bool m_opened = false;

    controls::TZebImage* m_face = nullptr;
    QScrollArea* m_stripBox = nullptr;
    ThumbnailStrip* m_strip = nullptr;
    PicturePane* m_before = nullptr;
    PicturePane* m_after = nullptr;
    SelectionLayer* m_selection = nullptr;
    QWidget* m_bar = nullptr;      // Image_clip
    QWidget* m_progress = nullptr; // Image_play
    TimelineMarker* m_startMarker = nullptr;
    TimelineMarker* m_endMarker = nullptr;
    controls::TZebButton* m_play = nullptr;
    controls::TZebButton* m_pause = nullptr;
    controls::TZebButton* m_stop = nullptr;
    controls::TZebButton* m_startButton = nullptr;
    controls::TZebButton* m_endButton = nullptr;
    QLabel* m_cut = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_total = nullptr;
    QLineEdit* m_startEdit = nullptr;   // Edit1
    QLineEdit* m_endEdit = nullptr;     // Edit2
    QString m_startBefore, m_endBefore; // a field's text when it got the focus (Escape restores it)
    int64_t m_startBeforeUs = 0, m_endBeforeUs = 0; // and the exact times behind them

    controls::TZebButton* m_cropTab = nullptr;
    controls::TZebButton* m_effectTab = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_cropPage = nullptr;
    std::array<QSpinBox*, 6> m_cropEdits{}; // Left, Top, Right, Bottom, Width, Height
    QTabWidget* m_effectPage = nullptr;     // EFFECT_PAGE
    std::array<QSlider*, 12> m_sliders{};
    std::array<QSpinBox*, 12> m_numbers{};
    QToolButton* m_flip = nullptr;   // SpeedButton1
    QToolButton* m_mirror = nullptr; // SpeedButton2

    QTimer m_playTimer;                         // Timer1
    QTimer m_seekTimer;                         // Timer_SEEK
    controls::WindowScroll* m_scroll = nullptr; // cuts the dialog to a small screen
    int m_busyDepth = 0;
};

} // namespace clipmoth::edit::ui
