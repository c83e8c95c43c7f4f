/*
 * Builds the shortcut editor's controls in code, places them from a 96-DPI table scaled to the
 * current DPI, and copies the TFShortcut's state into and out of them. Build creates the fields in
 * tab order, subclasses the filename edit so F4 browses, and fills both drop-down lists. Mirror
 * writes state to the widgets and Store reads it back. OK and Browse run their form handlers
 * through Call, which stores first and mirrors afterwards. Cancel closes the form directly.
 */
#include "platform/win32/views/editor_view.h"

#include <commctrl.h>

#include "platform/win32/views/ids.h"
#include "platform/win32/wide.h"
#include "ui/layout.h"
#include "ui/shortcut.h"

namespace keyvane::win {

using namespace ids::editor;

namespace {

// Used twice: once for the key list's minimum visible count, and once for the window height Layout
// gives it.
constexpr int kKeyListLines = 20;

// A control id and its rectangle in 96-DPI pixels, before dpi_ scales them.
struct Box {
    int id, x, y, w, h;
};
// The layout at 96 DPI; combo heights are those of the closed box.
// clang-format off
constexpr Box kLayout[] = {
    {kDescription, 8, 6, 319, 128},
    {kNameLabel, 20, 29, 70, 14},
    {kName, 92, 26, 222, 21},
    {kFileLabel, 20, 55, 70, 14},
    {kFile, 92, 52, 198, 21},
    {kBrowse, 291, 52, 23, 21},
    {kParamsLabel, 20, 81, 70, 14},
    {kParams, 92, 78, 222, 21},
    {kStartupLabel, 20, 107, 70, 14},
    {kStartup, 92, 104, 120, 21},
    {kKeyboard, 8, 140, 319, 64},
    {kShift, 20, 167, 52, 18},
    {kAlt, 76, 167, 44, 18},
    {kCtrl, 124, 167, 48, 18},
    {kWin, 176, 167, 48, 18},
    {kKey, 232, 165, 82, 21},
    {IDOK, 88, 216, 75, 25},
    {IDCANCEL, 172, 216, 75, 25},
};
// clang-format on

void FillCombo(HWND combo, const ComboBox& state) {
    // Cleared first, so filling again never duplicates items. Each wide temporary lives until its
    // CB_ADDSTRING returns.
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (const auto& item : state.Items)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(item).c_str()));
}

