#pragma once

#include "platform/win32/views/dialog.h"
#include "platform/win32/views/pictures.h"

namespace keyvane {
class TFAbout;
}

namespace keyvane::win {

// "About": the gradient band with name, icon and link, and three link buttons. Only the
// close box closes it.
class AboutView : public DialogView {
public:
    AboutView(HINSTANCE inst, TFAbout& form);
    void Store() override {}

protected:
    void Build() override;
    void Layout() override;
    void Mirror() override {}
    void Command(int id, int code) override;
    bool Message(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) override;

private:
    void MakeFonts();
    void Paint(HDC dc);
    RECT LinkRect() const;

    TFAbout& about_;
    ScopedFont titleFont_, freewareFont_, linkFont_;
    ScopedIcon icon_;
};

}  // namespace keyvane::win
