#include "platform/win32/views/gui.h"

#include <commdlg.h>

#include <algorithm>

#include "platform/win32/views/about_view.h"
#include "platform/win32/views/editor_view.h"
#include "platform/win32/views/options_view.h"
#include "platform/win32/wide.h"
#include "platform/win32/views/widgets.h"
#include "ui/about.h"
#include "ui/main.h"
#include "ui/options.h"
#include "ui/shortcut.h"

namespace keyvane {

namespace {

// Makes the dialog view of a modal form.
class DialogViewMaker : public ModalFormVisitor {
public:
    explicit DialogViewMaker(HINSTANCE inst) : inst_(inst) {}
    void Visit(TFShortcut& form) override { made = std::make_unique<win::EditorView>(inst_, form); }
    void Visit(TFOptions& form) override { made = std::make_unique<win::OptionsView>(inst_, form); }
    void Visit(TFAbout& form) override { made = std::make_unique<win::AboutView>(inst_, form); }
    std::unique_ptr<win::DialogView> made;

private:
    HINSTANCE inst_;
};

// A modal dialog disables every other window of the program while it is open.
class DisabledWindows {
public:
    explicit DisabledWindows(HWND except) : except_(except) {
        EnumThreadWindows(GetCurrentThreadId(), &DisabledWindows::Collect, reinterpret_cast<LPARAM>(this));
        for (HWND h : windows_) EnableWindow(h, FALSE);
    }
    ~DisabledWindows() {
        for (HWND h : windows_) {
            if (IsWindow(h)) EnableWindow(h, TRUE);
        }
    }
    DisabledWindows(const DisabledWindows&) = delete;
    DisabledWindows& operator=(const DisabledWindows&) = delete;

private:
    static BOOL CALLBACK Collect(HWND h, LPARAM self) {
        auto* me = reinterpret_cast<DisabledWindows*>(self);
        if (h != me->except_ && IsWindowEnabled(h) && IsWindowVisible(h)) me->windows_.push_back(h);
        return TRUE;
    }
    HWND except_;
    std::vector<HWND> windows_;
};

}  // namespace

int Win32Gui::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    return MessageBoxW(GetActiveWindow(), Widen(text).c_str(), Widen(caption).c_str(), flags);
}

void Win32Gui::ShowModal(ModalForm& form) {
    if (terminating_) return;
    for (Modal* m : modals_) {
        if (m->form == &form) {  // already open further out: bring it forward instead
            SetForegroundWindow(m->hwnd);
            return;
        }
    }
    DialogViewMaker maker(inst_);
    form.Accept(maker);
    std::unique_ptr<win::DialogView> view = std::move(maker.made);
    // A dialog that cannot be made raises an error, which the handler that opened it reports.
    HWND dlg = view->Create(main_ != nullptr ? main_->Hwnd() : nullptr);

    Modal modal{&form, dlg, false};
    modals_.push_back(&modal);
    {
        DisabledWindows others(dlg);
        ShowWindow(dlg, SW_SHOW);
        SetForegroundWindow(dlg);
        // A nested loop: WM_TIMER keeps coming to the main window, so the tick runs on.
        MSG msg;
        while (!modal.closed && IsWindow(dlg)) {
            if (main_ != nullptr) main_->WakeIfDue();  // a dialog's handler changed the table
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0 || got == -1) {
                PostQuitMessage(static_cast<int>(msg.wParam));  // the outer loop ends too
                break;
            }
            if (!IsDialogMessageW(dlg, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        view->Store();  // the dialog keeps what the user typed, also after Cancel
    }
    modals_.erase(std::find(modals_.begin(), modals_.end(), &modal));
    // Destroyed after the others are enabled again, so that activation goes back to them.
    view.reset();
}

void Win32Gui::CloseForm(ModalForm& form) {
    for (Modal* m : modals_) {
        if (m->form == &form) {
            m->closed = true;
            PostMessageW(m->hwnd, WM_NULL, 0, 0);  // wakes the loop if it is waiting
        }
    }
}

// Before Run and after it the main window has no view: nothing to show or hide.
void Win32Gui::Show(TFMain&) {
    if (main_ != nullptr) main_->Show();
}

void Win32Gui::Hide(TFMain&) {
    if (main_ != nullptr) main_->Hide();
}

void Win32Gui::ShowBalloon(const std::string& title, const std::string& text, int timeoutMs) {
    if (main_ != nullptr) main_->Balloon(title, text, timeoutMs);
}

bool Win32Gui::RunFileDialog(FileDialog& dialog, bool save) {
    std::vector<wchar_t> name(32768, L'\0');
    const std::wstring preset = Widen(dialog.FileName);
    std::copy_n(preset.begin(), std::min(preset.size(), name.size() - 1), name.begin());
    const std::wstring filter = win::FilterToWin32(dialog.Filter);
    const std::wstring title = Widen(dialog.Title);
    const std::wstring ext = Widen(dialog.DefaultExt);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (save && dialog.OverwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
    const BOOL ok = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (!ok) return false;
    dialog.FileName = Narrow(name.data());
    return true;
}

bool Win32Gui::ExecuteOpen(FileDialog& dialog) { return RunFileDialog(dialog, false); }

bool Win32Gui::ExecuteSave(FileDialog& dialog) { return RunFileDialog(dialog, true); }

void Win32Gui::Run(TFMain& mainForm) {
    // A main window that cannot be made raises an error; start-up reports it.
    main_ = std::make_unique<win::MainView>(inst_, mainForm, rawKeys_);
    main_->ShowFirst();
    MSG msg;
    for (;;) {
        main_->WakeIfDue();  // the grid or a handler changed the row or the table
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The tray icon goes with the window, before the window class is destroyed.
    main_.reset();
}

void Win32Gui::Terminate() {
    terminating_ = true;
    PostQuitMessage(0);
}

}  // namespace keyvane
