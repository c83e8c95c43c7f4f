// Base of the three modal dialog views. A dialog window is made for each opening and
// destroyed when it closes; what the user typed lives on in the window class's state.
#pragma once

#include "platform/win32/win.h"

#include <array>
#include <exception>
#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"
#include "platform/win32/views/widgets.h"
#include "ui/context.h"
#include "ui/controls.h"

namespace keyvane::win {

// A button or check box of a dialog, captioned by the window class.
struct CaptionedButton {
    const std::string* caption;
    DWORD style;
    int id;
};

class DialogView {
public:
    DialogView(HINSTANCE inst, ModalForm& form, layout::Size client) : inst_(inst), form_(form), client_(client) {}
    virtual ~DialogView();
    DialogView(const DialogView&) = delete;
    DialogView& operator=(const DialogView&) = delete;

    // Makes the hidden dialog, filled from the window class's state and centred on the desktop;
    // raises CreationError (or what its controls raised) when it cannot be made.
    HWND Create(HWND owner);
    HWND Hwnd() const { return hwnd_; }
    ModalForm& Owner() const { return form_; }
    // Widgets to state; also done on every closing, Cancel included.
    virtual void Store() = 0;

protected:
    virtual void Build() = 0;   // creates the controls in tab order
    virtual void Layout() = 0;  // places them at the current DPI
    virtual void Mirror() = 0;  // state to widgets
    virtual void Command(int id, int code) = 0;
    // The close box; Esc and Cancel arrive as IDCANCEL through Command.
    virtual void CloseBox() { form_.Close(); }
    // Other messages (painting, colours, cursor); true when handled, with the result set.
    virtual bool Message(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

    // Runs a handler as the framework would: widgets in, the handler under Guarded, state out.
    template <class F>
    void Call(F&& handler) {
        Store();
        Guarded(form_.Ctx(), handler);
        if (hwnd_ != nullptr) Mirror();
    }

    HWND Add(const wchar_t* cls, const std::wstring& text, DWORD style, int id, DWORD exStyle = 0) {
        return CreateChild(hwnd_, cls, text, style, id, font_.Get(), exStyle);
    }
    template <size_t N>
    void AddButtons(const std::array<CaptionedButton, N>& buttons) {
        for (const CaptionedButton& b : buttons) Add(L"BUTTON", Widen(*b.caption), b.style, b.id);
    }
    void SetFonts();

    HINSTANCE inst_;
    ModalForm& form_;
    HWND hwnd_ = nullptr;
    Dpi dpi_;
    ScopedFont font_;

private:
    static INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    INT_PTR DialogProc(UINT msg, WPARAM wp, LPARAM lp);
    void Init();
    layout::Size client_;
    // What stopped Init: no exception may cross the dialog manager's frames, so it is kept
    // here and raised again once CreateDialogIndirectParamW has returned.
    std::exception_ptr initError_;
};

}  // namespace keyvane::win
