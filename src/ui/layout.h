// The designed geometry, colours and fonts of the four windows, in pixels at 96 DPI, and the
// focus order of the dialogs: one table that the Win32 and the Qt views both read.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "store/table.h"

namespace keyvane::layout {

struct Size {
    int width, height;
};

// Client areas.
inline constexpr Size kMainClient{516, 240};
inline constexpr Size kEditorClient{335, 251};
inline constexpr Size kOptionsClient{252, 167};
inline constexpr Size kAboutClient{301, 207};
inline constexpr int kAboutBandHeight = 137;  // the gradient band with name, icon and link

// The grid under the toolbar, anchored to the other three sides.
inline constexpr int kGridTop = 44;
inline constexpr int kGridHeaderHeight = 22;
inline constexpr int kShownColumns = 6;  // table columns 0 to 5; 6 to 10 are never shown
inline constexpr std::array<int, kShownColumns> kColumnWidths{35, 80, 64, 170, 80, 60};
inline constexpr int kExtraColumnWidth = 64;  // each column after 10
inline constexpr int kStretchColumn = 2;      // takes up what the others leave
// The grid shows at most this many of a list's extra columns; the others stay in the table
// and in the file. No list line of the program has any: they come from lists written by
// hand or broken, where one line of a million commas would otherwise ask the views for a
// million columns.
inline constexpr int kMaxShownExtraColumns = 256;
inline constexpr int kGridRowHeight = 20;    // the small icon and a line of text
inline constexpr int kGridIconSize = 16;     // the small shell icon
inline constexpr int kToolPictureSize = 24;  // a toolbar button's picture
inline constexpr int kAboutIconSize = 32;    // the program icon in About's band

// Columns of the grid for a table of `tableColumns`: 0 to 5, then the extra ones.
constexpr int GridColumns(int tableColumns) {
    const int extra = tableColumns > col::Count ? tableColumns - col::Count : 0;
    return kShownColumns + (extra < kMaxShownExtraColumns ? extra : kMaxShownExtraColumns);
}
// The table column that a grid column shows: 0 to 5 as they are, then the extra ones past
// the hidden columns.
constexpr int TableColumn(int gridColumn) {
    return gridColumn < kShownColumns ? gridColumn : gridColumn + (col::Count - kShownColumns);
}

// The grid's colours: light grey lines between cells, darker around header cells on their
// pale face.
struct Rgb {
    int r, g, b;
};
inline constexpr Rgb kCellLine{240, 236, 236};
inline constexpr Rgb kHeaderLine{209, 210, 212};
inline constexpr Rgb kHeaderFace{247, 247, 247};
// The row under the mouse: the system's selection colour, faint (one part in five), over its
// window colour. Both come from the system, so each view passes its own.
constexpr Rgb HoverColour(Rgb window, Rgb selection) {
    const auto mix = [](int w, int s) { return (w * 4 + s) / 5; };
    return {mix(window.r, selection.r), mix(window.g, selection.g), mix(window.b, selection.b)};
}

// Width of a grid column as the view counts them: the shown columns, then the extra ones.
constexpr int ColumnWidth(int viewColumn) {
    return viewColumn >= 0 && viewColumn < kShownColumns ? kColumnWidths[static_cast<size_t>(viewColumn)]
                                                         : kExtraColumnWidth;
}

// The toolbar band: two captioned groups of picture buttons, each 33 high.
inline constexpr int kToolbarHeight = 45;
inline constexpr int kToolButtonHeight = 33;
struct ToolGroup {
    const char* caption;
    int left, width;  // within the band
};
inline constexpr std::array<ToolGroup, 2> kToolGroups{{{"Clock", 3, 207}, {"Info", 213, 162}}};
struct ToolButton {
    int group;        // index into kToolGroups
    int left, width;  // within its group
};
// Add..., Edit..., Delete, Options..., About: the order of TFMain::ToolbarButtons.
inline constexpr std::array<ToolButton, 5> kToolButtons{
    {{0, 2, 67}, {0, 69, 65}, {0, 134, 69}, {1, 2, 87}, {1, 89, 69}}};
// The band's colours: a pale blue gradient from top to bottom, the groups' borders and
// captions, and a button under the mouse (hot) or pressed.
inline constexpr Rgb kBandTop{241, 246, 253}, kBandBottom{214, 228, 246};
inline constexpr Rgb kGroupBorder{170, 193, 226}, kCaptionText{54, 84, 128};
inline constexpr Rgb kHotFill{255, 244, 204}, kHotBorder{219, 172, 74}, kPressedFill{252, 206, 120};

// The fonts: a face, the character height in pixels and a weight on the usual 100 to 900
// scale. The Win32 views make them as they stand. The Qt views keep the desktop's family, and
// its size for the windows' own text (kUiFont, the active cell, the toolbar's captions); they
// take the sizes and styles of the texts that About sets apart, and the active cell's weight.
inline constexpr int kLight = 300, kNormal = 400, kBold = 700;
struct Font {
    const char* face;
    int pixels;
    int weight = kNormal;
    bool italic = false, underline = false;
};
inline constexpr Font kUiFont{"Tahoma", 11};  // Tahoma 8 pt: the windows and dialogs
inline constexpr Font kActiveCellFont{"Tahoma", 11, kBold};
inline constexpr Font kToolCaptionFont{"Tahoma", 9};  // the names of the toolbar's groups
inline constexpr Font kAboutTitleFont{"Segoe UI", 21, kBold, true};
inline constexpr Font kAboutFreewareFont{"Segoe UI", 16, kNormal, true};
inline constexpr Font kAboutLinkFont{"Segoe UI Light", 16, kLight, false, true};

// Focus orders. Each dialog's controls by their names in the window class.
enum class EditorControl { EName, EFileName, EParameters, CStartup, RShift, RAlt, RCtrl, RWin, CKey, BitBtn1, BitBtn2 };
inline constexpr std::array kEditorTabOrder{
    EditorControl::EName,  EditorControl::EFileName, EditorControl::EParameters, EditorControl::CStartup,
    EditorControl::RShift, EditorControl::RAlt,      EditorControl::RCtrl,       EditorControl::RWin,
    EditorControl::CKey,   EditorControl::BitBtn1,   EditorControl::BitBtn2};

enum class OptionsControl { CStartWithWin, Button1, Button2, BitBtn1, BitBtn2 };
inline constexpr std::array kOptionsTabOrder{OptionsControl::CStartWithWin, OptionsControl::Button1,
                                             OptionsControl::Button2, OptionsControl::BitBtn1, OptionsControl::BitBtn2};

enum class AboutControl { Button1, Button2, Button3 };
inline constexpr std::array kAboutTabOrder{AboutControl::Button3, AboutControl::Button2, AboutControl::Button1};

// What a view keeps for each control of a dialog, given in any order, put in the tab order.
// There must be one entry for each control: the count is checked when compiling.
template <class T, class Control, size_t N>
std::array<T, N> InTabOrder(const std::array<Control, N>& order, const std::pair<Control, T> (&entries)[N]) {
    std::array<T, N> sorted{};
    for (size_t i = 0; i < N; ++i) {
        for (const auto& entry : entries) {
            if (entry.first == order[i]) sorted[i] = entry.second;
        }
    }
    return sorted;
}

}  // namespace keyvane::layout
