#pragma once

#include "platform/win32/views/dialog.h"

namespace keyvane {
class TFShortcut;
}

namespace keyvane::win {

// "Add shortcut": the Description and Keyboard shortcut panels, OK and Cancel.
class EditorView : public DialogView {
public:
    EditorView(HINSTANCE inst, TFShortcut& form);
    void Store() override;

protected:
    void Build() override;
    void Layout() override;
    void Mirror() override;
    void Command(int id, int code) override;

private:
    void Browse();
    static LRESULT CALLBACK FileNameProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

    TFShortcut& editor_;
};

}  // namespace keyvane::win
