/*
 * Puts the Options dialog on screen for a TFOptions form. Build creates the group box and the
 * controls in the designed tab order, Layout places each from 96-DPI boxes scaled by `dpi_`, Load
 * copies the form's check and enabled states into the controls, and Store reads the check box
 * back. Command sends each button click to the form's own handler through Call.
 */
#include "platform/win32/options_view.h"

#include "platform/win32/ids.h"
#include "platform/win32/wide.h"
#include "ui/layout.h"
#include "ui/options.h"

namespace keyvane::win {

using namespace ids::options;

namespace {

// A control's id and its rectangle in client units at 96 DPI.
struct Box {
    int id, x, y, w, h;
};
// Export and Import share one width and column, OK and Cancel sit side by side below the group
// box.
constexpr Box kLayout[] = {
    {kGroup, 8, 4, 236, 118},   {kStartWithWin, 20, 20, 216, 20}, {kExport, 20, 50, 212, 25},
    {kImport, 20, 84, 212, 25}, {IDOK, 44, 132, 75, 25},          {IDCANCEL, 133, 132, 75, 25},
};
}  // namespace

OptionsView::OptionsView(HINSTANCE inst, TFOptions& form)
    : DialogView(inst, form, layout::kOptionsClient), options_(form) {}

void OptionsView::Build() {
    // The group box, then the controls in the designed tab order, which is their creation order.
    Add(L"BUTTON", L"", BS_GROUPBOX, kGroup);
    // Windows moves focus in creation order, so the loop's order is the tab order.
    for (const layout::OptionsControl control : layout::kOptionsTabOrder) {
        using C = layout::OptionsControl;
        switch (control) {
            case C::CStartWithWin:
                Add(L"BUTTON", Widen(options_.CStartWithWin.Caption), WS_TABSTOP | BS_AUTOCHECKBOX, kStartWithWin);
                break;
            case C::Button1:
                Add(L"BUTTON", Widen(options_.Button1.Caption), WS_TABSTOP | BS_PUSHBUTTON, kExport);
                break;
            case C::Button2:
                Add(L"BUTTON", Widen(options_.Button2.Caption), WS_TABSTOP | BS_PUSHBUTTON, kImport);
                break;
            case C::BitBtn1:
                // The default push button also answers Enter, which the dialog manager sends as
                // IDOK.
                Add(L"BUTTON", Widen(options_.BitBtn1.Caption), WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
                break;
            case C::BitBtn2:
                // Esc arrives as IDCANCEL too, so it closes the dialog the same way.
                Add(L"BUTTON", Widen(options_.BitBtn2.Caption), WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
                break;
        }
    }
}

void OptionsView::Layout() {
    for (const Box& b : kLayout) Place(GetDlgItem(hwnd_, b.id), dpi_, b.x, b.y, b.w, b.h);
}

void OptionsView::Load() {
    SetChecked(GetDlgItem(hwnd_, kStartWithWin), options_.CStartWithWin.Checked);
    EnableWindow(GetDlgItem(hwnd_, kExport), options_.Button1.Enabled);
    EnableWindow(GetDlgItem(hwnd_, kImport), options_.Button2.Enabled);
}

void OptionsView::Store() {
    // Without a window the form keeps the value it already has.
    if (hwnd_ != nullptr) options_.CStartWithWin.Checked = IsChecked(GetDlgItem(hwnd_, kStartWithWin));
}

void OptionsView::Command(int id, int code) {
    // Only clicks count; other notifications of the buttons are ignored.
    if (code != BN_CLICKED) return;
    switch (id) {
        case IDOK:
            Call([&] { options_.BitBtn1Click(); });
            break;
        case IDCANCEL:
            // Cancel closes the form directly, running none of the form's handlers.
            form_.Close();
            break;
        case kExport:
            Call([&] { options_.Button1Click(); });
            break;
        case kImport:
            Call([&] { options_.Button2Click(); });
            break;
        default:
            break;
    }
}

}  // namespace keyvane::win
