#pragma once
// Where the main window's controls sit (x, y from the window's top-left; logical pixels). The
// shell places what it owns; the places of the controls that later parts add are named here so
// each of them only creates its widgets and puts them at its place.
#include <QPoint>
#include <QRect>
#include <QSize>

namespace clipmoth::app::ui::layout {

inline constexpr QSize kCollapsed{877, 516};
inline constexpr QSize kExpanded{877, 680};
inline constexpr int kCornerEllipse = 9;

// Title band and tool band buttons.
inline constexpr QPoint kClose{816, 1};       // yyysys_max
inline constexpr QPoint kMinimise{780, 1};    // ZebButton6
inline constexpr QPoint kDvd{9, 31};          // DVD_Button
inline constexpr QPoint kDvdMenu{136, 31};    // select_Button
inline constexpr QPoint kAddVideo{173, 31};   // ADD_video
inline constexpr QPoint kClear{331, 31};      // Clear_button
inline constexpr QPoint kEdit{474, 31};       // Edit_button
inline constexpr QPoint kOptions{583, 31};    // Option_button
inline constexpr QPoint kInfo{829, 31};       // ZebButton4
inline constexpr QPoint kInfoMenuAt{0, 30};   // the information menu, in the button's coordinates
inline constexpr QPoint kCollapseBar{8, 492}; // ZebButton5

// The preview (Display) and the controls under it.
inline constexpr QRect kDisplay{13, 102, 290, 166};
inline constexpr QRect kPreviewControls{13, 272, 290, 104};
// The empty-list picture over preview and list.
inline constexpr QRect kEmptyList{8, 95, 860, 286};
// The source list.
inline constexpr QRect kListView{315, 100, 549, 276};  // PaintBox1
inline constexpr QRect kListScroll{847, 101, 17, 275}; // ScrollBox1

// The output band.
inline constexpr QRect kProfileBar{97, 404, 622, 21};   // profile_bar; PRO_MENU opens over the window
inline constexpr QRect kOutputFolder{96, 441, 436, 21}; // EDIT1
inline constexpr QPoint kBrowse{540, 439};              // ZebButton1
inline constexpr QPoint kOpenFolder{573, 439};          // ZebButton2
inline constexpr QPoint kCompletion{649, 439};          // ZebButton3 (completion action menu)
inline constexpr QRect kRun{739, 384, 104, 104};        // RUN_Button and cancel_Button
inline constexpr QRect kProgress{53, 464, 676, 6};      // ProgressBar
inline constexpr QPoint kStatus{52, 474};               // lblStatus

// The parameter panel (visible while expanded): two rows of seven columns, a label line over
// each control. Row 0 is video, row 1 audio. The first column is wide enough for the longest
// channel choice ("2 Channels Stereo") to show whole; the encoder and rate columns give that
// room, so the columns of both rows still line up.
inline constexpr int kPanelLeft = 16;
inline constexpr int kPanelColumns = 7;
inline constexpr int kPanelColumnWidth[kPanelColumns] = {132, 100, 112, 104, 112, 112, 112};
inline constexpr int kPanelColumnGap = 10;
inline constexpr int panelColumnLeft(int column) {
    int x = kPanelLeft;
    for (int c = 0; c < column; ++c)
        x += kPanelColumnWidth[c] + kPanelColumnGap;
    return x;
}
inline constexpr int kPanelRowTop[2] = {540, 612};
inline constexpr int kPanelLabelHeight = 16;
inline constexpr int kPanelControlHeight = 26;
inline constexpr QRect panelLabel(int row, int column) {
    return {panelColumnLeft(column), kPanelRowTop[row], kPanelColumnWidth[column], kPanelLabelHeight};
}
inline constexpr QRect panelControl(int row, int column) {
    return {panelColumnLeft(column), kPanelRowTop[row] + kPanelLabelHeight + 2, kPanelColumnWidth[column],
            kPanelControlHeight};
}
// The panel's right end, inside its card.
static_assert(panelColumnLeft(kPanelColumns) - kPanelColumnGap == 860);
// The cells the track choice and merge controls take when they are added.
inline constexpr int kDeinterlaceCell[2] = {0, 6}; // Deinterlace_check
inline constexpr int kLanguageCell[2] = {1, 5};    // audiochannels_item
inline constexpr int kSubtitleCell[2] = {1, 6};    // Subtitle_item

} // namespace clipmoth::app::ui::layout
