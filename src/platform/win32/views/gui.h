#pragma once

#include "platform/win32/win.h"

#include <memory>
#include <vector>

#include "platform/services.h"
#include "platform/win32/views/main_view.h"

namespace keyvane {

// Windows, dialogs and the message loop over the Win32 API.
class Win32Gui : public Gui {
public:
    // `rawKeys`: the program's keyboard, which the main window lets hear raw input.
    explicit Win32Gui(HINSTANCE inst, Win32Keyboard* rawKeys = nullptr) : inst_(inst), rawKeys_(rawKeys) {}
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void ShowModal(ModalForm& form) override;
    void CloseForm(ModalForm& form) override;
    void Show(TFMain& form) override;
    void Hide(TFMain& form) override;
    void ShowBalloon(const std::string& title, const std::string& text, int timeoutMs) override;
    bool ExecuteOpen(FileDialog& dialog) override;
    bool ExecuteSave(FileDialog& dialog) override;
    void Run(TFMain& mainForm) override;
    void Terminate() override;
    // The main window's view while Run runs (tests).
    const win::MainView* View() const { return main_.get(); }

private:
    struct Modal {
        ModalForm* form;
        HWND hwnd;
        bool closed;
    };
    bool RunFileDialog(FileDialog& dialog, bool save);

    HINSTANCE inst_;
    Win32Keyboard* rawKeys_;               // not owned
    std::unique_ptr<win::MainView> main_;  // while Run runs
    std::vector<Modal*> modals_;           // open modal loops, innermost last
    bool terminating_ = false;
};

}  // namespace keyvane
