#pragma once
// Clipmoth's look: the palette, the fonts and every picture the windows of both programs show,
// drawn by this code with QPainter (no picture files). It lives beside the image controls because
// the uninstaller shares the buttons and the faces with the converter.
//
// Every picture function takes the device pixel ratio of the screen it will be shown on and returns
// a QImage of logical size x ratio pixels whose devicePixelRatio() is that ratio, so a window at
// 200 % is drawn with twice the pixels rather than scaled up. Sizes below are logical pixels.
// Pictures are ARGB32 premultiplied; corners outside a rounded shape are transparent.
//
// Thread: any thread with a QGuiApplication (text needs the font database); the functions keep no
// state beyond the font substitutions.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

class QApplication;
class QPainter;

namespace clipmoth::controls::look {

// ---- palette ------------------------------------------------------------------------------------
namespace colour {
inline constexpr QRgb kHeader = 0xff1c2733;      // title band of every window
inline constexpr QRgb kToolbar = 0xff243241;     // the main window's tool band
inline constexpr QRgb kToolbarLine = 0xff32445a; // hairlines on the dark bands
inline constexpr QRgb kSurface = 0xffeef1f5;     // window body
inline constexpr QRgb kCard = 0xffffffff;        // panels on the body
inline constexpr QRgb kCardLine = 0xffd5dce5;    // panel borders
inline constexpr QRgb kText = 0xff1d2733;        // text on light surfaces
inline constexpr QRgb kTextMuted = 0xff5d6b7a;   // secondary text on light surfaces
inline constexpr QRgb kTextOnDark = 0xffe9eef4;  // text on the dark bands
inline constexpr QRgb kTextOnDarkMuted = 0xff9fb0c2;
inline constexpr QRgb kAccent = 0xff1f74c0;     // primary actions, selection
inline constexpr QRgb kAccentDark = 0xff145f99; // item titles in the list, pressed accent
inline constexpr QRgb kAccentSoft = 0xffe3eefa; // selected row
inline constexpr QRgb kSuccess = 0xff2f9e62;    // finished progress
inline constexpr QRgb kDanger = 0xffd64545;     // close and cancel
inline constexpr QRgb kWarning = 0xffe3a23b;
inline constexpr QRgb kPreview = 0xff000000; // the preview panel
} // namespace colour

inline QColor qc(QRgb rgb) {
    return QColor::fromRgba(rgb);
}

// ---- fonts --------------------------------------------------------------------------------------
// Maps the family names the windows ask for ("Arial", "MS Sans Serif", "Tahoma", "Verdana") to
// Liberation Sans with DejaVu Sans behind it. Call once after the QApplication exists; harmless to
// repeat.
void installFontSubstitutions();
// The interface font at a pixel size (crisp at every ratio) and weight.
QFont uiFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// ---- standard widgets ---------------------------------------------------------------------------
// Gives the standard widgets (combo boxes, edits, check boxes, push buttons, menus, scroll bars,
// progress bars, sliders, tool tips) the look's palette, font and shapes: the Fusion style, the
// palette below and styleSheet(). Installs the font substitutions too. Call once after the
// QApplication exists, before the windows are made.
void applyToApplication(QApplication& app);
QPalette palette();
QString styleSheet();

// ---- shapes -------------------------------------------------------------------------------------
// The rounded-rectangle shape of the borderless windows: the full size with 9 x 9 corner ellipses.
// For QWidget::setMask; set it again whenever the size changes.
QRegion roundedShape(QSize size);
// The keyboard focus ring of the drawn controls: an accent ring with a light hairline inside it,
// so it shows on the dark bands and on the light body alike, drawn just inside box.
void drawFocusRing(QPainter& painter, const QRectF& box);

// ---- icons --------------------------------------------------------------------------------------
enum class Icon {
    None,
    Disc,       // load a DVD
    DropDown,   // small downward caret
    AddVideo,   // film with a plus
    Clear,      // broom / list clear
    Edit,       // scissors and pencil
    Options,    // gear
    Info,       // i in a circle
    Minimise,   // bar
    Close,      // cross
    Folder,     // browse for a folder
    OpenFolder, // open the folder in the file manager
    Menu,       // three lines
    Convert,    // circular arrows with play
    Stop,       // square
    ExpandMore, // chevron down
    ExpandLess, // chevron up
    Play,
    Pause,
    SoundOn,
    SoundOff,
    Camera, // snapshot
    Check,  // tick
    Plus,
    Minus,
    Trash,
    Previous, // chevron left
    Next,     // chevron right
    Crop,
    Effects, // sparkle
    Film,
    Power, // completion action
    Help,
    Web,
    Mail,
    Refresh,
    Download,
    MarkIn,  // [
    MarkOut, // ]
};
// Draws an icon centred in box with strokes in colour, sized to the box's smaller side.
void drawIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& colour);
QImage iconPicture(Icon icon, int size, const QColor& colour, qreal dpr);
// The program's icon (desktop entry, window icon), square, size in device pixels.
QImage programIcon(int size);