// CB_GETCURSEL gives CB_ERR (-1) when nothing is selected, so an ItemIndex of -1 round-trips
// through Store and Mirror.
int ComboIndex(HWND combo) { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

void SetComboIndex(HWND combo, int index) {
    // Sends only on a change, so a Mirror that alters nothing leaves the box untouched. An index
    // of -1 clears the selection.
    if (ComboIndex(combo) != index) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

}  // namespace

EditorView::EditorView(HINSTANCE inst, TFShortcut& form)
    : DialogView(inst, form, layout::kEditorClient), editor_(form) {}

void EditorView::Build() {
    // The two panels first; then the fields in the designed tab order, which is their creation
    // order, each just after its label, which names it for a screen reader.
    Add(L"BUTTON", L"Description", BS_GROUPBOX, kDescription);
    Add(L"BUTTON", L"Keyboard shortcut", BS_GROUPBOX, kKeyboard);
    struct Field {
        const wchar_t* label;  // none for the check boxes, the key list and the buttons
        int labelId;
        const wchar_t* cls;
        const std::string* caption;  // none for the edits and the lists
        DWORD style, exStyle;
        int id;
    };
    // Drop-down lists (CBS_DROPDOWNLIST) allow no typing, so each value is one of the filled
    // items.
    constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL, kList = WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
    constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
    using E = layout::EditorControl;
    const TFShortcut& f = editor_;
    for (const Field& field : layout::InTabOrder<Field>(
             layout::kEditorTabOrder,
             {{E::EName, {L"Name:", kNameLabel, L"EDIT", nullptr, kEdit, WS_EX_CLIENTEDGE, kName}},
              {E::EFileName, {L"Filename:", kFileLabel, L"EDIT", nullptr, kEdit, WS_EX_CLIENTEDGE, kFile}},
              {E::EParameters, {L"Parameters:", kParamsLabel, L"EDIT", nullptr, kEdit, WS_EX_CLIENTEDGE, kParams}},
              {E::CStartup, {L"Startup:", kStartupLabel, L"COMBOBOX", nullptr, kList, 0, kStartup}},
              {E::RShift, {nullptr, 0, L"BUTTON", &f.RShift.Caption, kCheck, 0, kShift}},
              {E::RAlt, {nullptr, 0, L"BUTTON", &f.RAlt.Caption, kCheck, 0, kAlt}},
              {E::RCtrl, {nullptr, 0, L"BUTTON", &f.RCtrl.Caption, kCheck, 0, kCtrl}},
              {E::RWin, {nullptr, 0, L"BUTTON", &f.RWin.Caption, kCheck, 0, kWin}},
              {E::CKey, {nullptr, 0, L"COMBOBOX", nullptr, kList, 0, kKey}},
              {E::BitBtn1, {nullptr, 0, L"BUTTON", &f.BitBtn1.Caption, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, IDOK}},
              {E::BitBtn2, {nullptr, 0, L"BUTTON", &f.BitBtn2.Caption, WS_TABSTOP | BS_PUSHBUTTON, 0, IDCANCEL}}})) {
        // Each label is created just before its field, so it precedes the field in z-order. It has
        // no WS_TABSTOP, so Tab passes over it.
        if (field.label != nullptr) Add(L"STATIC", field.label, SS_LEFT, field.labelId);
        // Edits and lists start empty; Mirror gives them their text and selection after Layout.
        Add(field.cls, field.caption != nullptr ? Widen(*field.caption) : L"", field.style, field.id, field.exStyle);
    }
    Add(L"BUTTON", L"...", BS_PUSHBUTTON, kBrowse);  // not a tab stop: F4 in the field does the same
    // The subclass id 1 and this pointer tie FileNameProc to this view. FileNameProc removes the
    // subclass itself when the edit is destroyed.
    SetWindowSubclass(GetDlgItem(hwnd_, kFile), FileNameProc, 1, reinterpret_cast<DWORD_PTR>(this));
    FillCombo(GetDlgItem(hwnd_, kStartup), editor_.CStartup);
    FillCombo(GetDlgItem(hwnd_, kKey), editor_.CKey);
    SendMessageW(GetDlgItem(hwnd_, kKey), CB_SETMINVISIBLE, kKeyListLines, 0);
}

void EditorView::Layout() {
    for (const Box& b : kLayout) {
        HWND ctrl = GetDlgItem(hwnd_, b.id);
        int h = b.h;
        if (b.id == kStartup || b.id == kKey) {
            // A drop-down list's window height includes its open list.
            const int lines = b.id == kKey ? kKeyListLines : 3;
            const int item = static_cast<int>(SendMessageW(ctrl, CB_GETITEMHEIGHT, 0, 0));
            // The height given to Place here is replaced by the SetWindowPos below, which keeps
            // the position (SWP_NOMOVE).
            Place(ctrl, dpi_, b.x, b.y, b.w, 0);
            SetWindowPos(ctrl, nullptr, 0, 0, dpi_(b.w), dpi_(b.h) + lines * item + dpi_(4),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            continue;
        }
        Place(ctrl, dpi_, b.x, b.y, b.w, h);
    }
}

void EditorView::Mirror() {
    SetText(GetDlgItem(hwnd_, kName), editor_.EName.Text);
    SetText(GetDlgItem(hwnd_, kFile), editor_.EFileName.Text);
    SetText(GetDlgItem(hwnd_, kParams), editor_.EParameters.Text);
    SetComboIndex(GetDlgItem(hwnd_, kStartup), editor_.CStartup.ItemIndex);
    SetChecked(GetDlgItem(hwnd_, kShift), editor_.RShift.Checked);
    SetChecked(GetDlgItem(hwnd_, kAlt), editor_.RAlt.Checked);
    SetChecked(GetDlgItem(hwnd_, kCtrl), editor_.RCtrl.Checked);
    SetChecked(GetDlgItem(hwnd_, kWin), editor_.RWin.Checked);
    SetComboIndex(GetDlgItem(hwnd_, kKey), editor_.CKey.ItemIndex);
    // OK and Cancel follow the form's Enabled flags. Captions and labels are set only once, in
    // Build.
    EnableWindow(GetDlgItem(hwnd_, IDOK), editor_.BitBtn1.Enabled);
    EnableWindow(GetDlgItem(hwnd_, IDCANCEL), editor_.BitBtn2.Enabled);
}

void EditorView::Store() {
    // Does nothing once WM_DESTROY has cleared hwnd_. The form's state then keeps what was stored
    // last.
    if (hwnd_ == nullptr) return;
    editor_.EName.Text = GetText(GetDlgItem(hwnd_, kName));
    editor_.EFileName.Text = GetText(GetDlgItem(hwnd_, kFile));
    editor_.EParameters.Text = GetText(GetDlgItem(hwnd_, kParams));
    editor_.CStartup.ItemIndex = ComboIndex(GetDlgItem(hwnd_, kStartup));
    editor_.RShift.Checked = IsChecked(GetDlgItem(hwnd_, kShift));
    editor_.RAlt.Checked = IsChecked(GetDlgItem(hwnd_, kAlt));
    editor_.RCtrl.Checked = IsChecked(GetDlgItem(hwnd_, kCtrl));
    editor_.RWin.Checked = IsChecked(GetDlgItem(hwnd_, kWin));
    editor_.CKey.ItemIndex = ComboIndex(GetDlgItem(hwnd_, kKey));
}

void EditorView::Browse() {
    // Runs through Call, so the handler sees the text typed so far and whatever it changes reaches
    // the widgets afterwards.
    Call([&] { editor_.EFileNameClickBtn(); });
}

void EditorView::Command(int id, int code) {
    // Edit and list notifications are ignored, because their values are read by Store. Esc and
    // Enter arrive with code 0, which equals BN_CLICKED, so they pass this check.
    if (code != BN_CLICKED) return;
    switch (id) {
        case IDOK:
            Call([&] { editor_.BitBtn1Click(); });
            break;
        case IDCANCEL:
            // Closes without running a form handler and without a Mirror.
            form_.Close();
            break;
        case kBrowse:
            Browse();
            break;
        default:
            break;
    }
}

LRESULT CALLBACK EditorView::FileNameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    // F4 is swallowed here (returning 0), so the edit never sees it and Browse runs instead.
    if (msg == WM_KEYDOWN && wp == VK_F4) {
        reinterpret_cast<EditorView*>(data)->Browse();
        return 0;
    }
    // The subclass is removed before the edit goes away, and the message still passes on to
    // DefSubclassProc.
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, FileNameProc, 1);
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace keyvane::win
