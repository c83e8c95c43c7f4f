/*
 * Shows the options dialog of a TFOptions form. Build creates the group box and then the buttons;
 * Layout places every control from a fixed table of design units scaled by the DPI. Mirror copies
 * the form's check and enabled states to the controls, and Store copies the check box back into
 * the form. Command turns button clicks into the form's handlers through Call.
 */
#include "platform/win32/views/options_view.h"

#include "platform/win32/views/ids.h"
#include "platform/win32/wide.h"
#include "ui/layout.h"
#include "ui/options.h"

namespace keyvane::win {

using namespace ids::options;

namespace {

struct Box {
    int id, x, y, w, h;
};
// Each entry gives a control's id and its box in design units, which Place scales by dpi_. OK and
// Cancel use IDOK and IDCANCEL so that Enter and Esc reach Command.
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
    constexpr DWORD kPush = WS_TABSTOP | BS_PUSHBUTTON;
    using O = layout::OptionsControl;
    AddButtons(layout::InTabOrder<CaptionedButton>(
        layout::kOptionsTabOrder,
        {{O::CStartWithWin, {&options_.CStartWithWin.Caption, WS_TABSTOP | BS_AUTOCHECKBOX, kStartWithWin}},
         {O::Button1, {&options_.Button1.Caption, kPush, kExport}},
         {O::Button2, {&options_.Button2.Caption, kPush, kImport}},
         {O::BitBtn1, {&options_.BitBtn1.Caption, WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK}},
         {O::BitBtn2, {&options_.BitBtn2.Caption, kPush, IDCANCEL}}}));
}

void OptionsView::Layout() {
    // Each control is found by its id, so it must already exist from Build.
    for (const Box& b : kLayout) Place(GetDlgItem(hwnd_, b.id), dpi_, b.x, b.y, b.w, b.h);
}

void OptionsView::Mirror() {
    SetChecked(GetDlgItem(hwnd_, kStartWithWin), options_.CStartWithWin.Checked);
    EnableWindow(GetDlgItem(hwnd_, kExport), options_.Button1.Enabled);
    EnableWindow(GetDlgItem(hwnd_, kImport), options_.Button2.Enabled);
}

void OptionsView::Store() {
    // Skipped when there is no dialog window, since there is then no check box to read.
    if (hwnd_ != nullptr) options_.CStartWithWin.Checked = IsChecked(GetDlgItem(hwnd_, kStartWithWin));
}

void OptionsView::Command(int id, int code) {
    // The check box toggles itself as an auto check box and is read only in Store, so its clicks
    // need no handler here.
    if (code != BN_CLICKED) return;
    switch (id) {
        case IDOK:
            Call([&] { options_.BitBtn1Click(); });
            break;
        case IDCANCEL:
            // Cancel only closes the form; no handler of the form runs.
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