// ---- button strips ------------------------------------------------------------------------------
// A strip is four frames of the button's size side by side: normal, hover, pressed, disabled.
enum class ButtonStyle {
    Toolbar,      // on the dark tool band: icon and caption, a soft lit plate under the mouse
    Caption,      // window caption buttons on the title band (minimise)
    CaptionClose, // the caption close button: red under the mouse
    Flat,         // on light surfaces: outlined plate, icon and/or caption
    Accent,       // primary action on light surfaces: filled accent plate
    Danger,       // destructive action: filled red plate
    Round,        // the big round primary button (convert)
    RoundDanger,  // the big round cancel button
    Bar,          // the thin full-width strip that collapses or expands the window
    Link,         // text only, underlined under the mouse
};
QImage buttonStrip(QSize size, const QString& caption, Icon icon, ButtonStyle style, qreal dpr);

// The strips of the main window's image buttons, by object name: "yyysys_max", "ZebButton6",
// "DVD_Button", "select_Button", "ADD_video", "Clear_button", "Edit_button", "Option_button",
// "ZebButton4", "ZebButton1" (browse), "ZebButton2" (open folder), "ZebButton3" (completion
// action), "RUN_Button", "cancel_Button", "ZebButton5" (expand; "ZebButton5.collapse" while the
// window is expanded). A null image for any other name.
QImage mainButtonStrip(const QString& objectName, qreal dpr);
// Size of the main window's button of that name (0 x 0 when unknown).
QSize mainButtonSize(const QString& objectName);

// ---- window faces -------------------------------------------------------------------------------
inline constexpr QSize kMainCollapsed{877, 516};
inline constexpr QSize kMainExpanded{877, 680};
// Panels drawn on the main window's face, for the window to lay its controls into.
inline constexpr QRect kPreviewCard{8, 95, 300, 286};    // around Display (13, 102; 290 x 166)
inline constexpr QRect kListCard{311, 95, 557, 286};     // around PaintBox1 and ScrollBox1
inline constexpr QRect kOutputCard{8, 386, 724, 102};    // profile bar, output folder, progress
inline constexpr QRect kParameterCard{8, 516, 860, 156}; // the parameter panel (expanded only)
inline constexpr QRect kVideoBand{16, 540, 844, 56};     // its video row (title drawn above it)
inline constexpr QRect kAudioBand{16, 612, 844, 56};     // its audio row
// The main window's two faces: MAIN_DUAN (collapsed, 877 x 516) and MAIN_BACK (expanded, 877 x
// 680). They draw the title band with the program's name, the tool band, the panels above and
// the labels "Output Format:" (left of the profile bar) and "Output Folder:" (left of EDIT1).
QImage mainFace(bool expanded, qreal dpr);
// A plain face for other borderless windows: title band with the title, body surface, rounded.
QImage dialogFace(QSize size, const QString& title, qreal dpr);

// ---- source list --------------------------------------------------------------------------------
inline constexpr QSize kListRow{549, 118};
inline constexpr QSize kCheckBox{36, 36};
inline constexpr QSize kListMark{24, 29};
inline constexpr QSize kProgressBar{522, 14};
// Row backgrounds: list_2 (current item) and list_1 (every other row). The band at the bottom
// (y 96 to 116) is dark, for the white status text and the progress bar at (2, 98) to (524, 112).
QImage listRow(bool current, qreal dpr);
// check_yes_true, check_true, check_yes_false, check_false.
QImage checkBox(bool checked, bool current, qreal dpr);
// Progress_image (running or idle) and Progress_ok_image (finished); stretched over the bar.
QImage progressBar(bool finished, qreal dpr);
// ImageList2: 0 effect mark on the current row, 1 on other rows, 2 crop mark on the current row, 3
// on other rows.
QImage listMark(int index, qreal dpr);
// LOGO_panel: what covers the preview and the list while the list is empty (860 x 286).
inline constexpr QSize kEmptyList{860, 286};
QImage emptyList(qreal dpr);

// ---- small windows ------------------------------------------------------------------------------
inline constexpr QSize kSplash{420, 160};
inline constexpr QSize kWait{353, 93};
inline constexpr QRect kWaitBar{11, 54, 331, 10};
inline constexpr QSize kAbout{431, 267};
QImage splash(qreal dpr);
// The wait window's background (its MAIN_BACK): title line and a groove under the bar.
QImage waitFace(qreal dpr);
// The about box's background: program name, version line, and the captions "HomePage:" and
// "Product Info:" at the link labels' left (link labels at x 150, y 178 and 200).
inline constexpr QPoint kAboutHomeLink{150, 178};
inline constexpr QPoint kAboutClose{378, 2}; // sys_max, the caption close strip ("sys_max")
inline constexpr QPoint kAboutProductLink{150, 200};
QImage aboutFace(const QString& version, qreal dpr);
// One frame of the wait window's animated bar (331 x 10), frame 0..frames-1 of a seamless loop.
QImage loadBarFrame(int frame, int frames, qreal dpr);

} // namespace clipmoth::controls::look
