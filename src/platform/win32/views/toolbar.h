// The band across the top of the main window: two captioned groups of picture buttons.
#pragma once

#include "platform/win32/win.h"

#include <array>
#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/views/pictures.h"
#include "platform/win32/views/widgets.h"

namespace keyvane::win {

// Its buttons are those of TFMain::ToolbarButtons, in that order; their places are those of
// layout::kToolButtons.
class ToolBand {
public:
    // Creates the buttons as children of `parent`; captions come from the window class.
    void Create(HWND parent, HINSTANCE inst, const std::array<std::string, 5>& captions, Dpi dpi, HFONT font);
    void SetDpi(Dpi dpi, HFONT font);
    void Paint(HDC dc, const RECT& client) const;
    // WM_DRAWITEM for one of the buttons; false when the item is not ours.
    bool DrawItem(const DRAWITEMSTRUCT& item) const;
    // Touches the button only when its state changes: the tick mirrors it a hundred times a second.
    void SetEnabled(size_t index, bool enabled);
    // The button whose WM_COMMAND id is `command`, or -1.
    static int IndexOf(int command);

private:
    void Layout();
    static LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    RECT GroupRect(size_t group) const;

    HINSTANCE inst_ = nullptr;
    Dpi dpi_;
    HFONT font_ = nullptr;  // the window's font; not owned
    ScopedFont groupFont_;
    std::array<HWND, 5> buttons_{};
    std::array<bool, 5> enabled_{};
    std::array<AlphaPicture, 5> pictures_;
    HWND hot_ = nullptr;
};

}  // namespace keyvane::win
