// The Win32 views against the real window manager (under Wine in this build's tests): a
// window or dialog that the system cannot make is an error with the system's reason, never a
// silent skip, and leaves no window behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes.h"
#include "keyvane_version.h"
#include "platform/win32/dialog.h"
#include "platform/win32/gui.h"
#include "store/error.h"
#include "ui/about.h"
#include "ui/main.h"

namespace keyvane {
namespace {

std::string ErrorOf(const std::function<void()>& make) {
    try {
        make();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no error>";
}

// What failed, then a reason from the system.
void ExpectCreationError(const std::string& message, const std::string& what) {
    EXPECT_EQ(message.rfind(what + ". ", 0), 0u) << message;
    EXPECT_GT(message.size(), what.size() + 2) << "no reason: " << message;
}

// A dialog with a control of a class that does not exist.
class BrokenDialog : public win::DialogView {
public:
    explicit BrokenDialog(TFAbout& form) : DialogView(GetModuleHandleW(nullptr), form, layout::kAboutClient) {}
    void Store() override {}

protected:
    void Build() override { Add(L"KeyvaneNoSuchClass", L"", WS_TABSTOP, 100); }
    void Layout() override {}
    void Load() override {}
    void Command(int, int) override {}
};

TEST(Win32Views, ADialogWhoseControlCannotBeMadeRaisesAndLeavesNoWindow) {
    test::FakeServices fake;
    Context ctx{fake.svc, AppInfo{}};
    TFAbout about(ctx);
    BrokenDialog view(about);
    ExpectCreationError(ErrorOf([&] { view.Create(nullptr); }), "Cannot create control 100 (KeyvaneNoSuchClass)");
    EXPECT_EQ(view.Hwnd(), nullptr);
    EXPECT_EQ(FindWindowW(nullptr, L"About"), nullptr);
}

LRESULT CALLBACK RefuseCreation(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return msg == WM_NCCREATE ? FALSE : DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(Win32Views, AMainWindowThatCannotBeMadeRaisesFromRun) {
    // The main window's class, taken beforehand by one whose windows refuse to be made.
    const HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RefuseCreation;
    wc.hInstance = inst;
    wc.lpszClassName = L"KeyvaneMain";
    ASSERT_NE(RegisterClassExW(&wc), 0);

    test::TempDir dir;
    test::FakeServices fake;
    Context ctx{fake.svc, AppInfo{dir.Path("keyvane.exe"), dir.Path(), "keyvane", {}, test::kSep}};
    TFMain main(ctx);
    Win32Gui gui(inst);
    const std::string message = ErrorOf([&] { gui.Run(main); });
    UnregisterClassW(L"KeyvaneMain", inst);
    ExpectCreationError(message, "Cannot create the main window");
    EXPECT_EQ(FindWindowW(nullptr, L"Keyvane " KEYVANE_VERSION), nullptr);
}

}  // namespace
}  // namespace keyvane
